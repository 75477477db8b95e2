// The system-matrix listing of the declarations' items: the blocks of a STATE item and a TREND
// item from the system storage, correlations against numpy, the VARMA coefficient and factor
// tables, and what NOPRINT leaves out (the rebuild at the second time point: ssm_out_matrices).
// Correlations of the 3 x 3 covariance below, by
//   import numpy as np
//   C = np.array([[4, 1.3, -0.7], [1.3, 2.5, 0.35], [-0.7, 0.35, 1.7]])
//   d = np.sqrt(np.diag(C)); print(repr(C / np.outer(d, d)))
//   -> r21 0.41109609582188933, r31 -0.2684377460965796, r32 0.16977493752543307
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs/statespace/output/system_matrix_tables.h"
#include "procs/statespace/statements/declaration_records.h"
#include "ssm_run_out_fixture.h"
#include "statespace/sparse_rows.h"

namespace ssm_test {
namespace {

// STATE item "s" on states 1..3 of a 5-state system, TREND item "lvl" on state 0; state 4
// belongs to no listed item. Two time points, 0.5 apart.
struct ListingFixture : RunOutFixture {
  std::vector<ssm::SspStateDecl> states{1};
  std::vector<ssm::SspTrendDecl> trends{1};
  SparseRows transition{};
  std::vector<SparseRowSlot> slots;
  std::vector<SparseEntry> entries;
  // Packed 5 x 5: Q holds the 3 x 3 block above on states 1..3; P* is the identity times 7.
  std::vector<double> q, p;

  ListingFixture() : RunOutFixture(2, 1) {
    states[0].name = symbol("s");
    states[0].used = 1;
    states[0].width = 3;
    states[0].firstStateIndex = 1;
    trends[0].name = symbol("lvl");
    trends[0].used = 1;
    trends[0].width = 1;
    trends[0].firstStateIndex = 0;
    context.decls.stateDecls = states.data();
    context.decls.stateDeclCount = 1;
    context.decls.trendDecls = trends.data();
    context.decls.trendDeclCount = 1;
    context.model.stateDim = 5;
    // T: row 0 (0, 1); rows 1..3 a block with an entry outside it (row 2, column 4); row 4.
    const std::vector<std::vector<SparseEntry>> rows = {
        {{0, 1.0}}, {{1, 0.9}, {2, 0.1}}, {{1, -0.2}, {3, 0.7}, {4, 5.0}}, {{3, 0.3}}, {{4, 1.0}}};
    for (const auto& r : rows) entries.insert(entries.end(), r.begin(), r.end());
    int32_t at = 0;
    for (const auto& r : rows) {
      slots.push_back({entries.data() + at, static_cast<int32_t>(r.size())});
      at += static_cast<int32_t>(r.size());
    }
    transition = {5, 5, at, slots.data(), entries.data()};
    q.assign(15, 0.0);
    p.assign(15, 0.0);
    auto packed = [](int i, int j) { return i * (i + 1) / 2 + j; };
    q[packed(0, 0)] = 11.0;
    q[packed(1, 1)] = 4.0;
    q[packed(2, 1)] = 1.3;
    q[packed(2, 2)] = 2.5;
    q[packed(3, 1)] = -0.7;
    q[packed(3, 2)] = 0.35;
    q[packed(3, 3)] = 1.7;
    q[packed(4, 1)] = 99.0;  // outside every listed block
    for (int i = 0; i < 5; ++i) p[packed(i, i)] = 7.0;
  }
  // The listing of the declarations' items from the system in hand (one time point: no
  // rebuild).
  void list() {
    context.model.transition = &transition;
    context.model.disturbanceCov = q.data();
    context.model.initialCov = p.data();
    ssm::sspWriteSystemMatrices(context, ssm::sspSystemListingOf(context));
  }
  std::vector<std::string> row(const std::string& table, size_t i) { return this->table(table).rows.at(i); }
};

TEST(SspSystemListing, StateBlockTablesAgainstNumpy) {
  ListingFixture f;
  ssm::SspStateDecl& s = f.states[0];
  s.printT = s.printCov = s.printCorr = s.printCorr1 = 1;
  f.list();
  // The transition block of rows and columns 1..3; the entry at (2, 4) is outside it.
  ASSERT_TRUE(f.has("TransitionMatrix"));
  EXPECT_EQ(f.row("TransitionMatrix", 0), (std::vector<std::string>{"Row1", "0.9", "0.1", "0"}));
  EXPECT_EQ(f.row("TransitionMatrix", 1), (std::vector<std::string>{"Row2", "-0.2", "0", "0.7"}));
  EXPECT_EQ(f.row("TransitionMatrix", 2), (std::vector<std::string>{"Row3", "0", "0", "0.3"}));
  EXPECT_EQ(f.row("DisturbanceCovariance", 2),
            (std::vector<std::string>{"Row3", "-0.7", "0.35", "1.7"}));
  const auto& corr = f.table("DisturbanceCorrelation").rows;
  ASSERT_EQ(corr.size(), 3u);
  EXPECT_NEAR(std::stod(corr[1][1]), 0.41109609582188933, 1e-6);
  EXPECT_NEAR(std::stod(corr[2][1]), -0.2684377460965796, 1e-6);
  EXPECT_NEAR(std::stod(corr[2][2]), 0.16977493752543307, 1e-6);
  EXPECT_NEAR(std::stod(corr[0][3]), -0.2684377460965796, 1e-6);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(corr[i][i + 1], "1");
  EXPECT_EQ(f.row("InitialCorrelation", 1), (std::vector<std::string>{"Row2", "0", "1", "0"}));
  EXPECT_FALSE(f.has("InitialCovariance"));
  // The listing leaves the system's storage as it was.
  EXPECT_EQ(f.q[4], 1.3);
  // The tables are in their fixed order.
  std::vector<std::string> names;
  for (const std::string& title : f.out.order) names.push_back(f.out.tables[title].name);
  EXPECT_EQ(names, (std::vector<std::string>{"TransitionMatrix", "DisturbanceCovariance",
                                             "DisturbanceCorrelation", "InitialCorrelation"}));
}

TEST(SspSystemListing, ZeroVarianceGivesMissingRowAndColumn) {
  // [[4, 1], [1, 0]] on states 1..2: 1 on the first diagonal, missing at (1, 0) and (1, 1).
  ListingFixture f;
  f.states[0].width = 2;
  f.q = std::vector<double>(15, 0.0);
  f.q[2] = 4.0;  // (1, 1)
  f.q[4] = 1.0;  // (2, 1)
  f.states[0].printCorr = 1;
  f.list();
  const auto& corr = f.table("DisturbanceCorrelation").rows;
  ASSERT_EQ(corr.size(), 2u);
  EXPECT_EQ(corr[0][1], "1");
  EXPECT_EQ(corr[1][1], ".");
  EXPECT_EQ(corr[1][2], ".");
}

TEST(SspSystemListing, TrendWithOnlyInitialCorrelation) {
  ListingFixture f;
  f.trends[0].printCorr1 = 1;
  f.list();
  ASSERT_TRUE(f.has("InitialCorrelation"));
  EXPECT_EQ(f.out.order.size(), 1u);
  EXPECT_EQ(f.row("InitialCorrelation", 0), (std::vector<std::string>{"Row1", "1"}));
  // The subgroup is named after the item.
  bool named = false;
  for (const auto& h : f.out.headings) named = named || h.text == "lvl";
  EXPECT_TRUE(named);
}

TEST(SspSystemListing, VarmaCoefficientsDiagonalAndFull) {
  ListingFixture f;
  ssm::SspVarmaSpec varma{};
  double ar[2] = {0.5, -0.25};
  double ma[4] = {0.1, 0.2, 0.3, 0.4};
  varma.seriesCount = 2;
  varma.p = 1;
  varma.arDiagonal = 1;
  varma.arValues = ar;
  varma.q = 1;
  varma.maValues = ma;
  ssm::SspStateDecl& s = f.states[0];
  s.kind = ssm::kSspStateVarma;
  s.width = 2;
  s.varma = &varma;
  s.printAr = s.printMa = 1;
  f.list();
  ASSERT_TRUE(f.has("ARCoefficient"));
  EXPECT_EQ(f.row("ARCoefficient", 0), (std::vector<std::string>{"Row1", "0.5", "0"}));
  EXPECT_EQ(f.row("ARCoefficient", 1), (std::vector<std::string>{"Row2", "0", "-0.25"}));
  EXPECT_EQ(f.row("MACoefficient", 1), (std::vector<std::string>{"Row2", "0.3", "0.4"}));
  EXPECT_FALSE(f.has("ARLeftFactor"));
  EXPECT_FALSE(f.has("TransitionMatrix"));
}

// A full AR side with free parameters lists its two orthogonal factors, whether or not the block
// shows its factor parameters in detail.
TEST(SspSystemListing, VarmaFactorsOfAFullSideWithFreeParameters) {
  for (int32_t detail : {0, 1}) {
    ListingFixture f;
    ssm::SspVarmaSpec varma{};
    double ar[4] = {0.5, 0.1, -0.2, 0.4};
    double left[4] = {0.6, -0.8, 0.8, 0.6};
    double right[4] = {0.0, 1.0, 1.0, 0.0};
    int32_t rowNumbers[1] = {0};
    ssm::SspLowerPattern first{2, 1, rowNumbers, 1, left, 0, 0};
    ssm::SspLowerPattern second{2, 1, rowNumbers, 1, right, 0, 0};
    varma.seriesCount = 2;
    varma.p = 1;
    varma.arValues = ar;
    varma.arPattern = &first;
    varma.arPattern2 = &second;
    varma.showAll = detail;
    ssm::SspStateDecl& s = f.states[0];
    s.kind = ssm::kSspStateVarma;
    s.width = 2;
    s.varma = &varma;
    s.printAr = 1;
    f.list();
    ASSERT_TRUE(f.has("ARCoefficient")) << detail;
    EXPECT_EQ(f.row("ARCoefficient", 1), (std::vector<std::string>{"Row2", "-0.2", "0.4"}));
    ASSERT_TRUE(f.has("ARLeftFactor")) << detail;
    ASSERT_TRUE(f.has("ARRightFactor")) << detail;
    EXPECT_EQ(f.row("ARLeftFactor", 0), (std::vector<std::string>{"Row1", "0.6", "-0.8"}));
    EXPECT_EQ(f.row("ARRightFactor", 1), (std::vector<std::string>{"Row2", "1", "0"}));
    EXPECT_FALSE(f.has("MACoefficient"));
  }
}

TEST(SspSystemListing, VarmaWithoutArOrderGetsAnEmptyGroup) {
  ListingFixture f;
  ssm::SspVarmaSpec varma{};
  varma.seriesCount = 2;
  ssm::SspStateDecl& s = f.states[0];
  s.kind = ssm::kSspStateVarma;
  s.width = 2;
  s.varma = &varma;
  s.printAr = 1;
  f.list();
  EXPECT_TRUE(f.out.order.empty());
  EXPECT_EQ(f.out.groups, (std::vector<std::string>{"s"}));
}

// NOPRINT, or no item that asks for a table: nothing is listed.
TEST(SspSystemListing, WhenNothingIsListed) {
  {
    ListingFixture f;
    f.states[0].printCov = 1;
    f.context.options.noPrint = 1;
    f.list();
    EXPECT_TRUE(f.out.order.empty());
  }
  {
    ListingFixture f;
    f.list();
    EXPECT_TRUE(f.out.order.empty());
  }
}

}  // namespace
}  // namespace ssm_test
