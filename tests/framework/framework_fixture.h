// Fixtures of the engine framework tests: a host bound to the module, a host table that wraps
// it to refuse chosen objects and count what the framework asks of it, a lock that records
// how it is taken, and a small test engine whose prepare runs a chosen piece of work guarded.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/engine_extension.h"
#include "framework/model_guard.h"
#include "framework/model_object.h"
#include "framework/model_operations.h"
#include "host/platform/host.h"
#include "host/host_fixture.h"
#include "runtime/host_binding.h"

namespace framework_test {

inline constexpr int32_t kVersion[3] = {3, 2, 7};
inline constexpr const char* kModuleName = "vxtestengine";
// A reported status as the journal keeps it: the 32-bit identifier sign-extended.
constexpr int64_t reported(uint32_t id) { return static_cast<int32_t>(id); }

// The test engine's header and object records: the framework's words, then fields of its own.
struct TestEngineHeader {
  ExtensionHeader header;
  int64_t engineField;
};
struct TestModel {
  ModelObject base;
  std::function<int32_t()> work;  // what prepare runs guarded
  int* destroyCount;
};

// Engine destroy: counts, then ends with moDestroy as engines do.
inline int32_t testModelDestroy(void* object, int64_t a, int64_t b, int64_t c) {
  auto* model = static_cast<TestModel*>(object);
  if (model->destroyCount != nullptr) ++*model->destroyCount;
  model->work.~function();
  return moDestroy(object, a, b, c);
}

inline int32_t testPrepare(ModelObject* object, int32_t runMode) {
  auto* model = reinterpret_cast<TestModel*>(object);
  return moRunGuardedOperation(object, &runMode, [&] { return model->work ? model->work() : 0; });
}
inline int32_t testFit(ModelObject* object) {
  auto* model = reinterpret_cast<TestModel*>(object);
  return moRunGuardedOperation(object, nullptr, [&] { return model->work ? model->work() : 0; });
}

// A host table over the real one that refuses the objects a test chooses and counts requests.
class FaultHost {
 public:
  explicit FaultHost(HostServices* real) : real_(real) {
    wrapper_.table = *real;
    wrapper_.owner = this;
    HostServices& t = wrapper_.table;
    t.createPool = [](HostServices* h, const void* r, void* z, const char* name) -> HostPool* {
      FaultHost* self = of(h);
      if (self->failPoolNamed == name) return nullptr;
      return self->real_->createPool(self->real_, r, z, name);
    };
    t.createLock = [](HostServices* h, const void* r, HostMessageSink* s, void* z) -> HostLock* {
      FaultHost* self = of(h);
      if (self->failLock) return nullptr;
      self->lockRecords.push_back(static_cast<const uint8_t*>(r)[1]);
      return self->real_->createLock(self->real_, r, s, z);
    };
    t.createJournal = [](HostServices* h, const void* r, void* z,
                         const char* name) -> HostMessageSink* {
      FaultHost* self = of(h);
      if (self->failJournal) return nullptr;
      self->journalNames.emplace_back(name != nullptr ? name : "");
      return self->real_->createJournal(self->real_, r, z, name);
    };
    t.createTracker = [](HostServices* h, const void* r, HostMessageSink* s,
                         const char* name) -> HostTracker* {
      FaultHost* self = of(h);
      if (self->failTracker) return nullptr;
      HostTracker* real = self->real_->createTracker(self->real_, r, s, name);
      return real != nullptr ? self->wrapTracker(real) : nullptr;
    };
    t.loadExtension = [](HostServices* h, const char16_t* name, int64_t length,
                         HostMessageSink* s) -> void* {
      FaultHost* self = of(h);
      const std::u16string asked(name, static_cast<size_t>(length));
      self->loads.push_back(asked);
      if (asked == self->failLoad) return nullptr;
      void* service = self->real_->loadExtension(self->real_, name, length, s);
      if (service != nullptr && asked == u"vxquill" && self->failIndexAt > 0) {
        return self->wrapContainers(static_cast<ContainerService*>(service));
      }
      return service;
    };
    t.languageService = [](HostServices* h) { return of(h)->real_->languageService(of(h)->real_); };
    t.messageContextCell = [](HostServices* h) {
      return of(h)->real_->messageContextCell(of(h)->real_);
    };
    t.namedValue = [](HostServices* h, const char16_t* n, int64_t l, int32_t k, void* v,
                      int64_t* s) { return of(h)->real_->namedValue(of(h)->real_, n, l, k, v, s); };
  }
  FaultHost(const FaultHost&) = delete;
  FaultHost& operator=(const FaultHost&) = delete;

  HostServices* services() { return &wrapper_.table; }
  int64_t loadsOf(std::u16string_view name) const {
    int64_t n = 0;
    for (const auto& l : loads) n += l == name ? 1 : 0;
    return n;
  }

  // Choices of the test.
  std::string failPoolNamed = "-";  // the pool of this name is refused
  bool failLock = false;
  bool failJournal = false;
  bool failTracker = false;
  bool failRegister = false;  // the tracker registers nothing (and names no status)
  std::u16string failLoad;    // the extension of this name is not found
  int failIndexAt = 0;        // the n-th container the service makes is refused (1, 2)

  // What the framework asked for.
  std::vector<std::u16string> loads;
  std::vector<uint8_t> lockRecords;  // byte 1 of each lock record
  std::vector<std::string> journalNames;
  std::atomic<int> unregistered{0};
  int containerServiceReleases = 0;
  int containersReleased = 0;

 private:
  struct Wrapper {
    HostServices table;  // first: the table pointer is the wrapper
    FaultHost* owner;
  };
  static FaultHost* of(HostServices* h) { return reinterpret_cast<Wrapper*>(h)->owner; }

  struct TrackerWrapper {
    HostTracker table;
    HostTracker* real;
    FaultHost* owner;
  };
  HostTracker* wrapTracker(HostTracker* real) {
    auto* w = new TrackerWrapper{{}, real, this};
    w->table.release = [](HostTracker* t) {
      auto* self = reinterpret_cast<TrackerWrapper*>(t);
      self->real->release(self->real);
      delete self;
    };
    w->table.registerObject = [](HostTracker* t, int64_t a, int64_t b, void* o, void* out,
                                 int64_t c, int64_t d, int32_t* s) -> int64_t {
      auto* self = reinterpret_cast<TrackerWrapper*>(t);
      if (self->owner->failRegister) {
        if (s != nullptr) *s = 0;
        return 0;
      }
      return self->real->registerObject(self->real, a, b, o, out, c, d, s);
    };
    w->table.installCleanup = [](HostTracker* t, int64_t e, HostTrackerCleanup r) {
      auto* self = reinterpret_cast<TrackerWrapper*>(t);
      return self->real->installCleanup(self->real, e, r);
    };
    w->table.unregisterObject = [](HostTracker* t, int64_t f, int64_t handle, void* owner) {
      auto* self = reinterpret_cast<TrackerWrapper*>(t);
      ++self->owner->unregistered;
      return self->real->unregisterObject(self->real, f, handle, owner);
    };
    return &w->table;
  }

  // A container service over the real one that refuses its failIndexAt-th container.
  struct ContainerWrapper {
    ContainerService table;
    ContainerService* real;
    FaultHost* owner;
    int made;
  };
  struct ContainerRelease {
    HostContainer table;
    HostContainer* real;
    FaultHost* owner;
  };
  ContainerService* wrapContainers(ContainerService* real) {
    auto* w = new ContainerWrapper{*real, real, this, 0};
    w->table.release = [](ContainerService* s) {
      auto* self = reinterpret_cast<ContainerWrapper*>(s);
      ++self->owner->containerServiceReleases;
      self->real->release(self->real);
      delete self;
    };
    w->table.createContainer = [](ContainerService* s, const ContainerDescriptor* d,
                                  HostMessageSink* sink, const char* name) -> HostContainer* {
      auto* self = reinterpret_cast<ContainerWrapper*>(s);
      if (++self->made == self->owner->failIndexAt) return nullptr;
      HostContainer* real = self->real->createContainer(self->real, d, sink, name);
      auto* c = new ContainerRelease{*real, real, self->owner};
      c->table.release = [](HostContainer* h) {
        auto* me = reinterpret_cast<ContainerRelease*>(h);
        ++me->owner->containersReleased;
        me->real->release(me->real);
        delete me;
      };
      return &c->table;
    };
    return &w->table;
  }

  HostServices* real_;
  Wrapper wrapper_{};
};

// A lock that records each request and can refuse them; releasing it does nothing (the test
// owns it).
struct RecordingLock {
  HostLock table{};
  bool refuse = false;
  bool held = false;
  std::vector<int32_t> modes;  // modes asked for, in order
  std::vector<int32_t> waits;
  int unlocks = 0;

  RecordingLock() {
    table.release = [](HostLock*) {};
    table.acquire = [](HostLock* l, int32_t mode, int32_t wait) -> int32_t {
      auto* self = reinterpret_cast<RecordingLock*>(l);
      self->modes.push_back(mode);
      self->waits.push_back(wait);
      if (self->refuse) return 1;
      self->held = true;
      return 0;
    };
    table.unlock = [](HostLock* l) {
      auto* self = reinterpret_cast<RecordingLock*>(l);
      self->held = false;
      ++self->unlocks;
    };
  }
};

class FrameworkTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostServices* s = services_;
    const uint8_t record[80] = {};
    sink_ = s->createJournal(s, record, nullptr, "test-sink");
  }
  void TearDown() override {
    if (extension_ != nullptr) moExtDestroy(extension_);
    sink_->release(sink_);
    HostTest::TearDown();
  }

  // Creates the extension over `host` (the real one by default) into extension_.
  int32_t createExtension(HostServices* host = nullptr) {
    return moExtCreate(host != nullptr ? host : services_, sink_, sizeof(TestEngineHeader),
                       kVersion, kModuleName, &extension_);
  }

  // A test model of the extension, with the test engine's destroy, prepare and fit.
  TestModel* createModel(const CreateSettings* settings, int* destroyCount = nullptr) {
    ModelObject* object = nullptr;
    EXPECT_EQ(moCreate(extension_, sizeof(TestModel), settings, &object), 0);
    if (object == nullptr) return nullptr;
    auto* model = reinterpret_cast<TestModel*>(object);
    new (&model->work) std::function<int32_t()>();
    model->destroyCount = destroyCount;
    object->destroy = testModelDestroy;
    object->operations->prepare = testPrepare;
    object->operations->fit = testFit;
    return model;
  }

  const std::vector<host::JournalMessage>& sinkMessages() { return *host::journalMessages(sink_); }

  HostMessageSink* sink_ = nullptr;
  ExtensionHeader* extension_ = nullptr;
};

}  // namespace framework_test
