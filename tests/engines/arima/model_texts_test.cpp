// The texts of an ARIMA model: the one-line label (factor lists with their seasonal marks,
// differencing, transform templates, the NOINT and CONST cases, one, two and more inputs, the
// capacity) and the parameter names.
#include "engines/arima/model_texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arima_test_models.h"
#include "runtime/missing.h"

namespace {

using arima_test::InputSpec;
using arima_test::Model;

// Returns the label exactly as stored, so the `%.*s` series-name templates stay unfilled in the
// expected texts. The default season of 12 is what turns lag 12 into `s` in the cases below.
std::u16string labelOf(const ArimaModel& model, int32_t season = 12) {
  const auto label = std::make_unique<ArimaModelLabel>();
  // A refused label becomes a visible marker, so a failed call shows up as a text mismatch rather
  // than as an empty string.
  if (armModelLabel(model, season, label.get()) != 0) return u"<none>";
  return std::u16string(label->text, static_cast<size_t>(label->length));
}

TEST(ArimaModelLabel, DependentPartsInTheirOrder) {
  struct Factor {
    std::vector<int32_t> lags;
  };
  struct Case {
    const char* what;
    std::vector<Factor> ar, ma;
    std::vector<int32_t> lags;
    bool noIntercept;
    int32_t transform;
    std::u16string expected;
  };
  // With season 12, MA lags 12 and 24 print as multiples of the season, `(1,2)s`, while a
  // differencing lag of 12 prints as a bare `s`. AR lags 1, 2, 3 collapse to the count 3, but 1, 3
  // has a gap and is listed.
  const std::vector<Case> cases = {
      {"airline",
       {},
       {{{1}}, {{12}}},
       {1, 12},
       true,
       0,
       u"ARIMA:  %.*s  ~ D = (1,s)  Q = ((1)(1)s)   NOINT"},
      {"random walk without intercept", {}, {}, {1}, true, 0, u"ARIMA:  %.*s  ~ D = (1)   NOINT"},
      {"mean only", {}, {}, {}, false, 0, u"ARIMA:  %.*s  ~  CONST"},
      {"consecutive AR lags are a count",
       {{{1, 2, 3}}},
       {},
       {},
       false,
       1,
       u"ARIMA: Log( %.*s ) ~ P = 3"},
      {"other AR lags are listed",
       {{{1, 3}}},
       {},
       {},
       false,
       2,
       u"ARIMA: Sqrt( %.*s ) ~ P = (1,3)"},
      {"one seasonal factor",
       {},
       {{{12, 24}}},
       {},
       false,
       4,
       u"ARIMA: BoxCox( %.*s ) ~  Q = (1,2)s"},
      {"an unknown transform", {}, {}, {}, true, 7, u"ARIMA: ***( %.*s ) ~   NOINT"},
  };
  for (const Case& c : cases) {
    // A missing constant gives NOINT. A constant of 0.0 gives CONST only in the row without
    // factors; the rows with AR or MA factors expect neither word.
    Model m(c.noIntercept ? kRtMissing : 0.0, 1.0, c.lags);
    // The coefficients only have to match the lags in number; their values do not appear in the
    // label.
    for (const Factor& f : c.ar) m.addAr(f.lags, std::vector<double>(f.lags.size(), 0.1));
    for (const Factor& f : c.ma) m.addMa(f.lags, std::vector<double>(f.lags.size(), 0.1));
    m.dependent.transform.code = c.transform;
    EXPECT_EQ(labelOf(*m.view()), c.expected) << c.what;
  }
}

TEST(ArimaModelLabel, InputsOneTwoAndMore) {
  Model one(kRtMissing);
  one.addInput(InputSpec{0.5, {one.factor({1, 2}, {0.1, 0.2})}, {}, {1}, 2});
  ArimaModel* oneView = one.view();
  // The transform is set on the view, so the same pointer must be passed on to the label call.
  oneView->inputs[0].transform.code = kArmTransformLog;
  EXPECT_EQ(labelOf(*oneView),
            u"ARIMA:  %.*s  ~   NOINT  +  INPUT: Lag(2)Dif(1)Log( %.*s ) NUM = 2");
  Model two(0.0);
  two.addInput(InputSpec{});
  two.addInput(InputSpec{1.0, {}, {}, {}, 3});
  EXPECT_EQ(labelOf(*two.view()),
            u"ARIMA:  %.*s  ~  CONST +  INPUT1:  %.*s   +  INPUT2: Lag(3) %.*s");
  // More inputs: the first and the last, the last without a blank after its template.
  Model three(0.0);
  three.addInput(InputSpec{});
  three.addInput(InputSpec{});
  three.addInput(InputSpec{1.0, {three.factor({1}, {0.5})}, {}, {12}});
  EXPECT_EQ(labelOf(*three.view()),
            u"ARIMA:  %.*s  ~  CONST +  INPUT1:   %.*s   + ... +  INPUT3: Dif(s) %.*s NUM = 1");
}

TEST(ArimaModelLabel, WithoutASeasonLengthNothingIsSeasonal) {
  Model m(kRtMissing, 1.0, {1, 12});
  m.addMa({1}, {0.4});
  m.addMa({12}, {0.6});
  EXPECT_EQ(labelOf(*m.view(), 0), u"ARIMA:  %.*s  ~ D = (1,12)  Q = ((1)(12))   NOINT");
}

TEST(ArimaModelLabel, ALabelPastItsCapacityIsRefused) {
  Model m(0.0);
  std::vector<int32_t> lags;
  // Steps of 2 leave no consecutive run that could shorten to a count. The digits take 5 + 90 +
  // 150 = 245 units and the commas 99, so the list alone needs 344.
  for (int32_t lag = 1; lag <= 199; lag += 2) lags.push_back(lag);  // 100 lags: ~350 units
  m.addAr(lags, std::vector<double>(lags.size(), 0.01));
  const auto label = std::make_unique<ArimaModelLabel>();
  // A stale length shows that a refusal resets the label instead of leaving it untouched.
  label->length = 99;
  EXPECT_EQ(armModelLabel(*m.view(), 12, label.get()), -1);
  EXPECT_EQ(label->length, 0);
  EXPECT_EQ(label->text[0], u'\0');
}

TEST(ArimaParameterName, BaseFactorAndLag) {
  struct Case {
    std::u16string base;
    int32_t factor, lag;
    std::u16string expected;
  };
  // 28 units plus the three of `1_1` make 31 and fit; 30 plus three make 33, and the name comes
  // back empty, not cut off.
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
