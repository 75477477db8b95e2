// The PLOTS= request per plot kind, the statistics each response kind has, the row labels and
// exclusion lists of the prediction plots, and their panel layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "procs/limdep/model/model_records.h"
#include "procs/limdep/output/plot_requests.h"
#include "procs/limdep/output/prediction_catalogue.h"
#include "procs/limdep/output/prediction_plots.h"

namespace {

using namespace limdep;

// A kind's number is its bit position in the request word, so kinds combine with `|`, as in the
// TE1 and TE2 row, and a kind must lie in 0 to 31 for the shift to be defined.
uint32_t bit(int32_t kind) { return 1u << kind; }

// One request against one model. The rows fill the words by position, and trailing words left out
// take their own defaults, so reordering the fields of PlotRequestWords would silently change what
// a row asks for.
struct RequestCase {
  const char* name;
  PlotRequestWords words;
  PlotModelCounts model;
  std::vector<int32_t> plotted;  // the kinds whose plots are drawn
  // Kept apart from `plotted` because the linear predictor can be needed without being drawn: the
  // default request plots Pred alone, yet Xbeta must be computed beneath it.
  bool xbetaComputed;
};

// The counts are positional too. They differ from the Tobit's in the first three places, which is
// enough for ALL to give Prob and ProbAll here but Resid, Expct and CExpct there.
PlotModelCounts probit() { return {0, 1, 0, 1, 0, 0}; }
PlotModelCounts tobit() { return {1, 0, 1, 1, 0, 0}; }

TEST(PlotRequests, EachRequestSetsTheKindsTheModelCanShow) {
  const RequestCase cases[] = {
      {"default: predicted values, on the linear predictor", {}, probit(), {kPlotKindPred}, true},
      {"only the profile: no linear predictor",
       {bit(kPlotKindProfile), true},
       probit(),
       {kPlotKindProfile},
       false},
      {"only predicted values", {bit(kPlotKindPred), true}, probit(), {kPlotKindPred}, true},
      {"residuals of a discrete response are dropped",
       {bit(kPlotKindResid), true},
       probit(),
       {},
       false},
      {"ErrStd without HETERO parameters counts but draws nothing",
       {bit(kPlotKindErrStd), true},
       tobit(),
       {},
       true},
      {"TE1 of a probit: nothing",
       {bit(kPlotKindTe1) | bit(kPlotKindTe2), true},
       probit(),
       {},
       false},
      {"ALL of a Tobit",
       {0, false, false, false, true},
       tobit(),
       {kPlotKindXbeta, kPlotKindResid, kPlotKindMargn, kPlotKindPred, kPlotKindExpct,
        kPlotKindCExpct, kPlotKindMills, kPlotKindProfile},
       true},
      {"ALL of a probit",
       {0, false, false, false, true},
       probit(),
       {kPlotKindXbeta, kPlotKindMargn, kPlotKindPred, kPlotKindProb, kPlotKindMills,
        kPlotKindProbAll, kPlotKindProfile},
       true},
      {"NONE", {bit(kPlotKindPred), false, false, true}, probit(), {}, false},
      {"graphics off", {bit(kPlotKindPred), false, false, false, false, false, false}, probit(),
       {}, false},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PlotRequestFlags flags = ldvSelectPlotOutputs(c.words, c.model);
    // Goes through every kind up to and including Profile, so a kind drawn without being listed
    // fails as surely as a listed one that is missing.
    for (int32_t kind = 0; kind <= kPlotKindProfile; ++kind) {
      const bool expected =
          std::find(c.plotted.begin(), c.plotted.end(), kind) != c.plotted.end();
      EXPECT_EQ(flags.plotWanted[kind] != 0, expected) << kind;
      EXPECT_EQ(flags.dataWanted[kind], flags.plotWanted[kind]) << kind;
    }
    EXPECT_EQ(flags.statistic(kPlotKindXbeta), c.xbetaComputed);
  }
  // NONE suppresses the plots but must not clear the unpack flag, which is reported independently
  // of them.
  PlotRequestWords unpack;
  unpack.unpack = true;
  unpack.none = true;
  EXPECT_TRUE(ldvSelectPlotOutputs(unpack, probit()).unpack());
}

// The second argument is the number of response levels, 0 where the response has none, and the
// third the number of plotted regressors. An available statistic counts one per regressor, an
// unavailable one 0: Mills gives 3 for two levels and three regressors, but 0 once there are three
// levels.
TEST(PredictionCatalogue, StatisticsByResponseKind) {
  const KeywordCounts discrete = ldvPredictionCounts(kResponseDiscrete, 2, 3);
  EXPECT_EQ(discrete[kOutProb], 3);
  EXPECT_EQ(discrete[kOutMills], 3);
  EXPECT_EQ(discrete[kOutResidual], 0);
  EXPECT_EQ(ldvPredictionCounts(kResponseDiscrete, 3, 3)[kOutMills], 0);  // ordered, 3 levels
  const KeywordCounts censored = ldvPredictionCounts(kResponseCensored, 0, 2);
  EXPECT_EQ(censored[kOutConditional], 2);
  EXPECT_EQ(censored[kOutExpected], 2);
  EXPECT_EQ(censored[kOutProbAll], 0);
  const KeywordCounts frontier = ldvPredictionCounts(kResponseFrontier, 0, 1);
  EXPECT_EQ(frontier[kOutTe1], 1);
  EXPECT_EQ(frontier[kOutMills], 0);
  EXPECT_EQ(ldvPredictionCounts(kResponseContinuous, 0, 0)[kOutPredicted], 0);  // none plotted
}

TEST(PredictionCatalogue, RowLabelsAndExclusions) {
  EXPECT_EQ(ldvPredictionGroupLabel(kOutPredicted, "y"), "P_y");
  EXPECT_EQ(ldvPredictionGroupLabel(kOutConditional, "y"), "Cexpct_y");
  EXPECT_EQ(ldvPredictionGroupLabel(kOutTe1, "y"), "TE1y");
  // The flag drops the response name from the label. A marginal effect with a single category
  // reads "Level" instead of a number; with two categories the number returns, as in "y.1".
  EXPECT_EQ(ldvPredictionCategoryLabel(kOutProbAll, true, "y", 2, 3), "2");
  EXPECT_EQ(ldvPredictionCategoryLabel(kOutProbAll, false, "y", 2, 3), "y.2");
  EXPECT_EQ(ldvPredictionCategoryLabel(kOutMarginal, true, "y", 1, 1), "Level");
  EXPECT_EQ(ldvPredictionCategoryLabel(kOutMarginal, false, "y", 1, 1), "y.Level");
  EXPECT_EQ(ldvPredictionCategoryLabel(kOutMarginal, false, "y", 1, 2), "y.1");
  PredictionExclusions exclusions(3);
  exclusions.add(0, kOutXbeta, "Xbeta_a");
  exclusions.add(1, kOutXbeta, "Xbeta_b");
  // An equation's list holds the labels of the other equations, never its own, each followed by a
  // space. Equation 2 added none, so it gets both, in the order added.
  EXPECT_EQ(exclusions.of(0, kOutXbeta), "Xbeta_b ");
  EXPECT_EQ(exclusions.of(2, kOutXbeta), "Xbeta_a Xbeta_b ");
  EXPECT_EQ(exclusions.of(2, kOutPredicted), "");
  // The lists grow with the labels of the other equations: 40 labels of 30 characters, far
  // beyond 257 characters per model parameter, all kept in their order.
  PredictionExclusions many(2);
  std::string expected;
  for (int k = 0; k < 40; ++k) {
    // Starting at 1000 keeps each number four digits wide and each label distinct, so a lost, cut
    // or reordered one shows. With its space a label takes 31 characters, 1240 for the 40.
    const std::string label = "Xbeta_" + std::string(20, 'a') + std::to_string(1000 + k);
    many.add(1, kOutXbeta, label);
    expected += label + " ";
  }
  EXPECT_EQ(many.of(0, kOutXbeta), expected);
  EXPECT_EQ(many.of(1, kOutXbeta), "");
}

// A panel grows from 2 by 1 to 2 by 2 to 3 by 2, then further graphs are started: 7 plots at 6 a
// panel need 2. Unpacked, each plot is its own 1 by 1 graph. With nothing plotted there are no
// graphs, but columns and rows stay 1.
TEST(PredictionPlots, PanelLayout) {
  const struct {
    int32_t plotted;
    bool unpack;
    int32_t columns, rows, graphs;
  } cases[] = {{1, false, 2, 1, 1}, {2, false, 2, 1, 1}, {3, false, 2, 2, 1}, {5, false, 3, 2, 1},
               {7, false, 3, 2, 2}, {3, true, 1, 1, 3},  {0, false, 1, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plotted);
    const PredictionPanelLayout layout = ldvPredictionPanelLayout(c.plotted, c.unpack);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.rows, c.rows);
    EXPECT_EQ(layout.graphs, c.graphs);
  }
}

}  // namespace
