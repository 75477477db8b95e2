// How an engine's own library codes reach its caller: the code is kept as the object's run
// status and, when the progress notification agrees, reported through the engine's reporter
// under the dependent series' name, the messages counted on the object.
#pragma once

#include <cstdint>

#include "framework/model_object.h"
#include "tidemark/host/abi.h"

// An engine's reporter: reports `code` through the sink under the name (UTF-16, `length` units)
// and gives the number of messages issued.
using MoCodeReporter = int32_t (*)(HostMessageSink* sink, int32_t code, const char16_t* name,
                                   int32_t length);

// The dependent variable's name as written, or null when the object has no dependent.
const MoCountedName* moDependentName(ModelObject* object);

// Stores the code as the run status; asks moNotifyProgress with `event`, and when it agrees
// reports the code with `report` and adds the messages issued to the message counter.
void moNoteEngineCode(ModelObject* object, int32_t code, int32_t event, MoCodeReporter report);

// Stores the code as the run status and, when the object reports its statuses (the creation
// settings' switch, with a sink), reports it with `report` whatever the progress notification
// says, adding the messages issued to the message counter. For the code behind a warning status
// the object returns: the status alone says only that there was a warning.
void moReportWarningCode(ModelObject* object, int32_t code, MoCodeReporter report);
