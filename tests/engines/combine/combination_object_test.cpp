// Tests of the combination model object through its operation table, as the model manager and
// the score evaluator drive it: every weight method against an independent computation, the
// encompassing pre-test dropping a redundant source, the combined standard errors in both modes
// and the limits, given weights and correlations, the module loaded by name, and bad input.
// References: python3 with numpy 1.24 and scipy 1.10 (script below, /usr/bin/python3):
//   y = [10, 12, 11.5, 13, 14.2, 13.8, 15.1, 16]; a, b, c the columns below; F = [a b c]
//   OLS   np.linalg.lstsq(F, y)                       ERLS  Lagrange system solved by
//   np.linalg.solve NRLS  scipy.optimize.nnls(F, y)                   NERLS the ERLS solution on
//   the support {a, b}
//         (scipy.optimize.minimize SLSQP agrees to 1e-7)
//   LAD   scipy.optimize.linprog (highs) of min sum |y - F w|: objective 0.4294638403990026
//   AICC  w = exp(-(aicc - min) / 2) / sum            RMSEWGT 1 / rmse normalised
//   RANKWGT 1 / scipy.stats.rankdata(rmse) normalised
//   HLN   d = e_i (e_i - e_j); scipy.stats.t.sf(mean / (sd / sqrt(n)), n - 1)
//   ESTCORR sqrt(w' (C * outer(se, se)) w) with C = np.corrcoef(errors)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engines/combine/combination_methods.h"
#include "engines/combine/combine_engine.h"
#include "engines/combine/combine_object.h"
#include "engines/combine/combine_options.h"
#include "framework/status_trace.h"
#include "framework/symbols.h"
#include "runtime/missing.h"
#include "support/engine_object_fixture.h"

namespace {

const std::vector<double> kActual = {10.0, 12.0, 11.5, 13.0, 14.2, 13.8, 15.1, 16.0};
const std::vector<double> kA = {9.6, 11.8, 11.9, 12.5, 13.9, 14.2, 14.8, 16.3};
const std::vector<double> kB = {10.5, 12.6, 11.0, 13.4, 14.9, 13.1, 15.9, 15.2};
const std::vector<double> kC = {11.0, 11.2, 12.1, 12.2, 13.1, 14.5, 14.0, 16.9};
// A source the unrestricted fits weigh negatively.
const std::vector<double> kFlat = {13.0, 12.0, 14.0, 11.0, 13.0, 12.0, 12.5, 11.5};

struct Source {
  std::vector<double> predicted;
  std::vector<double> standardErrors;  // empty: none handed over
  double given = kRtMissing;           // attribute 12 (USERDEF) or 10 (AICC)
};

class CombinationObjectTest : public test_support::EngineObjectTest<combineCreateExtension> {
 protected:
  void TearDown() override {
    if (object_ != nullptr) object_->destroy(object_, 0, 0, 0);
    EngineObjectTest::TearDown();
  }
  // An object of the method with the dependent and the sources added as the model manager adds
  // them (symbol, variable, binding, attributes, data window, auxiliary window), over `length`
  // positions of which the last `lead` are forecasts.
  ModelObject* make(int32_t method, const std::vector<Source>& sources, int32_t test = 0,
                    int32_t stderrMode = 0, int64_t lead = 0, ModelObject* reuse = nullptr) {
    CombineCreateRecord record{};
    record.weightMethod = method;
    record.encompassTest = test;
    record.stderrMode = stderrMode;
    record.encompassSignificance = encompassLevel_;
    record.sourceCount = static_cast<int32_t>(sources.size());
    const CreateSettings s = settings();
    ModelObject* o = reuse;
    if (o == nullptr) {
      o = block()->createFromSpec(extension_, &record, &s);
      object_ = o;
    }
    EXPECT_NE(o, nullptr);
    if (o == nullptr) return nullptr;
    ModelOperationTable& op = *o->operations;
    const auto length = static_cast<int64_t>(kActual.size()) + lead;
    MoVariable* y = nullptr;
    EXPECT_EQ(op.addVariable(o, kMoRoleDependent | kMoRoleReferData, u"Y", 1, &y), 0);
    MoDataWindow actual{0, static_cast<int64_t>(kActual.size()), kActual.data()};
    EXPECT_EQ(op.setVariableData(o, y, &actual, 0), 0);
    for (size_t i = 0; i < sources.size(); ++i) {
      const std::u16string name = u"M" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      const auto n = static_cast<int32_t>(name.size());
      MoVariable* v = nullptr;
      EXPECT_EQ(op.declareSymbol(o, kMoRoleThird, name.data(), n), 0);
      EXPECT_EQ(op.addVariable(o, kMoRoleThird, name.data(), n, &v), 0);
      EXPECT_EQ(op.findSymbol(o, name.data(), n, v), 0);
      const Source& src = sources[i];
      const int32_t attribute =
          method == kCombineAicc ? kCombineAttributeAicc : kCombineAttributeWeight;
      if (!rtIsMissing(src.given)) {
        EXPECT_EQ(combineSetAttribute(o, v, attribute, &src.given), 0);
      }
      MoVariableWindow window{length, 0, nullptr};
      EXPECT_EQ(op.getVariableData(o, v, &window), 0);
      for (int64_t t = 0; t < length; ++t)
        window.data[t] = t < static_cast<int64_t>(src.predicted.size())
                             ? src.predicted[static_cast<size_t>(t)]
                             : kRtMissing;
      EXPECT_EQ(op.setVariableLength(o, v, &length), 0);
      if (!src.standardErrors.empty()) {
        MoVariableWindow se{length, 0, nullptr};
        EXPECT_EQ(combineAuxWindow(o, v, kCombineAuxStandardErrors, &se), 0);
        std::copy(src.standardErrors.begin(), src.standardErrors.end(), se.data);
        EXPECT_EQ(combineCommitAuxWindow(o, v, kCombineAuxStandardErrors, &se), 0);
      }
    }
    const int64_t lead64 = lead;
    EXPECT_EQ(op.setOption(o, kMoOptionDependentEnd64, &length), 0);
    EXPECT_EQ(op.setOption(o, kMoOptionLead64, &lead64), 0);
    return o;
  }
  // Prepares, estimates and forecasts; the weights (or the failing status) come back.
  int32_t run(ModelObject* o, std::vector<double>& w, int32_t mode = kCombineModeEstimate) {
    ModelOperationTable& op = *o->operations;
    int32_t status = op.prepare(o, mode);
    if (status < 0) return status;
    if (mode != kCombineModeGiven && (status = op.fit(o)) < 0) return status;
    if ((status = op.forecast(o)) < 0) return status;
    const int32_t k = 8;
    w.assign(static_cast<size_t>(k), -1.0);
    EXPECT_EQ(op.getOption(o, kCombineOptionWeights, w.data()), 0);
    // The weights in place (option 104) are the copied ones, one per source the creation record
    // (option 100) counts.
    const double* address = nullptr;
    const CombineCreateRecord* information = nullptr;
    EXPECT_EQ(op.getOption(o, kCombineOptionWeightsAddress, &address), 0);
    EXPECT_EQ(op.getOption(o, kCombineOptionInformation, &information), 0);
    if (address != nullptr && information != nullptr) {
      for (int32_t i = 0; i < information->sourceCount; ++i) {
        EXPECT_EQ(address[i], w[i]) << i;
      }
    }
    int32_t kept = 0;
    EXPECT_EQ(op.getOption(o, kCombineOptionKeptCount, &kept), 0);
    kept_.assign(static_cast<size_t>(kept), -1);
    EXPECT_EQ(op.getOption(o, kCombineOptionKeptIndices, kept_.data()), 0);
    combined_ = series(o, 0);
    return 0;
  }
  int32_t combine(int32_t method, const std::vector<Source>& sources, std::vector<double>& w,
                  int32_t test = 0) {
    if (object_ != nullptr) object_->destroy(object_, 0, 0, 0);
    object_ = nullptr;
    ModelObject* o = make(method, sources, test);
    const int32_t status = run(o, w);
    w.resize(sources.size());
    return status;
  }
  static std::vector<Source> plain(const std::vector<std::vector<double>>& predicted,
                                   const std::vector<double>& given = {}) {
    std::vector<Source> out;
    for (size_t i = 0; i < predicted.size(); ++i)
      out.push_back({predicted[i], {}, i < given.size() ? given[i] : kRtMissing});
    return out;
  }
  void expectWeights(const std::vector<double>& got, const std::vector<double>& want,
                     double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << i;
  }
  ModelObject* object_ = nullptr;
  double encompassLevel_ = 0;  // the creation record's level (0: the default 0.05)
  std::vector<int32_t> kept_;
  std::vector<double> combined_;
};

TEST_F(CombinationObjectTest, WeightsOfEveryMethod) {
  const std::vector<std::vector<double>> abc = {kA, kB, kC}, abFlat = {kA, kB, kFlat};
  const std::vector<double> aicc = {100.0, 101.5, 104.0};
  const std::vector<double> user = {2.0, 1.0, 1.0};
  struct Case {
    int32_t method;
    const std::vector<std::vector<double>>* sources;
    const std::vector<double>* given;
    std::vector<double> want;
    double tolerance;
  } cases[] = {
      {kCombineAverage, &abc, nullptr, {1.0 / 3, 1.0 / 3, 1.0 / 3}, 1e-15},
      {kCombineUserDefined, &abc, &user, {0.5, 0.25, 0.25}, 1e-15},
      {kCombineAicc,
       &abc,
       &aicc,
       {0.6220058829452726, 0.29381477471148953, 0.08417934234323782},
       1e-14},
      {kCombineOls,
       &abc,
       nullptr,
       {0.5484982291691685, 0.37689056007042526, 0.07480740910564879},
       1e-10},
      {kCombineErls,
       &abc,
       nullptr,
       {0.5478615071283228, 0.37729124236253925, 0.07484725050913796},
       1e-10},
      {kCombineRmseWeight,
       &abc,
       nullptr,
       {0.5082666889606774, 0.2862011637919973, 0.20553214724732524},
       1e-14},
      {kCombineRankWeight,
       &abc,
       nullptr,
       {0.5454545454545455, 0.27272727272727276, 0.18181818181818182},
       1e-15},
      // The restricted fits where the restriction binds (OLS gives the flat source -0.0079).
      {kCombineNrls, &abFlat, nullptr, {0.6461532425375318, 0.3540811787059973, 0.0}, 1e-10},
      {kCombineNerls, &abFlat, nullptr, {0.6454545454545834, 0.35454545454541664, 0.0}, 1e-10},
  };
  for (const Case& c : cases) {
    std::vector<double> w;
    ASSERT_EQ(combine(c.method, plain(*c.sources, c.given ? *c.given : std::vector<double>{}), w),
              0)
        << c.method;
    expectWeights(w, c.want, c.tolerance);
    // The combined forecast is the weighted sum (AVERAGE: the mean).
    ASSERT_EQ(combined_.size(), 8u);
    for (size_t t = 0; t < 8; ++t) {
      double f = 0;
      for (size_t i = 0; i < 3; ++i) f += w[i] * (*c.sources)[i][t];
      EXPECT_NEAR(combined_[t], f, 1e-12);
    }
    // One weight row per kept source, and the estimated weights counted as parameters.
    MoEstimateTable rows{};
    ASSERT_EQ(object_->operations->getEstimates(object_, &rows), 0);
    EXPECT_EQ(rows.count, static_cast<int32_t>(kept_.size()));
    for (int32_t r = 0; r < rows.count; ++r)
      EXPECT_EQ(rows.rows[r].values[kMoValueEstimate], w[static_cast<size_t>(kept_[r])]);
    const bool estimated = c.method >= kCombineOls;
    EXPECT_EQ(attribute<int32_t>(object_, kCombineOptionParameters),
              estimated ? static_cast<int32_t>(kept_.size()) : 0);
  }
  // LAD: the least absolute deviations reach the linear program's optimum.
  std::vector<double> w;
  ASSERT_EQ(combine(kCombineLad, plain(abc), w), 0);
  double deviations = 0;
  for (size_t t = 0; t < 8; ++t)
    deviations += std::abs(kActual[t] - (w[0] * kA[t] + w[1] * kB[t] + w[2] * kC[t]));
  EXPECT_NEAR(deviations, 0.4294638403990026, 1e-8);
}

TEST_F(CombinationObjectTest, EncompassingDropsARedundantSource) {
  // A noisy copy of a: HLN's p-value of "a encompasses the copy" is 0.3195, above 0.05.
  const std::vector<double> copy = {9.9, 11.6, 12.15, 12.2, 14.1, 13.95, 15.1, 16.1};
  std::vector<double> w;
  ASSERT_EQ(combine(kCombineAverage, plain({kA, copy}), w, kEncompassHln), 0);
  EXPECT_EQ(kept_, (std::vector<int32_t>{0}));
  expectWeights(w, {1.0, 0.0}, 0);
  // a and b encompass neither the other (p-values 6.9e-6 and 3.4e-5): both stay.
  for (int32_t test : {kEncompassHln, kEncompassOls, kEncompassDsep}) {
    ASSERT_EQ(combine(kCombineAverage, plain({kA, kB}), w, test), 0);
    EXPECT_EQ(kept_, (std::vector<int32_t>{0, 1})) << test;
  }
}

// The p-values of "i encompasses j" by each test, in both directions, over the 8 rows and over
// the first 3 (the fewest a test takes: t with 2 degrees of freedom for HLN and OLS, 1 for DSEP),
// from encompassing_reference.py (closed forms of the statistics; the t tails by the regularized
// incomplete beta function). Both directions differ, so a swap of i and j shows; so does a
// lost degree of freedom, a two-sided HLN or OLS tail, or the wrong diagonal entry in DSEP's
// standard error.
TEST_F(CombinationObjectTest, EncompassingPValuesInBothDirections) {
  auto span = [](const std::vector<std::vector<double>>& sources, size_t rows) {
    combine::FitSpan s;
    s.rows = static_cast<int64_t>(rows);
    s.columns = static_cast<int32_t>(sources.size());
    for (size_t t = 0; t < rows; ++t) {
      for (const auto& source : sources) s.forecasts.push_back(source[t]);
      s.actual.push_back(kActual[t]);
      s.previous.push_back(t > 0 ? kActual[t - 1] : kRtMissing);
    }
    return s;
  };
  struct Case {
    int32_t test;
    double aOverB, bOverA, aOverC, cOverA, aOverCFirst3, cOverAFirst3;
  } cases[] = {
      {kEncompassHln, 6.8875683654145915e-06, 3.4314282648065825e-05, 0.7670253505672715,
       0.003114962508436542, 0.3202873106380536, 0.11117447010937317},
      {kEncompassOls, 1.3119855693029335e-05, 2.310319740288621e-07, 0.7616995685492944,
       0.0002087754534006861, 0.304716633528764, 0.03971269105083825},
      {kEncompassDsep, 0.00011413972348814904, 3.821432046895624e-06, 0.5192714897584854,
       0.0010901230951567992, 0.7564595295551418, 0.27173440124554205},
  };
  const combine::FitSpan abc = span({kA, kB, kC}, 8), first3 = span({kA, kB, kC}, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test);
    auto expectP = [](double got, double want) { EXPECT_NEAR(got, want, 1e-9 * want); };
    expectP(combine::encompassingPValue(abc, c.test, 0, 1), c.aOverB);
    expectP(combine::encompassingPValue(abc, c.test, 1, 0), c.bOverA);
    expectP(combine::encompassingPValue(abc, c.test, 0, 2), c.aOverC);
    expectP(combine::encompassingPValue(abc, c.test, 2, 0), c.cOverA);
    expectP(combine::encompassingPValue(first3, c.test, 0, 2), c.aOverCFirst3);
    expectP(combine::encompassingPValue(first3, c.test, 2, 0), c.cOverAFirst3);
    // Fewer than 3 rows test nothing: p = 1 keeps every source.
    EXPECT_EQ(combine::encompassingPValue(span({kA, kC}, 2), c.test, 0, 1), 1.0);
  }
}

// The pre-test takes the sources by RMSE (a 0.361, its copy 0.399, x 0.665) and drops a source
// that a better source still kept encompasses: HLN p-values (encompassing_reference.py)
// a over copy 0.319 (copy dropped), a over x 0.0193 (x stays), copy over x 0.198 (not asked:
// the copy is dropped already). In the order x, copy, a the result is the same sources; at the
// level 0.35 nothing is dropped, at 0.01 both.
TEST_F(CombinationObjectTest, EncompassingPreTestFollowsTheRmseOrderAndItsLevel) {
  const std::vector<double> copy = {9.9, 11.6, 12.15, 12.2, 14.1, 13.95, 15.1, 16.1};
  const std::vector<double> x = {10.7, 10.6, 11.8, 12.9, 14.7, 13.5, 15.5, 15.3};
  std::vector<double> w;
  ASSERT_EQ(combine(kCombineAverage, plain({kA, copy, x}), w, kEncompassHln), 0);
  EXPECT_EQ(kept_, (std::vector<int32_t>{0, 2}));
  expectWeights(w, {0.5, 0.0, 0.5}, 1e-15);
  ASSERT_EQ(combine(kCombineAverage, plain({x, copy, kA}), w, kEncompassHln), 0);
  EXPECT_EQ(kept_, (std::vector<int32_t>{0, 2}));
  encompassLevel_ = 0.35;
  ASSERT_EQ(combine(kCombineAverage, plain({kA, copy, x}), w, kEncompassHln), 0);
  EXPECT_EQ(kept_, (std::vector<int32_t>{0, 1, 2}));
  // a encompasses c by every test (p 0.767, 0.762, 0.519) while c does not encompass a (0.0031,
  // 0.00021, 0.0011): c goes, in either order.
  for (int32_t test : {kEncompassHln, kEncompassOls, kEncompassDsep}) {
    ASSERT_EQ(combine(kCombineAverage, plain({kA, kC}), w, test), 0);
    EXPECT_EQ(kept_, (std::vector<int32_t>{0})) << test;
    ASSERT_EQ(combine(kCombineAverage, plain({kC, kA}), w, test), 0);
    EXPECT_EQ(kept_, (std::vector<int32_t>{1})) << test;
  }
  // At 0.01 a encompasses x too.
  encompassLevel_ = 0.01;
  ASSERT_EQ(combine(kCombineAverage, plain({kA, copy, x}), w, kEncompassHln), 0);
  EXPECT_EQ(kept_, (std::vector<int32_t>{0}));
}

TEST_F(CombinationObjectTest, StandardErrorsAndLimitsByMode) {
  const std::vector<Source> sources = {{kA, std::vector<double>(8, 1.0)},
                                       {kB, std::vector<double>(8, 2.0)},
                                       {kC, std::vector<double>(8, 1.5)}};
  struct Case {
    int32_t mode;
    double se;
  } cases[] = {{kCombineStderrDiagonal, 0.8975274678557507},
               {kCombineStderrEstimatedCorrelation, 0.32090703400405374}};
  for (const Case& c : cases) {
    if (object_ != nullptr) object_->destroy(object_, 0, 0, 0);
    object_ = nullptr;
    ModelObject* o = make(kCombineAverage, sources, 0, c.mode);
    std::vector<double> w;
    ASSERT_EQ(run(o, w), 0);
    const std::vector<double> se = series(o, 2), upper = series(o, 3), lower = series(o, 4);
    EXPECT_NEAR(se[3], c.se, 1e-14);
    EXPECT_NEAR(upper[3] - combined_[3], 1.959963984540054 * c.se, 1e-12);  // norm.ppf(0.975)
    EXPECT_NEAR(combined_[3] - lower[3], 1.959963984540054 * c.se, 1e-12);
  }
  std::vector<double> correlation(9);
  ASSERT_EQ(object_->operations->getOption(object_, kCombineOptionCorrelation, correlation.data()),
            0);
  EXPECT_NEAR(correlation[1], -0.9115097207009453, 1e-13);
  EXPECT_NEAR(correlation[5], -0.7583545796524357, 1e-13);
}

TEST_F(CombinationObjectTest, GivenWeightsAndCorrelationsAsTheScoreEvaluatorHandsThem) {
  // Weights 0.7 and 0.3 held as given (not rescaled), two lead positions without actual values,
  // standard errors 1 and 2 correlated 0.5: se^2 = 0.49 + 0.36 + 2 * 0.7 * 0.3 * 0.5 * 2 = 1.27.
  std::vector<Source> sources = {{kA, std::vector<double>(10, 1.0), 0.7},
                                 {kB, std::vector<double>(10, 2.0), 0.3}};
  sources[0].predicted.insert(sources[0].predicted.end(), {17.0, 18.0});
  sources[1].predicted.insert(sources[1].predicted.end(), {16.0, 19.0});
  ModelObject* o = make(kCombineUserDefined, sources, 0, kCombineStderrEstimatedCorrelation, 2);
  const double correlation[] = {1.0, 0.5, 0.5, 1.0};
  const double* matrix = correlation;
  ASSERT_EQ(o->operations->setOption(o, kCombineOptionCorrelation, &matrix), 0);
  std::vector<double> w;
  ASSERT_EQ(run(o, w, kCombineModeGiven), 0);
  ASSERT_EQ(combined_.size(), 10u);
  EXPECT_NEAR(combined_[8], 0.7 * 17 + 0.3 * 16, 1e-12);
  EXPECT_NEAR(combined_[9], 0.7 * 18 + 0.3 * 19, 1e-12);
  EXPECT_NEAR(series(o, 2)[9], std::sqrt(1.27), 1e-14);
  // No estimation: nothing counts as a parameter; the errors stop with the actual values.
  EXPECT_EQ(attribute<int32_t>(o, kCombineOptionParameters), 0);
  const std::vector<double> errors = series(o, 1);
  EXPECT_NEAR(errors[0], kActual[0] - (0.7 * kA[0] + 0.3 * kB[0]), 1e-12);
  EXPECT_TRUE(rtIsMissing(errors[8]));
  // A reset forgets the variables and the inputs: the object combines anew.
  ASSERT_EQ(o->operations->reset(o), 0);
  make(kCombineUserDefined, plain({kA, kB}, {1.0, 3.0}), 0, 0, 0, o);
  ASSERT_EQ(run(o, w), 0);
  expectWeights({w[0], w[1]}, {0.25, 0.75}, 1e-15);
}

// Sources of intermittent demand, with the demand records of the reference source: record 0
// covers positions 0-1 (interval 2), record 1 positions 2-4 (interval 3), record 2 positions
// 5-7 (interval 3); base 1. Over each record the combination is the mean of the sources' values
// at its last position. The fit criterion (RMSE, code 3) is that of the demand sizes of records
// 1 and 2 (the fit span holds all 3; record 0 has no forecast): the size y - 1 at the record's
// last position against interval length x (combined rate - base), in closed form
//   record 1: 13.2 against 3 x ((13.9 + 14.9) / 2 - 1) = 40.2
//   record 2: 15.0 against 3 x ((16.3 + 15.2) / 2 - 1) = 44.25
//   RMSE = sqrt(((13.2 - 40.2)^2 + (15.0 - 44.25)^2) / 2).
TEST_F(CombinationObjectTest, IntermittentSourcesCombineOnTheDemandRecords) {
  ModelObject* o = make(kCombineAverage, plain({kA, kB}));
  const double lengths[] = {2, 3, 3};
  const double* pointer = lengths;
  const int64_t records = 3, fit = 3, none = 0;
  const double base = 1.0;
  int32_t rmse = 3;
  ASSERT_EQ(o->operations->setOption(o, kCombineOptionIntervalLengths, &pointer), 0);
  ASSERT_EQ(o->operations->setOption(o, kCombineOptionDemandRecords, &records), 0);
  ASSERT_EQ(o->operations->setOption(o, kCombineOptionFitRecords, &fit), 0);
  ASSERT_EQ(o->operations->setOption(o, kCombineOptionHoldoutRecords, &none), 0);
  ASSERT_EQ(o->operations->setOption(o, kCombineOptionLeadRecords, &none), 0);
  ASSERT_EQ(o->operations->setOption(o, kCombineOptionDemandBase, &base), 0);
  ASSERT_EQ(o->operations->setOption(o, kMoOptionSelectionStatistic, &rmse), 0);
  std::vector<double> w;
  ASSERT_EQ(run(o, w), 0);
  const size_t ends[] = {1, 1, 4, 4, 4, 7, 7, 7};
  for (size_t t = 0; t < 8; ++t)
    EXPECT_NEAR(combined_[t], (kA[ends[t]] + kB[ends[t]]) / 2, 1e-12) << t;
  const double e1 = (kActual[4] - 1) - 3 * ((kA[4] + kB[4]) / 2 - 1);
  const double e2 = (kActual[7] - 1) - 3 * ((kA[7] + kB[7]) / 2 - 1);
  EXPECT_NEAR(attribute<double>(o, kCombineOptionFitCriterion), std::sqrt((e1 * e1 + e2 * e2) / 2),
              1e-12);
  // The demand-record table is kept only when option 40 asked for it before the run.
  CombineDemandTable table{};
  EXPECT_EQ(o->operations->getOption(o, kCombineOptionDemandTable, &table), kMoNotAllowed);
  const uint8_t wanted = 1;
  ASSERT_EQ(o->operations->setOption(o, kCombineOptionComponentTables, &wanted), 0);
  ASSERT_EQ(run(o, w), 0);
  ASSERT_EQ(o->operations->getOption(o, kCombineOptionDemandTable, &table), 0);
  ASSERT_EQ(table.count, 3);
  const int64_t lastPositions[] = {1, 4, 7};
  for (int32_t r = 0; r < 3; ++r) {
    const CombineDemandRow& row = table.rows[r];
    const auto end = static_cast<size_t>(lastPositions[r]);
    EXPECT_EQ(row.record, r);
    EXPECT_EQ(row.region, kCombineRecordFit);
    EXPECT_EQ(row.lastPosition, lastPositions[r]);
    EXPECT_EQ(row.intervalLength, lengths[r]);
    EXPECT_NEAR(row.actualSize, kActual[end] - 1, 1e-12);
    EXPECT_NEAR(row.combinedSize, lengths[r] * ((kA[end] + kB[end]) / 2 - 1), 1e-12);
  }
}

// Demand records whose interval lengths are not whole (2.6, 3.9, 3: truncated to 2, 3, 3, so
// the records end at positions 1, 4 and 7) and a fourth record that would end past the data
// (5 more: position 12) and is not taken; regions by the counts: 2 fit records, 1 holdout, 1
// lead; base 0.5; the last 3 positions held out. By hand: the fit criterion (RMSE) skips record 0
// and takes record 1 alone, |(y4 - 0.5) - 3 ((a4 + b4) / 2 - 0.5)|; the holdout criterion
// takes record 2, |(y7 - 0.5) - 3 ((a7 + b7) / 2 - 0.5)|. With lengths 2, 3 and a third below
// 1, the records stop after two and positions 5 to 7 take their own values.
TEST_F(CombinationObjectTest, DemandRecordsTruncateTheirLengthsAndFollowTheRegions) {
  auto setDemand = [](ModelObject* o, const double*& lengths, int64_t records, int64_t fit,
                      int64_t holdout, int64_t lead, double base) {
    ModelOperationTable& op = *o->operations;
    ASSERT_EQ(op.setOption(o, kCombineOptionIntervalLengths, &lengths), 0);
    ASSERT_EQ(op.setOption(o, kCombineOptionDemandRecords, &records), 0);
    ASSERT_EQ(op.setOption(o, kCombineOptionFitRecords, &fit), 0);
    ASSERT_EQ(op.setOption(o, kCombineOptionHoldoutRecords, &holdout), 0);
    ASSERT_EQ(op.setOption(o, kCombineOptionLeadRecords, &lead), 0);
    ASSERT_EQ(op.setOption(o, kCombineOptionDemandBase, &base), 0);
  };
  ModelObject* o = make(kCombineAverage, plain({kA, kB}));
  const double lengths[] = {2.6, 3.9, 3.0, 5.0};
  const double* pointer = lengths;
  setDemand(o, pointer, 4, 2, 1, 1, 0.5);
  const int64_t heldOut = 3;
  ASSERT_EQ(o->operations->setOption(o, kMoOptionHeldOut64, &heldOut), 0);
  int32_t rmse = 3;
  ASSERT_EQ(o->operations->setOption(o, kMoOptionSelectionStatistic, &rmse), 0);
  const uint8_t wanted = 1;
  ASSERT_EQ(o->operations->setOption(o, kCombineOptionComponentTables, &wanted), 0);
  std::vector<double> w;
  ASSERT_EQ(run(o, w), 0);
  const size_t ends[] = {1, 1, 4, 4, 4, 7, 7, 7};
  for (size_t t = 0; t < 8; ++t)
    EXPECT_NEAR(combined_[t], (kA[ends[t]] + kB[ends[t]]) / 2, 1e-12) << t;
  auto size = [](size_t end, double length) { return length * ((kA[end] + kB[end]) / 2 - 0.5); };
  EXPECT_NEAR(attribute<double>(o, kCombineOptionFitCriterion),
              std::abs((kActual[4] - 0.5) - size(4, 3)), 1e-12);
  EXPECT_NEAR(attribute<double>(o, kCombineOptionHoldoutCriterion),
              std::abs((kActual[7] - 0.5) - size(7, 3)), 1e-12);
  CombineDemandTable table{};
  ASSERT_EQ(o->operations->getOption(o, kCombineOptionDemandTable, &table), 0);
  ASSERT_EQ(table.count, 3);
  const int32_t regions[] = {kCombineRecordFit, kCombineRecordFit, kCombineRecordHoldout};
  const double truncated[] = {2, 3, 3};
  for (int32_t r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    const CombineDemandRow& row = table.rows[r];
    const auto end = static_cast<size_t>(ends[3 * r]);
    EXPECT_EQ(row.record, r);
    EXPECT_EQ(row.region, regions[r]);
    EXPECT_EQ(row.lastPosition, static_cast<int64_t>(end));
    EXPECT_EQ(row.intervalLength, truncated[r]);
    EXPECT_NEAR(row.actualSize, kActual[end] - 0.5, 1e-12);
    EXPECT_NEAR(row.combinedSize, size(end, truncated[r]), 1e-12);
  }
  // One fit record, one holdout record, the third in the lead region.
  ASSERT_EQ(o->operations->reset(o), 0);
  make(kCombineAverage, plain({kA, kB}), 0, 0, 0, o);
  setDemand(o, pointer, 3, 1, 1, 1, 0.5);
  ASSERT_EQ(o->operations->setOption(o, kCombineOptionComponentTables, &wanted), 0);
  ASSERT_EQ(run(o, w), 0);
  ASSERT_EQ(o->operations->getOption(o, kCombineOptionDemandTable, &table), 0);
  ASSERT_EQ(table.count, 3);
  EXPECT_EQ(table.rows[0].region, kCombineRecordFit);
  EXPECT_EQ(table.rows[1].region, kCombineRecordHoldout);
  EXPECT_EQ(table.rows[2].region, kCombineRecordLead);
  // Records that stop early leave the positions after them to the sources' own values.
  ASSERT_EQ(o->operations->reset(o), 0);
  make(kCombineAverage, plain({kA, kB}), 0, 0, 0, o);
  const double shortLengths[] = {2, 3, 0.5};
  const double* shortPointer = shortLengths;
  setDemand(o, shortPointer, 3, 3, 0, 0, 0.0);
  ASSERT_EQ(run(o, w), 0);
  const size_t own[] = {1, 1, 4, 4, 4, 5, 6, 7};
  for (size_t t = 0; t < 8; ++t)
    EXPECT_NEAR(combined_[t], (kA[own[t]] + kB[own[t]]) / 2, 1e-12) << t;
}

// The methods' options. AICC: lambda tempers the Akaike weights, the select rule keeps the
// sources with a weight of at least the value (ABSWGT), the best value percent (BESTPCT, here
// ceil(1.5) = 2 of 3) or the best value sources (BESTN); the others are not kept. LAD: the
// least sum (L1) or the least largest (LINF) of the absolute, absolute
// percentage or relative absolute errors. References: /usr/bin/python3, numpy 1.24, scipy 1.10:
//   y, F = [a b c] as at the top; aicc = [100, 101.5, 104]
//   akaike(keep, lam): d = aicc - aicc[keep].min(); w = where(keep, exp(-lam d / 2), 0); w / sum
//   prev = r_[nan, y[:-1]]; scale: ABS ones, APE 1 / |y|, RAE 1 / |y - prev| (finite rows)
//   A = F[m] * scale[m, None]; t = y[m] * scale[m]
//   L1:   linprog(r_[zeros(3), ones(2n)], A_eq=hstack([A, eye(n), -eye(n)]), b_eq=t,
//                 bounds=[(None, None)] * 3 + [(0, None)] * 2n, method='highs').fun
//   LINF: linprog(r_[zeros(3), 1], A_ub=vstack([hstack([A, -1]), hstack([-A, -1])]),
//                 b_ub=r_[t, -t], bounds=[(None, None)] * 3 + [(0, None)], method='highs').fun
// The LAD optima need not be unique, so the objective of the weights found is checked.
TEST_F(CombinationObjectTest, MethodOptionsOfAiccLadAndTheRestrictedFits) {
  const std::vector<double> aicc = {100.0, 101.5, 104.0};
  struct AiccCase {
    CombineAiccOptions options;
    std::vector<double> want;
    std::vector<int32_t> kept;
  } aiccCases[] = {
      {{kCombineAiccAll, 0, kRtMissing, 0.5},
       {0.48657805575120283, 0.3344198810127576, 0.17900206323603945},
       {0, 1, 2}},
      {{kCombineAiccAbsoluteWeight, 0, 0.1, 1.0},
       {0.679178699175393, 0.32082130082460697, 0.0},
       {0, 1}},
      {{kCombineAiccBestPercent, 0, 50.0, 2.0},
       {0.8175744761936437, 0.18242552380635632, 0.0},
       {0, 1}},
      {{kCombineAiccBestCount, 0, 1.0, 1.0}, {1.0, 0.0, 0.0}, {0}},
      // A select rule without a usable value keeps every source: the Akaike weights.
      {{kCombineAiccBestCount, 0, kRtMissing, 1.0},
       {0.6220058829452726, 0.29381477471148953, 0.08417934234323782},
       {0, 1, 2}},
  };
  for (const AiccCase& c : aiccCases) {
    if (object_ != nullptr) object_->destroy(object_, 0, 0, 0);
    object_ = nullptr;
    ModelObject* o = make(kCombineAicc, plain({kA, kB, kC}, aicc));
    ASSERT_EQ(o->operations->setOption(o, kCombineOptionAicc, &c.options), 0);
    std::vector<double> w;
    ASSERT_EQ(run(o, w), 0);
    w.resize(3);
    expectWeights(w, c.want, 1e-14);
    EXPECT_EQ(kept_, c.kept) << c.options.select;
  }
  // The restricted methods with either Hessian of their optimizer (option 111: exact, finite
  // differences) reach the optima of the first test (Lagrange system, scipy nnls, SLSQP). A
  // source given twice gets its weight split between its two copies in some way (any split is
  // optimal; the flat source took none in the first test).
  const std::vector<std::vector<double>> abc = {kA, kB, kC}, abFlat = {kA, kB, kFlat},
                                         aab = {kA, kA, kB};
  struct RestrictedCase {
    int32_t method;
    const std::vector<std::vector<double>>* sources;
    std::vector<double> want;
  } restrictedCases[] = {
      {kCombineErls, &abc, {0.5478615071283228, 0.37729124236253925, 0.07484725050913796}},
      {kCombineNrls, &abFlat, {0.6461532425375318, 0.3540811787059973, 0.0}},
      {kCombineNerls, &abFlat, {0.6454545454545834, 0.35454545454541664, 0.0}},
      {kCombineNrls, &aab, {0.6461532425375318, 0.3540811787059973}},
      {kCombineNerls, &aab, {0.6454545454545834, 0.35454545454541664}},
  };
  for (const RestrictedCase& c : restrictedCases)
    for (const int32_t hessian : {0, 1}) {
      if (object_ != nullptr) object_->destroy(object_, 0, 0, 0);
      object_ = nullptr;
      ModelObject* o = make(c.method, plain(*c.sources));
      ASSERT_EQ(o->operations->setOption(o, kCombineOptionRestricted, &hessian), 0);
      std::vector<double> w;
      ASSERT_EQ(run(o, w), 0) << c.method << " " << hessian;
      w.resize(3);
      if (c.sources == &aab) {
        EXPECT_GE(w[0], 0.0);
        EXPECT_GE(w[1], 0.0);
        w = {w[0] + w[1], w[2]};
      }
      expectWeights(w, c.want, 1e-10);
    }
  const double kNan = std::nan("");
  struct LadCase {
    CombineLadOptions options;
    double objective;
  } ladCases[] = {
      {{kCombineLadL1, kCombineLadAbsolute}, 0.4294638403990026},
      {{kCombineLadL1, kCombineLadPercentage}, 0.03240663426347695},
      {{kCombineLadL1, kCombineLadRelative}, 0.2529491723872465},
      {{kCombineLadMinimax, kCombineLadAbsolute}, 0.12121322587637282},
      {{kCombineLadMinimax, kCombineLadPercentage}, 0.009407824630841995},
      {{kCombineLadMinimax, kCombineLadRelative}, 0.05918632330666392},
  };
  for (const LadCase& c : ladCases) {
    if (object_ != nullptr) object_->destroy(object_, 0, 0, 0);
    object_ = nullptr;
    ModelObject* o = make(kCombineLad, plain({kA, kB, kC}));
    ASSERT_EQ(o->operations->setOption(o, kCombineOptionLad, &c.options), 0);
    std::vector<double> w;
    ASSERT_EQ(run(o, w), 0);
    double sum = 0, largest = 0;
    for (size_t t = 0; t < 8; ++t) {
      const double e = kActual[t] - (w[0] * kA[t] + w[1] * kB[t] + w[2] * kC[t]);
      const double scale = c.options.errorType == kCombineLadAbsolute     ? 1.0
                           : c.options.errorType == kCombineLadPercentage ? std::abs(kActual[t])
                           : t > 0 ? std::abs(kActual[t] - kActual[t - 1])
                                   : kNan;
      if (std::isnan(scale)) continue;
      sum += std::abs(e) / scale;
      largest = std::max(largest, std::abs(e) / scale);
    }
    const double objective = c.options.objectiveType == kCombineLadL1 ? sum : largest;
    EXPECT_NEAR(objective, c.objective, 1e-10)
        << c.options.objectiveType << " " << c.options.errorType;
  }
}

TEST_F(CombinationObjectTest, BadInputGivesStatusesAndDetailCodes) {
  // Given weights that are not there: -15 (the caller then estimates).
  ModelObject* o = make(kCombineAverage, plain({kA, kB}));
  EXPECT_EQ(o->operations->prepare(o, kCombineModeGiven), kMoInvalidParameter);
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionRunStatus), kCombineDetailInvalid);
  // OLS without a fit span to estimate on: -7, detail "no observations".
  ASSERT_EQ(o->destroy(o, 0, 0, 0), 0);
  object_ = nullptr;
  o = make(kCombineOls, plain({kA, kB}));
  const int64_t back = 8;
  ASSERT_EQ(o->operations->setOption(o, kMoOptionBack64, &back), 0);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  EXPECT_EQ(o->operations->fit(o), kMoDataUnusable);
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionRunStatus), kCombineDetailNoObservations);
  // Results before a forecast, a source attribute on the dependent, an unknown attribute, an
  // unknown option, a creation without a record.
  int32_t kept = 0;
  EXPECT_EQ(o->operations->getOption(o, kCombineOptionKeptCount, &kept), kMoNotAllowed);
  MoVariable* y = nullptr;
  ASSERT_EQ(o->operations->getVariableAt(o, 0, &y, 0), 0);
  const double one = 1.0;
  EXPECT_EQ(combineSetAttribute(o, y, kCombineAttributeWeight, &one), kMoBadArgument);
  MoVariable* source = nullptr;
  ASSERT_EQ(o->operations->getVariableAt(o, 1, &source, 0), 0);
  EXPECT_EQ(combineSetAttribute(o, source, 13, &one), kMoBadArgument);
  EXPECT_EQ(o->operations->setOption(o, 150, &one), kMoBadArgument);
  const CreateSettings s = settings();
  EXPECT_EQ(block()->createFromSpec(extension_, nullptr, &s), nullptr);
  // No sources at all: -7 at prepare.
  ASSERT_EQ(o->operations->reset(o), 0);
  EXPECT_EQ(o->operations->prepare(o, 0), kMoDataUnusable);
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionRunStatus), kCombineDetailIncomplete);
}

TEST_F(CombinationObjectTest, ModuleLoadsByName) {
  ExtensionHeader* header = loadModule(u"vxkestrel");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->magic, kExtensionMagic);
  EXPECT_STREQ(header->name, "VXKESTREL");
  CombineCreateRecord record{};
  record.sourceCount = 2;
  const CreateSettings s = settings();
  auto* moduleBlock = static_cast<EngineInterfaceBlock*>(header->interfaceBlock);
  ModelObject* o = moduleBlock->createFromSpec(header, &record, &s);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->destroy(o, 0, 0, 0), 0);
  EXPECT_EQ(header->destroy(header), 0);
}

}  // namespace
