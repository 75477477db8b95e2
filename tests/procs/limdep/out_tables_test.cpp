// The procedure's printed tables driven by hand-made records through the host output system:
// the data description (continuous responses, response profiles, CLASS levels, Box-Cox groups),
// the fit summary with its goodness-of-fit measures and convergence status, the parameter
// estimates with constraint rows, and the covariance and correlation matrices. Reference values
// come from out_tables_reference.R.
#include "procs/limdep/output/printed_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/output/output_system.h"
#include "interval/packed_index.h"
#include "procs/common/output_protocol.h"
#include "procs/common/procedure_frame.h"

namespace limdep {
namespace {

using Row = std::vector<std::string>;

class OutTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::OutputSinks sinks;
    sinks.table = [this](host::ReportTable t) { tables.push_back(std::move(t)); };
    system = std::make_unique<host::OutputSystem>(std::move(sinks));
    scope = std::make_unique<host::OutputSystem::Scope>(system.get());
    procs::procKeepHostVector(system->hostVector());
    ASSERT_EQ(hostOutputInit(&root, system->stepContext()), 0);
    procs::OutputRecords r;
    r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager");
    r.handle(kKeyNewObject, nullptr).integer(kKeyMessageGroup, 688);
    ASSERT_EQ(ucpDispatchObjectOp(root, nullptr, kOpCreate, r.size(), r.data()), 0);
    sink.manager = r.handleOf(kKeyNewObject);
    sink.message = [this](int32_t number, const std::vector<std::string>& arguments) {
      messages.push_back(std::to_string(number) + ":" + (arguments.empty() ? "" : arguments[0]));
    };
    sink.log = [this](const std::string& line) { logs.push_back(line); };
  }
  void TearDown() override {
    ucpReleaseObject(sink.manager);
    procs::procKeepHostVector(nullptr);
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const host::ReportTable& t : tables) out.push_back(t.title);
    return out;
  }

  std::vector<host::ReportTable> tables;
  std::vector<std::string> messages, logs;
  std::unique_ptr<host::OutputSystem> system;
  std::unique_ptr<host::OutputSystem::Scope> scope;
  void* root = nullptr;
  LdvOutputSink sink;
};

OutClassVariable classVariable(const std::string& name, std::vector<std::string> levels,
                               int32_t width, bool response = false) {
  OutClassVariable v;
  v.name = name;
  v.levelWidth = width;
  for (std::string& level : levels) {
    level.resize(static_cast<size_t>(width), ' ');
    v.levels.push_back(level);
  }
  v.isResponse = response;
  return v;
}

// A censored response with a lower limit variable and no lower value, a truncated and a plain
// one, a discrete response whose middle level has no weight, and a CLASS variable that is the
// discrete response (kept out of ClassLevels but widening its Class column).
ClassLevelInput describedData() {
  ClassLevelInput in;
  in.hasWeight = true;
  in.used = 50;
  in.classes = {classVariable("region", {"east", "north", "west"}, 8),
                classVariable("choice_of_transport", {"bus", "car", "train"}, 6, true)};
  OutResponse censored;
  censored.kind = kOutResponseCensored;
  censored.name = "hours";
  censored.mean = 12.5;
  censored.stdDev = 3.25;
  censored.lowerVariable = true;  // lower = missing, counted all the same
  censored.upper = 40;
  censored.atLower = 7;
  censored.atUpper = 2;
  OutResponse truncated;
  truncated.kind = kOutResponseTruncated;
  truncated.name = "spending";
  truncated.lower = 0;
  truncated.mean = 4;
  truncated.stdDev = 1;
  OutResponse plain;
  plain.name = "income_in_dollars";
  plain.mean = 100;  // a standard deviation without a value
  OutResponse discrete;
  discrete.kind = kOutResponseDiscrete;
  discrete.name = "choice_of_transport";
  discrete.classIndex = 1;
  discrete.frequency = {20, 5, 25};
  discrete.weight = {18.5, 0, 30};
  in.responses = {censored, truncated, plain, discrete};
  return in;
}

TEST_F(OutTablesTest, DataDescriptionTablesInTheirOrder) {
  ClassLevelInput in = describedData();
  in.equations = {{"hours",
                   {{"_hours.lambda", 0, "", {"hours.x1", "x1"}},
                    {"_held", 1, "", {"hours.x3"}},
                    {"_hours.lambda2", 0, "lead", {"e1.x22"}}}}};
  ASSERT_EQ(ldvWriteClassLevelTables(sink, in), 0);
  ASSERT_EQ(titles(),
            (std::vector<std::string>{"Summary Statistics of Continuous Responses",
                                      "Discrete Response Profile of choice_of_transport",
                                      "Class Level Information", "Box-Cox Transformations"}));
  const host::ReportTable& summary = tables[0];
  EXPECT_EQ(summary.headers, (Row{"Variable", "Mean", "StdErr", "Type", "LowerBound", "UpperBound",
                                  "NLowerBound", "NUpperBound"}));
  ASSERT_EQ(summary.rows.size(), 3u);
  // Missing cells of this table carry the underscore code.
  EXPECT_EQ(summary.rows[0], (Row{"hours", "12.5", "3.25", "Censored", "_", "40", "7", "2"}));
  EXPECT_EQ(summary.rows[1], (Row{"spending", "4", "1", "Truncated", "0", "_", "_", "_"}));
  EXPECT_EQ(summary.rows[2], (Row{"income_in_dollars", "100", "_", "Regular", "_", "_", "_", "_"}));
  const host::ReportTable& profile = tables[1];
  EXPECT_EQ(profile.headers, (Row{"Index", "Value", "Freq", "Wgt"}));
  EXPECT_EQ(profile.rows,
            (std::vector<Row>{{"1", "bus", "20", "18.5"}, {"2", "train", "25", "30"}}));
  const host::ReportTable& levels = tables[2];
  EXPECT_EQ(levels.headers, (Row{"Class", "Levels", "Values"}));
  EXPECT_EQ(levels.rows, (std::vector<Row>{{"region", "3", "east north west"}}));
  const host::ReportTable& boxCox = tables[3];
  EXPECT_EQ(boxCox.headers, (Row{"BCparm", "Equation", "Variables"}));
  EXPECT_EQ(boxCox.rows, (std::vector<Row>{{"_hours.lambda", "hours", "x1 x1"},
                                           {"_hours.lambda2", "hours", "lead x22"}}));
  EXPECT_TRUE(messages.empty());
}

TEST_F(OutTablesTest, VariantsOfTheDataDescription) {
  // Sample selection adds N; a last frontier response drops the bound columns; without a WEIGHT
  // variable the profile has no Wgt column and every level with a frequency counts.
  ClassLevelInput in = describedData();
  in.hasWeight = false;
  in.sampleSelection = true;
  in.selectionResponse = 3;
  in.responses[0].hasSelectionCount = true;
  in.responses[0].selectionCount = 31;
  OutResponse frontier;
  frontier.kind = kOutResponseFrontier;
  frontier.name = "output";
  frontier.mean = 2;
  frontier.stdDev = 0.5;
  in.responses.push_back(frontier);
  in.frontierDirection = 2;
  ASSERT_EQ(ldvWriteClassLevelTables(sink, in), 0);
  ASSERT_EQ(tables.size(), 3u);  // no Box-Cox groups
  EXPECT_EQ(tables[0].headers, (Row{"Variable", "N", "Mean", "StdErr", "Type"}));
  EXPECT_EQ(tables[0].rows[0], (Row{"hours", "31", "12.5", "3.25", "Censored"}));
  EXPECT_EQ(tables[0].rows[1][1], "50");  // no selection statistics: the observations used
  EXPECT_EQ(tables[0].rows[3], (Row{"output", "50", "2", "0.5", "Frontier (Cost)"}));
  EXPECT_EQ(logs, (std::vector<std::string>{"Wrong variable", "Wrong variable", "Wrong variable"}));
  EXPECT_EQ(tables[1].headers, (Row{"Index", "Value", "Freq"}));
  EXPECT_EQ(tables[1].rows.size(), 3u);

  // Only discrete responses: no summary; one usable level: message 2018, result 1 and nothing
  // after the profile.
  tables.clear();
  ClassLevelInput discrete;
  discrete.classes = {classVariable("y", {"0", "1"}, 4, true)};
  OutResponse y;
  y.kind = kOutResponseDiscrete;
  y.name = "y";
  y.classIndex = 0;
  y.frequency = {12, 0};
  discrete.responses = {y};
  EXPECT_EQ(ldvWriteClassLevelTables(sink, discrete), 1);
  EXPECT_EQ(titles(), std::vector<std::string>{"Discrete Response Profile of y"});
  EXPECT_EQ(messages, std::vector<std::string>{"2018:y"});
  // With no CLASS variable to show, ClassLevels is still written, empty.
  tables.clear();
  discrete.responses[0].frequency = {12, 3};
  EXPECT_EQ(ldvWriteClassLevelTables(sink, discrete), 0);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_TRUE(tables[1].rows.empty());
}

// Six parameters: an estimated one, one held out (status 1), a removed one (status 2), a hidden
// Cholesky parameter, two CLASS parameters of an a*b effect, one with a zero and one with a
// negative standard error; then two active bounds and one linear constraint, one multiplier with
// a standard error below the smallest shown.
EstimatesInput estimates() {
  EstimatesInput in;
  in.classes = {classVariable("a", {"low", "high"}, 6), classVariable("b", {"x", "yy"}, 4)};
  in.effects = {{{0, 1}, {{0, 0}, {1, 1}}}};
  auto parameter = [](const char* name, int32_t status, double value, int32_t se) {
    OutParameter p;
    p.name = name;
    p.status = status;
    p.value = value;
    p.stdErrIndex = se;
    return p;
  };
  in.parameters = {parameter("Intercept", 0, 2.5, 0),
                   parameter("held", 1, 7, 1),
                   parameter("gone", 2, 1, 1),
                   parameter("_Chol.u.u", 0, 1, 1),
                   parameter("a*b", 0, -0.3, 1),
                   parameter("a*b", 0, 1.5, 2),
                   parameter("x", 0, 4, 3)};
  in.parameters[3].notShown = true;
  in.parameters[4].effect = 0;
  in.parameters[4].combination = 1;
  in.parameters[5].effect = 0;
  in.parameters[5].combination = 0;
  in.stdErrs = {0.8, 0.4, 0.0, -1.0};
  in.nameWidth = 9;
  in.used = 40;
  in.modelParameters = 6;
  in.boundCount = 2;
  // Estimated parameters in list order: Intercept 0, _Chol 1, a*b 2, a*b 3, x 4.
  in.constraints = {{-1.2, 0.5, 3, 1}, {0.9, 0.3, 4, -1}, {0.25, 1e-17, 0, 0}};
  return in;
}

TEST_F(OutTablesTest, ParameterEstimatesWithConstraintRows) {
  ldvWriteEstimatesTable(sink, estimates());
  ASSERT_EQ(titles(), (std::vector<std::string>{"Parameter Estimates", "Restriction Note"}));
  const host::ReportTable& t = tables[0];
  // The Asterisk column (1 on the constraint rows) stays in the table's data; its template keeps
  // it out of the listing.
  EXPECT_EQ(t.headers, (Row{"Parameter", "Level1", "Level2", "Estimate", "DF", "StdErr", "tValue",
                            "Probt", "Label"}));
  // The Level columns say so through their template.
  EXPECT_EQ(t.columnTemplates, (Row{"", "Level", "Level", "", "", "", "", "", ""}));
  ASSERT_EQ(t.rows.size(), 8u);
  const std::vector<std::vector<std::string>> leading = {{"Intercept", "", "", "2.5", "1", "0.8"},
                                                         {"held", "", "", "0", "0", "."},
                                                         {"a*b", "high", "yy", "-0.3", "1", "0.4"},
                                                         {"a*b", "low", "x", "1.5", "1", "0"},
                                                         {"x", "", "", "4", "1", "-1"},
                                                         {"Restrict1", "", "", "-1.2", "-1", "0.5"},
                                                         {"Restrict2", "", "", "0.9", "-1", "0.3"},
                                                         {"Restrict3", "", "", "0.25", "-1", "."}};
  for (size_t i = 0; i < leading.size(); ++i)
    EXPECT_EQ(Row(t.rows[i].begin(), t.rows[i].begin() + 6), leading[i]) << i;
  // No t value (and no p-value) where the standard error is missing, 0 or negative.
  for (size_t i : {1u, 3u, 4u, 7u})
    EXPECT_EQ(Row(t.rows[i].begin() + 6, t.rows[i].begin() + 8), (Row{".", "."})) << i;
  for (const Row& row : t.rows) EXPECT_EQ(row.size(), t.headers.size());
  EXPECT_EQ(t.rows[0][8], "");
  // The bound rows name the bound parameter with its value; the linear row has no label.
  EXPECT_EQ(t.rows[5][8], " 1.500000 <= a*b");
  EXPECT_EQ(t.rows[6][8], " 4.000000 >= x");
  EXPECT_EQ(t.rows[7][8], "");
  EXPECT_EQ(tables[1].headers, Row{"warning"});
  ASSERT_EQ(tables[1].rows.size(), 1u);

  // Without active constraints there is neither a Label column nor a note.
  tables.clear();
  EstimatesInput plain = estimates();
  plain.constraints.clear();
  plain.boundCount = 0;
  plain.effects.clear();
  ldvWriteEstimatesTable(sink, plain);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].headers, (Row{"Parameter", "Estimate", "DF", "StdErr", "tValue", "Probt"}));
  EXPECT_EQ(tables[0].rows.size(), 5u);
}

TEST_F(OutTablesTest, ProbabilitiesOfEstimatesAndConstraints) {
  // out_tables_reference.R: pchisq(t^2, 1, lower.tail = FALSE) and 2 * pt(-|t|, d).
  EXPECT_NEAR(ldvEstimateProbability(2.5 / 0.8), 0.00177805059821686, 1e-13);
  EXPECT_NEAR(ldvEstimateProbability(-0.3 / 0.4), 0.45325470475373647, 1e-13);
  EXPECT_EQ(ldvConstraintDegrees(3, 40, 6), 37);
  EXPECT_EQ(ldvConstraintDegrees(3, 40.9, 6), 37);
  EXPECT_EQ(ldvConstraintDegrees(3, 3e9, 6), 2147483647);
  EXPECT_NEAR(ldvConstraintProbability(-1.2 / 0.5, 37), 0.02154233456674977, 1e-12);
  EXPECT_NEAR(ldvConstraintProbability(0.9 / 0.3, 37), 0.00480973281160069, 1e-12);
  // With this many degrees of freedom the incomplete beta takes a normal approximation.
  EXPECT_NEAR(ldvConstraintProbability(-1.2 / 0.5, 2147483647), 0.0163950719337864, 1e-8);
  EXPECT_TRUE(rtIsMissing(ldvEstimateProbability(kRtMissing)));
  EXPECT_TRUE(rtIsMissing(ldvConstraintProbability(kRtMissing, 37)));
}

FitSummaryInput fitSummary() {
  FitSummaryInput f;
  f.responseCount = 1;
  f.dependentText = "participation";
  f.observations = 872;
  f.used = 872;
  f.logLikelihood = -520;
  f.maxGradient = 0.00025;
  f.iterations = 11;
  f.technique = 10;
  f.k = 15;
  f.aic = 2 * (15 + 520.0);
  f.sbc = 1040 + 15 * std::log(872.0);
  f.goodnessOfFit = true;
  f.levelWeights = {471, 0, 401};  // a level without weight adds nothing
  f.fittedShare = 0.3;
  return f;
}

TEST_F(OutTablesTest, GoodnessOfFitMeasures) {
  // out_tables_reference.R with L = -520, level weights 471 and 401, k = 15.
  const double expected[] = {163.223366033926368, 1203.223366033926368,
                             0.157669708189891,   0.170707838248014,
                             0.228102536926997,   0.182216970465382,
                             0.149489335251382,   0.135655083371548,
                             0.271936094151772,   0.3};
  FitSummaryInput f = fitSummary();
  const std::vector<double> v = ldvGoodnessOfFitValues(f);
  ASSERT_EQ(v.size(), 10u);
  for (size_t i = 0; i < 10; ++i)
    EXPECT_NEAR(v[i], expected[i], 1e-12 * (1 + std::fabs(expected[i]))) << i;
  // A missing log likelihood leaves only U and V.
  f.logLikelihood = kRtMissing;
  const std::vector<double> missing = ldvGoodnessOfFitValues(f);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(rtIsMissing(missing[i]), i != 1 && i != 9) << i;
  // Row 4 is missing exactly when -R/N reaches the largest exponent; row 5 with it.
  f.used = 1;
  f.levelWeights = {1};                     // L0 = 0, U = 0
  f.logLikelihood = -709.782712893384 / 2;  // -R/N = 709.78...
  const std::vector<double> overflow = ldvGoodnessOfFitValues(f);
  EXPECT_TRUE(rtIsMissing(overflow[3]));
  EXPECT_TRUE(rtIsMissing(overflow[4]));
  f.logLikelihood = -709.78 / 2;
  EXPECT_FALSE(rtIsMissing(ldvGoodnessOfFitValues(f)[3]));
}

TEST_F(OutTablesTest, FitSummaryAndItsTablesInOrder) {
  FitSummaryInput f = fitSummary();
  EstimatesInput e = estimates();
  e.constraints.clear();
  e.boundCount = 0;
  EXPECT_EQ(ldvWriteFitSummary(sink, f, e), 0);
  ASSERT_EQ(titles(), (std::vector<std::string>{"Model Fit Summary", "Goodness-of-Fit Measures",
                                                "Convergence Status", "Parameter Estimates"}));
  std::vector<std::string> labels;
  for (const Row& row : tables[0].rows) labels.push_back(row[0]);
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Number of Endogenous Variables", "Endogenous Variable",
                                      "Number of Observations", "Log Likelihood",
                                      "Maximum Absolute Gradient", "Number of Iterations",
                                      "Optimization Method", "AIC", "Schwarz Criterion"}));
  EXPECT_EQ(tables[0].rows[1][1], "participation");
  EXPECT_EQ(tables[0].rows[6][1], "Quasi-Newton");
  EXPECT_EQ(tables[1].headers, (Row{"Measure", "Value", "Formula"}));
  ASSERT_EQ(tables[1].rows.size(), 10u);
  EXPECT_EQ(tables[1].rows[9][2], "");  // the last measure has no formula
  EXPECT_EQ(tables[2].headers, (Row{"Reason", "Status"}));
  EXPECT_EQ(tables[2].rows[0][1], "0");

  // Optional lines: the second count, the simulated likelihood's seed and draws, the frontier's
  // sigma and lambda; every technique code outside the named ones shows the same name.
  tables.clear();
  f.secondCount = 12;
  f.simulated = true;
  f.seed = 4321;
  f.draws = 50;
  f.frontier = true;
  f.sigmaU = 0.3;
  f.sigmaV = 0.4;
  f.goodnessOfFit = false;
  f.convergence = 2;
  for (int32_t code : {1, 3, 6, 7, 8}) {
    f.technique = code;
    ldvWriteModelFitSummary(sink, f);
    EXPECT_EQ(tables.back().rows[7][1], "Newton-Raphson") << code;
  }
  const Row& count = tables.back().rows[3];
  EXPECT_EQ(count, (Row{"Number of Observations Used Otherwise", "12"}));
  const auto& rows = tables.back().rows;
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[10], (Row{"Random Number Seed", "4321"}));
  EXPECT_EQ(rows[11], (Row{"Number of Draws", "50"}));
  EXPECT_EQ(rows[12], (Row{"Sigma", "0.5"}));  // sqrt(0.3^2 + 0.4^2)
  EXPECT_EQ(rows[13], (Row{"Lambda", "0.75"}));
  tables.clear();
  ldvWriteConvergenceStatus(sink, f);
  // Code 2's reason is message 2063 with the iteration count.
  EXPECT_EQ(tables[0].rows[0], (Row{"The optimization stopped at the iteration limit after 11 "
                                    "iterations; the estimates have not converged.",
                                    "2"}));
}

TEST_F(OutTablesTest, CovarianceAndCorrelationOfTheSecondStep) {
  // Three parameters, the second removed: the matrices are the first 2 x 2 of the packed
  // covariance (lower triangle row by row), here [[4, 1e-160], [1e-160, 9]] plus a third row.
  CovarianceInput in;
  in.names = {"Intercept", "gone", "education"};
  in.status = {0, 2, 0};
  in.packed = {4, 1e-160, 9, 0.5, 0.5, 1};
  in.stdErrs = {2, 3, 1};
  in.covB = true;
  in.corrB = true;
  EXPECT_EQ(ldvExpandPacked(in.packed, 2), (std::vector<double>{4, 0, 0, 9}));
  // corr(0, 1) = 1.2 / (2 * 3) = 0.2; the diagonal is 1.
  const std::vector<double> corr = ldvCorrelationFromCovariance({4, 1.2, 9}, {2, 3}, 2);
  ASSERT_EQ(corr.size(), 3u);
  EXPECT_EQ(corr[0], 1);
  EXPECT_DOUBLE_EQ(corr[1], 0.2);
  EXPECT_EQ(corr[2], 1);
  const std::vector<double> tiny = ldvCorrelationFromCovariance({4, 1.2, 9}, {2, 1e-17}, 2);
  EXPECT_TRUE(rtIsMissing(tiny[1]));
  EXPECT_EQ(ldvWriteCovarianceTables(sink, in), 0);
  ASSERT_EQ(titles(), (std::vector<std::string>{"Covariance of Parameter Estimates",
                                                "Correlation of Parameter Estimates"}));
  EXPECT_EQ(tables[0].headers, (Row{"Parameter", "Intercept", "education"}));
  EXPECT_EQ(tables[0].rows, (std::vector<Row>{{"Intercept", "4", "0"}, {"education", "0", "9"}}));
  EXPECT_EQ(tables[1].rows[0][0], "Intercept");
  EXPECT_EQ(tables[1].rows[0][1], "1");
  // Names longer than the 256 characters of a default field: each keeps its whole name.
  tables.clear();
  CovarianceInput wide;
  wide.names = {std::string(300, 'a'), std::string(280, 'b') + "x"};
  wide.status = {0, 0};
  wide.packed = {4, 1, 9};
  wide.stdErrs = {2, 3};
  wide.covB = true;
  EXPECT_EQ(ldvWriteCovarianceTables(sink, wide), 0);
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].rows.size(), 2u);
  EXPECT_EQ(tables[0].rows[0][0], wide.names[0]);
  EXPECT_EQ(tables[0].rows[1][0], wide.names[1]);
  EXPECT_EQ(tables[0].rows[1][2], "9");
}

TEST_F(OutTablesTest, SecondStepFitSummaryAndEstimates) {
  // R: f <- lm(dist ~ speed, data = cars); n = 50, p = 2, SSE = deviance(f), SST the corrected
  // total sum of squares of dist; summary(f)$sigma, $r.squared, $adj.r.squared, and
  // extractAIC(f, k = log(n)), extractAIC(f) for the last two (out_tables_reference.R).
  SecondStepInput in;
  in.n = 50;
  in.p = 2;
  in.sse = 11353.5210510949;
  in.sst = 32538.98;
  const double expected[] = {11353.5210510949,  48,
                             236.531688564477,  15.3795867488199,
                             0.651079380758251, 0.643810201190715,
                             279.087055717742,  275.263009706886};
  const std::vector<double> v = ldvSecondStepFitValues(in);
  ASSERT_EQ(v.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(v[i], expected[i], 1e-11 * expected[i]) << i;
  // The estimates carry no constraint rows and no note; active bounds give a blank Label column.
  in.estimates = estimates();
  ldvWriteParameterEstimates(sink, in);
  ASSERT_EQ(titles(),
            (std::vector<std::string>{"Second Step Model Fit Summary", "Parameter Estimates"}));
  // Two columns: four rows of two measures each.
  EXPECT_EQ(tables[0].rows.size(), 4u);
  EXPECT_EQ(tables[0].rows[0], (Row{"SSE", "11353.521051", "DFE", "48"}));
  EXPECT_EQ(tables[1].rows.size(), 5u);
  EXPECT_EQ(tables[1].headers.back(), "Label");
  EXPECT_EQ(tables[1].rows[0].back(), "");
}

TEST_F(OutTablesTest, LinearDependenciesInTermsOfThePivotedRegressors) {
  // x3 = 2 x1 - x2 and x4 = 0.5 x1 (+ 1e-6 x2, left out): the sweep leaves x3 and x4 unpivoted,
  // and their rows of the swept matrix hold the coefficients on x1 and x2 (an element above the
  // diagonal with its sign turned).
  LinearDependency d;
  d.names = {"x1", "x2", "x3", "x4"};
  d.status = "1100";
  d.packed.assign(10, 0.0);
  d.packed[ivlPackedIndex(2, 0)] = 2;
  d.packed[ivlPackedIndex(2, 1)] = -1;
  d.packed[ivlPackedIndex(3, 0)] = 0.5;
  d.packed[ivlPackedIndex(3, 1)] = 1e-6;
  ldvWriteLinearDependencies(sink, {d});
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].rows, (std::vector<Row>{{"x3 = 2 * x1 - 1 * x2"}, {"x4 = 0.5 * x1"}}));
  // The relations are titled by the note that introduces them, not shown untitled.
  EXPECT_EQ(tables[0].title,
            "The regressors are linearly dependent; these relations hold among them:");
}

TEST_F(OutTablesTest, RandomParametersSummaryAndCovarianceEstimates) {
  FitSummaryInput f = fitSummary();
  f.goodnessOfFit = false;
  f.random = true;
  RandomParametersInput& r = f.randomParameters;
  r.effects = "Intercept x";
  r.subject = "firm";
  r.method = 3;
  r.setting = 5;
  OutParameter variance, held, removed;
  variance.name = "_Var.Intercept";
  variance.value = 0.7;
  variance.stdErrIndex = 1;
  held.name = "_Cov.x";
  held.status = 1;
  held.value = 3;
  removed.name = "_Var.x";
  removed.status = 2;
  r.covariance = {variance, held, removed};
  r.stdErrs = {9, 0.2};
  r.nameWidth = 14;
  r.activeBounds = true;
  EstimatesInput e = estimates();
  e.constraints.clear();
  e.boundCount = 0;
  ldvWriteFitSummary(sink, f, e);
  ASSERT_EQ(titles(),
            (std::vector<std::string>{"Model Fit Summary", "Random Parameters Model Summary",
                                      "Convergence Status", "Parameter Estimates",
                                      "Covariance Parameter Estimates of the Random Parameters"}));
  EXPECT_EQ(tables[1].rows, (std::vector<Row>{{"Random Effects", "Intercept x"},
                                              {"Subject Variable", "firm"},
                                              {"Integration Method", "Halton Draws"},
                                              {"Number of Halton Draws", "5"},
                                              {"Start of the Halton Sequences", "11"}}));
  const host::ReportTable& cov = tables[4];
  EXPECT_EQ(cov.headers,
            (Row{"Parameter", "Level1", "Level2", "Estimate", "DF", "StdErr", "Label"}));
  EXPECT_EQ(cov.columnTemplates, (Row{"", "Level", "Level", "", "", "", ""}));
  EXPECT_EQ(cov.rows, (std::vector<Row>{{"_Var.Intercept", "", "", "0.7", "1", "0.2", ""},
                                        {"_Cov.x", "", "", "0", "0", ".", ""}}));
}

TEST_F(OutTablesTest, CovarianceMatricesOfRandomAndOrdinaryModels) {
  FitSummaryInput f = fitSummary();
  f.goodnessOfFit = false;
  EstimatesInput e = estimates();
  e.constraints.clear();
  e.boundCount = 0;
  // An ordinary model has the server print them.
  std::vector<std::string> printed;
  f.printByServer = [&](const char* name) { printed.push_back(name); };
  f.matrices.covB = f.matrices.corrB = true;
  ldvWriteFitSummary(sink, f, e);
  EXPECT_EQ(printed, (std::vector<std::string>{"CovB", "CorrB"}));
  // A random-parameter model writes the server's packed matrices (lower triangle by rows).
  tables.clear();
  f.random = true;
  f.randomParameters.covariance.clear();
  std::vector<int32_t> requests;
  f.matrices.names = {"_Var.a", "_Var.b"};
  f.matrices.fetch = [&](int32_t request, std::vector<double>& packed) {
    requests.push_back(request);
    packed = request == 2 ? std::vector<double>{4, 1, 9} : std::vector<double>{1, 1.0 / 6, 1};
    return 0;
  };
  ldvWriteFitSummary(sink, f, e);
  EXPECT_EQ(requests, (std::vector<int32_t>{2, 12}));
  ASSERT_GE(tables.size(), 2u);
  const host::ReportTable& covB = tables[tables.size() - 2];
  EXPECT_EQ(covB.title, "Covariance Matrix");
  EXPECT_EQ(covB.headers, (Row{"Parameter", "_Var.a", "_Var.b"}));
  EXPECT_EQ(covB.rows, (std::vector<Row>{{"_Var.a", "4", "1"}, {"_Var.b", "1", "9"}}));
  EXPECT_EQ(tables.back().title, "Correlation Matrix");
  // A refused CovB skips CorrB too; a refused CorrB only itself.
  tables.clear();
  requests.clear();
  f.matrices.fetch = [&](int32_t request, std::vector<double>&) {
    requests.push_back(request);
    return 1;
  };
  ldvWriteRandomCovarianceMatrices(sink, f.matrices);
  EXPECT_EQ(requests, std::vector<int32_t>{2});
  f.matrices.covB = false;
  ldvWriteRandomCovarianceMatrices(sink, f.matrices);
  EXPECT_EQ(requests, (std::vector<int32_t>{2, 12}));
  EXPECT_TRUE(tables.empty());
}

}  // namespace
}  // namespace limdep
