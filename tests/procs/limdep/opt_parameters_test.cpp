// The active parameter vector of a fit: fixed parameters left out, INIT values of names and of a
// correlation's label applied, the marks of restriction names, and the slots a variable
// selection candidate keeps.
#include "procs/limdep/estimation/active_parameters.h"

#include <gtest/gtest.h>

#include <vector>

#include "../kept_catalogue.h"
#include "ldv_test_support.h"
#include "procs/limdep/statements/restrict_items.h"

namespace {

TEST(LdvActiveParameters, EstimatedParametersTakeTheirSlotsAndInitValues) {
  testing_output::KeptCatalogue catalogue;
  ldvtest::Step step;
  limdep::RestrictionStore store;
  auto name = [&](const char* text, double init) {
    const ProcWord word{text, 1, 1, 0, kProcItemName};
    limdep::RestrictName* entry = limdep::ldvRestrictNameOf(step.context, store, word);
    entry->value = init;
    return entry;
  };
  limdep::RestrictName* x1 = name("x1", 0.7);
  limdep::RestrictName* label = name("Rho_B_A", 0.3);
  limdep::RestrictName* x2 = name("X2", 5.0);

  std::vector<limdep::ParameterRecord> records(4);
  records[0].text = "Intercept";
  records[0].value = 0.1;
  records[1].text = "X1";
  records[1].value = 0.2;
  records[2].text = "X2";
  records[2].value = 0.4;
  records[2].state = 1;  // held fixed: not in the vector, its INIT unused
  records[3].text = "_Rho";
  records[3].labelText = "Rho_B_A";
  std::vector<limdep::ParameterRecord*> list = {&records[0], &records[1], &records[2], &records[3]};

  limdep::RestrictionActivity activity;
  limdep::ActiveParameterVector out;
  limdep::ldvCollectActiveParameters(list, &store, activity, true, out);
  EXPECT_EQ(out.values, (std::vector<double>{0.1, 0.7, 0.3}));
  EXPECT_EQ(out.names, (std::vector<std::string>{"Intercept", "X1", "_Rho"}));
  EXPECT_EQ(records[1].activeIndex, 1);
  EXPECT_EQ(records[3].activeIndex, 2);
  EXPECT_EQ(records[2].activeIndex, -1);
  EXPECT_EQ(records[3].valuePointer, &out.values[2]);
  EXPECT_EQ(activity.markedCount, 3);
  ASSERT_TRUE(activity.isActive(x1));
  EXPECT_EQ(activity.indexOf(x1), 1);
  EXPECT_EQ(activity.indexOf(label), 2);
  EXPECT_FALSE(activity.isActive(x2));

  // A selection candidate without copying keeps the slots it had.
  out.values = {9.0, 8.0, 7.0};
  limdep::ldvCollectActiveParameters(list, &store, activity, false, out);
  EXPECT_EQ(out.values, (std::vector<double>{9.0, 8.0, 7.0}));
}

}  // namespace
