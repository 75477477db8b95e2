// The prediction plots of PROC DRAV through the host's program runner: the profiles of a probit
// on swisslabor along income against R's predictions from glm's estimates at the same grid, the
// other regressors at their means (out_prediction_reference.R); the marginal effects also
// against R's central differences of the predicted probabilities; the layout of the rows and of
// the graphs in the report. An ordered probit's profiles against MASS's polr
// (out_prediction_ordered_reference.R).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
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

  // No PLOTS option at all: the same default, in one 2 by 2 panel.
  plots.clear();
  run("proc drav data=t.swisslabor;\n"
      "  model participation = income age youngkids / discrete;\n"
      "run;\n",
      html);
  ASSERT_NE(data("MlePred"), nullptr) << log_.str();
  const std::string page = report(html);
  EXPECT_EQ(count(page, "<svg"), 1);
  // The panel's caption names the regressors it plots; its groups' headings head it in the
  // report and none of the listing, which shows no graph.
  EXPECT_NE(page.find("<h4>Maximum Likelihood Plots</h4>\n<h4>Predicted Value Plots</h4>\n"
                      "<figure>\n<figcaption>Predicted Values of participation, Panel 1: income, "
                      "age, youngkids</figcaption>"),
            std::string::npos)
      << page;
  EXPECT_EQ(listing_.str().find("Plots"), std::string::npos) << listing_.str();
}

// A Tobit model: the censored expectations, the Mills ratio and the marginal effect on the
// expectation along yearsmarried against out_prediction_tobit_reference.R (optim's estimates),
// and the residuals of the observations, one row per observation and plotted regressor.
TEST_F(PredictionRunTest, TobitExpectationsAndResidualsAgreeWithTheReference) {
  copyExample("affairs.csv", "affairs.csv");
  const procs_test::fs::path html = folder_ / "report.html";
  run("proc drav data=t.affairs plots(only)=(expected conditional mills marginal resid);\n"
      "  model affairs = age yearsmarried religiousness rating / censored(lb=0);\n"
      "  nloptions gconv=1e-15 fconv=1e-15 absgconv=1e-10;\n"
      "run;\n",
      html);
  for (const char* name : {"MleExpct", "MleCExpct", "MleMills", "MleMargn", "MleResid"})
    ASSERT_NE(data(name), nullptr) << name << "\n" << log_.str();
  const host::PlotData& expct = *data("MleExpct");
  const host::PlotData& cexpct = *data("MleCExpct");
  const host::PlotData& mills = *data("MleMills");
  const host::PlotData& margn = *data("MleMargn");
  const struct {
    int n;
    double years, xbeta, mills, conditional, expected, marginal, difference;
  } reference[] = {
      {0, 0.125, -10.344370014356276, 1.7290266423555483, 3.9612795589379814,
       0.41832475768721533, 0.056909446624462866, 0.056909446644048949},
      {20, 6.1964285714285712, -7.0724914429296799, 1.4101213061777833, 4.5945938221839704,
       0.90205586257766335, 0.10580168795581571, 0.10580168795515375},
      {49, 15, -2.3282675143611122, 0.985237140070374, 5.8234040256677595, 2.2664752025916459,
       0.20973955240088568, 0.20973955239256267},
  };
  const std::vector<size_t> e = rowsOf(expct, "Expct", "yearsmarried");
  const std::vector<size_t> c = rowsOf(cexpct, "CExpct", "yearsmarried");
  const std::vector<size_t> m = rowsOf(mills, "Mills", "yearsmarried");
  const std::vector<size_t> g = rowsOf(margn, "Margn", "yearsmarried");
  ASSERT_TRUE(e.size() == 50u && c.size() == 50u && m.size() == 50u && g.size() == 50u);
  EXPECT_EQ(margn.column("Gr_Margn")->texts[g[0]], "Level");
  EXPECT_EQ(cexpct.column("Gr_CExpct")->texts[c[0]], "Cexpct_affairs");
  for (const auto& r : reference) {
    SCOPED_TRACE(r.n);
    const auto n = static_cast<size_t>(r.n);
    EXPECT_NEAR(expct.column("Reg_Expct")->values[e[n]], r.years, 1e-12);
    // optim's estimates and ours agree to about 1e-7 relative.
    EXPECT_NEAR(expct.column("Expct")->values[e[n]], r.expected, 1e-6 * r.expected);
    EXPECT_NEAR(cexpct.column("CExpct")->values[c[n]], r.conditional, 1e-6 * r.conditional);
    EXPECT_NEAR(mills.column("Mills")->values[m[n]], r.mills, 1e-6 * r.mills);
    EXPECT_NEAR(margn.column("Margn")->values[g[n]], r.marginal, 1e-6 * r.marginal);
    EXPECT_NEAR(margn.column("Margn")->values[g[n]], r.difference, 1e-6 * r.marginal);
  }
  // Residuals: 601 observations for each of the four regressors, against the observed
  // regressor value.
  const host::PlotData& resid = *data("MleResid");
  ASSERT_EQ(resid.column("Resid")->values.size(), 4u * 601u);
  const std::vector<size_t> age = rowsOf(resid, "Resid", "age");
  const std::vector<size_t> years = rowsOf(resid, "Resid", "yearsmarried");
  ASSERT_TRUE(age.size() == 601u && years.size() == 601u);
  const double residuals[] = {0, 0, -1.2426836705757704}, observed[] = {10, 4, 15};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(resid.column("Resid")->values[age[i]], residuals[i], 1e-6);
    EXPECT_EQ(resid.column("Reg_Resid")->values[years[i]], observed[i]);
  }
  const std::string text = report(html);
  EXPECT_EQ(count(text, "<svg"), 5);  // one 2 by 2 panel per statistic
  EXPECT_EQ(count(text, "</svg>"), 5);
}

// An ordered probit of the marriage rating (levels 1 to 5) along age: the level probabilities
// against polr's predictions at the same grid, the marginal effects against central differences
// of them, and the predicted value as the predicted level's number, 4 here
// (out_prediction_ordered_reference.R).
TEST_F(PredictionRunTest, OrderedProbitProfilesAgreeWithPolrAndPredictLevels) {
  copyExample("affairs.csv", "affairs.csv");
  const procs_test::fs::path html = folder_ / "report.html";
  run("proc drav data=t.affairs plots(only)=(pred proball marginal mills);\n"
      "  model rating = age yearsmarried religiousness / discrete;\n"
      "  nloptions gconv=1e-15 fconv=1e-15 absgconv=1e-10;\n"
      "run;\n",
      html);
  for (const char* name : {"MlePred", "MleProbAll", "MleMargn"})
    ASSERT_NE(data(name), nullptr) << name << "\n" << log_.str();
  EXPECT_EQ(data("MleMills"), nullptr);  // no Mills ratio for five levels
  const host::PlotData& pred = *data("MlePred");
  const host::PlotData& probAll = *data("MleProbAll");
  const host::PlotData& margn = *data("MleMargn");
  EXPECT_EQ(probAll.column("ProbAll")->values.size(), 3u * 50u * 5u);
  const struct {
    int n;
    double age, p[5], effect[5];
  } reference[] = {
      {0,
       17.5,
       {0.019060810195830415, 0.097202914701664006, 0.14851050889195616, 0.33191013273123787,
        0.40331563347931154},
       {0.00016945357131370462, 0.000543706352856832, 0.00048045735445700894,
        0.00021789292037333038, -0.001411510197613097}},
      {20,
       33.622448979591837,
       {0.021964555464938858, 0.1062031068053203, 0.15619920621145911, 0.33489861856328823,
        0.3807345129549935},
       {0.00019108731385414354, 0.00057259496102912699, 0.00047273077813381187,
        0.00015253326102193654, -0.0013889463135186018}},
      {49,
       57,
       {0.026832028082539514, 0.12005754102108881, 0.16705884573483903, 0.33733230028858263,
        0.34871928487295001},
       {0.00022606293590549106, 0.00061214149929544881, 0.00045504189166711834,
        5.5320320546670125e-05, -0.0013485666472412559}},
  };
  const std::vector<size_t> predicted = rowsOf(pred, "Pred", "age");
  ASSERT_EQ(predicted.size(), 50u);
  for (const auto& r : reference) {
    SCOPED_TRACE(r.n);
    const auto n = static_cast<size_t>(r.n);
    EXPECT_NEAR(pred.column("Reg_Pred")->values[predicted[n]], r.age, 1e-12);
    EXPECT_EQ(pred.column("Pred")->values[predicted[n]], 4.0);
    for (int k = 0; k < 5; ++k) {
      const std::string level = std::to_string(k + 1);
      const std::vector<size_t> p = rowsOf(probAll, "ProbAll", "age", level);
      const std::vector<size_t> g = rowsOf(margn, "Margn", "age", level);
      ASSERT_TRUE(p.size() == 50u && g.size() == 50u) << level;
      // polr's estimates and ours agree to about 1e-7.
      EXPECT_NEAR(probAll.column("ProbAll")->values[p[n]], r.p[k], 1e-6) << level;
      EXPECT_NEAR(margn.column("Margn")->values[g[n]], r.effect[k], 1e-7) << level;
    }
  }
  const std::string text = report(html);
  EXPECT_EQ(count(text, "<svg"), 3);  // one 2 by 2 panel per statistic
  EXPECT_EQ(count(text, "</svg>"), 3);
}

// The estimate of each parameter in the listing's "Parameter Estimates" table, by name.
std::map<std::string, double> printedEstimates(const std::string& listing) {
  std::map<std::string, double> estimates;
  for (const std::vector<std::string>& row : procs_test::tableRows(listing, "Parameter Estimates"))
    // Parameter [Level1 [Level2]] Estimate DF StdErr tValue Probt
    if (row.size() >= 6) estimates[row[0]] = std::stod(row[row.size() - 5]);
  return estimates;
}

// The models of the shipped examples, with their effects (a spline basis, crossed and nested
// CLASS effects): every plotted regressor's profile moves the linear predictor by its printed
// coefficient per unit, and the plotted statistics follow from it by their formulas. Probit:
// the predicted value is the predicted level's number (1 no, 2 yes: 2 when x'b > 0) and the
// probability of "yes" Phi(x'b). Tobit censored at 0: the predicted value is x'b limited to
// [0, inf) and the expectation Phi(x'b/s) x'b + s phi(x'b/s).
TEST_F(PredictionRunTest, ProfilesOfModelsWithEffectsFollowTheirPrintedEstimates) {
  copyExample("affairs.csv", "affairs.csv");
  const struct Case {
    const char* what;
    const char* program;
    bool tobit;
  } cases[] = {
      {"probit",
       "proc drav data=t.swisslabor plots(only)=(xbeta pred proball);\n"
       "  class foreign;\n"
       "  effect agespline = spline(age / nknots=3);\n"
       "  model participation = income agespline education youngkids oldkids foreign\n"
       "                        income*foreign youngkids(foreign) / discrete;\n"
       "run;\n",
       false},
      {"tobit",
       "proc drav data=t.affairs plots(only)=(xbeta pred expected);\n"
       "  class gender children;\n"
       "  effect married = spline(yearsmarried / degree=2 nknots=2);\n"
       "  model affairs = age married religiousness rating gender|children rating(gender)\n"
       "                  / censored(lb=0);\n"
       "run;\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plots.clear();
    listing_.str("");
    run(c.program, folder_ / "report.html");
    const host::PlotData* xbeta = data("MleXbeta");
    const host::PlotData* pred = data("MlePred");
    const host::PlotData* other = data(c.tobit ? "MleExpct" : "MleProbAll");
    std::string published;
    for (const host::PlotData& d : plots) published += d.name + " ";
    ASSERT_TRUE(xbeta != nullptr && pred != nullptr && other != nullptr) << published << "\n"
                                                                         << log_.str();
    const std::map<std::string, double> estimates = printedEstimates(listing_.str());
    ASSERT_FALSE(estimates.empty()) << listing_.str();
    const double sigma = c.tobit ? estimates.at("_Sigma") : 1.0;
    const host::PlotColumn& names = *xbeta->column("Gr_Reg_Xbeta");
    const std::vector<double>& x = xbeta->column("Xbeta")->values;
    const std::vector<double>& at = xbeta->column("Reg_Xbeta")->values;
    ASSERT_EQ(pred->column("Pred")->values.size(), x.size());
    std::set<std::string> regressors(names.texts.begin(), names.texts.end());
    EXPECT_GE(regressors.size(), 10u);
    for (const std::string& name : regressors) {
      SCOPED_TRACE(name);
      const std::vector<size_t> rows = rowsOf(*xbeta, "Xbeta", name);
      ASSERT_EQ(rows.size(), 50u);
      const double run = at[rows.back()] - at[rows.front()];
      ASSERT_GT(run, 0);
      // The listing prints about seven significant digits.
      const double b = estimates.at(name);
      EXPECT_NEAR((x[rows.back()] - x[rows.front()]) / run, b, 1e-5 * std::max(1.0, std::fabs(b)));
      const std::vector<size_t> yes =
          c.tobit ? std::vector<size_t>{} : rowsOf(*other, "ProbAll", name, "2");
      const std::vector<size_t> expected =
          c.tobit ? rowsOf(*other, "Expct", name) : std::vector<size_t>{};
      for (size_t n = 0; n < rows.size(); ++n) {
        const double xb = x[rows[n]];
        const double predicted = pred->column("Pred")->values[rows[n]];
        if (c.tobit) {
          EXPECT_NEAR(predicted, std::max(0.0, xb), 1e-12) << n;
          const double z = xb / sigma;
          const double phi = std::exp(-0.5 * z * z) / std::sqrt(2 * M_PI);
          const double e = 0.5 * std::erfc(-z / std::sqrt(2.0)) * xb + sigma * phi;
          EXPECT_NEAR(other->column("Expct")->values[expected[n]], e, 1e-5 * std::max(1.0, e)) << n;
        } else {
          EXPECT_EQ(predicted, xb > 0 ? 2.0 : 1.0) << n;
          EXPECT_NEAR(other->column("ProbAll")->values[yes[n]],
                      0.5 * std::erfc(-xb / std::sqrt(2.0)), 1e-12)
              << n;
        }
      }
    }
  }
}

}  // namespace
