// Terms of the observation equation both run paths share: a COMP on a block without state
// elements as an offset and regression columns, and where a response's terms go in each
// evaluation scheme.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/observation_routing.h"
#include "procs/statespace/model/observation_terms.h"
#include "runtime/missing.h"

namespace {

// c = (2, -1), a0 = (3, 4): the offset 2*3 - 4 = 2. A1 = [[1, 0, 5], [0, 1, 1]] gives the
// columns c A1 = (2, -1, 9) from the block's first column 1 of a row of 4; without A1 the
// columns are c itself.
TEST(SspObservationTermsTest, AnOffsetCompIsItsInitialStateAndItsDiffuseColumns) {
  const double c[] = {2, -1}, a0[] = {3, 4}, a1[] = {1, 0, 5, 0, 1, 1};
  ssm::SspOffsetComp comp{c, 2, a0, a1, 3, 1};
  EXPECT_DOUBLE_EQ(ssm::sspOffsetCompValue(comp), 2.0);
  std::vector<double> row(4, 0.0);
  ASSERT_TRUE(ssm::sspWriteOffsetCompColumns(comp, row.data(), 4));
  EXPECT_EQ(row, (std::vector<double>{0, 2, -1, 9}));

  comp.a0 = nullptr;
  comp.a1 = nullptr;
  EXPECT_EQ(ssm::sspOffsetCompValue(comp), 0.0);
  row.assign(4, 0.0);
  ASSERT_TRUE(ssm::sspWriteOffsetCompColumns(comp, row.data(), 4));
  EXPECT_EQ(row, (std::vector<double>{0, 2, -1, 0}));
  // Columns past the row's end are an inconsistent model, and nothing is written.
  comp.a1 = a1;
  row.assign(3, 0.0);
  EXPECT_FALSE(ssm::sspWriteOffsetCompColumns(comp, row.data(), 3));
  EXPECT_EQ(row, (std::vector<double>{0, 0, 0}));
}

// Row 1 of a W of 3 columns: the identity puts value 0 at column 1, a diagonal W value 1 at
// column 1, a full W values 3, 4, 5 at columns 0, 1, 2 -- of a list of 5 only 3 and 4.
TEST(SspObservationTermsTest, AWRowTakesItsValuesByTheFormOfW) {
  struct Case {
    bool identity, diagonal;
    std::vector<int> expected;  // value index per column, -1 untouched
  };
  const Case cases[] = {
      {true, false, {-1, 0, -1}}, {false, true, {-1, 1, -1}}, {false, false, {3, 4, -1}}};
  for (const Case& c : cases) {
    std::vector<int> row(3, -1);
    const int32_t status = ssm::sspPlaceWRow(c.identity, c.diagonal, 1, 3, 5,
                                             [&](int32_t index, int32_t at) -> int32_t {
                                               row[at] = index;
                                               return 0;
                                             });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(row, c.expected);
  }
  // The first refusal stops the row.
  int calls = 0;
  const auto refuseSecond = [&](int32_t, int32_t) -> int32_t { return ++calls == 2 ? 7 : 0; };
  EXPECT_EQ(ssm::sspPlaceWRow(false, false, 0, 3, 9, refuseSecond), 7);
  EXPECT_EQ(calls, 2);
}

// A distributed response is observed through its own state only; an accumulated one in the
// flow scheme keeps its state loadings beside its response-state row; a response in a lag of
// the dependent variables loads its response-state row and its first lag state; a response not
// in the lag stays on the state with its regression columns.
TEST(SspObservationTermsTest, EachSchemeRoutesAResponsesTermsToItsRows) {
  using ssm::SspObservationScheme;
  using ssm::SspOwnState;
  struct Case {
    SspObservationScheme scheme;
    ssm::SspResponseRoles roles;
    bool termsInState, termsInResponse, columns, regressorsInResponse, counted, irregsInState,
        irregsInResponse;
    SspOwnState own;
  };
  // Columns: scheme, roles (distributed, accumulated, lagged); terms in the state, in the
  // response state; regressors in the columns, in the response state, counted there; carried
  // irregulars in the state, in the response state; the own state.
  // clang-format off
  const Case cases[] = {
      {SspObservationScheme::kPlain,  {true, true, true},   true,  false, true,  false, false, false, false, SspOwnState::kNone},
      {SspObservationScheme::kFlow,   {true, false, false}, false, true,  false, true,  true,  false, true,  SspOwnState::kResponseState},
      {SspObservationScheme::kFlow,   {false, true, false}, true,  true,  true,  true,  false, true,  true,  SspOwnState::kNone},
      {SspObservationScheme::kFlow,   {false, false, false}, true, false, true,  false, false, true,  false, SspOwnState::kNone},
      {SspObservationScheme::kDeplag, {false, false, true}, false, true,  false, true,  true,  false, true,  SspOwnState::kFirstLagState},
      {SspObservationScheme::kDeplag, {false, true, false}, true,  false, true,  true,  false, false, true,  SspOwnState::kNone},
      {SspObservationScheme::kDeplag, {false, false, false}, true, false, true,  false, false, false, true,  SspOwnState::kNone},
  };
  // clang-format on

  for (const Case& c : cases) {
    const ssm::SspResponseRouting route = ssm::sspResponseRouting(c.scheme, c.roles);
    SCOPED_TRACE(static_cast<int>(&c - cases));
    EXPECT_EQ(route.termsInState, c.termsInState);
    EXPECT_EQ(route.termsInResponseState, c.termsInResponse);
    EXPECT_EQ(route.regressorsInColumns, c.columns);
    EXPECT_EQ(route.regressorsInResponseState, c.regressorsInResponse);
    if (route.regressorsInResponseState) {
      EXPECT_EQ(route.responseStateMissingCounts, c.counted);
    }
    EXPECT_EQ(route.irregularsInState, c.irregsInState);
    EXPECT_EQ(route.irregularsInResponseState, c.irregsInResponse);
    EXPECT_EQ(route.ownState, c.own);
  }
}

// The refresh writes a response's symbol-given loadings to its state row unless it is
// distributed or lagged, and to its response-state row when it is a flow response or lagged;
// a row the path lacks stays unwritten.
TEST(SspObservationTermsTest, RefreshedLoadingsGoWhereTheResponseIsObserved) {
  struct Case {
    ssm::SspResponseRoles roles;
    bool state, responseState;
  };
  const Case cases[] = {{{false, false, false}, true, false},
                        {{true, false, false}, false, true},
                        {{false, true, false}, true, true},
                        {{false, false, true}, false, true},
                        {{false, true, true}, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    double stateRow[3] = {}, responseRow[3] = {};
    const ssm::SspRefreshedRows rows = ssm::sspRefreshedRows(c.roles, stateRow, responseRow);
    const double values[] = {4, 5};
    ssm::sspPutRefreshed(rows, 1, values, 2);
    EXPECT_EQ(stateRow[1] == 4 && stateRow[2] == 5, c.state);
    EXPECT_EQ(responseRow[1] == 4 && responseRow[2] == 5, c.responseState);
    EXPECT_EQ(stateRow[0] + responseRow[0], 0.0);
    // Without a response-state row nothing goes there.
    EXPECT_EQ(ssm::sspRefreshedRows(c.roles, stateRow, nullptr).responseState, nullptr);
  }
}

// A distributed response starts its state from its first value when that is present; the
// others, a missing first value and an element outside the state leave a1 alone.
TEST(SspObservationTermsTest, ACarriedResponseStartsFromItsFirstValue) {
  double a1[2] = {0, 0};
  ssm::sspStartCarriedState(true, 1, 7.5, a1, 2);
  EXPECT_EQ(a1[1], 7.5);
  ssm::sspStartCarriedState(false, 0, 3.0, a1, 2);
  ssm::sspStartCarriedState(true, 0, kRtMissing, a1, 2);
  ssm::sspStartCarriedState(true, 2, 3.0, a1, 2);
  EXPECT_EQ(a1[0], 0.0);
  EXPECT_EQ(a1[1], 7.5);
}

}  // namespace

namespace {

// 3 values per time point over 10 rows, 2 states, 1 diffuse column, 2 parameters and 5 VARMA
// doubles: 2*9 + 10 + 4 ((2 + 24) * 3 + 4) + 5 = 361. Loading rows of 2 states for 2^27
// values take 2^31 bytes, one more than the largest allocation; one value fewer fits.
TEST(SspObservationTermsTest, TheWorkAreaAndTheLoadingArraysAreSizedByTheModel) {
  ssm::SspObservationArrayShape shape{30, 3, 10, 2, 1, 2, 5};
  EXPECT_EQ(ssm::sspObservationWorkDoubles(shape), 361);
  EXPECT_TRUE(ssm::sspObservationArraysFit(shape));
  shape.values = int64_t{1} << 27;
  EXPECT_FALSE(ssm::sspObservationArraysFit(shape));
  shape.values = (int64_t{1} << 27) - 1;
  EXPECT_TRUE(ssm::sspObservationArraysFit(shape));
}

// A response record and a lag table with the field names both run paths' records share.
struct Response {
  int32_t distribute = 0, accumulate = 0;
};
struct LagTable {
  const int32_t* takesPart = nullptr;
  const int32_t* firstLagState = nullptr;
};

// The scheme of a model from its responses: lags first, then any distributed or accumulated
// response, else plain; a response's roles and first lag state from its record and the table.
TEST(SspObservationTermsTest, SchemeRolesAndLagStateComeFromTheRecordsAndTheLagTable) {
  using ssm::SspObservationScheme;
  const Response plain[2] = {{0, 0}, {0, 0}};
  const Response flow[2] = {{0, 0}, {0, 1}};
  EXPECT_EQ(ssm::sspObservationSchemeOf(plain, 2, false), SspObservationScheme::kPlain);
  EXPECT_EQ(ssm::sspObservationSchemeOf(flow, 2, false), SspObservationScheme::kFlow);
  EXPECT_EQ(ssm::sspObservationSchemeOf(flow, 1, false), SspObservationScheme::kPlain);
  EXPECT_EQ(ssm::sspObservationSchemeOf(flow, 2, true), SspObservationScheme::kDeplag);

  const int32_t takesPart[2] = {0, 1}, first[2] = {-1, 7};
  const LagTable lags{takesPart, first};
  const Response distributed{1, 0};
  const ssm::SspResponseRoles in = ssm::sspResponseRolesOf(distributed, &lags, 1, true);
  EXPECT_TRUE(in.distributed);
  EXPECT_FALSE(in.accumulated);
  EXPECT_TRUE(in.lagged);
  EXPECT_FALSE(ssm::sspResponseRolesOf(distributed, &lags, 1, false).lagged);  // lags not in force
  EXPECT_FALSE(ssm::sspResponseRolesOf(distributed, &lags, 0, true).lagged);   // takes no part
  EXPECT_FALSE(
      ssm::sspResponseRolesOf(distributed, static_cast<const LagTable*>(nullptr), 1, true).lagged);
  EXPECT_TRUE(ssm::sspResponseRolesOf(Response{0, 1}, &lags, 0, false).accumulated);
  EXPECT_EQ(ssm::sspFirstLagStateOf(&lags, 1), 7);
  EXPECT_EQ(ssm::sspFirstLagStateOf(static_cast<const LagTable*>(nullptr), 1), -2);
  const LagTable unplaced{takesPart, nullptr};
  EXPECT_EQ(ssm::sspFirstLagStateOf(&unplaced, 1), -2);

  // A START series: a distributed or accumulated response's in the flow scheme, an accumulated
  // one's in the lag scheme.
  EXPECT_TRUE(ssm::sspKeepsStartSeries(SspObservationScheme::kFlow, Response{1, 0}));
  EXPECT_TRUE(ssm::sspKeepsStartSeries(SspObservationScheme::kFlow, Response{0, 1}));
  EXPECT_FALSE(ssm::sspKeepsStartSeries(SspObservationScheme::kFlow, Response{0, 0}));
  EXPECT_FALSE(ssm::sspKeepsStartSeries(SspObservationScheme::kDeplag, Response{1, 0}));
  EXPECT_TRUE(ssm::sspKeepsStartSeries(SspObservationScheme::kDeplag, Response{0, 1}));
}

}  // namespace
