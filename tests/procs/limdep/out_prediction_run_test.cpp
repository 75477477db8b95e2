// The prediction plots of PROC DRAV through the host's program runner: the profiles of a probit
// on swisslabor along income against R's predictions from glm's estimates at the same grid, the
// other regressors at their means (out_prediction_reference.R); the marginal effects also
// against R's central differences of the predicted probabilities; the layout of the rows and of
// the graphs in the report.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../program_run_fixture.h"

namespace {

class PredictionRunTest : public procs_test::ProgramRunFixture {
 protected:
  PredictionRunTest() : ProgramRunFixture("ldv-prediction") {}
  void SetUp() override {
    ProgramRunFixture::SetUp();
    copyExample("swisslabor.csv", "swisslabor.csv");
    plotData_ = [this](const host::PlotData& data) { plots.push_back(data); };
  }
  std::vector<host::PlotData> plots;

  const host::PlotData* data(const std::string& name) const {
    for (const host::PlotData& d : plots)
      if (d.name == name) return &d;
    return nullptr;
  }
  std::string report(const procs_test::fs::path& html) const {
    std::ifstream in(html);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const char* kProbit =
    "proc drav data=t.swisslabor plots(only)=(xbeta proball marginal mills pred resid);\n"
    "  class foreign;\n"
    "  model participation = income age education youngkids oldkids foreign / discrete;\n"
    "  nloptions gconv=1e-15 fconv=1e-15 absgconv=1e-10;\n"
    "run;\n";

// out_prediction_reference.R: grid point n of income, x'b, P(no), P(yes), the Mills ratio, the
// marginal effect of income on P(no) in closed form and by central differences.
struct Reference {
  int n;
  double income, xbeta, pNo, pYes, mills, marginal, difference;
};
constexpr Reference kReference[] = {
    {0, 7.1869009999999998, 1.645641108495699, 0.049918835172462761, 0.95008116482753724,
     0.10841400500988994, 0.051767231368027994, 0.051767231368238235},
    {17, 8.9870792244897952, 0.74089995385869201, 0.2293770517412923, 0.7706229482587077,
     0.39343129090885154, 0.15237709065839303, 0.15237709065640814},
    {49, 12.37565, -0.96214221957567536, 0.83201091562021467, 0.16798908437978535,
     1.4948994051743507, 0.12621235603294589, 0.12621235603166303},
};

// Rows of regressor `name` in a data object, in their order.
std::vector<size_t> rowsOf(const host::PlotData& d, const std::string& keyword,
                           const std::string& name, const std::string& group = {}) {
  std::vector<size_t> rows;
  const host::PlotColumn* regressor = d.column("Gr_Reg_" + keyword);
  const host::PlotColumn* label = d.column("Gr_" + keyword);
  for (size_t i = 0; i < regressor->texts.size(); ++i)
    if (regressor->texts[i] == name && (group.empty() || label->texts[i] == group))
      rows.push_back(i);
  return rows;
}

TEST_F(PredictionRunTest, ProbitProfilesAgreeWithRsPredictionsAlongIncome) {
  const procs_test::fs::path html = folder_ / "report.html";
  const host::RunOutcome outcome = run(kProbit, html);
  ASSERT_EQ(outcome.steps.size(), 1u);
  EXPECT_FALSE(outcome.steps[0].failed()) << log_.str();
  for (const char* name : {"MleXbeta", "MleProbAll", "MleMargn", "MleMills", "MlePred"})
    ASSERT_NE(data(name), nullptr) << name << "\n" << log_.str();
  // A discrete response has no residuals; the request is dropped.
  EXPECT_EQ(data("MleResid"), nullptr);

  const host::PlotData& xbeta = *data("MleXbeta");
  const host::PlotData& probAll = *data("MleProbAll");
  const host::PlotData& margn = *data("MleMargn");
  const host::PlotData& mills = *data("MleMills");
  // Six plotted regressors (the intercept has none), 50 grid points each; two levels for the
  // probabilities and marginal effects.
  EXPECT_EQ(xbeta.column("Xbeta")->values.size(), 6u * 50u);
  EXPECT_EQ(probAll.column("ProbAll")->values.size(), 6u * 50u * 2u);
  EXPECT_EQ(margn.column("Margn")->values.size(), 6u * 50u * 2u);
  EXPECT_EQ(xbeta.column("Gr_Xbeta")->texts.front(), "Xbeta_participation");
  EXPECT_EQ(probAll.column("Gr_ProbAll")->texts.front(), "1");

  const std::vector<size_t> x = rowsOf(xbeta, "Xbeta", "income");
  const std::vector<size_t> no = rowsOf(probAll, "ProbAll", "income", "1");
  const std::vector<size_t> yes = rowsOf(probAll, "ProbAll", "income", "2");
  const std::vector<size_t> effect = rowsOf(margn, "Margn", "income", "1");
  const std::vector<size_t> ratio = rowsOf(mills, "Mills", "income");
  ASSERT_EQ(x.size(), 50u);
  ASSERT_TRUE(no.size() == 50u && yes.size() == 50u && effect.size() == 50u && ratio.size() == 50u);
  for (const Reference& r : kReference) {
    SCOPED_TRACE(r.n);
    const auto n = static_cast<size_t>(r.n);
    EXPECT_NEAR(xbeta.column("Reg_Xbeta")->values[x[n]], r.income, 1e-12);
    // Our estimates and glm's agree to about 1e-8 relative.
    EXPECT_NEAR(xbeta.column("Xbeta")->values[x[n]], r.xbeta, 1e-7);
    EXPECT_NEAR(probAll.column("ProbAll")->values[no[n]], r.pNo, 1e-7);
    EXPECT_NEAR(probAll.column("ProbAll")->values[yes[n]], r.pYes, 1e-7);
    EXPECT_NEAR(mills.column("Mills")->values[ratio[n]], r.mills, 1e-7);
    EXPECT_NEAR(margn.column("Margn")->values[effect[n]], r.marginal, 1e-7);
    EXPECT_NEAR(margn.column("Margn")->values[effect[n]], r.difference, 1e-7);
  }

  // One panel of 3 by 2 per statistic, each a well-formed SVG in the report.
  const std::string text = report(html);
  EXPECT_EQ(count(text, "<svg"), 5);
  EXPECT_EQ(count(text, "</svg>"), 5);
  EXPECT_NE(text.find("Marginal Effect Plots"), std::string::npos);
  EXPECT_NE(text.find("Panel 1"), std::string::npos);
  EXPECT_EQ(log_.str().find("is not drawn"), std::string::npos) << log_.str();
}

TEST_F(PredictionRunTest, DefaultRequestDrawsPredictedValuesAndUnpackOneGraphPerRegressor) {
  const procs_test::fs::path html = folder_ / "report.html";
  run("proc drav data=t.swisslabor plots(unpack);\n"
      "  model participation = income age youngkids / discrete;\n"
      "run;\n",
      html);
  ASSERT_NE(data("MlePred"), nullptr) << log_.str();
  EXPECT_EQ(data("MleXbeta"), nullptr);  // computed as the basis of Pred, not published
  EXPECT_EQ(data("MleProbAll"), nullptr);
  const std::string text = report(html);
  // Unpacked: three single graphs, one per regressor.
  EXPECT_EQ(count(text, "<svg"), 3);
  EXPECT_NE(text.find("Predicted Value Plot of participation by youngkids"), std::string::npos);
}

}  // namespace
