// Small computations the session's phases share: the holdout length of a selection, the test
// for automatically named outlier events, the mapping of engine statuses, the description codes
// of a list entry's model code, and the label a list entry's document text carries.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The holdout of a selection over n fit positions from the holdout count H and percentage P:
// 0 when H is 0; H when P is 0; else min(H, P / 100 x n) truncated (a P that is not a number
// counts as given and leaves H).
int64_t mgrHoldoutLength(int64_t count, double percent, int64_t n);

// True for the names the outlier detection gives its events: longer than three units,
// starting with LS or AO and ending with D or OBS (letters without regard to case).
bool mgrIsOutlierEventName(std::u16string_view name);

// An engine's status as a manager status: kMoNoMemory gives kMgrLockFailed, kMoBadArgument
// kMgrBusy, any other kMgrEngineFailed.
int32_t mgrMapEngineStatus(int32_t status);

// The description codes of a model code (12 characters, read by position; a shorter code reads
// as blanks): family (1 ESM, 2 ARIMA, 3 UCM, 4 IDM, 5 the code "6", 7 other), transform (1 to 5,
// 6 other), seasonal and trend (0 no, 1 yes, -1 unknown), inputs and events (0 none, 1 some, -1
// unknown).
std::array<int32_t, 6> mgrDecodeModelCode(std::string_view code);

// The model description's transform code of a specification's transform (NONE 0, LOG 1, SQRT
// 2, LOGIT 3, BOXCOX 4): 1 NONE, 2 LOG, 3 SQRT, 4 LOGISTIC, 5 BOXCOX; 6 for any other (AUTO).
int32_t mgrTransformCode(int32_t specTransform);

// The label of a list entry from its document text: the quoted value after "label", else the
// one after "systemLabel"; empty when neither gives a non-empty value.
std::u16string mgrParseLabel(std::u16string_view text);
