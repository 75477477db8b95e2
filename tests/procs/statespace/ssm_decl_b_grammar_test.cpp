// The component statements' grammar: hidden and alternative spellings give the same statement
// record as the visible ones, and the parser refuses leads and bracketed values outside their
// bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_compiler_decl_b.h"
#include "procs/statespace/handlers/state_statement.h"

namespace {

using decl_b::Step;

// A statement record as text: its name, its flags and, for each slot given, the slot's kind,
// count and (for numbers) value.
std::string signature(const ProcStatement* statement) {
  std::string text = statement->name;
  for (int k = 0; k < kProcFlagBytes * 8; ++k)
    if (procFlag(statement, k)) text += " f" + std::to_string(k);
  for (int slot = 0; slot < kProcValueSlots; ++slot) {
    const ProcValue& v = statement->values[slot];
    if (v.present == 0) continue;
    text +=
        " s" + std::to_string(slot) + ":" + std::to_string(v.kind) + "/" + std::to_string(v.count);
    if (v.kind == kProcNumber || v.kind == kProcInteger) text += "=" + std::to_string(v.number);
  }
  return text;
}

TEST(SspDeclBGrammarTest, HiddenAndAlternativeFormsGiveTheSameRecord) {
  const std::vector<std::vector<const char*>> groups = {
      {"IRREGULAR e VARIANCE=1 PRINT=SMOOTH;", "IRREG e VAR=1 PRINT=SMOOTH;"},
      {"COMP c = s;", "COMPONENT c = s;", "RTERM c = s;"},
      {"STATE s(2) COV1(D) SINPUT=(1 2) PRINT=(CORR CORR1);",
       "STATE s(2) COV0(DIAG) CORRECTION=(1 2) PRINT=(COR COR1);",
       "STATE s(2) COV_INIT(DIAGONAL) SINPUT=(1 2) PRINT=(CORR COR1);"},
      {"STATE s(3) COV(G RANK=2) A1(1) W(I) TYPE=SEASON(LENGTH=4 KEEPHARMONICS=1);",
       "STATE s(3) COV(GEN NCOL=2) A1(NCOL=1) W(IDENT) TYPE=SEASON(LENGTH=4 KEEPH=1);"},
      {"TREND t(ARMA(SP=1 D=1 S=4 AR=(0.5))) CROSS(MATCH)=(a b) CHECKBREAK(ELEMENTWISE);",
       "TREND t(ARIMA(SARORDER=1 DIFF=1 SLENGTH=4 ARVAL=(0.5))) MULT(MATCHPARM)=(a b) "
       "CHECKBREAK(ELEMENT);"},
      {"TREND t(PS(2)) VARIANCE=1 VARIANCE2=2 PHI=0.5;",
       "TREND t(POLYSPLINE(2)) LEVELVAR=1 SLOPEVAR=2 DAMP=0.5;",
       "TREND t(SPLINE(2)) VARIANCE1=1 SLOPEVAR=2 DAMP=0.5;"},
  };
  for (const std::vector<const char*>& group : groups) {
    Step first;
    first.read(group[0]);
    ASSERT_NE(first.parse.first->next, nullptr) << group[0];
    const std::string expected = signature(first.parse.first->next);
    for (size_t k = 1; k < group.size(); ++k) {
      Step other;
      other.read(group[k]);
      ASSERT_NE(other.parse.first->next, nullptr) << group[k];
      EXPECT_EQ(signature(other.parse.first->next), expected) << group[k];
    }
  }
}

TEST(SspDeclBGrammarTest, LeadsAndBracketedValuesOutsideTheirBounds) {
  for (const char* bad :
       {"STATE s(0);", "STATE s(1.5);", "TREND t(3);", "STATE s(2) A1(1.5);", "TREND t(PS(21));",
        "TREND t(ARMA(S=0));", "STATE s TYPE=SEASON(LENGTH=1);", "STATE s TYPE=VARMA(P=2);",
        "IRREG e(2);"}) {
    Step step;
    EXPECT_FALSE(step.readWithErrors(bad).empty()) << bad;
  }
  // RHO= and PERIOD= take a name or a number: the handler checks the number's range.
  for (const char* bad : {"STATE c TYPE=CYCLE(RHO=1.5);", "STATE c TYPE=CYCLE(PERIOD=-1);"}) {
    Step step;
    step.read(bad);
    EXPECT_EQ(step.run(ssm::sspHandleState), decl_b::kEndedWith2000) << bad;
    EXPECT_EQ(step.log.size(), 1u);
  }
}

}  // namespace
