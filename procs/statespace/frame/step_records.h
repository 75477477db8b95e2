// The records of the procedure statement that the step context holds by value: a data set a
// statement names, and the item store of the stored-model path; and the modes of a run that
// both run paths keep. Zero-filled when the step starts: a field nobody sets reads 0 or null
// (each mode's first value).
#pragma once

#include <cstdint>

#include "tidemark/host/procedure_abi.h"

namespace ssm {

// The stage of a BY group's run; a host error's message says in which it came.
enum class SspRunStage : int32_t {
  kSetUp = 0,       // the group's data, elements and model
  kEstimation = 1,  // the estimation or the evaluation at given values
  kResults = 2,     // the smoothing pass and the outputs
};

// How often a filter pass runs the programming statements (sspProgramRunMode).
enum class SspProgramRunMode : int32_t {
  kEveryObservation = 0,
  kOncePerPass = 1,  // nothing the pass refreshes from the program differs between observations
  kNotAtAll = 2,     // the pass refreshes nothing from the program
};

// Which parameters the system's derivatives are taken by.
enum class SspDerivMode : int32_t {
  kNoParameters = 0,
  kNoLoadingParameters = 1,  // no PARMS parameter enters a COMP coefficient
  kLoadingParameters = 2,    // some PARMS parameter enters a COMP coefficient
};

// A data set named by a statement: the word that names it and, once opened, its handle. Output
// data sets keep their name until the output writers create them.
struct SspDataSetSpec {
  ProcDataSet* handle;
  const ProcWord* name;
  int32_t set;  // the option was given
};

// The item store of the stored-model path: its handle and name ("LIBRARY.MEMBER").
struct SspStoreRecord {
  void* handle;
  char name[8 + 1 + 32 + 1];
  int32_t nameLength;
};

}  // namespace ssm
