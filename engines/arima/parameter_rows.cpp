// The estimate rows of an ARIMA model object (word 18): one row per parameter in the fit's
// order (CONSTANT, the MA and AR terms, then per input its SCALE, NUM and DEN terms) with the
// names the model manager shows them under, built once per fit.
#include <algorithm>
#include <string_view>

#include "engines/arima/arima_object.h"
#include "engines/arima/model_texts.h"
#include "framework/model_guard.h"
#include "framework/output_names.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"
#include "framework/variable_store.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/wide_text.h"

namespace {

// Builds the table of estimate rows for a fitted model on request and keeps it in the object's
// data. armParameterRows checks that a fit has left its estimates, then buildRows allocates the
// table and walks the model, with a RowWriter filling one row after another. One running index
// pairs the rows with the arrays of estimates, so the order in which terms are visited must match
// the order in which the fit stored them. A single SeriesNames value is refilled for each series
// before its rows are written.
constexpr uint32_t kSeasonalCurve = 0x100;
constexpr uint32_t kNamedBySymbolCurves = 0x407;  // linear, quadratic, cubic, inverse
constexpr int32_t kEventInput = 0x10;             // variable flag: the input is an event
constexpr int32_t kKindBInput = 0x40;             // variable flag: shown under its own name

// The line is a parameter because __LINE__ has to be expanded at the failing call, not in here.
int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kArmSourceObject, line);
}

// The stored length is clamped to 0..kMoNameUnits before the text is read. The result is a view
// into name.units, so the name must outlive it.
std::u16string_view nameOf(const MoCountedName& name) {
  const auto length = std::clamp<int64_t>(name.length, 0, kMoNameUnits);
  return {name.units, static_cast<size_t>(rtWideTrimLen(name.units, length, kMoTrimBlanks))};
}

// The names shared by every row of one series.
struct SeriesNames {
  std::u16string_view variable;        // name 1
  std::u16string_view symbol;          // name 2
  std::u16string_view role;            // name 3
  std::u16string_view componentLabel;  // name 5
  MoCountedName transform;             // name 8
  int32_t shift = 0;
};

// Appends rows without a bounds check, so the table must have room for every write. It keeps a
// reference to the estimates, which must stay alive as long as the writer.
class RowWriter {
 public:
  RowWriter(ModelObject* object, const ArimaEstimates& estimates, MoNameRow* rows)
      : object_(object), estimates_(estimates), rows_(rows) {}

  // A row of parameter `index` (-1: the CONSTANT of a model without parameters, estimate 0).
  void write(const SeriesNames& series, std::u16string_view component,
             std::u16string_view parameter, int32_t factor, int32_t lag, int32_t index) {
    MoNameRow& row = rows_[count_++];
    setName(row, kMoNameVariable, series.variable);
    setName(row, kMoNameSymbol, series.symbol);
    setName(row, kMoNameRole, series.role);
    setName(row, kMoNameComponent, component);
    setName(row, kMoNameComponentLabel, series.componentLabel);
    setName(row, kMoNameParameter, parameter);
    setName(row, kMoNameTransform, nameOf(series.transform));
    row.factor = factor;
    row.lag = lag;
    row.shift = series.shift;
    // A negative index must leave before the estimate arrays are read. The other values of the row
    // stay as the allocation left them.
    if (index < 0) {
      row.values[kMoValueEstimate] = 0.0;
      return;
    }
    row.values[kMoValueEstimate] = estimates_.estimates[index];
    const double error = estimates_.standardErrors[index];
    // With a missing or negative standard error the row carries its estimate alone. An error too
    // small to divide by is written below as exactly 0, without a t value or probability.
    if (rtIsMissing(error) || error < 0.0) return;
    if (error > kRtHalfEpsilonRounded) {
      row.values[kMoValueStandardError] = error;
      row.values[kMoValueTValue] = estimates_.tValues[index];
      row.values[kMoValueProbability] = estimates_.pValues[index];
    } else {
      row.values[kMoValueStandardError] = 0.0;
    }
  }

  // One row per term of the factors, named base<factor>_<lag>.
  void writeFactors(const SeriesNames& series, std::u16string_view component, int32_t count,
                    const LagFactor* factors, int32_t* index) {
    // Factors are numbered from 1. Lags {1, 2} in the first factor and {12} in the second give
    // rows (1, 1), (1, 2) and (2, 12) and advance the index by three. A null list writes nothing
    // and leaves the index alone.
    for (int32_t f = 0; factors != nullptr && f < count; ++f) {
      for (int32_t j = 0; j < factors[f].termCount; ++j) {
        MoCountedName name{};
        armParameterName(component, f + 1, factors[f].lags[j], &name);
        write(series, component, nameOf(name), f + 1, factors[f].lags[j], (*index)++);
      }
    }
  }

  int32_t count() const { return count_; }

 private:
  void setName(MoNameRow& row, int32_t slot, std::u16string_view name) {
    moNameToWide(object_, name.data(), static_cast<int32_t>(name.size()), &row.names[slot]);
  }

  ModelObject* object_;
  const ArimaEstimates& estimates_;
  MoNameRow* rows_;
  int32_t count_ = 0;
};

int32_t buildRows(ModelObject* object, ArimaObjectData* data) {
  ModelPrivateState* state = moState(object);
  const ArimaModel& model = *data->fittedModel;
  const ArimaEstimates& estimates = *data->fitResult->estimates;
  // The extra row is for the CONSTANT that stands in when the dependent series has no parameters
  // of its own.
  MoNameRow* rows = moAllocNameTable(object, estimates.parameterCount + 1);
  if (rows == nullptr) return trace(object, kMoNoMemory, __LINE__);
  RowWriter writer(object, estimates, rows);

  const ArimaDependentPart& dependent = *model.dependent;
  SeriesNames series;
  series.variable = nameOf(*state->variableTable[0].variableName);
  series.symbol = u"Y";
  series.role = u"DEPENDENT";
  series.componentLabel = series.variable;
  moTransformName(dependent.transform.code, &series.transform);
  int32_t index = 0;
  if (dependent.noIntercept == 0) writer.write(series, u"CONSTANT", u"CONSTANT", 0, 0, index++);
  writer.writeFactors(series, u"MA", dependent.maFactorCount, dependent.maFactors, &index);
  writer.writeFactors(series, u"AR", dependent.arFactorCount, dependent.arFactors, &index);
  // Index -1 leaves the running index at 0. Without intercept, AR or MA terms, the first input's
  // SCALE therefore still reads estimate 0.
  if (writer.count() == 0) writer.write(series, u"CONSTANT", u"CONSTANT", 0, 0, -1);

  // Row 0 of the variable table is the dependent series, so input i is described by row i + 1.
  for (int32_t i = 0; i < model.inputCount && i + 1 < state->variableTableRows; ++i) {
    const ArimaInputPart& input = model.inputs[i];
    const MoVariableTableRow& row = state->variableTable[i + 1];
    const std::u16string_view variable = nameOf(*row.variableName);
    const std::u16string_view symbol = nameOf(*row.symbolName);
    // Curves in the 0x407 set show their symbol as the variable name, while seasonal dummies show
    // their variable as the symbol name. With curveBit 0x100 the first test is 0 and the variable
    // stays; with 0x1 the symbol replaces it.
    series.variable = (row.curveBit & kNamedBySymbolCurves) != 0 ? symbol : variable;
    series.symbol = (row.curveBit & kSeasonalCurve) != 0 ? variable : symbol;
    series.role = (row.roleFlags & kEventInput) != 0 ? u"EVENT" : u"INPUT";
    series.componentLabel = series.variable;
    if ((row.roleFlags & kKindBInput) != 0) {
      series.componentLabel =
          (row.curveBit & kSeasonalCurve) != 0 ? series.variable : series.symbol;
    }
    moTransformName(input.transform.code, &series.transform);
    series.shift = input.differencing != nullptr ? input.differencing->delay : 0;
    writer.write(series, u"SCALE", u"SCALE", 0, 0, index++);
    writer.writeFactors(series, u"NUM", input.numFactorCount, input.numFactors, &index);
    writer.writeFactors(series, u"DEN", input.denFactorCount, input.denFactors, &index);
  }
  // The table is stored only once all rows are written, so a failed allocation leaves the earlier
  // value in place.
  data->estimates = MoEstimateTable{rows, writer.count()};
  return 0;
}

}  // namespace

extern "C" int32_t armParameterRows(ModelObject* object, MoEstimateTable* out) {
  return moBuiltOnce(
      armObjectData(object), &ArimaObjectData::estimates, out,
      [&](ArimaObjectData& data) {
        // buildRows dereferences the fit result and its estimates without checking them, so this
        // test has to come first.
        const bool fitted = data.fitResult != nullptr && data.fitResult->estimates != nullptr;
        return fitted ? 0 : trace(object, kMoNotAllowed, __LINE__);
      },
      [&](ArimaObjectData& data) { return buildRows(object, &data); });
}
