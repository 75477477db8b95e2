// The sentence an ERROR gives when the levelization fails for a reason other than missing
// values: what failed in the user's words, never the routine's status code alone.
#include <gtest/gtest.h>

#include <string>

#include "procs/limdep/levelization/levelize_context.h"
#include "procs/limdep/levelization/levelize_failure_text.h"

namespace limdep {
namespace {

TEST(LevelizeFailureText, SaysWhatFailedInTheUsersWords) {
  const ProcedureContext context;
  const DesignRowSpec design;
  struct Case {
    int32_t status;
    const char* fragment;
  };
  for (const Case& c : {Case{kLevelizeReferenceNotFound, "reference level"},
                        Case{kLevelizeConstructedFailed, "EFFECT statements"},
                        Case{1016, "levelization status 1016"}}) {
    const std::string text = ldvLevelizeFailureText(context, design, 0, 10, c.status);
    EXPECT_NE(text.find(c.fragment), std::string::npos) << c.status << ": " << text;
    EXPECT_EQ(text.find("zlevrgi"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace limdep
