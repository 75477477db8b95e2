// A dependent series with its input series, owned by the test, as the ARIMA series
// preparation takes them (ArimaSeriesInput points into the vectors).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engines/arima/series_preparation.h"

namespace arima_test {

struct Series {
  std::vector<double> dependent;
  std::vector<std::vector<double>> inputValues;
  std::vector<double*> inputPointers;
  ArimaSeriesInput record{};

  explicit Series(std::vector<double> y, std::vector<std::vector<double>> x = {})
      : dependent(std::move(y)), inputValues(std::move(x)) {
    for (auto& v : inputValues) inputPointers.push_back(v.data());
    record = {static_cast<int32_t>(dependent.size()),
              dependent.data(),
              {nullptr, nullptr},
              static_cast<int32_t>(inputValues.size()),
              inputPointers.data()};
  }
  Series(const Series&) = delete;  // record points into the vectors
  Series& operator=(const Series&) = delete;
};

}  // namespace arima_test
