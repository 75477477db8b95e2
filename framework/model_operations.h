// The default operations that moCreate puts into a model object's table (engines replace the
// slots they implement): operations that are not supported or have no use, the record size,
// the result series and their windows, parameter specifications, result cursors and progress
// notifications.
#pragma once

#include <cstdint>

#include "framework/model_object.h"
#include "framework/status_trace.h"

// Fills every slot of the table with its default operation.
void moInstallDefaultOperations(ModelOperationTable* table);

extern "C" {

// Word 10: no operation; always -3.
int32_t moBadArgument(ModelObject* object);

// Word 7: the size of a record with `payload` bytes of payload (payload + 40).
int32_t moGetRecordSize(ModelObject* object, int64_t payload, int64_t* size);

// Word 15, no lock: the result series `number` (0 to 4). -4 without results, -3 for another
// number or a null out.
int32_t moGetSeries(ModelObject* object, int32_t number, MoResultSeries** out);

// Word 16, shared lock: a window of result series `number`. -4 without results (or without the
// series' values), -3 for another number, a null window, a start below 0 or not below the
// dependent end, or a negative count. A count past the dependent end is cut to it.
int32_t moGetSeriesWindow(ModelObject* object, int32_t number, MoSeriesWindow* window);

// Word 17, exclusive lock: appends a copy of the specification to the object's list. -3 for a
// null specification, -1 without memory.
int32_t moAddParameterSpec(ModelObject* object, const ParameterSpec* spec);

// Releases a result cursor (its word 2): frees it and makes the object one cursor less busy.
int32_t moCursorRelease(MoResultCursor* cursor);
// Sets a result cursor's position to 0 (its word 3).
int32_t moCursorReset(MoResultCursor* cursor);

}  // extern "C"

// The not-supported operation (-4) of any table slot's signature.
template <typename... Args>
int32_t moNotSupported(ModelObject* object, Args...) {
  return moTraceStatus(object, kMoNotAllowed, kMoSourceObject, __LINE__);
}

// Word 16 of an engine whose result series cover *resultLength positions (read under the lock):
// under the engine's lock (shared; -2 when refused) the caller's window is checked against those
// positions (a start outside them or a negative count is traced as -3 under `sourceModule`) and
// its count cut to them, since the dependent end may have grown after the forecast; then
// moGetSeriesWindow.
int32_t moGetResultWindow(ModelObject* object, HostLock* engineLock, const int64_t* resultLength,
                          int32_t number, MoSeriesWindow* window, const char* sourceModule);

// moAddParameterSpec for an engine that takes at most `limit` specifications (a negative limit
// takes any number): -15, untraced and nothing added, when the list already holds that many.
int32_t moAddParameterSpecUpTo(ModelObject* object, const ParameterSpec* spec, int64_t limit);

// Opens a result cursor of `size` bytes (at least a MoResultCursor) from the object's data
// pool, as an engine's word 19 does: the object is busy until the cursor is released. Gives 0,
// -1 without memory, -3 for a bad size or a null out.
int32_t moOpenResultCursor(ModelObject* object, int64_t size, MoResultCursor** out);

// Calls the progress-notification routine: 1 when notifications are off, 0 when no routine is
// set, else the routine's result.
int32_t moNotifyProgress(ModelObject* object, int32_t event, int64_t argument);
