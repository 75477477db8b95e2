// Score documents for the score evaluator's tests, written from the stored format: ARIMAXScore
// text from an ARIMA score state (every value at full precision, the state covariance's first
// `order` packed entries as LastStateV and the whole packed triangle as LastStateCov), ESMScore
// text from stored forecasts, and XMLIS item-store documents built through the model manager's
// item-store writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engines/arima/score_state.h"
#include "score/score_records.h"

namespace score_test {

std::u16string utf16(const std::string& text);

struct FutureInputs {
  std::vector<std::string> names;           // one per model input
  std::vector<std::vector<double>> stored;  // per input: stored values, or empty (bound later)
};

// ARIMAXScore text of a state; `method` 0 CLS, 1 ML, 2 ULS.
std::string arimaxText(const ArimaScoreState& state, int32_t lead, const FutureInputs& future,
                       const PostAdjustments& post = {});

// ESMScore text (IDMScore / EXTScore with `root`); values may be missing (written ".").
std::string storedText(const std::vector<double>& predicted, const std::vector<double>& std,
                       const PostAdjustments& post = {}, const std::string& root = "ESMScore");

// The pieces of an item-store score document (content "ZOLMScore").
struct ScoreGroup {
  std::string name;     // SCORE_1, ...
  std::string xml;      // the score element text
  char kindCode = '7';  // third character of the model code
};
struct ItemStoreDocument {
  int32_t actLead = 0;
  int32_t leadOption = 0;
  std::vector<double> times;
  std::string interval = "MONTH";
  PostAdjustments post;
  std::vector<std::pair<std::string, std::vector<double>>> controls;
  std::vector<ScoreGroup> groups;
  std::string rootScore = "SCORE_1";
};

// Written through the manager's writer (the host must be bound: vxquill is loaded).
std::u16string itemStoreText(const ItemStoreDocument& document);

}  // namespace score_test
