// The prediction profiles and observation rows of the maximum-likelihood plots.
#include "procs/limdep/output/prediction_plot_data.h"

#include <algorithm>
#include <cmath>

#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/sample_selection_kernels.h"
#include "procs/limdep/output/output_data_sets.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

// Builds the rows behind the prediction plots and writes them to output tables. A first pass over
// the observations gives each regressor its range, mean and grid; the profile stage then evaluates
// the model on artificial design rows, moving one regressor along its grid while the rest are held
// fixed. A second stage rereads the observations for the statistics that need the observed
// response. Both stages go through the shared likelihood context, whose design row pointer is
// swapped and later restored, and both append to PredictionTables through RowWriter.
// ldvPublishPredictionTables must run after the build, because it reads the computed flags, counts
// and rows left there.
constexpr int32_t kLabelWidth = 256;

// The keywords of a profile point, in the order their rows are written.
constexpr int32_t kProfileKeywords[] = {kOutPredicted, kOutXbeta, kOutProb,  kOutProbAll,
                                        kOutMarginal,  kOutMills, kOutTe1,   kOutTe2,
                                        kOutExpected,  kOutConditional};
// The order in which the data objects are published.
constexpr int32_t kPublishOrder[] = {kOutXbeta,    kOutResidual, kOutPredicted, kOutErrStd,
                                     kOutMarginal, kOutMills,    kOutExpected,  kOutTe1,
                                     kOutTe2,      kOutConditional, kOutProb,   kOutProbAll};

// Infinities and NaN count as missing too, so one overflowing value cannot spoil a sum, a range or
// a plotted row.
bool missingValue(double v) { return rtIsMissing(v) || !std::isfinite(v); }

// The design columns the model's parameters read: one past the largest.
size_t designWidth(const ModelSetup& setup) {
  // Starting at -1 makes the width 0 when no parameter reads a column; columns 0, 3 and 5 give 6.
  int32_t widest = -1;
  for (const EquationRecord& equation : setup.equations)
    for (const PtrVector* list : {&equation.regressionParameters, &equation.scaleParameters,
                                  &equation.limitParameters, &equation.frontierParameters})
      for (int32_t k = 0; k < list->count; ++k) {
        const ParameterRecord* p = ldvParameterAt(*list, k);
        if (p != nullptr) widest = std::max(widest, p->designColumn);
      }
  return static_cast<size_t>(widest + 1);
}

// An outcome of a jointly estimated sample-selection model uses only the observations that its
// SELECT rule selects; every other equation uses every kept observation.
bool usesObservation(const LdvLikelihoodContext& likelihood, const EquationRecord& equation) {
  if (likelihood.selectionEquation == nullptr || &equation == likelihood.selectionEquation)
    return true;
  const ResponseRecord* response = equation.response;
  if (response == nullptr || response->selection == nullptr) return true;
  return ldvSelectMatchedRule(likelihood) == response->selection;
}

// The count is kept per column because a missing value leaves out just that cell, not the whole
// observation.
struct ColumnMoments {
  double sum = 0;
  int64_t count = 0;
};

// The ranges and means of the plotted regressors per equation, and the mean of every design
// column over all kept observations (the columns that hold no plotted regressor, such as the
// HETERO regressors, are held there).
void summarise(const ModelSetup& setup, LdvLikelihoodContext& likelihood, size_t width,
               PredictionTables& tables, std::vector<double>& columnMeans) {
  const size_t equations = setup.equations.size();
  tables.summaries.assign(equations, {});
  std::vector<std::vector<int64_t>> used(equations);
  std::vector<std::vector<double>> sums(equations);
  for (size_t e = 0; e < equations; ++e) {
    const auto count = static_cast<size_t>(setup.equations[e].regressionParameters.count);
    tables.summaries[e].assign(count, {});
    used[e].assign(count, 0);
    sums[e].assign(count, 0);
  }
  // These moments take in each row that has a design row, whether or not an equation's SELECT rule
  // picks it; the per-equation sums below do apply the rule.
  std::vector<ColumnMoments> moments(width);
  likelihood.source.first(likelihood, 0);
  while (likelihood.source.next(likelihood) != 0) {
    const double* row = likelihood.designRow;
    if (row == nullptr) continue;
    for (size_t c = 0; c < width; ++c)
      if (!missingValue(row[c])) {
        moments[c].sum += row[c];
        ++moments[c].count;
      }
    for (size_t e = 0; e < equations; ++e) {
      const EquationRecord& equation = setup.equations[e];
      if (!usesObservation(likelihood, equation)) continue;
      for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
        const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
        // Skipped positions keep their slot with an empty grid, so summaries stay indexed by
        // position in the regression list.
        if (!ldvParameterActive(p) || p->isIntercept || p->designColumn < 0) continue;
        const double v = row[p->designColumn];
        if (missingValue(v)) continue;
        RegressorSummary& s = tables.summaries[e][static_cast<size_t>(k)];
        int64_t& n = used[e][static_cast<size_t>(k)];
        // The first usable value starts the range. Without this the initial values of the summary
        // would take part, and a regressor running from 5 to 9 could get a minimum of 0.
        if (n == 0) s.minimum = s.maximum = v;
        s.minimum = std::min(s.minimum, v);
        s.maximum = std::max(s.maximum, v);
        sums[e][static_cast<size_t>(k)] += v;
        ++n;
      }
    }
  }
  // A column without a usable value keeps a missing mean rather than dividing by zero.
  columnMeans.assign(width, kRtMissing);
  for (size_t c = 0; c < width; ++c)
    if (moments[c].count > 0) columnMeans[c] = moments[c].sum / static_cast<double>(moments[c].count);
  for (size_t e = 0; e < equations; ++e)
    for (size_t k = 0; k < tables.summaries[e].size(); ++k) {
      RegressorSummary& s = tables.summaries[e][k];
      const int64_t n = used[e][k];
      // An empty grid is the sign of a regressor without usable values; profileRow and the profile
      // stage both test for it.
      if (n == 0) continue;
      s.mean = sums[e][k] / static_cast<double>(n);
      // The points are evenly spaced with both ends included: from 2 to 10, five points would be
      // 2, 4, 6, 8 and 10. A constant regressor gets the same value at each point.
      s.grid.resize(kPredictionGridPoints);
      for (int32_t i = 0; i < kPredictionGridPoints; ++i)
        s.grid[static_cast<size_t>(i)] =
            s.minimum + i * (s.maximum - s.minimum) / (kPredictionGridPoints - 1);
    }
}

// The design row of grid point `point` of regressor `k` of equation `e`: every regressor of the
// model at its mean in e (or, when e has none, in the first equation that has it), the
// intercepts 1, the regressor itself at the grid value; other columns at their overall mean.
void profileRow(const ModelSetup& setup, const PredictionTables& tables,
                const std::vector<double>& columnMeans, size_t e, int32_t k, int32_t point,
                std::vector<double>& row) {
  row = columnMeans;
  // Regressor columns are blanked so that a missing cell means not filled yet. Without this the
  // overall column mean would stay in place and block the mean of an equation that has the
  // regressor.
  for (const EquationRecord& equation : setup.equations)
    for (int32_t j = 0; j < equation.regressionParameters.count; ++j) {
      const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, j);
      if (p != nullptr && !p->isIntercept && p->designColumn >= 0 &&
          static_cast<size_t>(p->designColumn) < row.size())
        row[static_cast<size_t>(p->designColumn)] = kRtMissing;
    }
  // With own set, the equation overwrites cells with its grid value or its means; otherwise it
  // fills only cells that are still missing.
  auto place = [&](size_t j, bool own) {
    const EquationRecord& equation = setup.equations[j];
    for (int32_t m = 0; m < equation.regressionParameters.count; ++m) {
      const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, m);
      if (p == nullptr || p->designColumn < 0 || static_cast<size_t>(p->designColumn) >= row.size())
        continue;
      double& cell = row[static_cast<size_t>(p->designColumn)];
      if (p->isIntercept) {
        cell = 1.0;
        continue;
      }
      // A dropped regressor leaves the cell alone, so another equation where the same column is
      // active can still supply a mean.
      if (!ldvParameterActive(p)) continue;
      const RegressorSummary& s = tables.summaries[j][static_cast<size_t>(m)];
      if (own && m == k)
        cell = s.grid[static_cast<size_t>(point)];
      else if ((own || rtIsMissing(cell)) && !s.grid.empty())
        cell = s.mean;
    }
  };
  place(e, true);
  // Index order decides between the others: if column 4 is absent from e and has mean 2 in
  // equation 0 and 3 in equation 1, the cell becomes 2 and is then no longer missing.
  for (size_t j = 0; j < setup.equations.size(); ++j)
    if (j != e) place(j, false);
}

// Appends rows to the tables and registers their labels. It holds references, so the setup and the
// tables must outlive it.
class RowWriter {
 public:
  RowWriter(const ModelSetup& setup, PredictionTables& tables) : setup_(setup), tables_(tables) {}

  void write(int32_t keyword, size_t e, double value, const std::string& group,
             const ParameterRecord& regressor, double at, bool first) {
    tables_.rows[static_cast<size_t>(keyword)].push_back(
        {static_cast<int32_t>(e), missingValue(value) ? kRtMissing : value, group, at,
         regressor.name()});
    // Labels are registered at the first point of a regressor only; otherwise the exclusion text
    // would grow with each grid point or observation.
    if (first) tables_.exclusions.add(e, keyword, group);
  }

  // The rows of one profile point of equation e for regressor `regressor` (position `marginal`
  // among the equation's marginal-effect regressors).
  void profilePoint(size_t e, const EquationPrediction& p, const ParameterRecord& regressor,
                    size_t marginal, double at, bool first) {
    const EquationRecord& equation = setup_.equations[e];
    // The response is dereferenced unchecked, so the caller must skip equations without one, as
    // the profile stage does.
    const ResponseRecord& response = *equation.response;
    const bool oneEquation = setup_.equations.size() == 1;
    const KeywordCounts& counts = tables_.counts[e];
    for (int32_t keyword : kProfileKeywords) {
      if (!tables_.computed[static_cast<size_t>(keyword)] || counts[static_cast<size_t>(keyword)] < 1)
        continue;
      if (keyword == kOutProbAll || keyword == kOutMarginal) {
        const bool discrete = response.kind == kResponseDiscrete;
        const int32_t categories = p.categories;
        // PROBALL gives one row per category for any response that reaches it, while a marginal
        // effect has one row per category for a discrete response and a single row otherwise.
        const int32_t items = keyword == kOutProbAll || discrete ? categories : 1;
        for (int32_t c = 0; c < items; ++c) {
          // Marginal effects are stored regressor by regressor, the categories running fastest:
          // with 3 categories, the second regressor (position 1) and c = 2 give index 5.
          const size_t at_c = keyword == kOutProbAll
                                  ? static_cast<size_t>(c)
                                  : marginal * static_cast<size_t>(categories) +
                                        static_cast<size_t>(c);
          const std::vector<double>& source = keyword == kOutProbAll ? p.probAll : p.marginal;
          // An index beyond the source becomes a missing value instead of a read past the end,
          // which also covers a regressor not found among the marginal ones. Categories count from
          // 0 here and from 1 in labels.
          write(keyword, e, at_c < source.size() ? source[at_c] : kRtMissing,
                ldvPredictionCategoryLabel(keyword, oneEquation, equation.name, c + 1, categories),
                regressor, at, first);
        }
        continue;
      }
      double value = p.values[keyword];
      // A discrete response predicts a level: a numeric one its level's number, as in OUT=; a
      // character-valued one has no numeric prediction and shows its category number from 1.
      if (keyword == kOutPredicted && response.kind == kResponseDiscrete) {
        // A negative category means no prediction and must be caught before it is used as an index
        // below.
        if (p.predictedCategory < 0)
          value = kRtMissing;
        else if (response.character || tables_.levelTexts == nullptr)
          value = usedCategory(response, p.predictedCategory) + 1;
        else
          value = ldvPredictedLevelValue(ldvPredictedLevelText(
              *tables_.levelTexts, setup_, response, p.predictedCategory));
      }
      write(keyword, e, value, ldvPredictionGroupLabel(keyword, equation.name), regressor, at,
            first);
    }
  }

 private:
  // Turns a category number among the used levels back into a level index. With the map {0, -1,
  // 1}, category 1 starts at index 1, passes -1 and stops at 2, which the caller shows as 3.
  // Starting at the category itself relies on no entry exceeding its own index. An empty map, or
  // no match, returns the category unchanged.
  static double usedCategory(const ResponseRecord& response, int32_t category) {
    if (response.usedLevelMap.empty()) return category;
    for (size_t l = static_cast<size_t>(category); l < response.usedLevelMap.size(); ++l)
      if (response.usedLevelMap[l] >= category) return static_cast<double>(l);
    return category;
  }

  const ModelSetup& setup_;
  PredictionTables& tables_;
};

// Works on the context as it stands, so the design row must be set before the call. A nonzero
// return code becomes a missing value, never a half-computed one.
double linearPredictor(const LdvLikelihoodContext& likelihood, const EquationRecord& equation) {
  double x = kRtMissing;
  if (ldvLinearPredictor(likelihood, &x, equation) != 0) x = kRtMissing;
  return x;
}

}  // namespace

// The order is that of the regression list. The number returned here feeds the keyword counts, so
// this test and the one in the profile loop must change together.
std::vector<const ParameterRecord*> ldvPlottedRegressors(const EquationRecord& equation) {
  std::vector<const ParameterRecord*> out;
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
    if (ldvParameterActive(p) && !p->isIntercept && p->kind == kParamRegression) out.push_back(p);
  }
  return out;
}

// Rows and exclusions are appended and not cleared here, so pass tables without earlier rows. The
// observation source is read several times from its start, and its position on entry is not kept.
void ldvBuildPredictionTables(const ModelSetup& setup, LdvLikelihoodContext& likelihood,
                              const PlotRequestFlags& flags, PredictionTables& tables) {
  bool any = false;
  for (int32_t keyword = 0; keyword < kOutKeywordCount; ++keyword) {
    tables.computed[static_cast<size_t>(keyword)] = flags.statistic(ldvPlotKindOfKeyword(keyword));
    any = any || tables.computed[static_cast<size_t>(keyword)];
  }
  const size_t equations = setup.equations.size();
  tables.counts.assign(equations, KeywordCounts{});
  tables.plotted.assign(equations, 0);
  // Counts are already sized and zero at this point, so publishing after this return finds a total
  // of 0 for each keyword and writes nothing.
  if (!any || equations == 0 || likelihood.source.first == nullptr) return;
  for (size_t e = 0; e < equations; ++e) {
    const EquationRecord& equation = setup.equations[e];
    tables.plotted[e] = static_cast<int32_t>(ldvPlottedRegressors(equation).size());
    // An equation without a response keeps zero counts, which leaves it out of the observation
    // stage as well.
    if (equation.response != nullptr)
      tables.counts[e] = ldvPredictionCounts(equation.response->kind,
                                             equation.response->levelCount, tables.plotted[e]);
  }
  // The profile stage points the context at a local vector. This pointer is put back on each later
  // return path so that the context is not left with a dangling row.
  const double* savedRow = likelihood.designRow;
  const size_t width = designWidth(setup);
  std::vector<double> columnMeans;
  summarise(setup, likelihood, width, tables, columnMeans);

  // The profile stage: the observation-level fields (limits, weights) of the first observation,
  // the design row a private one.
  likelihood.source.first(likelihood, 0);
  // With no observation to read there are no observation-level fields to evaluate with, so no rows
  // are built.
  if (likelihood.source.next(likelihood) == 0) {
    likelihood.designRow = savedRow;
    return;
  }
  RowWriter writer(setup, tables);
  std::vector<double> row;
  EquationPrediction prediction;
  for (size_t e = 0; e < equations; ++e) {
    const EquationRecord& equation = setup.equations[e];
    if (tables.plotted[e] == 0 || equation.response == nullptr) continue;
    const PredictionModel model = ldvPredictionModel(setup, equation);
    const std::vector<const ParameterRecord*> marginal = ldvMarginalRegressors(equation);
    // The loop runs over list positions rather than over ldvPlottedRegressors, because the
    // summaries and profileRow are indexed by k.
    for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
      const ParameterRecord* r = ldvParameterAt(equation.regressionParameters, k);
      if (!ldvParameterActive(r) || r->isIntercept || r->kind != kParamRegression) continue;
      const RegressorSummary& summary = tables.summaries[e][static_cast<size_t>(k)];
      if (summary.grid.empty()) continue;
      // The position among the marginal regressors can differ from k, since intercepts and other
      // skipped parameters take up places in the list. If the regressor is not found, this equals
      // the list's size.
      const auto m = static_cast<size_t>(
          std::find(marginal.begin(), marginal.end(), r) - marginal.begin());
      for (int32_t n = 0; n < kPredictionGridPoints; ++n) {
        profileRow(setup, tables, columnMeans, e, k, n, row);
        // Set again for each point, after profileRow has assigned the vector, since that
        // assignment may move its storage. The linear predictor below is then taken from this row.
        likelihood.designRow = row.data();
        ldvPredictObservation(likelihood, equation, model, linearPredictor(likelihood, equation),
                              true, prediction);
        writer.profilePoint(e, prediction, *r, m, summary.grid[static_cast<size_t>(n)], n == 0);
      }
    }
  }
  // Must come before the observations are read again: the context still points at the last
  // artificial row.
  likelihood.designRow = savedRow;

  // The observation stage: the statistics that need the observed response.
  const bool errStd = tables.computed[kOutErrStd], residual = tables.computed[kOutResidual];
  // These two statistics have no profile, so kProfileKeywords leaves them out and their rows are
  // written here, one per observation.
  if (errStd || residual) {
    for (size_t e = 0; e < equations; ++e) {
      const EquationRecord& equation = setup.equations[e];
      const KeywordCounts& counts = tables.counts[e];
      const bool wantErrStd = errStd && counts[kOutErrStd] >= 1;
      const bool wantResidual = residual && counts[kOutResidual] >= 1;
      if (tables.plotted[e] == 0 || (!wantErrStd && !wantResidual)) continue;
      const PredictionModel model = ldvPredictionModel(setup, equation);
      const std::string errStdLabel = ldvPredictionGroupLabel(kOutErrStd, equation.name);
      const std::string residualLabel = ldvPredictionGroupLabel(kOutResidual, equation.name);
      for (const ParameterRecord* r : ldvPlottedRegressors(equation)) {
        // A full pass is made for each regressor so that its rows stand together. With 2 plotted
        // regressors and 100 observations, each statistic gets 200 rows; the prediction repeats
        // and only the regressor value and name differ.
        likelihood.source.first(likelihood, 0);
        bool first = true;
        while (likelihood.source.next(likelihood) != 0) {
          const double at =
              r->designColumn >= 0 ? likelihood.designRow[r->designColumn] : kRtMissing;
          ldvPredictObservation(likelihood, equation, model,
                                linearPredictor(likelihood, equation), true, prediction);
          if (wantErrStd)
            writer.write(kOutErrStd, e, prediction.values[kOutErrStd], errStdLabel, *r, at, first);
          if (wantResidual)
            writer.write(kOutResidual, e, prediction.values[kOutResidual], residualLabel, *r, at,
                         first);
          first = false;
        }
      }
    }
  }
  // Leaves the source at its start and the context with the design row it had on entry.
  likelihood.source.first(likelihood, 0);
  likelihood.designRow = savedRow;
}

// Writes one table per statistic and keeps its writer and reference in `published`, so both live
// on after the call.
void ldvPublishPredictionTables(const LdvOutputSink& sink, const PlotRequestFlags& flags,
                                const PredictionTables& tables,
                                PublishedPredictionTables& published) {
  if (sink.manager == nullptr) return;
  for (int32_t keyword : kPublishOrder) {
    const auto slot = static_cast<size_t>(keyword);
    // Computed does not imply published: a plain request for predicted values has the linear
    // predictor computed, but its data flag is 0 and no table is made for it.
    if (!tables.computed[slot] || flags.dataWanted[ldvPlotKindOfKeyword(keyword)] == 0) continue;
    int32_t total = 0;
    for (const KeywordCounts& counts : tables.counts) total += counts[slot];
    // A zero total means that the statistic applies to no equation, such as residuals when the
    // responses are all discrete, so no empty table appears.
    if (total == 0) continue;
    const std::string text = ldvPredictionKeywordText(keyword);
    // For "Pred" the table is MlePred, with columns Eq_Pred, Pred, Gr_Pred, Reg_Pred and
    // Gr_Reg_Pred. Carrying the statistic in the names keeps the columns of different tables
    // apart.
    const std::string name = "Mle" + text;
    published.writers[slot] = std::make_unique<procs::OutputTableWriter>(
        sink.manager, name.c_str(), hostOutputName(("Mle of " + text).c_str(), -1));
    procs::OutputTableWriter& table = *published.writers[slot];
    const std::string eqName = "Eq_" + text, groupName = "Gr_" + text, regName = "Reg_" + text,
                      regGroupName = "Gr_Reg_" + text;
    // Numeric columns hand back a pointer to the current row's cell, text columns a number for
    // setText. Fill the cells first and then call row(), once per row.
    int32_t* equation = table.integerColumn(eqName.c_str(), hostOutputName(eqName.c_str(), -1));
    double* value = table.doubleColumn(text.c_str(), hostOutputName(text.c_str(), -1), 12, -1);
    const int32_t group =
        table.textColumn(groupName.c_str(), hostOutputName(groupName.c_str(), -1), kLabelWidth);
    double* regressor =
        table.doubleColumn(regName.c_str(), hostOutputName(regName.c_str(), -1), 12, -1);
    const int32_t regressorName = table.textColumn(
        regGroupName.c_str(), hostOutputName(regGroupName.c_str(), -1), kLabelWidth);
    // Present in each table, but its cells are set to missing for all rows written here.
    double* observed = table.doubleColumn("ObservedY", hostOutputName("ObservedY", -1), 12, -1);
    void* items[1] = {nullptr};
    // The columns are declared before this call and the rows written after it; keep that order
    // when adding a column.
    table.publish("nuv.drav.BayesianSample", procs::OutputRecords{}, true, true, items);
    for (const PredictionRow& row : tables.rows[slot]) {
      *equation = row.equation;
      *value = row.value;
      table.setText(group, row.group);
      *regressor = row.regressor;
      table.setText(regressorName, row.regressorName);
      *observed = kRtMissing;
      table.row();
    }
    // Stored under the keyword's slot, like the writer, so the two can be looked up together;
    // slots of skipped keywords are not touched.
    published.references[slot] = items[0];
  }
}

}  // namespace limdep
