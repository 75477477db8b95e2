// The records of the procedure statement that the step context holds by value: a data set a
// statement names, and the item store of the stored-model path. Zero-filled when the step
// starts: a field nobody sets reads 0 or null.
#pragma once

#include <cstdint>

#include "tidemark/host/procedure_abi.h"

namespace ssm {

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
