// The texts of an ARIMA model: the one-line label (factor lists with their seasonal marks,
// differencing, transform templates, the NOINT and CONST cases, one, two and more inputs, the
// capacity) and the parameter names.
#include "engines/arima/model_texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/missing.h"
#include "support/owned_factor.h"

namespace {

using test_support::OwnedFactor;

// A model built from literals: factor lists, differencing and inputs owned by the test.
struct LabelModel {
  std::vector<OwnedFactor> ar, ma;
  std::vector<LagFactor> arViews, maViews;
  std::vector<int32_t> lags;
  DifferenceList differencing{};
  ArimaDependentPart dependent{};
  struct Input {
    std::vector<int32_t> lags;
    int32_t delay = 0;
    std::vector<OwnedFactor> num;
    int32_t transform = 0;
  };
  std::vector<Input> inputSpecs;
  std::vector<DifferenceList> inputDifferencing;
  std::vector<std::vector<LagFactor>> numViews;
  std::vector<ArimaInputPart> inputs;
  ArimaModel model{};

  ArimaModel& build(bool noIntercept) {
    arViews = test_support::views(ar);
    maViews = test_support::views(ma);
    dependent.noIntercept = noIntercept ? 1 : 0;
    dependent.arFactorCount = static_cast<int32_t>(arViews.size());
    dependent.arFactors = arViews.data();
    dependent.maFactorCount = static_cast<int32_t>(maViews.size());
    dependent.maFactors = maViews.data();
    if (!lags.empty()) {
      differencing = {0, static_cast<int32_t>(lags.size()), lags.data()};
      dependent.differencing = &differencing;
    }
    inputDifferencing.resize(inputSpecs.size());
    numViews.resize(inputSpecs.size());
    inputs.resize(inputSpecs.size());
    for (size_t i = 0; i < inputSpecs.size(); ++i) {
      Input& spec = inputSpecs[i];
      inputDifferencing[i] = {spec.delay, static_cast<int32_t>(spec.lags.size()), spec.lags.data()};
      numViews[i] = test_support::views(spec.num);
      inputs[i] = ArimaInputPart{};
      inputs[i].transform.code = spec.transform;
      inputs[i].differencing = &inputDifferencing[i];
      inputs[i].numFactorCount = static_cast<int32_t>(numViews[i].size());
      inputs[i].numFactors = numViews[i].data();
    }
    model = {&dependent, static_cast<int32_t>(inputs.size()), inputs.data(), nullptr};
    return model;
  }
};

std::u16string labelOf(const ArimaModel& model, int32_t season = 12) {
  const auto label = std::make_unique<ArimaModelLabel>();
  if (armModelLabel(model, season, label.get()) != 0) return u"<none>";
  return std::u16string(label->text, static_cast<size_t>(label->length));
}

TEST(ArimaModelLabel, DependentPartsInTheirOrder) {
  struct Case {
    const char* what;
    std::vector<OwnedFactor> ar, ma;
    std::vector<int32_t> lags;
    bool noIntercept;
    int32_t transform;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {"airline",
       {},
       {{{1}, {0.4}}, {{12}, {0.6}}},
       {1, 12},
       true,
       0,
       u"ARIMA:  %.*s  ~ D = (1,s)  Q = ((1)(1)s)   NOINT"},
      {"random walk without intercept", {}, {}, {1}, true, 0, u"ARIMA:  %.*s  ~ D = (1)   NOINT"},
      {"mean only", {}, {}, {}, false, 0, u"ARIMA:  %.*s  ~  CONST"},
      {"consecutive AR lags are a count",
       {{{1, 2, 3}, {0.1, 0.1, 0.1}}},
       {},
       {},
       false,
       1,
       u"ARIMA: Log( %.*s ) ~ P = 3"},
      {"other AR lags are listed",
       {{{1, 3}, {0.1, 0.1}}},
       {},
       {},
       false,
       2,
       u"ARIMA: Sqrt( %.*s ) ~ P = (1,3)"},
      {"one seasonal factor",
       {},
       {{{12, 24}, {0.1, 0.1}}},
       {},
       false,
       4,
       u"ARIMA: BoxCox( %.*s ) ~  Q = (1,2)s"},
      {"an unknown transform", {}, {}, {}, true, 7, u"ARIMA: ***( %.*s ) ~   NOINT"},
  };
  for (const Case& c : cases) {
    LabelModel m;
    m.ar = c.ar;
    m.ma = c.ma;
    m.lags = c.lags;
    m.dependent.transform.code = c.transform;
    EXPECT_EQ(labelOf(m.build(c.noIntercept)), c.expected) << c.what;
  }
}

TEST(ArimaModelLabel, InputsOneTwoAndMore) {
  LabelModel one;
  one.inputSpecs = {{{1}, 2, {{{1, 2}, {0.1, 0.2}}}, 1}};
  EXPECT_EQ(labelOf(one.build(true)),
            u"ARIMA:  %.*s  ~   NOINT  +  INPUT: Lag(2)Dif(1)Log( %.*s ) NUM = 2");
  LabelModel two;
  two.inputSpecs = {{{}, 0, {}, 0}, {{}, 3, {}, 0}};
  EXPECT_EQ(labelOf(two.build(false)),
            u"ARIMA:  %.*s  ~  CONST +  INPUT1:  %.*s   +  INPUT2: Lag(3) %.*s");
  // More inputs: the first and the last, the last without a blank after its template.
  LabelModel three;
  three.inputSpecs = {{{}, 0, {}, 0}, {{}, 0, {}, 0}, {{12}, 0, {{{1}, {0.5}}}, 0}};
  EXPECT_EQ(labelOf(three.build(false)),
            u"ARIMA:  %.*s  ~  CONST +  INPUT1:   %.*s   + ... +  INPUT3: Dif(s) %.*s NUM = 1");
}

TEST(ArimaModelLabel, WithoutASeasonLengthNothingIsSeasonal) {
  LabelModel m;
  m.ma = {{{1}, {0.4}}, {{12}, {0.6}}};
  m.lags = {1, 12};
  EXPECT_EQ(labelOf(m.build(true), 0), u"ARIMA:  %.*s  ~ D = (1,12)  Q = ((1)(12))   NOINT");
}

TEST(ArimaModelLabel, ALabelPastItsCapacityIsRefused) {
  LabelModel m;
  OwnedFactor many;
  for (int32_t lag = 1; lag <= 199; lag += 2) {  // 100 lags: about 350 units
    many.lags.push_back(lag);
    many.coefficients.push_back(0.01);
  }
  m.ar = {many};
  const auto label = std::make_unique<ArimaModelLabel>();
  label->length = 99;
  EXPECT_EQ(armModelLabel(m.build(false), 12, label.get()), -1);
  EXPECT_EQ(label->length, 0);
  EXPECT_EQ(label->text[0], u'\0');
}

TEST(ArimaParameterName, BaseFactorAndLag) {
  struct Case {
    std::u16string base;
    int32_t factor, lag;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {u"AR", 1, 12, u"AR1_12"},
      {u"NUM", 2, 3, u"NUM2_3"},
      {std::u16string(28, u'B'), 1, 1, std::u16string(28, u'B') + u"1_1"},
      {std::u16string(30, u'B'), 1, 1, u""}};
  for (const Case& c : cases) {
    MoCountedName name{};
    name.length = 7;
    armParameterName(c.base, c.factor, c.lag, &name);
    EXPECT_EQ(std::u16string(name.units, static_cast<size_t>(name.length)), c.expected);
  }
}

}  // namespace
