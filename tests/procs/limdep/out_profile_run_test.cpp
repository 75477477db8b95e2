// The profile likelihood of PROC DRAV through the host's program runner: a probit on swisslabor
// with PLOTS(ONLY)=PROFLIK, its "ProfLlike" data object against R's log likelihood at the same grid
// values with the other coefficients at their estimates and below R's refits with the coefficient
// held (out_profile_reference.R), the panels of graphs in the report, and no profile without the
// request.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../program_run_fixture.h"

namespace {

class ProfileRunTest : public procs_test::ProgramRunFixture {
 protected:
  ProfileRunTest() : ProgramRunFixture("ldv-profile") {}
  void SetUp() override {
    ProgramRunFixture::SetUp();
    copyExample("swisslabor.csv", "swisslabor.csv");
    plotData_ = [this](const host::PlotData& data) { plots.push_back(data); };
  }
  std::vector<host::PlotData> plots;

  const host::PlotData* profile() const {
    for (const host::PlotData& data : plots)
      if (data.name == "ProfLlike") return &data;
    return nullptr;
  }
};

std::string probit(const std::string& plots) {
  return "proc drav data=t.swisslabor" + plots +
         ";\n"
         "  class foreign;\n"
         "  model participation = income age education youngkids oldkids foreign / discrete;\n"
         "  nloptions gconv=1e-15 fconv=1e-15 absgconv=1e-10;\n"
         "run;\n";
}

struct Reference {
  const char* parameter;
  int m;  // grid point 1..99
  double grid, logLikelihood;
};

// out_profile_reference.R: the probit log likelihood at grid point m of estimate +- 2 standard
// errors (observed information), the other coefficients at glm's estimates.
constexpr Reference kReference[] = {
    {"income", 1, -0.74577880519623341, -2040.0123625555016},
    {"income", 25, -0.62666308614017951, -942.81492973693844},
    {"income", 50, -0.50258421212345672, -526.49135597810198},
    {"income", 75, -0.37850533810673392, -964.11001345518412},
    {"income", 99, -0.25938961905068003, -2175.7555423389131},
    {"youngkids", 1, -0.98217537072436401, -530.29747117598936},
    {"youngkids", 25, -0.88536735292874058, -527.4985362050304},
    {"youngkids", 50, -0.78452566772496624, -526.49135597810198},
    {"youngkids", 75, -0.68368398252119189, -527.53341587289663},
    {"youngkids", 99, -0.58687596472556858, -530.55882392097067},
};

TEST_F(ProfileRunTest, ProbitProfileAgreesWithRsLikelihoodOverTheSameGrid) {
  const procs_test::fs::path html = folder_ / "report.html";
  const host::RunOutcome outcome = run(probit(" plots(only)=proflik"), html);
  ASSERT_EQ(outcome.steps.size(), 1u);
  EXPECT_FALSE(outcome.steps[0].failed()) << log_.str();
  const host::PlotData* data = profile();
  ASSERT_NE(data, nullptr) << log_.str();
  const host::PlotColumn* index = data->column("Index");
  const host::PlotColumn* grid = data->column("Grid");
  const host::PlotColumn* value = data->column("Loglikelihood");
  ASSERT_TRUE(index != nullptr && grid != nullptr && value != nullptr);
  ASSERT_NE(data->column("Parameter"), nullptr);
  // Intercept, income, age, education, youngkids, oldkids, foreignno: 99 points each, in the
  // parameters' order (Index 1 the intercept).
  ASSERT_EQ(grid->values.size(), 7u * 99u);
  const std::map<std::string, int> position = {{"income", 2}, {"youngkids", 5}};
  for (const Reference& r : kReference) {
    SCOPED_TRACE(std::string(r.parameter) + " " + std::to_string(r.m));
    const size_t row = size_t(position.at(r.parameter) - 1) * 99 + size_t(r.m - 1);
    EXPECT_EQ(index->values[row], position.at(r.parameter));
    EXPECT_NEAR(grid->values[row], r.grid, 1e-7);
    // Off the maximum the other coefficients' last digits (ours against glm's) move the value by
    // a few parts in 1e9.
    EXPECT_NEAR(value->values[row], r.logLikelihood, 1e-8 * std::fabs(r.logLikelihood));
  }
  // The likelihood maximised over the other coefficients with income held at the grid value
  // (glm's refits with income as an offset, out_profile_reference.R): the section lies at or
  // below it, far below off the estimate, and meets it at the estimate (the middle point).
  const struct {
    int m;
    double logLikelihood;
  } refits[] = {{1, -528.35713505393267},
                {25, -526.98390100505924},
                {50, -526.49135597810198},
                {75, -526.99890454105514},
                {99, -528.4685467322272}};
  for (const auto& r : refits) {
    SCOPED_TRACE(r.m);
    const double section = value->values[size_t(position.at("income") - 1) * 99 + size_t(r.m - 1)];
    EXPECT_LE(section, r.logLikelihood + 1e-7);
    if (r.m == 50) {
      EXPECT_NEAR(section, r.logLikelihood, 1e-7);
    }
  }
  EXPECT_LT(value->values[size_t(position.at("income") - 1) * 99], refits[0].logLikelihood - 1000);
  // Every point stays at or below the fit's maximum; the profile peaks at the middle point.
  for (size_t i = 0; i < value->values.size(); ++i)
    EXPECT_LE(value->values[i], -526.49135597810198 + 1e-7) << i;
  EXPECT_EQ(log_.str().find("profile could not be made"), std::string::npos) << log_.str();

  // Seven parameters, no unpacking: two panels of 2 by 3, in the "ProfilePlot" group; each
  // graph a well-formed SVG in the report.
  std::ifstream in(html);
  std::stringstream text;
  text << in.rdbuf();
  const std::string report = text.str();
  int panels = 0;
  for (size_t at = report.find("<svg"); at != std::string::npos; at = report.find("<svg", at + 1))
    ++panels;
  EXPECT_EQ(panels, 2);
  EXPECT_NE(report.find("Panel 2"), std::string::npos);
  int closed = 0;
  for (size_t at = report.find("</svg>"); at != std::string::npos;
       at = report.find("</svg>", at + 1))
    ++closed;
  EXPECT_EQ(closed, panels);
}

// A scale: the Tobit sigma of affairs on four regressors, against the log likelihood at each
// sigma with the coefficients at their estimates (out_profile_tobit_reference.R).
TEST_F(ProfileRunTest, TobitSigmaProfileAgreesWithTheLikelihoodAtFixedSigma) {
  copyExample("affairs.csv", "affairs.csv");
  run("proc drav data=t.affairs plots(only)=proflik;\n"
      "  model affairs = age yearsmarried religiousness rating / censored(lb=0);\n"
      "  nloptions gconv=1e-15 fconv=1e-15 absgconv=1e-10;\n"
      "run;\n",
      folder_ / "report.html");
  const host::PlotData* data = profile();
  ASSERT_NE(data, nullptr) << log_.str();
  const std::vector<double>& index = data->column("Index")->values;
  const std::vector<double>& grid = data->column("Grid")->values;
  const std::vector<double>& value = data->column("Loglikelihood")->values;
  ASSERT_EQ(grid.size(), 6u * 99u);  // Intercept, four slopes, _Sigma last
  const struct {
    int m;
    double sigma, logLikelihood;
  } reference[] = {
      {1, 7.1853518300093633, -712.26385189308701},  {30, 7.8295453451868369, -707.24620481208399},
      {50, 8.2738167349644041, -706.40484919640596}, {70, 8.7180881247419713, -707.10311028695503},
      {99, 9.3622816399194448, -710.10781232391048},
  };
  for (const auto& r : reference) {
    SCOPED_TRACE(r.m);
    const size_t row = 5 * 99 + size_t(r.m - 1);
    EXPECT_EQ(index[row], 6);
    EXPECT_NEAR(grid[row], r.sigma, 1e-6);
    EXPECT_NEAR(value[row], r.logLikelihood, 1e-8 * std::fabs(r.logLikelihood));
  }
}

// Two equations through the sample-selection entry: the participation probit selecting the
// observed log wages, its outcome scale, a selection coefficient and the correlation (grid cut
// to [-1, 1] by rule, here well inside) against Heckman's log likelihood at the same grid values
// with the other parameters at R's maximum (out_profile_selection_reference.R).
TEST_F(ProfileRunTest, SelectionModelProfileAgreesWithHeckmansLikelihood) {
  copyExample("psid1976_lwage.csv", "lwage.csv");
  run("proc drav data=t.lwage plots(only)=proflik;\n"
      "  model participation = nwifeinc education age youngkids / discrete;\n"
      "  model lwage = education experience / select(participation='yes');\n"
      "  nloptions gconv=1e-15 fconv=1e-15 absgconv=1e-10;\n"
      "run;\n",
      folder_ / "report.html");
  const host::PlotData* data = profile();
  ASSERT_NE(data, nullptr) << log_.str();
  const std::vector<double>& index = data->column("Index")->values;
  const std::vector<double>& grid = data->column("Grid")->values;
  const std::vector<double>& value = data->column("Loglikelihood")->values;
  const std::vector<std::string>& names = data->column("Parameter")->texts;
  // lwage's three coefficients and _Sigma, participation's five, _Rho last.
  ASSERT_EQ(grid.size(), 10u * 99u);
  const std::map<std::string, int> position = {
      {"_Sigma.lwage", 4}, {"participation.age", 8}, {"_Rho", 10}};
  const Reference reference[] = {
      {"_Sigma.lwage", 1, 0.6219204541301222, -890.56128043564365},
      {"_Sigma.lwage", 25, 0.64412037676789657, -888.88407501018241},
      {"_Sigma.lwage", 50, 0.66724529618224504, -888.33834641572514},
      {"_Sigma.lwage", 75, 0.6903702155965934, -888.8245010126185},
      {"_Sigma.lwage", 99, 0.71257013823436788, -890.11012772078777},
      {"participation.age", 1, -0.044644686896881156, -962.21863205811508},
      {"participation.age", 25, -0.038077678382518701, -907.53410441143819},
      {"participation.age", 50, -0.031237044513391134, -888.33834641572514},
      {"participation.age", 75, -0.024396410644263577, -907.3124842255628},
      {"participation.age", 99, -0.017829402129901115, -960.56367424510165},
      {"_Rho", 1, -0.28568687861045766, -900.53872603485104},
      {"_Rho", 25, -0.11512278975142828, -891.40968507657124},
      {"_Rho", 50, 0.062548136143393995, -888.33834641572514},
      {"_Rho", 75, 0.2402190620382163, -891.76695085978577},
      {"_Rho", 99, 0.4107831508972456, -903.64775245173064},
  };
  for (const Reference& r : reference) {
    SCOPED_TRACE(std::string(r.parameter) + " " + std::to_string(r.m));
    const size_t row = size_t(position.at(r.parameter) - 1) * 99 + size_t(r.m - 1);
    EXPECT_EQ(index[row], position.at(r.parameter));
    ASSERT_LT(row, names.size());
    EXPECT_EQ(names[row].substr(0, names[row].find_last_not_of(' ') + 1), r.parameter);
    EXPECT_NEAR(grid[row], r.grid, 1e-6 * std::fabs(r.grid) + 1e-9);
    EXPECT_NEAR(value[row], r.logLikelihood, 1e-8 * std::fabs(r.logLikelihood));
  }
}

TEST_F(ProfileRunTest, UnpackGivesOnePlotPerParameterAndNoRequestNoProfile) {
  const procs_test::fs::path html = folder_ / "report.html";
  run(probit(" plots(unpack only)=proflik"), html);
  ASSERT_NE(profile(), nullptr) << log_.str();
  std::ifstream in(html);
  std::stringstream text;
  text << in.rdbuf();
  const std::string report = text.str();
  int graphs = 0;
  for (size_t at = report.find("<svg"); at != std::string::npos; at = report.find("<svg", at + 1))
    ++graphs;
  EXPECT_EQ(graphs, 7);
  EXPECT_NE(report.find("Profile Likelihood of youngkids"), std::string::npos);

  plots.clear();
  run(probit(""), html);
  EXPECT_EQ(profile(), nullptr);
  run(probit(" plots=all"), html);
  EXPECT_NE(profile(), nullptr);
}

}  // namespace
