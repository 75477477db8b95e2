// Parameter values a forecast run takes from a file (`tidemark forecast --inest FILE`): a data
// set in the layout that --outest writes (_NAME_, _MODEL_, Component, Parameter, Factor, Lag,
// Shift, Estimate), handed to the model manager as the caller's parameter values, which run
// mode 3 starts the estimation from and run mode 4 forecasts with as they are.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "manager/manager_abi.h"

namespace cli {

struct GivenEstimates {
  MgrParameterStore store{this, find};
  // Entries by (series, model), both upper-cased; a row without _NAME_ serves every series.
  std::map<std::pair<std::u16string, std::u16string>, std::vector<MgrParameterEntry>> entries;

  static int32_t find(void* context, const char16_t* series, int32_t seriesLength,
                      const char16_t* list, int32_t listLength, const char16_t* model,
                      int32_t modelLength, const MgrParameterEntry** found, int32_t* count);
};

// Reads the file into `out`; an empty text, or one sentence saying what is wrong.
std::string readGivenEstimates(const std::string& file, GivenEstimates& out);

}  // namespace cli
