// The writers both run paths share for NamedParameterEstimates (one row per named parameter)
// and ParameterEstimates (one row per parameter the component statements create, labelled by
// component, kind of parameter and element, with the coefficients derived from them), each row
// an estimate with its standard error and t value from the covariance of the estimates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ssm {

// One row of ParameterEstimates: the labels and the position x of the parameter in the
// parameter source (see SspParmSource).
struct SspParmRow {
  std::string component;
  std::string type;
  std::string parameter;
  int32_t position;
  // Rows of coefficients that are functions of the parameters (VARMA matrices, ARMA trend
  // polynomials) carry their own estimate and delta-method variance; position is then -1.
  bool derived = false;
  double estimate = 0.0;
  double variance = 0.0;
};

// Where the rows' parameters live: position x has the estimate values[x] (0 <= x < count) and
// the variance at diagonal offset + x of the packed covariance of all parameters. The main
// path numbers the component parameters after the named ones (values and offset past them), the
// stored-model path numbers every parameter in the whole vector (offset 0).
struct SspParmSource {
  const double* values = nullptr;
  int32_t count = 0;
  const double* covariance = nullptr;
  int32_t offset = 0;
};

// The widths of ParameterEstimates' text columns (each cut to 1 .. 32).
struct SspParmTableWidths {
  int32_t component = 1;
  int32_t type = 24;
  int32_t parameter = 20;
};

// The widths of the rows' texts: at least the defaults above, at most 32.
SspParmTableWidths sspParmRowWidths(const std::vector<SspParmRow>& rows);

// The rows of a STATE item's transition parameters: `count` of them from position `first`, the
// elements (i, i) of the scalar and diagonal forms, (r, c) of a full width x width matrix.
void sspTransitionParmRows(int32_t form, int32_t count, int32_t first, int32_t width,
                           const std::string& component, std::vector<SspParmRow>& rows);

// The rows of one covariance group: `count` free elements from position `first` in the order
// they are numbered (a lower trapezoid row by row, row r holding min(r + 1, columns) elements,
// for the full form; the diagonal for the scalar and diagonal forms), with the group's Type
// message and the Parameter messages of the diagonal and the full forms.
void sspCovarianceParmRows(int32_t form, int32_t count, int32_t first, int32_t columns,
                           const std::string& component, int32_t type, int32_t diagonalLabel,
                           int32_t generalLabel, std::vector<SspParmRow>& rows);

// The parameter slots of a TREND item.
enum class SspTrendSlot : int32_t { Variance, SlopeVariance, Damping, InitialLevel, InitialSlope };
struct SspTrendSlotRow {
  SspTrendSlot slot;
  int32_t parameterLabel;  // the Parameter message of its rows
};
// The Type message of a TREND kind (101 to 109), 0 for any other kind.
int32_t sspTrendTypeMessage(int32_t kind);
// The slots of a TREND kind in the order its rows come (the ARMA kind: its variance, after which
// its coefficient rows follow); the second initial variance of the polynomial kind only when
// its order is above 1.
std::vector<SspTrendSlotRow> sspTrendSlotRows(int32_t kind, int32_t order);

// NamedParameterEstimates: name i with estimate values[i] and variance diagonal i of the packed
// covariance; the Parameter cells `width` wide.
void sspWriteNamedParameterTable(void* manager, int32_t width,
                                 const std::vector<std::string>& names, const double* values,
                                 const double* covariance);

// ParameterEstimates with its size hint; rows whose position is outside the source are left out.
void sspWriteComponentParameterTable(void* manager, const SspParmTableWidths& widths,
                                     int32_t hint, const std::vector<SspParmRow>& rows,
                                     const SspParmSource& source);

}  // namespace ssm
