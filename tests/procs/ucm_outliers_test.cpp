// Outlier summary selection and the dummy-regressor data set. Reference values from R:
//   options(digits=17)
//   qchisq(1 - c(0.04, 0.01, 0.03, 0.02), 1)
//     4.2178845879213975 6.6348966010212127 4.7092922468851013 5.4118944310543400
//   pchisq(c(3, 7.5, 0.5), c(1, 3, 2), lower.tail=FALSE)
//     0.083264516663550558 0.057558451972636406 0.778800783071404878
#include "procs/ucm/ucm_outliers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/data/library_folders.h"
#include "host/procedure/proc_host.h"
#include "runtime/missing.h"

namespace {

TEST(UcmOutliersTest, ChiSquareTailAndCapacity) {
  EXPECT_NEAR(ucm::ucpChiSqPValue(3, 1), 0.083264516663550558, 1e-14);
  EXPECT_NEAR(ucm::ucpChiSqPValue(7.5, 3), 0.057558451972636406, 1e-14);
  EXPECT_NEAR(ucm::ucpChiSqPValue(0.5, 2), 0.778800783071404878, 1e-14);
  EXPECT_TRUE(rtIsMissing(ucm::ucpChiSqPValue(kRtMissing, 1)));
  EXPECT_TRUE(rtIsMissing(ucm::ucpChiSqPValue(3, 0)));
  // The capacity is the percentage of the points, capped by the maximum count: 2% of 150 is 3,
  // below the cap of 5, while 10% is 15 and is cut to 5. A percentage of 0 leaves no room at all.
  EXPECT_EQ(ucm::ucpOutlierCapacity(150, 2, 5), 3);
  EXPECT_EQ(ucm::ucpOutlierCapacity(150, 10, 5), 5);
  EXPECT_EQ(ucm::ucpOutlierCapacity(150, 0, 5), 0);
}

TEST(UcmOutliersTest, TheSmallestPValuesBelowAlphaInOrder) {
  std::vector<ucm::UcpOutlierCandidate> candidates;
  const double statistics[] = {4.2178845879213975, 6.6348966010212127, 4.7092922468851013,
                               5.4118944310543400};
  // Times 10 to 13 carry p values 0.04, 0.01, 0.03 and 0.02, out of order so that sorting shows.
  // All four are below 0.05, so it is the limit of 3 that drops time 10. The variance 4 gives the
  // standard error 2 checked below.
  for (int i = 0; i < 4; ++i) candidates.push_back({0, 0, 10 + i, {1.0 + i}, {4.0}, statistics[i]});
  const auto entries = ucm::ucpSelectOutliers(candidates, 3, 0.05);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].time, 11);  // p 0.01
  EXPECT_EQ(entries[1].time, 13);  // p 0.02
  EXPECT_EQ(entries[2].time, 12);  // p 0.03
  EXPECT_NEAR(entries[0].pValue, 0.01, 1e-12);
  EXPECT_EQ(entries[0].stdErrs[0], 2.0);
  // A candidate whose p equals alpha is not taken; a variance that is not positive gives a
  // missing standard error.
  const double alpha = ucm::ucpChiSqPValue(3.84, 1);
  // Alpha comes from the same function and statistic as the candidate's p value, so the two are
  // equal to the last bit and the comparison must be strict.
  const auto none = ucm::ucpSelectOutliers({{0, 0, 1, {1.0}, {1.0}, 3.84}}, 2, alpha);
  EXPECT_TRUE(none.empty());
  const auto breakEntry =
      ucm::ucpSelectOutliers({{2, 1, 7, {1.0, 2.0}, {0.0, 9.0}, 20.0}}, 2, 0.05);
  ASSERT_EQ(breakEntry.size(), 1u);
  EXPECT_TRUE(rtIsMissing(breakEntry[0].stdErrs[0]));
  EXPECT_EQ(breakEntry[0].stdErrs[1], 3.0);
}

TEST(UcmOutliersTest, DummyRegressorDataSet) {
  host::Libraries libraries;
  std::ostringstream log;
  {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the step opens it.
    std::ofstream(libraries.workFolder() / "in.csv") << "x,y\n1,2\n";
    // The step lives in this inner block so that its destructor runs before the file checks at the
    // end; the libraries and the log are declared outside because the step holds pointers to them.
    host::ProcedureStep step({nullptr, &libraries, nullptr, nullptr, &log, {}}, {});
    ProcHost* table = step.table();
    const ProcWord inName{"work.in", 1, 1, 0, 0};
    ProcDataSet* input = nullptr;
    ASSERT_EQ(table->openDataSet(table, &inName, &input), 0);
    // Number 0 is occupied by a file the step did not create, so the search for a free name has to
    // move on to 1.
    std::ofstream(libraries.workFolder() / "_UCMDUMMY_0.csv") << "taken\n";
    std::string member;
    // The index counts from 0: of the columns x and y, 1 picks y.
    ASSERT_EQ(ucm::ucpAddDummyRegressors(table, input, {1}, member), 0) << log.str();
    EXPECT_EQ(member, "WORK._UCMDUMMY_1");
    std::ifstream in(libraries.workFolder() / "_UCMDUMMY_1.csv");
    std::string header, first;
    std::getline(in, header);
    std::getline(in, first);
    EXPECT_EQ(header, "y,_DUMMY_");
    EXPECT_EQ(first, ".,10");
    // Without regressors: _DUMMY_ alone.
    ASSERT_EQ(ucm::ucpAddDummyRegressors(table, nullptr, {}, member), 0);
    EXPECT_EQ(member, "WORK._UCMDUMMY_2");
    // An index needs an input data set to refer to, so a null input fails here although it is
    // accepted with an empty list.
    EXPECT_EQ(ucm::ucpAddDummyRegressors(table, nullptr, {0}, member), 101);
    // Numbers 0 to 2 exist already; filling 3 to 99 uses up all hundred names, and the next call
    // must report failure.
    for (int i = 3; i < 100; ++i)
      std::ofstream(libraries.workFolder() / ("_UCMDUMMY_" + std::to_string(i) + ".csv")) << "x\n";
    EXPECT_EQ(ucm::ucpAddDummyRegressors(table, nullptr, {}, member), 100);
  }
  // The step's own dummy data sets are deleted with the step; the others stay.
  EXPECT_FALSE(std::filesystem::exists(libraries.workFolder() / "_UCMDUMMY_1.csv"));
  EXPECT_FALSE(std::filesystem::exists(libraries.workFolder() / "_UCMDUMMY_2.csv"));
  EXPECT_TRUE(std::filesystem::exists(libraries.workFolder() / "_UCMDUMMY_0.csv"));
}

}  // namespace
