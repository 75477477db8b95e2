// The state inputs and W= rows of the used STATE blocks as both run paths read them after a run
// of the program: given values or symbols, W by its form, and what stops the reading.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "procs/statespace/model/block_inputs.h"

namespace {

using ssm::SspTermFault;

struct Cell {
  double value = 0.0;
};
double* valueOf(const Cell* cell) { return const_cast<double*>(&cell->value); }
using View = ssm::SspBlockInputView<Cell>;

// Block A on states 0-1 with the given input (5, 6) and a full W of two columns from column 1
// given as symbols (1 2 / 3 4); block B on state 2 with the input symbol 7 and an identity W
// (the value 9) in column 0. The W matrix has 3 rows of 3 columns.
TEST(SspBlockInputsTest, InputsAndWRowsGoToTheirBlocksStatesAndColumns) {
  Cell w[] = {{1}, {2}, {3}, {4}}, input{7}, unit{9};
  Cell* wSymbols[] = {&w[0], &w[1], &w[2], &w[3]};
  Cell* inputSymbols[] = {&input};
  Cell* unitSymbols[] = {&unit};
  const double given[] = {5, 6};
  View a;
  a.firstState = 0;
  a.width = 2;
  a.sinputValues = given;
  a.sinputCount = 2;
  a.wColumns = 2;
  a.column = 1;
  a.wSymbols = {wSymbols, 4};
  View b;
  b.firstState = 2;
  b.width = 1;
  b.sinputSymbols = {inputSymbols, 1};
  b.wColumns = 1;
  b.column = 0;
  b.wSymbols = {unitSymbols, 1};
  b.wIdentity = true;
  std::vector<double> state(3, 0.0), matrix(9, 0.0);
  const auto failure =
      ssm::sspLoadBlockInputs<Cell>({a, b}, valueOf, state.data(), matrix.data(), 3);
  ASSERT_FALSE(failure.failed());
  EXPECT_EQ(state, (std::vector<double>{5, 6, 7}));
  EXPECT_EQ(matrix, (std::vector<double>{0, 1, 2, 0, 3, 4, 9, 0, 0}));
  // Without a state vector the inputs are left alone; the W rows are written all the same.
  std::fill(matrix.begin(), matrix.end(), 0.0);
  EXPECT_FALSE(ssm::sspLoadBlockInputs<Cell>({a, b}, valueOf, nullptr, matrix.data(), 3).failed());
  EXPECT_EQ(matrix[6], 9.0);
}

TEST(SspBlockInputsTest, ARefusedValueOrAMisplacedWStopsTheReading) {
  Cell bad{std::numeric_limits<double>::quiet_NaN()};
  Cell* symbols[] = {&bad};
  View input;
  input.width = 1;
  input.sinputSymbols = {symbols, 1};
  View wSymbol;
  wSymbol.width = 1;
  wSymbol.wColumns = 1;
  wSymbol.wSymbols = {symbols, 1};
  wSymbol.wDiagonal = true;
  View pastTheRow = wSymbol;
  pastTheRow.column = 1;
  std::vector<double> state(1, 0.0), matrix(1, 0.0);
  const auto read = [&](const View& view, double* w) {
    return ssm::sspLoadBlockInputs<Cell>({view}, valueOf, state.data(), w, 1);
  };
  EXPECT_EQ(read(input, matrix.data()).fault, SspTermFault::kNotFinite);
  EXPECT_EQ(read(input, matrix.data()).symbol, &bad);
  EXPECT_EQ(read(wSymbol, matrix.data()).fault, SspTermFault::kNotFinite);
  EXPECT_EQ(read(pastTheRow, matrix.data()).fault, SspTermFault::kInconsistent);
  EXPECT_EQ(read(wSymbol, nullptr).fault, SspTermFault::kInconsistent);
}

}  // namespace
