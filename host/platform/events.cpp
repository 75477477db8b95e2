// Host events and the context's wait on them. An event is signalled once as many signals
// arrived as it was armed for (1 by default); re-arming makes it wait again.
#include "host/platform/events.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "host/platform/host_impl.h"

namespace host {
namespace {

// One condition variable for all events: waits may span several events.
std::mutex eventMutex;
std::condition_variable eventChanged;

struct Event {
  HostEvent table;  // first: the table pointer is the event
  int64_t remaining = 1;
};

Event* eventOf(HostEvent* table) { return reinterpret_cast<Event*>(table); }

void eventRearm(HostEvent* table, int64_t count) {
  std::lock_guard guard(eventMutex);
  eventOf(table)->remaining = std::max<int64_t>(count, 1);
}

void eventSignal(HostEvent* table, int64_t) {
  {
    std::lock_guard guard(eventMutex);
    Event* event = eventOf(table);
    if (event->remaining > 0) --event->remaining;
  }
  eventChanged.notify_all();
}

void eventRelease(HostEvent* table) { delete eventOf(table); }

}  // namespace

HostEvent* createEvent() {
  auto* event = new (std::nothrow) Event;
  if (event == nullptr) return nullptr;
  event->table.release = eventRelease;
  event->table.rearm = eventRearm;
  event->table.signal = eventSignal;
  return &event->table;
}

int32_t waitForEvents(int64_t count, HostEvent** events, bool waitAll, int64_t timeoutMs) {
  if (count <= 0 || events == nullptr) return 0;
  auto done = [&] {
    int64_t signalled = 0;
    for (int64_t i = 0; i < count; ++i)
      if (events[i] != nullptr && eventOf(events[i])->remaining == 0) ++signalled;
    return waitAll ? signalled == count : signalled > 0;
  };
  std::unique_lock guard(eventMutex);
  if (timeoutMs < 0) {
    eventChanged.wait(guard, done);
    return 0;
  }
  return eventChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), done) ? 0 : 1;
}

}  // namespace host
