// The score evaluator behind a score object: it loads one score document into a tree of score
// nodes (a plain ARIMAXScore or stored-forecast document, or an XMLIS item-store document
// holding the model information, control variables, post adjustments and the score groups),
// registers the inputs the caller must bind as symbols, and computes predicted values,
// standard errors and confidence limits for a lead, followed by the post adjustments.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "score/combination_engine_calls.h"
#include "score/item_store.h"
#include "score/score_object_abi.h"
#include "score/score_records.h"
#include "score/ucm_score_record.h"
#include "spec/xml_support.h"

// Statuses of the score object.
enum ScoreStatus : uint32_t {
  kScoreNoMemory = 0x88BFF801u,
  kScoreInconsistent = 0x88BFF802u,
  kScoreBadArgument = 0x88BFF803u,
  kScoreWrongState = 0x88BFF804u,
  kScoreNoResource = 0x88BFF805u,
  kScoreTrap = 0x88BFF806u,
  kScoreUnscorable = 0x88BFF80Au,
  kScoreResolverFailed = 0x88BFF80Bu,
  kScoreItemStoreFailed = 0x88BFF80Cu,
  kScoreBadOption = 0x88BFF80Du,
  kScoreNoSymbol = 0x88BFF80Eu,
  kScoreStoredReadFailed = 0x88BFF80Fu,
  kScoreArimaReadFailed = 0x88BFF810u,
  kScoreArimaFailed = 0x88BFF811u,
  kScoreCombinationReadFailed = 0x88BFF812u,
  kScoreCombinationFailed = 0x88BFF813u,
  kScoreUcmReadFailed = 0x88BFF814u,
  kScoreUcmFailed = 0x88BFF815u,
  kScoreInputsWithoutArrays = 0x88BFF816u,
};
inline int32_t scStatus(ScoreStatus status) { return static_cast<int32_t>(status); }

// Output types of compute and of the outputs.
enum : uint32_t {
  kScorePredicted = 1,
  kScoreStandardError = 2,
  kScoreUpper = 4,  // predicted + z * standard error
  kScoreLower = 8,  // predicted - z * standard error
};

// Combinations nest at most this deep below the root.
inline constexpr int32_t kScoreMaxDepth = 32;

struct ScoreNode {
  std::u16string name;  // upper-cased
  int32_t type = 0;     // ScoreNodeType
  std::unique_ptr<StoredScore> stored;
  std::unique_ptr<ArimaScore> arima;
  std::unique_ptr<CombinationScore> combination;
  std::unique_ptr<UcmScore> ucm;
  bool variancesReady = false;  // stored standard errors turned into variances
  int32_t storedHorizon = 0;
  int32_t resultLength = 0;
  std::vector<double> predicted, variance;
  // A transformed response: the forecasts and variances on the transformed scale, from which
  // the confidence limits are taken and transformed back (as the engine's own limits are).
  SeriesTransform transform{0, 0.0, 0};
  std::vector<double> transformedPredicted, transformedVariance;
  std::vector<ScoreNode*> sources;
  CombinerInstance combiner;  // combinations: the engine's object, made at the first compute
  // A model forecast with BACK continues from the end of its data, which lies `beforeOrigin`
  // score positions after the first one. Those positions take the model's one-step predictions
  // the document stores (variances, and for a transformed response the prediction and variance
  // on the transformed scale, recovered from the stored limits); the forecasts follow them.
  int32_t beforeOrigin = 0;
  std::vector<double> originPredicted, originVariance, originTPredicted, originTVariance;
};

struct ScoreSymbol {
  std::u16string name;  // as the document spells it
  std::u16string key;   // upper-cased
  std::vector<double> values;
  bool bound = false;  // values given by the document or the caller
  // Values the caller bound: they replace the future values a model's score stores.
  bool byCaller = false;
};

class ScoreEvaluator {
 public:
  // `scratch` gives the kernels their work memory (emptied around every node computation).
  ScoreEvaluator(const XmlSupport* support, HostPool* scratch);

  // Options: the lead (at least 1), alpha (missing gives 0.05; else 0 < alpha < 1), the time of
  // the first output (a stored time; missing: the first one).
  int32_t setLead(int64_t lead);
  int32_t setAlpha(double alpha);
  int32_t setFirstTime(double time);
  // The caller's resolver of scores named but not held (may be null).
  void setSourceResolver(ScoreSourceResolver resolver, void* data) {
    resolver_ = resolver;
    resolverData_ = data;
  }
  // How combinations reach the combination engine (without it they fail with 0x88BFF805).
  void setCombiner(const CombinerAccess& access) { combiner_ = access; }
  int64_t lead() const { return lead_; }
  double alpha() const { return alpha_; }

  // Loads a score document (UTF-16). A second load without reset gives kScoreWrongState.
  int32_t load(std::u16string_view text);
  void reset();

  // Binds the future values of a symbol: the caller's values from the start index on, the
  // positions after them missing. Every model input is a symbol; values bound to one whose
  // future values the score stores replace those (the positions before the start index keep
  // the stored values).
  int32_t bindInput(std::u16string_view name, int64_t count, const double* values);
  const ScoreSymbol* symbol(std::u16string_view name) const;
  const std::vector<ScoreSymbol>& symbols() const { return symbols_; }

  // Computes the outputs the flags request (kScorePredicted | ...). A trap inside the
  // computation gives kScoreTrap; the state is "computed" afterwards in every case.
  int32_t compute(uint32_t flags);
  // The values of one output type (exactly one bit); empty before a compute.
  std::span<const double> output(uint32_t type) const;

  int32_t state() const { return state_; }  // 0 empty, 1 loaded, 3 computed
  int32_t documentKind() const { return kind_; }
  int32_t storedHorizon() const { return actLead_; }
  int64_t startIndex() const { return start_; }
  int32_t leadOption() const { return leadOption_; }
  const std::vector<double>& timeValues() const { return times_; }
  const std::u16string& intervalName() const { return interval_; }
  const ScoreNode* root() const { return root_; }
  const PostAdjustments& postAdjustments() const { return post_; }

 private:
  int32_t readModelInfo(std::u16string_view text);
  int32_t buildNode(std::u16string_view name, int32_t kind, std::u16string_view text,
                    ScoreNode* parent, int32_t depth);
  int32_t prepareNodes(ScoreNode* node, int32_t depth);
  int32_t addSymbol(std::u16string_view name, ScoreSymbol** out);
  int32_t addInputSymbol(std::u16string_view name, const std::vector<double>* stored);
  const std::vector<double>* inputValues(std::u16string_view name,
                                         const std::vector<double>* stored) const;
  int32_t computeNode(ScoreNode* node);
  int64_t placeBeforeOrigin(ScoreNode* node, int64_t n);
  int32_t computeArima(ScoreNode* node);
  int32_t computeStored(ScoreNode* node);
  int32_t computeUcm(ScoreNode* node);
  int32_t computeCombination(ScoreNode* node);
  int32_t buildSources(ScoreNode* node, int32_t depth);
  int32_t computeOutputs(uint32_t flags);
  // The outputs of the score positions before they are handed out.
  struct OutputColumns {
    std::vector<double> predicted, variance, below, above;
  };
  int32_t applyPostAdjustments(OutputColumns& columns) const;

  const XmlSupport* support_;
  HostPool* scratch_;
  ScoreSourceResolver resolver_ = nullptr;
  CombinerAccess combiner_;
  void* resolverData_ = nullptr;
  int64_t lead_ = 12;
  double alpha_ = 0.05;
  int32_t state_ = 0;
  int32_t kind_ = 0;
  // Document information.
  int32_t actLead_ = 0;
  int32_t leadOption_ = 0;
  int64_t start_ = 0;
  std::vector<double> times_;
  std::u16string interval_;
  std::unique_ptr<ItemStore> store_;  // while an item-store document is being read
  std::vector<std::unique_ptr<ScoreNode>> nodes_;
  std::map<std::u16string, ScoreNode*> nodeByName_;
  std::vector<std::u16string> ancestors_;  // of the node being built, root first
  ScoreNode* root_ = nullptr;
  std::vector<ScoreSymbol> symbols_;
  int32_t ncontrol_ = 0;
  PostAdjustments post_;
  uint32_t computed_ = 0;
  std::vector<double> outputs_[4];
};

// Upper-cases a name as symbols and nodes are keyed.
std::u16string scUpcase(std::u16string_view name);
