// The combination model object: a framework model object whose engine data is a
// CombineObjectData record, with the engine's operations in its table (combine_options.h says
// how a caller drives it).
#pragma once

#include <cstdint>
#include <vector>

#include "engines/combine/combination_run.h"
#include "engines/combine/combine_options.h"
#include "framework/model_object.h"
#include "framework/output_names.h"
#include "framework/variable_store.h"
#include "tidemark/host/abi.h"

inline constexpr const char* kCombineSourceObject = "vxkestrelobj";
inline constexpr const char* kCombineSourceExtension = "vxkestrel";

// What the caller gave one source besides its predictions.
struct CombineSourceInputs {
  MoVariable* variable = nullptr;
  double aicc;
  double weight;
  int32_t parameters = 0;
  std::vector<double> auxiliary[2];  // errors, standard errors (words 28 and 29)
  bool committed[2] = {false, false};
};

// The inputs a caller set since the last reset and what the last run made of them.
struct CombineRunState {
  std::vector<CombineSourceInputs> sources;
  combine::DemandRecords demand;
  const double* intervalLengths = nullptr;
  std::vector<double> givenCorrelation;
  combine::MethodOptions methodOptions;
  uint8_t componentTables = 0;
  // Option 102 = 0 after a reset: the sources are the ones an earlier run kept, combined as
  // they are (no encompassing test drops any of them again).
  bool sourcesGiven = false;
  // Prepared.
  combine::RunInputs inputs;
  std::vector<MoVariable*> order;  // the sources in the order added
  int64_t dataEnd = 0;
  // Results.
  combine::RunResults results;
  std::vector<int32_t> keptIndices;
  std::vector<CombineDemandRow> demandRows;  // with option 40 and demand records
  int32_t estimated = 0;
  bool weightsReady = false;
};

struct CombineObjectData {
  HostLock* engineLock;
  CombineCreateRecord create;
  CombineRunState* run;
  int64_t resultLength;
  MoEstimateTable rows;
};

CombineObjectData* combineObjectData(ModelObject* object);
void combineInstallOperations(ModelOperationTable* table);

extern "C" int32_t combineDestroyObject(void* object, int64_t a, int64_t b, int64_t c);
