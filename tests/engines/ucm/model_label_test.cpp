// The UCM model label built from the components, its 256-character limit, and the literal
// substitution of series names (a '%' in a name or the label is text, not a format).
#include "engines/ucm/model_label.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compares each built label with an ordinary string. The table cases fill a description, build its
// label and check text and length, while separate tests cover the transform texts, a label that
// overflows and the replacement of markers by names. A built label still holds one %.*s marker per
// series shown, and ucmExpandModelLabel later replaces these in order.
std::string narrow(const UcmModelLabel& l) {
  std::string s;
  for (int32_t i = 0; i < l.length; ++i) s += char(l.text[i]);
  return s;
}

// setUp has no captures because it is a plain function pointer, so the lag and filter arrays it
// uses sit at namespace scope.
struct LabelCase {
  const char* what;
  void (*setUp)(UcmDescription&, std::vector<SpecTransform>&, std::vector<UcmXDif>&);
  const char* expected;
};

int32_t lags1_12[] = {1, 12};
int32_t lags1_2[] = {1, 2};
int32_t lag12[] = {12};
int32_t dif1[] = {1};
UvFilter oneFactor[] = {{2, lags1_12, nullptr}};
UvFilter twoFactors[] = {{2, lags1_2, nullptr}, {1, lag12, nullptr}};

const LabelCase kCases[] = {
    {"trend and error",
     [](UcmDescription& d, auto&, auto&) {
       d.ucm.levelPresent = d.ucm.slopePresent = d.ucm.irregPresent = 1;
     },
     "UCM:  %.*s  = TREND + ERROR"},
    {"log, level, three seasons",
     [](UcmDescription& d, auto& t, auto&) {
       // Entry 0 of the transforms belongs to the response; inputs follow from entry 1.
       t[0].code = 1;
       d.ucm.levelPresent = d.ucm.irregPresent = 1;
       // Three seasons are shortened to the first and last, whereas two block seasons are written
       // out in full.
       d.ucm.nseason = 3;
     },
     "UCM: Log( %.*s ) = LEVEL + SEASON1 +...+ SEASON3 + ERROR"},
    {"two cycles, autoregression, two block seasons",
     [](UcmDescription& d, auto&, auto&) {
       d.ucm.autoregPresent = 1;
       d.ucm.nbseason = 2;
       d.ucm.ncycle = 2;
     },
     "UCM:  %.*s  = AUTOREG + BLOCKSEASON1 + BLOCKSEASON2 + CYCLE1 + CYCLE2"},
    {"four cycles",
     [](UcmDescription& d, auto&, auto&) { d.ucm.ncycle = 4; },
     "UCM:  %.*s  = CYCLE1+ ...+ CYCLE4"},
    {"one lag factor",
     [](UcmDescription& d, auto&, auto&) {
       d.ucm.deplagsPresent = 1;
       d.ucm.Deplags.nfactor = 1;
       d.ucm.Deplags.filt = oneFactor;
     },
     "UCM:  %.*s  = DEPLAG(1,12)"},
    {"two lag factors",
     [](UcmDescription& d, auto&, auto&) {
       d.ucm.deplagsPresent = 1;
       d.ucm.Deplags.nfactor = 2;
       d.ucm.Deplags.filt = twoFactors;
     },
     "UCM:  %.*s  = DEPLAG((1,2)(12))"},
    {"one delayed, differenced input",
     [](UcmDescription& d, auto&, auto& x) {
       d.ucm.nindep = 1;
       // The 2 becomes Lag(2); the 1 counts the entries of dif1, whose value gives Dif(1).
       x[0] = UcmXDif{2, 1, dif1};
       d.ucm.irregPresent = 1;
     },
     "UCM:  %.*s  = Lag(2)Dif(1) %.*s  + ERROR"},
    {"three inputs: first and last",
     [](UcmDescription& d, auto& t, auto&) {
       d.ucm.levelPresent = 1;
       d.ucm.nindep = 3;
       // Entries 1 and 3 are the first and third inputs. The second input gets no marker, so its
       // transform does not show.
       t[1].code = 2;
       t[3].code = 4;
     },
     "UCM:  %.*s  = LEVEL + Sqrt( %.*s )+ ...+ BoxCox( %.*s )"},
};

TEST(UcmModelLabelTest, PiecesInComponentOrder) {
  for (const LabelCase& c : kCases) {
    UcmDescription d{};
    // Room for the response and three inputs, the largest case in the table; differencing records
    // exist for inputs only.
    std::vector<SpecTransform> transforms(4);
    std::vector<UcmXDif> dif(3);
    d.yxTrans = transforms.data();
    d.XDif = dif.data();
    // The description already points into both vectors, so setUp may change elements but must not
    // resize them.
    c.setUp(d, transforms, dif);
    UcmModelLabel label;
    ASSERT_EQ(ucmBuildModelLabel(d, &label), 0) << c.what;
    EXPECT_EQ(narrow(label), c.expected) << c.what;
    EXPECT_EQ(label.length, int32_t(std::string(c.expected).size())) << c.what;
  }
}

TEST(UcmModelLabelTest, TransformTextsAndUnknownCodes) {
  const char* texts[] = {" %.*s ", "Log( %.*s )", "Sqrt( %.*s )", "Logit( %.*s )",
                         "BoxCox( %.*s )"};
  // The longest text, BoxCox( %.*s ), takes 14 of the 16 units.
  char16_t out[16];
  for (int32_t code = 0; code < 5; ++code) {
    const int32_t n = ucmTransformLabel(SpecTransform{code, 0.0, 0}, out);
    EXPECT_EQ(std::u16string(out, size_t(n)),
              std::u16string(texts[code], texts[code] + std::string(texts[code]).size()));
  }
  EXPECT_EQ(ucmTransformLabel(SpecTransform{5, 0.0, 0}, out), 0);
  EXPECT_EQ(ucmTransformLabel(SpecTransform{-1, 0.0, 0}, out), 0);
}

TEST(UcmModelLabelTest, LagListThatDoesNotFitEndsAfterItsName) {
  // Enough lags that their list cannot fit in the 256 characters.
  std::vector<int32_t> lags(60);
  // Four digits each make 240 characters, and 59 commas and two parentheses bring the list to 301.
  for (int32_t i = 0; i < 60; ++i) lags[i] = 1000 + i;
  UvFilter factor{60, lags.data(), nullptr};
  UcmDescription d{};
  d.ucm.deplagsPresent = 1;
  // With the error component on, the expected text also shows that nothing is appended after the
  // list that failed to fit.
  d.ucm.irregPresent = 1;
  d.ucm.Deplags.nfactor = 1;
  d.ucm.Deplags.filt = &factor;
  UcmModelLabel label;
  EXPECT_EQ(ucmBuildModelLabel(d, &label), -1);
  EXPECT_EQ(narrow(label), "UCM:  %.*s  = DEPLAG");
}

TEST(UcmModelLabelTest, NamesAreSubstitutedLiterally) {
  UcmDescription d{};
  d.ucm.levelPresent = d.ucm.irregPresent = 1;
  // The transform and differencing pointers are not set here, and the input is expected to appear
  // plain.
  d.ucm.nindep = 1;
  UcmModelLabel label;
  ASSERT_EQ(ucmBuildModelLabel(d, &label), 0);
  // Response first, then the input, matching the order of the markers.
  const std::u16string names[] = {u"sales%n%s", u"price"};
  EXPECT_EQ(ucmExpandModelLabel(label, names, 2),
            u"UCM:  sales%n%s  = LEVEL +  price  + ERROR");
  // Fewer names than markers: the rest stay markers.
  EXPECT_EQ(ucmExpandModelLabel(label, names, 1), u"UCM:  sales%n%s  = LEVEL +  %.*s  + ERROR");
}

}  // namespace
