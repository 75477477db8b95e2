// How the statuses of the intermittent demand routines become host messages: fit and forecast
// statuses, demand-analysis statuses and specification statuses each have their own table of
// message identifiers (a bare one, and the named one after it that carries a series name).
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// A message of the table for a status: its bare identifier (0 when the status reports
// nothing) and severity.
struct IdmMessage {
  uint32_t bare;
  int32_t severity;
};

IdmMessage idmStatusMessage(int32_t status);
IdmMessage idmDemandStatusMessage(int32_t status);
IdmMessage idmSpecStatusMessage(int32_t status);

// Fit and forecast statuses: 1 when a message was reported, else 0 (0, 1 and 2 report
// nothing). A name with a pointer and a length above 0 selects the named identifier.
int32_t idmStatusToMessage(HostMessageSink* sink, int32_t status, const char16_t* name,
                           int32_t length);
// Demand-analysis statuses: -10 and -11 take the first name, the others the second.
int32_t idmDemandStatusToMessage(HostMessageSink* sink, int32_t status, const char16_t* first,
                                 int32_t firstLength, const char16_t* second, int32_t secondLength);
// Specification statuses: 2 for a listed status (its message and a general one), 90 for another
// negative status (one message), 0 otherwise.
int32_t idmSpecStatusToMessage(HostMessageSink* sink, int32_t status, const char16_t* name,
                               int32_t length);
