// The manager's messages: catalogue identifiers of its notes, warnings and errors (the texts
// are the host catalogue's), the gate every message passes (the session's message quota, by
// the message's class and the run mode), and the status-to-message mapping of the session's
// statuses. Names go to the catalogue as (length, UTF-16 text) pairs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "manager/session_state.h"
#include "runtime/messages.h"

enum MgrMessageId : uint32_t {
  kMgrMsgCandidateNoMemory = 0x857FF801u,    // model, series
  kMgrMsgModelNotFitted = 0x857FF8C8u,       // model, series
  kMgrMsgNoObservations = 0x857FF8CBu,       // series
  kMgrMsgNoModelSelected = 0x857FF8CCu,      // series
  kMgrMsgDefaultList = 0x857FF8CDu,          // series
  kMgrMsgRetryOtherSettings = 0x857FF8CEu,   // series
  kMgrMsgRetryFurther = 0x857FF8CFu,         // series
  kMgrMsgTrapDefaultList = 0x857FF8D1u,      // series
  kMgrMsgTrapNoForecast = 0x857FF8D2u,       // series
  kMgrMsgTrapRandomWalk = 0x857FF8D3u,       // series
  kMgrMsgRetry = 0x857FF8D4u,                // series
  kMgrMsgTrailingZeros = 0x857FF8D5u,        // series
  kMgrMsgTableNotWritten = 0x857FF8D6u,      // table
  kMgrMsgHoldoutTooLong = 0x857FF8D7u,       // holdout (int), series
  kMgrMsgBackIgnored = 0x857FF8D8u,          // series
  kMgrMsgNotAList = 0x857FF8DBu,             // dependent, series
  kMgrMsgMeanForecast = 0x857FF8DCu,         // series
  kMgrMsgNoSelection = 0x857FF8DDu,          // dependent, series
  kMgrMsgEmptyList = 0x857FF934u,            // dependent, series
  kMgrMsgParametersNotUsed = 0x857FF940u,    // model, series
  kMgrMsgCombineParamsUnused = 0x857FF942u,  // combination, series
  kMgrMsgPredictionsShort = 0x857FF994u,     // model, series, predictions
  kMgrMsgNamedSeriesMissing = 0x857FF997u,   // predictions, model, series
  kMgrMsgPredictionsUnusable = 0x857FF998u,  // model, series
  kMgrMsgStoredSeriesMissing = 0x857FFB22u,  // name
  kMgrMsgPlainFitAsked = 0x857FFB27u,        // model, series
  kMgrMsgInputNotFound = 0x857FFB23u,        // model, input, series
  kMgrMsgIdmBaseDiffers = 0x857FFB2Au,       // series, source, combination
  kMgrMsgIdmAverageForced = 0x857FFB2Bu,     // combination, series
  kMgrMsgIdmTestDropped = 0x857FFB2Cu,       // combination, series
  kMgrMsgIdmDiagonalForced = 0x857FFB2Du,    // combination, series
  kMgrMsgInputNotRead = 0x857FFB2Eu,         // input, model
  kMgrMsgGeneratedNotRead = 0x857FFB26u,     // input, model
  kMgrMsgInputRefused = 0x857FFB29u,         // symbol, model
  kMgrMsgNestedUserFunction = 0x857FF9F5u,   // nested list, series
  kMgrMsgTransformSkipped = 0x857FFA58u,     // model, series
  kMgrMsgSeasonalNoCycle = 0x857FF935u,      // model, series
};

// Catalogue texts used as names.
enum MgrTextId : uint32_t {
  kMgrTextErrorStdDev = 0x857FFC7Eu,      // "Error Standard Deviation"
  kMgrTextErrorParameter1 = 0x857FFC7Fu,  // the error model's first parameter
  kMgrTextErrorParameter2 = 0x857FFC80u,  // the error model's second parameter
  // The names of external models by their error models.
  kMgrTextExternalPerfectAuto = 0x857FFC24u,
  kMgrTextExternalWhiteNoise = 0x857FFC25u,
  kMgrTextExternalErrorAuto = 0x857FFC26u,
  kMgrTextExternalAutocorrelated = 0x857FFC27u,
  kMgrTextExternalNone = 0x857FFC28u,
};

// Message classes asked of the quota.
enum : int32_t { kMgrClassError = 1, kMgrClassWarning = 2, kMgrClassNote = 4 };

// Whether the quota grants a message of the class in the session's run mode (counted either
// way). True without a quota.
bool mgrMessageAllowed(MgrSessionState& session, int32_t messageClass);
// The quota mode that passes whatever modes the quota counts.
inline constexpr int32_t kMgrQuotaAnyMode = -1;
// The same in a quota mode of the caller's (kMgrQuotaAnyMode or a run's quota mode).
bool mgrMessageAllowedIn(MgrSessionState& session, int32_t mode, int32_t messageClass);
// The quota mode of a run mode: -1 and 4 stay, 1 and 5 give 1, every other gives 2.
int32_t mgrQuotaMode(int32_t runMode);

// The gate the manager installs in the model objects of intermittent-demand and external models
// (option 57, with the session in word 0 of the object's operation table) so that an engine's
// messages pass the session's quota: class 1 for severity 4, 2 for severity 3, 4 for any other,
// in the quota mode of the run mode; 1 (issue) when the object carries no session.
int32_t mgrEngineMessageGate(ModelObject* object, int32_t severity, int64_t argument, int32_t flag);

// The series name as messages show it: "Y" for an unnamed series.
std::u16string_view mgrMessageSeries(const MgrSessionState& session);

// Issues catalogue message `id` to the session's journal with the class's severity when the
// quota grants it; true when it went out. Arguments follow the identifier's comment above.
template <typename... Args>
bool mgrReport(MgrSessionState& s, int32_t messageClass, uint32_t id, Args... args) {
  if (s.journal == nullptr || !mgrMessageAllowed(s, messageClass)) return false;
  const int32_t severity = messageClass == kMgrClassError     ? 4
                           : messageClass == kMgrClassWarning ? 3
                                                              : 2;
  return rtReportStatus(s.journal, severity, static_cast<int32_t>(id), args...) == 0;
}
// mgrReport in a quota mode of the caller's.
template <typename... Args>
bool mgrReportIn(MgrSessionState& s, int32_t mode, int32_t messageClass, uint32_t id,
                 Args... args) {
  if (s.journal == nullptr || !mgrMessageAllowedIn(s, mode, messageClass)) return false;
  const int32_t severity = messageClass == kMgrClassError     ? 4
                           : messageClass == kMgrClassWarning ? 3
                                                              : 2;
  return rtReportStatus(s.journal, severity, static_cast<int32_t>(id), args...) == 0;
}

// A name as the two catalogue arguments (length, text) take it.
inline int mgrArgLength(std::u16string_view name) { return static_cast<int>(name.size()); }

// Messages whose only argument is the series name, and those of a model and the series.
bool mgrReportSeries(MgrSessionState& session, int32_t messageClass, uint32_t id);
bool mgrReportModel(MgrSessionState& session, int32_t messageClass, uint32_t id,
                    std::u16string_view model);

// The catalogue's text of a message without arguments (a label or a parameter name), at most
// 256 units; empty when the catalogue has none.
std::u16string mgrCatalogText(uint32_t id);

// The message of a session status (dependent variable and series name); true when one was
// issued. Statuses without a message (0, positive, -3, -6, -7, -9, -16, below -20) issue none.
bool mgrStatusToMessage(MgrSessionState& session, int32_t status);
