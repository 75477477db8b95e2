// Selection lists loaded through a spec node whose loader serves the documents of the input,
// then resolved, walked, cloned and destroyed. The input holds documents separated by NUL
// bytes: the first is the top list; every other name a list asks for is served one of the rest
// (chosen by the name, so any name a mutation writes finds a document) or is not found. Every
// block of the node pool must be back when the nodes are gone.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "spec/spec_extension.h"
#include "spec/spec_node.h"
#include "spec/spec_records.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/service_loading.h"

namespace {

struct Document {
  uint64_t typeCode;
  std::u16string text;
};

struct Loader {
  std::vector<Document> documents;

  static int32_t serve(void* context, const char16_t* name, int64_t length, int32_t depth,
                       uint64_t* typeCode, const void** text, int64_t* textLength,
                       uint64_t* loaderValue) {
    auto* self = static_cast<Loader*>(context);
    *text = nullptr;
    if (self->documents.empty()) return 0;
    size_t which = 0;  // the top list
    if (depth > 0) {
      // Any name finds a document, or (one time in n + 1) none; case does not matter.
      uint32_t hash = 2166136261u;
      for (int64_t i = 0; i < length; ++i) {
        char16_t unit = name[i];
        if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - 32);
        hash = (hash ^ unit) * 16777619u;
      }
      const size_t choices = self->documents.size();
      which = hash % (choices + 1);
      if (which == choices) return 0;
    }
    const Document& document = self->documents[which];
    *typeCode = document.typeCode;
    *text = document.text.data();
    *textLength = static_cast<int64_t>(document.text.size());
    *loaderValue = which + 1;
    return 0;
  }
};

// The extension state a spec service would hold, made once for the run.
struct Extension {
  SpecExtensionState state{};
  ExtensionHeader header{};
  void* interfaceBlock[3] = {};

  Extension() {
    HostServices* services = fuzz::theHost().services();
    state.treeService = hostLoadService<ContainerService>(services, kHostContainerService, nullptr);
    const ContainerDescriptor rows{1, 24, kContainerKeyText, 1, 0};
    state.variableTree =
        state.treeService->createContainer(state.treeService, &rows, nullptr, "variables");
    const HostTrackerAttributes trackerRecord = hostTrackerAttributes(2);
    state.tracker = services->createTracker(services, &trackerRecord, nullptr, "fuzz");
    state.host = services;
    state.header = &header;
    if (specInitXml(&state.xml, nullptr) != 0) std::abort();
    interfaceBlock[0] = &state;
    header.magic = kExtensionMagic;
    header.interfaceBlock = interfaceBlock;
  }
};

int32_t visitModel(void*, SpecNode*, SpecModelVisit*) { return 0; }
int32_t visitVariable(void*, SpecNode*, SpecVariableVisit*, uint32_t) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Extension extension;
  uint8_t selector = 0;
  if (!fuzz::takeSelector(data, size, selector)) return 0;

  Loader loader;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= input.size() && loader.documents.size() < 8;) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    Document document{0, host::toUtf16(input.substr(start, end - start))};
    const int32_t kind = specDetectDocument(&extension.state.xml, 25, document.text.data(),
                                            static_cast<int64_t>(document.text.size() * 2));
    document.typeCode = specLoaderTypeCode(start == 0 ? kSpecKindModelSelection : kind);
    loader.documents.push_back(std::move(document));
    start = end + 1;
  }

  fuzz::CountingPool counting;
  extension.state.pool = counting.pool();
  HostServices* services = fuzz::theHost().services();
  const HostJournalAttributes journalRecord = hostJournalAttributes();
  HostMessageSink* journal = services->createJournal(services, &journalRecord, nullptr, "fuzz");

  SpecLoader routine{Loader::serve};
  SpecNodeSettings settings{};
  const std::u16string_view name = u"TOP";
  settings.name = name.data();
  settings.nameLength = static_cast<int32_t>(name.size());
  settings.loader = &routine;
  settings.loaderContext = &loader;
  settings.flags = selector & 0xEF;  // every load option the node knows
  settings.seasonLength = 12;
  settings.journal = journal;
  int32_t status = 0;
  SpecNode* node = specCreateNode(counting.pool(), &extension.header, name.data(),
                                  static_cast<int64_t>(name.size()), &settings, nullptr, &status);
  if (node != nullptr) {
    if (node->table->loadByName(node, name.data(), static_cast<int64_t>(name.size())) == 0 &&
        node->table->resolve(node) == 0) {
      node->table->forEachModel(node, visitModel, nullptr);
      node->table->forEachVariable(node, visitVariable, nullptr);
      node->table->summary(node);
      SpecNode* clone = nullptr;
      if (node->table->clone(node, nullptr, nullptr, nullptr, &clone) == 0 && clone != nullptr) {
        clone->table->forEachModel(clone, visitModel, nullptr);
        specNodeDestroy(clone);
      }
    }
    specNodeDestroy(node);
  }
  journal->release(journal);
  extension.state.pool = nullptr;
  counting.finish("selection list");
  return 0;
}
