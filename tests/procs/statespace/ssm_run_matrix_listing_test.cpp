// The stored-model path's system-matrix listing: the blocks of a STATE item and a TREND item of
// the declarations from the run's system storage, correlations against numpy, the VARMA
// coefficient tables, the rebuild at the second time point through the hooks, and what NOPRINT
// leaves out.
// Correlations of the 3 x 3 covariance below, by
//   import numpy as np
//   C = np.array([[4, 1.3, -0.7], [1.3, 2.5, 0.35], [-0.7, 0.35, 1.7]])
//   d = np.sqrt(np.diag(C)); print(repr(C / np.outer(d, d)))
//   -> r21 0.41109609582188933, r31 -0.2684377460965796, r32 0.16977493752543307
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_matrix_listing.h"
#include "ssm_run_out_fixture.h"
#include "statespace/sparse_rows.h"

namespace ssm_test {
namespace {

// STATE item "s" on states 1..3 of a 5-state system, TREND item "lvl" on state 0; state 4
// belongs to no listed item. Two time points, 0.5 apart.
struct ListingFixture : RunOutFixture {
  std::vector<ssm::SspStateDecl> states{1};
  std::vector<ssm::SspTrendDecl> trends{1};
  ssm::SspRunSystem system{};
  SparseRows transition{};
  std::vector<SparseRowSlot> slots;
  std::vector<SparseEntry> entries;
  // Packed 5 x 5: Q holds the 3 x 3 block above on states 1..3; P* is the identity times 7.
  std::vector<double> q, p;
  double gaps[2] = {1.0, 0.5};
  ssm::SspRunPassHooks hooks;
  std::vector<double> builtAt;  // the spacings the builder was called with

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
    run.model.stateDim = 5;
    run.data.timeCount = 2;
    run.data.gaps = gaps;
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
    system.stateDim = 5;
    system.transition = &transition;
    system.disturbanceCov = q.data();
    system.initialCov = p.data();
    hooks.user = this;
    hooks.buildSystem = [](void* user, ssm::SspRunModel&, int32_t t, double h, int32_t first,
                           int32_t derivatives) {
      auto* f = static_cast<ListingFixture*>(user);
      EXPECT_EQ(t, 0);
      EXPECT_EQ(first, 1);
      EXPECT_EQ(derivatives, 0);
      f->builtAt.push_back(h);
      return 0;
    };
  }
  void list() {
    ssm::sspWriteSystemMatrices(context,
                                ssm::sspRunSystemListing(context.decls, run, system, hooks));
  }
  std::vector<std::string> row(const std::string& table, size_t i) { return this->table(table).rows.at(i); }
};

TEST(SspRunMatrixListing, StateBlockTablesAgainstNumpy) {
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
  // The group was rebuilt once for the spacing 0.5 before time point 1.
  EXPECT_EQ(f.builtAt, (std::vector<double>{0.5}));
  // The tables are in their fixed order.
  std::vector<std::string> names;
  for (const std::string& title : f.out.order) names.push_back(f.out.tables[title].name);
  EXPECT_EQ(names, (std::vector<std::string>{"TransitionMatrix", "DisturbanceCovariance",
                                             "DisturbanceCorrelation", "InitialCorrelation"}));
}

TEST(SspRunMatrixListing, ZeroVarianceGivesMissingRowAndColumn) {
  // [[4, 1], [1, 0]] on states 1..2: 1 on the first diagonal, missing at (1, 0) and (1, 1).
  ListingFixture f;
  f.states[0].width = 2;
  f.q = std::vector<double>(15, 0.0);
  f.q[2] = 4.0;  // (1, 1)
  f.q[4] = 1.0;  // (2, 1)
  f.system.disturbanceCov = f.q.data();
  f.states[0].printCorr = 1;
  f.list();
  const auto& corr = f.table("DisturbanceCorrelation").rows;
  ASSERT_EQ(corr.size(), 2u);
  EXPECT_EQ(corr[0][1], "1");
  EXPECT_EQ(corr[1][1], ".");
  EXPECT_EQ(corr[1][2], ".");
}

TEST(SspRunMatrixListing, TrendWithOnlyInitialCorrelation) {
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

TEST(SspRunMatrixListing, VarmaCoefficientsDiagonalAndFull) {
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

// A full AR side with free parameters lists its two orthogonal factors only when the block shows
// its factor parameters in detail.
TEST(SspRunMatrixListing, VarmaFactorsOnlyWithTheDetailedFactorParameters) {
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
    EXPECT_EQ(f.has("ARLeftFactor"), detail != 0);
    EXPECT_EQ(f.has("ARRightFactor"), detail != 0);
    if (detail != 0) {
      EXPECT_EQ(f.row("ARLeftFactor", 0), (std::vector<std::string>{"Row1", "0.6", "-0.8"}));
      EXPECT_EQ(f.row("ARRightFactor", 1), (std::vector<std::string>{"Row2", "1", "0"}));
    }
    EXPECT_FALSE(f.has("MACoefficient"));
  }
}

TEST(SspRunMatrixListing, VarmaWithoutArOrderGetsAnEmptyGroup) {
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

TEST(SspRunMatrixListing, RebuildRules) {
  {
    // NOPRINT: nothing is listed and the system is not rebuilt.
    ListingFixture f;
    f.states[0].printCov = 1;
    f.context.options.noPrint = 1;
    f.list();
    EXPECT_TRUE(f.out.order.empty());
    EXPECT_TRUE(f.builtAt.empty());
  }
  {
    // One time point: the matrices in hand, no rebuild.
    ListingFixture f;
    f.states[0].printCov = 1;
    f.run.data.timeCount = 1;
    f.list();
    EXPECT_TRUE(f.has("DisturbanceCovariance"));
    EXPECT_TRUE(f.builtAt.empty());
  }
  {
    // No item asks for a table: no rebuild.
    ListingFixture f;
    f.list();
    EXPECT_TRUE(f.out.order.empty());
    EXPECT_TRUE(f.builtAt.empty());
  }
  {
    // A failing program run for the second time point: no rebuild and no tables, since the
    // matrices in hand are those of another time point (the stored path once listed them), but
    // a note; the program runs for the data row of time point 1 (row 3 with time IDs).
    ListingFixture f;
    f.states[0].printCov = 1;
    std::vector<double> ids{1.0, 1.5, 2.0, 2.5};
    f.withIds(ids, "t", "", 0);
    f.timeObservation = {0, 3};
    f.items.timeObservation = f.timeObservation.data();
    static int32_t seenRow = -1;
    f.items.program.runAt = [](void*, int32_t row, double, int32_t* problems) {
      seenRow = row;
      *problems = 1;
      return 0;
    };
    static std::vector<std::string> logged;
    ProcHost host{};
    host.log = [](ProcHost*, int32_t, int32_t, int32_t, const char* text) {
      logged.push_back(text);
    };
    f.context.host = &host;
    f.list();
    EXPECT_EQ(seenRow, 3);
    EXPECT_TRUE(f.builtAt.empty());
    EXPECT_TRUE(f.out.order.empty());
    EXPECT_EQ(logged, (std::vector<std::string>{ssm::sspMessageText(ssm::kMsgMatricesNotShown)}));
  }
}

}  // namespace
}  // namespace ssm_test
