// The component variables of the OUT= data set: their names and order from the model's
// components, smoothing on and off, and their values from a group's results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/ucm/component_item.h"
#include "procs/ucm/output_datasets.h"
#include "runtime/missing.h"

namespace {

using namespace ucm;

std::vector<std::string> names(const UcpContext& c) {
  std::vector<std::string> out;
  for (const UcpOutVariable& v : ucpOutComponentVariables(c)) out.push_back(v.name);
  return out;
}

TEST(UcmOutDataSetTest, NamesFollowTheComponents) {
  UcpContext c;
  c.irregular.present = c.level.present = true;
  c.seasons.resize(1);
  EXPECT_EQ(names(c),
            (std::vector<std::string>{"S_SERIES", "VS_SERIES", "S_IRREG", "VS_IRREG", "F_LEVEL",
                                      "VF_LEVEL", "S_LEVEL", "VS_LEVEL", "F_SEASON", "VF_SEASON",
                                      "S_SEASON", "VS_SEASON", "S_NOIRREG", "VS_NOIRREG"}));
  // Three seasons are numbered; without smoothing no S_ or VS_ variable remains.
  c.seasons.resize(3);
  c.noSmooth = true;
  EXPECT_EQ(names(c),
            (std::vector<std::string>{"F_LEVEL", "VF_LEVEL", "F_SEASON1", "VF_SEASON1", "F_SEASON2",
                                      "VF_SEASON2", "F_SEASON3", "VF_SEASON3"}));
  // Regressors and a cycle bring the trend sums.
  UcpContext r;
  r.level.present = true;
  r.regressorCount = 1;
  r.cycles.resize(1);
  const std::vector<std::string> withSums = names(r);
  EXPECT_EQ(std::vector<std::string>(withSums.end() - 4, withSums.end()),
            (std::vector<std::string>{"S_TREG", "VS_TREG", "S_TREGCYC", "VS_TREGCYC"}));
}

TEST(UcmOutDataSetTest, ValuesComeFromTheGroupsSeries) {
  UcpContext c;
  c.irregular.present = c.level.present = true;
  const auto variables = ucpOutComponentVariables(c);
  double levelF[] = {1, 2, 3}, levelFV[] = {0.1, 0.2, 0.3}, levelS[] = {1.5, 2.5, 3.5},
         levelSV[] = {0.05, 0.06, 0.07}, irrS[] = {0.5, -0.5, 0}, irrSV[] = {0.01, 0.01, 4},
         signal[] = {1.5, 2.5, 3.5}, signalV[] = {0.05, 0.06, 0.07};
  UcpComponentSeries components[] = {{kUcmSeriesIrregular, 0, nullptr, nullptr, irrS, irrSV},
                                     {kUcmSeriesLevel, 0, levelF, levelFV, levelS, levelSV}};
  UcpGroupResults r{};
  r.forecasted = 1;
  r.componentCount = 2;
  r.components = components;
  r.forecast.smoothedSignal = signal;
  r.forecast.smoothedSignalVariance = signalV;
  std::vector<double> row;
  ucpOutComponentValues(variables, &r, 1, 3.0, row);
  // S_SERIES, VS_SERIES, S_IRREG, VS_IRREG, F_LEVEL, VF_LEVEL, S_LEVEL, VS_LEVEL.
  EXPECT_EQ(row, (std::vector<double>{3.0, 0.0, -0.5, 0.01, 2, 0.2, 2.5, 0.06}));
  // In the lead the series is the signal, its variance the signal's plus the irregular's.
  row.clear();
  ucpOutComponentValues(variables, &r, 2, kRtMissing, row);
  EXPECT_EQ(row[0], 3.5);
  EXPECT_DOUBLE_EQ(row[1], 0.07 + 4);
  // Without results every value is missing.
  row.clear();
  ucpOutComponentValues(variables, nullptr, 0, 1.0, row);
  ASSERT_EQ(row.size(), variables.size());
  for (double v : row) EXPECT_TRUE(rtIsMissing(v));
}

}  // namespace
