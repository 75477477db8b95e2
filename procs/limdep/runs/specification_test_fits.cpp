// The test fits of a BY group after its main fit: the endogeneity test refits each tested
// equation alone on rows extended by the endogenous responses' residuals; the
// over-identification test refits its sub-model (the tested equation and the endogenous
// responses' equations that carry the instruments) with the instruments added to the tested
// equation. Each fit writes only its test results; the main fit's values come back afterwards.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/runs/specification_test_fits.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/growable_arrays.h"
#include "procs/limdep/runs/group_estimation.h"
#include "procs/limdep/estimation/start_pass.h"

namespace limdep {
namespace {

size_t rowDoubles(const GroupReading& reading) {
  return static_cast<size_t>(std::max<int64_t>(reading.layout.rowSize / 8, 1));
}

// The fields of every parameter a test fit changes, put back when it ends.
class SavedParameters {
 public:
  explicit SavedParameters(const ModelSetup& setup) {
    for (int32_t k = 0; k < setup.parameters.count; ++k) {
      ParameterRecord* p = setup.parameterAt(k);
      saved_.push_back({p, ldvParameterValue(p), p->activeIndex, p->state});
    }
  }
  ~SavedParameters() {
    for (const Saved& s : saved_) {
      s.parameter->value = s.value;
      s.parameter->valuePointer = &s.parameter->value;
      s.parameter->activeIndex = s.activeIndex;
      s.parameter->state = s.state;
    }
  }
  SavedParameters(const SavedParameters&) = delete;
  SavedParameters& operator=(const SavedParameters&) = delete;

 private:
  struct Saved {
    ParameterRecord* parameter;
    double value;
    int32_t activeIndex;
    uint8_t state;
  };
  std::vector<Saved> saved_;
};

// A new coefficient of a test fit starts at 0, free.
void startAtZero(ParameterRecord& p) {
  p.state = 0;
  p.activeIndex = -1;
  p.value = 0;
  p.valuePointer = &p.value;
}

bool holdsItems(const ProcedureContext& context) {
  return context.boundsCount + context.restrictCount + context.testCount > 0;
}

// The group's rows, each followed by its residuals.
GroupReading extendedRows(const GroupReading& reading, const std::vector<double>& residuals,
                          size_t width) {
  const size_t doubles = rowDoubles(reading);
  const size_t count = reading.rows.size() / doubles;
  GroupReading out;
  out.layout = reading.layout;
  out.layout.rowSize += static_cast<int64_t>(8 * width);
  out.totals = reading.totals;
  out.read = reading.read;
  out.selectedRecords = reading.selectedRecords;
  out.rows.reserve(count * (doubles + width));
  for (size_t i = 0; i < count; ++i) {
    out.rows.insert(out.rows.end(), reading.rows.begin() + static_cast<std::ptrdiff_t>(i * doubles),
                    reading.rows.begin() + static_cast<std::ptrdiff_t>((i + 1) * doubles));
    out.rows.insert(out.rows.end(), residuals.begin() + static_cast<std::ptrdiff_t>(i * width),
                    residuals.begin() + static_cast<std::ptrdiff_t>((i + 1) * width));
  }
  return out;
}

// The tables of a test fit: its test results only.
GroupTables testTables(const GroupTables& tables, int32_t test) {
  GroupTables out;
  out.sink = tables.sink;
  out.description = tables.description;
  out.specificationTest = test;
  return out;
}

int32_t runEndogeneity(ProcedureContext& context, ModelSetup& setup, const GroupReading& reading,
                       EstimationSession& estimation, const GroupTables& tables,
                       SpecificationTests& tests, const std::vector<double>& residuals) {
  const size_t width = tests.residualResponses.size();
  const size_t doubles = rowDoubles(reading);
  if (width == 0 || residuals.size() != reading.rows.size() / doubles * width) return 0;
  const GroupReading rows = extendedRows(reading, residuals, width);
  // A residual that is 0 in every row (an endogenous response its own regressors fit exactly)
  // has no coefficient to estimate.
  std::vector<bool> estimable(width, false);
  for (size_t i = 0; i < residuals.size(); ++i)
    if (residuals[i] != 0 && std::isfinite(residuals[i])) estimable[i % width] = true;
  int32_t status = 0;
  for (EndogeneityTest& test : tests.endogeneity) {
    EquationRecord* equation = startpass::equationOf(setup, test.tested);
    if (equation == nullptr) continue;
    std::vector<size_t> columns;
    for (const ResponseRecord* endogenous : test.endogenous) {
      size_t column = 0;
      while (column < width && tests.residualResponses[column] != endogenous) ++column;
      columns.push_back(column);
    }
    if (std::any_of(columns.begin(), columns.end(),
                    [&](size_t c) { return c >= width || !estimable[c]; })) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgEndotestNotEstimable, {equation->name});
      continue;
    }
    const SavedParameters saved(setup);
    FitScope scope;
    scope.equation = equation;
    for (int32_t k = 0; k < equation->regressionParameters.count; ++k)
      scope.parameters.push_back(ldvParameterAt(equation->regressionParameters, k));
    for (size_t j = 0; j < test.residuals.size(); ++j) {
      ParameterRecord& residual = *test.residuals[j];
      residual.designColumn = residual.namedDesignColumn =
          static_cast<int32_t>(doubles + columns[j]);
      startAtZero(residual);
      scope.parameters.push_back(&residual);
    }
    for (const PtrVector* list : {&equation->limitParameters, &equation->scaleParameters,
                                  &equation->frontierParameters, &equation->boxCoxParameters})
      for (int32_t k = 0; k < list->count; ++k)
        scope.parameters.push_back(ldvParameterAt(*list, k));
    for (ParameterRecord* residual : test.residuals)
      ldvPtrVectorPush(context, equation->regressionParameters, residual);
    int32_t fitted = 0;
    {
      const ScopedRestrictionStore store(context.restrictions, &test.store);
      fitted = ldvEstimateGroup(context, setup, rows, estimation, testTables(tables, 1), &scope);
    }
    for (ParameterRecord* residual : test.residuals)
      ldvPtrVectorRemove(context, equation->regressionParameters, residual);
    if (fitted != 0) status = 1;
  }
  return status;
}

// Adds an equation's parameters to a fit's list, each once (a Box-Cox power may serve several
// equations).
void addEquationParameters(const EquationRecord& equation, std::vector<ParameterRecord*>& out) {
  for (const PtrVector* list :
       {&equation.regressionParameters, &equation.limitParameters, &equation.scaleParameters,
        &equation.frontierParameters, &equation.boxCoxParameters})
    for (int32_t k = 0; k < list->count; ++k) {
      ParameterRecord* p = ldvParameterAt(*list, k);
      if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
}

// The model's own correlation of the pair a sub-model correlation stands for (null: none).
const ParameterRecord* modelCorrelation(const ModelSetup& setup, const ParameterRecord& rho) {
  for (int32_t k = 0; k < setup.correlationParameters.count; ++k) {
    const auto* p = static_cast<const ParameterRecord*>(setup.correlationParameters.items[k]);
    if (p->designColumn == rho.designColumn && p->equationIndex == rho.equationIndex) return p;
  }
  return nullptr;
}

// The fit of an over-identification test: its sub-model's equations with their parameters
// (the instruments already in the tested equation) and its own correlations, starting where
// the main fit ended. Fewer than two correlated equations leave nothing correlated: the
// sub-model's likelihood is then the sum of independent equations' and the instruments'
// likelihood ratio is the tested equation's alone, fitted by itself.
FitScope subModelScope(const ModelSetup& setup, EquationRecord& tested, const OverIdTest& test) {
  FitScope scope;
  scope.equation = &tested;
  if (test.correlations.empty()) {
    addEquationParameters(tested, scope.parameters);
    return scope;
  }
  scope.equations = test.equations;
  for (const int32_t e : test.equations)
    addEquationParameters(setup.equations[static_cast<size_t>(e)], scope.parameters);
  for (ParameterRecord* rho : test.correlations) {
    const ParameterRecord* own = modelCorrelation(setup, *rho);
    startAtZero(*rho);
    if (own != nullptr) {
      rho->value = ldvParameterValue(own);
      rho->state = own->state;
    }
    scope.parameters.push_back(rho);
    scope.correlations.push_back(rho);
  }
  return scope;
}

int32_t runOverId(ProcedureContext& context, ModelSetup& setup, const GroupReading& reading,
                  EstimationSession& estimation, const GroupTables& tables,
                  SpecificationTests& tests) {
  int32_t status = 0;
  for (OverIdTest& test : tests.overId) {
    EquationRecord* equation = startpass::equationOf(setup, test.tested);
    if (equation == nullptr) continue;
    const SavedParameters saved(setup);
    // An instrument reads its own coefficient's column in this group; one the group lacks stays
    // out of the fit.
    for (size_t k = 0; k < test.instruments.size(); ++k) {
      ParameterRecord& instrument = *test.instruments[k];
      const ParameterRecord& source = *test.sources[k];
      startAtZero(instrument);
      instrument.designColumn = source.designColumn;
      instrument.effectColumn = source.effectColumn;
      instrument.state = source.state == 2 ? 2 : 0;
      ldvPtrVectorPush(context, equation->regressionParameters, &instrument);
      ldvPtrVectorPush(context, setup.parameters, &instrument);
    }
    // A random-parameter model's likelihood integrates over its random effects, which only
    // its own kernels do: it is refitted whole.
    FitScope scope = subModelScope(setup, *equation, test);
    FitScope* part = estimation.random != nullptr ? nullptr : &scope;
    int32_t fitted = 0;
    {
      const ScopedRestrictionStore store(context.restrictions, &test.store);
      fitted = ldvEstimateGroup(context, setup, reading, estimation, testTables(tables, 2), part);
    }
    for (ParameterRecord* instrument : test.instruments) {
      ldvPtrVectorRemove(context, setup.parameters, instrument);
      ldvPtrVectorRemove(context, equation->regressionParameters, instrument);
    }
    if (fitted != 0) status = 1;
  }
  return status;
}

}  // namespace

std::vector<double> ldvComputeTestResiduals(const ModelSetup& setup, const GroupReading& reading,
                                            const SpecificationTests& tests) {
  const size_t width = tests.residualResponses.size();
  const size_t doubles = rowDoubles(reading);
  const size_t count = reading.rows.size() / doubles;
  std::vector<double> out(count * width, 0.0);
  const size_t valuesAt = static_cast<size_t>(reading.layout.valuesOffset / 8);
  for (size_t j = 0; j < width; ++j) {
    const ResponseRecord* response = tests.residualResponses[j];
    const size_t r = startpass::responseIndex(setup, response);
    const int32_t valueIndex =
        r < reading.layout.valueIndex.size() ? reading.layout.valueIndex[r] : -1;
    if (response->equationIndex < 0 || valueIndex < 0) continue;
    const EquationRecord& equation = setup.equations[static_cast<size_t>(response->equationIndex)];
    for (size_t i = 0; i < count; ++i) {
      const double* row = reading.rows.data() + i * doubles;
      double predictor = 0;
      for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
        const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
        if (p->state != 0 || p->designColumn < 0) continue;
        predictor += ldvParameterValue(p) * row[p->designColumn];
      }
      out[i * width + j] = row[valuesAt + static_cast<size_t>(valueIndex)] - predictor;
    }
  }
  return out;
}

int32_t ldvRunSpecificationTests(ProcedureContext& context, ModelSetup& setup,
                                 const GroupReading& reading, EstimationSession& estimation,
                                 const GroupTables& tables, SpecificationTests& tests,
                                 const std::vector<double>& residuals) {
  int32_t status = 0;
  if (!tests.endogeneity.empty()) {
    if (holdsItems(context))
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgEndotestItemsIgnored);
    status |= runEndogeneity(context, setup, reading, estimation, tables, tests, residuals);
  }
  if (!tests.overId.empty()) {
    if (holdsItems(context))
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgOveridItemsIgnored);
    status |= runOverId(context, setup, reading, estimation, tables, tests);
  }
  return status;
}

}  // namespace limdep
