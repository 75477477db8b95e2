// Combination scores computed by the combination engine `vxkestrel`: a model object of the
// engine kept with the combination node (created at its first compute, reset before and after
// each), handed the weights, the sources' forecasts and standard errors (and with seMode 1 the
// stored error correlations), which gives the combined forecasts and standard errors.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/model_object.h"
#include "score/score_records.h"
#include "tidemark/host/abi.h"

// The engine's object of one combination node; destroyed with the node.
struct CombinerInstance {
  ModelObject* object = nullptr;
  CombinerInstance() = default;
  CombinerInstance(const CombinerInstance&) = delete;
  CombinerInstance& operator=(const CombinerInstance&) = delete;
  ~CombinerInstance();
};

// How the evaluator reaches the engine: the loader of the extension (loaded once per module;
// null when it cannot be loaded) and the sink its objects report to.
struct CombinerAccess {
  ExtensionHeader* (*load)(void* context) = nullptr;
  void* context = nullptr;
  HostMessageSink* sink = nullptr;
};

// One computed source: its name, weight, forecasts and variances over its result length.
struct CombineSourceResult {
  std::u16string_view name;
  double weight;
  const std::vector<double>* predicted;
  const std::vector<double>* variance;
  int32_t resultLength;
};

// Combines over b periods into predicted and variance (b values each, missing where the engine
// gives none). 0; 0x88BFF805 without the engine or its object; 0x88BFF801 when the engine runs
// out of memory and 0x88BFF813 when it fails (its object reset either way).
int32_t scCombineThroughEngine(ExtensionHeader* extension, HostMessageSink* sink,
                               CombinerInstance& instance, const CombinationScore& combination,
                               int32_t b, const std::vector<CombineSourceResult>& sources,
                               std::vector<double>& predicted, std::vector<double>& variance);
