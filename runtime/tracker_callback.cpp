// rtTrackerCallback: the tracker cleanup of the engine extensions. Releasing an extension's
// tracker hands each model object still registered to this routine, which destroys it.
#include "runtime/tracker_callback.h"

#include <cstddef>

#include "tidemark/host/layout_pins.h"

TM_PIN_WORD(MgrTrackedObject, destroy, 2);

extern "C" int64_t rtTrackerCallback(HostTrackerEntry* entry, int64_t a, int64_t b, int64_t c) {
  if (entry == nullptr || entry->object == nullptr) return 0;
  auto* object = static_cast<MgrTrackedObject*>(entry->object);
  if (object->destroy == nullptr) return 0;
  const int32_t result = object->destroy(object, a, b, c);
  return result != 0 ? result : 0;
}
