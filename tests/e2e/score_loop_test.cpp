// The loop between `tidemark forecast --score` and `tidemark score`, run as a user runs them: for
// a model of every family, the forecasts, standard errors and limits that `tidemark score`
// computes from the score document the manager wrote equal the manager's own forecasts of the
// same series, period by period, without refitting anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

namespace fs = std::filesystem;

// Where `tidemark score` finds the future values of the model's inputs.
enum class Inputs {
  kNone,      // the model has none
  kFromData,  // the data set the manager forecast from, its future rows included
  // A copy of that data set whose future rows give the input other values (0 from the fourth
  // forecast period on): the document's forecasts for them equal the manager's forecasts of
  // the copy.
  kNewValues,
  // A copy without the future rows: the document's own future values stay.
  kHistoryOnly,
};

// The copy of a data set (date first, the input last) whose rows without a dependent value take
// 0 as the input's value from the fourth such row on.
// Without `keepFuture` the rows without a dependent value are left out.
std::string withNewFutureInputs(const std::string& file, bool keepFuture = true) {
  std::ifstream in(file);
  std::ostringstream out;
  std::string line;
  int future = 0;
  while (std::getline(in, line)) {
    const size_t first = line.find(',');
    const size_t last = line.rfind(',');
    if (first != std::string::npos && last == first + 1) {
      if (!keepFuture) continue;
      if (++future >= 4) line = line.substr(0, last + 1) + "0";
    }
    out << line << "\n";
  }
  return out.str();
}

struct LoopCase {
  const char* title;
  const char* data;    // in examples/data/
  const char* list;    // a selection list in examples/specs/, or one of kSmallLists
  const char* family;  // the kind of score document the chosen model writes
  int lead;
  const char* options;  // more options of both runs
  const char* forecastOptions = "";
  Inputs inputs = Inputs::kNone;
};

void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.title; }

// Lists of one model each, for the families no example list chooses on its own.
const std::map<std::string, std::string> kSmallLists = {
    {"airline_alone", R"(<ModelSelection><ModelSpec file="airline"/></ModelSelection>)"},
    {"lynx_alone", R"(<ModelSelection><ModelSpec file="lynx_log_ar2"/></ModelSelection>)"},
    {"three_combined", R"(<ModelCombination label="Mean of linear, Winters and airline">
        <ModelSpec file="linear"/><ModelSpec file="airline_winters"/><ModelSpec file="airline"/>
        <WeightMethod name="AVERAGE"/><STDERRMode name="ESTCORR"/></ModelCombination>)"},
    // Without the seasonality test, which would drop the non-seasonal member.
    {"combination_alone", R"(<ModelSelection><ModelSpec file="three_combined"/>
        <SeasonalityTest filterModels="NO"/></ModelSelection>)"},
    {"best_auto_alone",
     R"(<ModelSelection><ModelSpec file="airline_best_auto"/></ModelSelection>)"},
    {"nile_ar1_alone", R"(<ModelSelection><ModelSpec file="nile_ar1"/></ModelSelection>)"},
    {"outside_alone", R"(<ModelSelection><ModelSpec file="airline_outside"/></ModelSelection>)"},
    {"ucm_alone", R"(<ModelSelection><ModelSpec file="airline_ucm_bsm"/></ModelSelection>)"},
    {"nile_ucm_alone", R"(<ModelSelection><ModelSpec file="nile_ucm_level"/></ModelSelection>)"},
    {"ucm_block_alone",
     R"(<ModelSelection><ModelSpec file="airline_ucm_block"/></ModelSelection>)"},
    {"ucm_law_alone",
     R"(<ModelSelection><ModelSpec file="driver_deaths_ucm_law"/></ModelSelection>)"},
    {"airline_combined_alone",
     R"(<ModelSelection><ModelSpec file="airline_combined"/></ModelSelection>)"},
    // The ARIMA and UCM models of the driver deaths with the law, averaged.
    {"law_combined", R"(<ModelCombination label="ARIMA and UCM with the law">
        <ModelSpec file="driver_deaths_law"/><ModelSpec file="driver_deaths_ucm_law"/>
        <WeightMethod name="AVERAGE"/><STDERRMode name="DIAG"/></ModelCombination>)"},
    {"law_combined_alone", R"(<ModelSelection><ModelSpec file="law_combined"/>
        <SeasonalityTest filterModels="NO"/></ModelSelection>)"},
    {"croston_alone",
     R"(<ModelSelection><ModelSpec file="spare_parts_croston"/></ModelSelection>)"},
};

const LoopCase kCases[] = {
    // Winters' method is chosen; its forecasts are stored in the document.
    {"smoothing", "airline.csv", "smoothing_models", "ESMScore", 12, ""},
    // The intermittency test sends the spare parts to the intermittent-demand candidate.
    {"intermittent best", "spare_parts.csv", "intermittent_models", "IDMScore", 6, ""},
    {"Croston", "spare_parts.csv", "croston_alone", "IDMScore", 6, ""},
    // The airline model: logged, forecasts brought back as log-normal medians.
    {"ARIMA log median", "airline.csv", "airline_alone", "ARIMAXScore", 24, ""},
    // AR(2) of the logged lynx, brought back as log-normal means.
    {"ARIMA log mean", "lynx.csv", "lynx_alone", "ARIMAXScore", 10, ""},
    // Linear, Winters and airline averaged, a third each.
    {"combination", "airline.csv", "combination_alone", "CSLScore", 12, ""},
    // The combination as the list itself: the mean of Winters, airline and BSM forecasts; and
    // the mean of Croston's method and ADEM for the spare parts.
    {"combination as the list", "airline.csv", "airline_combined", "CSLScore", 12, ""},
    {"intermittent combination", "spare_parts.csv", "spare_parts_combined", "CSLScore", 6, ""},
    // The same sources weighed by their method options: minimax percentage errors, and the
    // Akaike weights of the best two.
    {"minimax combination", "airline.csv", "airline_combined_minimax", "CSLScore", 12, ""},
    {"AICC combination of the best two", "airline.csv", "airline_combined_aicc", "CSLScore", 12,
     ""},
    // The example list of the combination beside two of its members: Winters is chosen.
    {"combination list", "airline.csv", "combined_models", "ESMScore", 12, ""},
    // The best smoothing model over the passengers and their logarithm, log-normal means.
    {"smoothing log mean", "airline.csv", "best_auto_alone", "ESMScore", 12, ""},
    // The example list of every kind of member: Winters is chosen.
    {"mixed list", "airline_outside.csv", "ucm_combined_external_models", "ESMScore", 12, "",
     "--var passengers"},
    {"outside forecast", "airline_outside.csv", "outside_alone", "EXTScore", 12, "",
     "--var passengers"},
    // An untransformed AR(1) with mean.
    {"ARIMA with mean", "nile.csv", "nile_ar1_alone", "ARIMAXScore", 10, ""},
    // The log driver deaths with the seat-belt law, the law's future values from the data set.
    {"ARIMA with an input", "ukdriverdeaths.csv", "driver_deaths_models", "ARIMAXScore", 12, "",
     "--var deaths", Inputs::kFromData},
    // The basic structural model of the log passengers (log-normal means) and the Nile level.
    {"UCM", "airline.csv", "ucm_alone", "UCMScore", 12, ""},
    {"UCM local level", "nile.csv", "nile_ucm_alone", "UCMScore", 10, ""},
    {"UCM with a regressor", "ukdriverdeaths.csv", "ucm_law_alone", "UCMScore", 12, "",
     "--var deaths", Inputs::kFromData},
    // Winters, airline and BSM averaged.
    {"combination with a UCM", "airline.csv", "airline_combined_alone", "CSLScore", 12, ""},
    // The law repealed in the forecasts: new future values of the input replace the stored ones.
    {"ARIMA with new input values", "ukdriverdeaths.csv", "driver_deaths_models", "ARIMAXScore", 12,
     "", "--var deaths", Inputs::kNewValues},
    {"UCM with new input values", "ukdriverdeaths.csv", "ucm_law_alone", "UCMScore", 12, "",
     "--var deaths", Inputs::kNewValues},
    {"ARIMA with the history of its input", "ukdriverdeaths.csv", "driver_deaths_models",
     "ARIMAXScore", 12, "", "--var deaths", Inputs::kHistoryOnly},
    // The law as a control variable: its future values are the document's, once, outside the
    // model's score; new values replace them alike.
    {"ARIMA with a control variable", "ukdriverdeaths.csv", "driver_deaths_models", "ARIMAXScore",
     12, "", "--var deaths --control law"},
    {"UCM with a control variable and new values", "ukdriverdeaths.csv", "ucm_law_alone",
     "UCMScore", 12, "", "--var deaths --control law", Inputs::kNewValues},
    // Both members take the law: the document holds it once.
    {"combination with a control variable", "ukdriverdeaths.csv", "law_combined_alone", "CSLScore",
     12, "", "--var deaths --control law", Inputs::kNewValues},
    // Post-adjusted forecasts (adjusting columns of kAdjustedAirline): the document carries the
    // adjustments, which the evaluator applies in the same order. The scale turns negative in
    // one forecast period, where the limits change places.
    {"ARIMA log median post-adjusted", "airline_adjust.csv", "airline_alone", "ARIMAXScore", 12, "",
     "--var passengers --post-adjust multiply=scale --post-adjust add=shift"},
    {"smoothing post-adjusted", "airline_adjust.csv", "smoothing_models", "ESMScore", 12, "",
     "--var passengers --post-adjust divide=scale --post-adjust max=floor --pre-adjust "
     "add=shift"},
    {"combination post-adjusted with back", "airline_adjust.csv", "airline_combined_alone",
     "CSLScore", 12, "",
     "--var passengers --back 4 --post-adjust subtract=shift --post-adjust "
     "multiply=scale --post-adjust min=ceiling"},
    // Forecasts with --back: the score positions start before the end of the data, where the
    // manager gives the one-step predictions and the models' forecasts continue from the end.
    {"ARIMA log median with back", "airline.csv", "airline_alone", "ARIMAXScore", 12, "",
     "--back 5"},
    {"UCM with back", "nile.csv", "nile_ucm_alone", "UCMScore", 10, "", "--back 4"},
    // A block season switches its transition at the quarter boundaries: the forecasts from the
    // end of the data and from five months before it meet those boundaries at other leads.
    {"UCM with a block season", "airline.csv", "ucm_block_alone", "UCMScore", 12, ""},
    {"UCM with a block season with back", "airline.csv", "ucm_block_alone", "UCMScore", 12, "",
     "--back 5"},
    {"smoothing with back", "airline.csv", "smoothing_models", "ESMScore", 12, "", "--back 3"},
    {"combination with a UCM with back", "airline.csv", "airline_combined_alone", "CSLScore", 12,
     "", "--back 6"},
    {"ARIMA with an input with back", "ukdriverdeaths.csv", "driver_deaths_models", "ARIMAXScore",
     12, "", "--var deaths --back 7", Inputs::kFromData},
    // The regressor's values from the origin on feed the UCM forecasts, not those from the first
    // score position.
    {"UCM with a regressor with back", "ukdriverdeaths.csv", "ucm_law_alone", "UCMScore", 12, "",
     "--var deaths --back 7", Inputs::kFromData},
    {"UCM with new input values with back", "ukdriverdeaths.csv", "ucm_law_alone", "UCMScore", 12,
     "", "--var deaths --back 7", Inputs::kNewValues},
    {"ARIMA with new input values with back", "ukdriverdeaths.csv", "driver_deaths_models",
     "ARIMAXScore", 12, "", "--var deaths --back 7", Inputs::kNewValues},
    // A different --alpha reaches the limits of both runs alike.
    {"ARIMA alpha 0.2", "airline.csv", "airline_alone", "ARIMAXScore", 12, "--alpha 0.2"},
};

// The airline passengers with twelve future rows and three adjusting columns: a scale near 1
// (negative in the sixth future period), a shift, a floor and a ceiling.
std::string adjustedAirline(const std::string& file) {
  std::ifstream in(file);
  std::ostringstream out;
  std::string line;
  std::getline(in, line);
  out << line << ",scale,shift,floor,ceiling\n";
  int row = 0;
  auto columns = [&] {
    std::ostringstream c;
    c << "," << (row == 149 ? -0.5 : 1.0 + 0.05 * (row % 4)) << "," << (row % 7) - 3 << ","
      << 420 + row % 5 << "," << 560 - row % 3;
    ++row;
    return c.str();
  };
  while (std::getline(in, line)) out << line << columns() << "\n";
  for (int month = 1; month <= 12; ++month)
    out << "1961-" << (month < 10 ? "0" : "") << month << "-01," << columns() << "\n";
  return out.str();
}

class ScoreLoop : public FitCommandTest, public ::testing::WithParamInterface<LoopCase> {
 protected:
  void SetUp() override {
    FitCommandTest::SetUp();
    write("airline_adjust.csv", adjustedAirline(kExamples + "/data/airline.csv"));
    for (const auto& entry : fs::directory_iterator(kExamples + "/specs"))
      fs::copy_file(entry.path(), path(entry.path().filename().string()));
    for (const auto& [name, text] : kSmallLists) write(name + ".xml", text);
  }
  static std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

using ScoreLoopGroups = ScoreLoop;

// Every row `tidemark score` wrote equals the manager's row of the same date (and of the series
// `name`, when the manager forecast several).
void expectSameForecasts(const host::DataSet& managed, const host::DataSet& scored,
                         const std::string& name = "") {
  ASSERT_GT(scored.rowCount, 0);
  const host::DataColumn* managedDate = managed.find("DATE");
  const host::DataColumn* managedName = managed.find("_NAME_");
  const host::DataColumn* scoredDate = scored.find("DATE");
  ASSERT_TRUE(managedDate && scoredDate && (name.empty() || managedName));
  for (int64_t r = 0; r < scored.rowCount; ++r) {
    size_t m = 0;
    while (m < managedDate->values.size() && (managedDate->values[m] != scoredDate->values[r] ||
                                              (!name.empty() && managedName->texts[m] != name)))
      ++m;
    ASSERT_LT(m, managedDate->values.size()) << name << " row " << r;
    for (const char* column : {"PREDICT", "STD", "LOWER", "UPPER"}) {
      const host::DataColumn* a = managed.find(column);
      const host::DataColumn* b = scored.find(column);
      ASSERT_TRUE(a && b) << column;
      const double want = a->values[m];
      EXPECT_NEAR(b->values[r], want, 1e-8 * std::max(1.0, std::fabs(want)))
          << column << " at row " << r;
    }
  }
}

TEST_P(ScoreLoop, ScoringTheDocumentGivesTheManagersForecasts) {
  const LoopCase& c = GetParam();
  const std::string data = fs::exists(path(c.data)) ? path(c.data) : kExamples + "/data/" + c.data;
  const std::string options = " --lead " + std::to_string(c.lead) + " " + c.options;
  const auto forecast = [&](const std::string& from) {
    return "forecast " + from + " --select " + path(std::string(c.list) + ".xml") + options + " " +
           c.forecastOptions;
  };
  RunResult run = runTidemark(forecast(data) + " --out " + path("managed.csv") + " --score " +
                              path("series.xml"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string document = slurp(path("series.xml"));
  EXPECT_NE(document.find(std::string("semantic=\"") + c.family + "\""), std::string::npos)
      << document.substr(0, 200);
  const bool controls = std::string(c.forecastOptions).find("--control") != std::string::npos;
  EXPECT_EQ(document.find("<Item name=\"controlVars\">") != std::string::npos, controls);
  if (controls) {  // one control variable, however many models take it
    EXPECT_NE(document.find("<Item name=\"ncontrol\">\n<INT-NUMBER> 1</INT-NUMBER>"),
              std::string::npos);
  }

  std::string inputs;  // the data set `tidemark score` reads the inputs from
  if (c.inputs == Inputs::kFromData) inputs = data;
  if (c.inputs == Inputs::kNewValues) {
    inputs = path("new_inputs.csv");
    write("new_inputs.csv", withNewFutureInputs(data));
    // The manager fits the same observations and forecasts with the new values.
    run = runTidemark(forecast(inputs) + " --out " + path("managed.csv"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  if (c.inputs == Inputs::kHistoryOnly) {
    inputs = path("history.csv");
    write("history.csv", withNewFutureInputs(data, false));
  }
  run = runTidemark("score " + path("series.xml") + " " + inputs + options + " --out " +
                    path("scored.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const host::DataSet scored = read(path("scored.csv"));
  EXPECT_EQ(scored.rowCount, c.lead);
  expectSameForecasts(read(path("managed.csv")), scored);
  // The limits enclose the forecasts (also where a negative multiplier turned them over).
  for (int64_t r = 0; r < scored.rowCount; ++r) {
    const double low = scored.find("LOWER")->values[r], p = scored.find("PREDICT")->values[r],
                 up = scored.find("UPPER")->values[r];
    if (!rtIsMissing(low) && !rtIsMissing(up)) {
      EXPECT_LE(low, p) << r;
      EXPECT_LE(p, up) << r;
    }
  }
}

// The values of one array item of the group `group` (the first one after it in the text).
std::vector<double> documentReals(const std::string& document, const std::string& group,
                                  const std::string& item) {
  std::vector<double> out;
  size_t at = document.find("<Item name=\"" + group + "\">");
  if (at == std::string::npos) return out;
  at = document.find("<Item name=\"" + item + "\">", at);
  if (at == std::string::npos) return out;
  const size_t begin = document.find('>', document.find("<Array", at)) + 1;
  std::istringstream values(document.substr(begin, document.find("</Array>", begin) - begin));
  for (std::string token; values >> token;)
    out.push_back(token == "." ? kRtMissing : std::stod(token));
  return out;
}

// A model forecast with --back is fitted to the data before the values held back and forecasts
// them from there: its document's score positions start at the first held-back date, where its
// state lies (so it stores no predictions before its origin), and the manager's rows at the
// held-back dates hold the actual values beside those forecasts. (Scoring such documents gives
// the manager's forecasts: the "with back" cases of ScoringTheDocumentGivesTheManagersForecasts.)
TEST_F(ScoreLoopGroups, ABackDocumentStartsAtTheFirstHeldBackValue) {
  struct Case {
    const char* data;
    const char* list;
    const char* options;
    int back;
  } cases[] = {
      {"airline.csv", "airline_alone", "--back 5 --alpha 0.2", 5},
      {"nile.csv", "nile_ucm_alone", "--back 4", 4},
      {"ukdriverdeaths.csv", "ucm_law_alone", "--var deaths --back 7", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    RunResult run = runTidemark("forecast " + kExamples + "/data/" + c.data + " --select " +
                                path(std::string(c.list) + ".xml") + " --lead 12 " + c.options +
                                " --out " + path("managed.csv") + " --score " + path("doc.xml"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string document = slurp(path("doc.xml"));
    EXPECT_EQ(document.find("<Item name=\"beforeOrigin\">"), std::string::npos);
    const std::vector<double> times = documentReals(document, "modelInfo", "timeValues");
    ASSERT_EQ(times.size(), static_cast<size_t>(c.back + 12));
    const host::DataSet managed = read(path("managed.csv"));
    const std::vector<double>& dates = managed.find("DATE")->values;
    const std::vector<double>& actual = managed.find("ACTUAL")->values;
    const std::vector<double>& predicted = managed.find("PREDICT")->values;
    const std::vector<double>& error = managed.find("ERROR")->values;
    // The last row with an actual value ends the data; the score starts `back` rows before.
    int64_t end = managed.rowCount;
    while (end > 0 && rtIsMissing(actual[size_t(end - 1)])) --end;
    ASSERT_GT(end, c.back);
    EXPECT_EQ(times[0], dates[size_t(end - c.back)]);
    for (auto t = size_t(end - c.back); t < size_t(end); ++t) {
      ASSERT_FALSE(rtIsMissing(predicted[t])) << t;
      EXPECT_NEAR(error[t], actual[t] - predicted[t], 1e-9 * std::fabs(actual[t])) << t;
    }
  }
}

// Three BY groups starting at different dates: each document holds its own group's dates and
// forecasts, whether one session runs every group or each group has a session of its own.
TEST_F(ScoreLoopGroups, EachGroupsDocumentGivesItsForecasts) {
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    RunResult run =
        runTidemark("forecast " + kExamples + "/data/monthly_series.csv --by series --select " +
                    path("smoothing_arima_models.xml") + " --lead 12 --threads " + threads +
                    " --out " + path("managed.csv") + " --score " + path("group.xml"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const host::DataSet managed = read(path("managed.csv"));
    for (const char* group : {"airline", "ukdriverdeaths", "usaccdeaths"}) {
      const std::string scored = path(std::string("scored_") + group + ".csv");
      run =
          runTidemark("score " + path(std::string("group_") + group + ".xml") + " --out " + scored);
      ASSERT_EQ(run.exitCode, 0) << run.output;
      const host::DataSet out = read(scored);
      EXPECT_EQ(out.rowCount, 12) << group;
      expectSameForecasts(managed, out, group);
    }
  }
}

// A combination score taken out of its item store, with each of its sources saved beside it as
// NAME.xml: `tidemark score` finds the sources by name and gives the manager's forecasts. A
// source that is not there, or a name that would leave the folder, ends in one sentence.
TEST_F(ScoreLoopGroups, ACombinationScoreOnItsOwnFindsItsSourcesBesideIt) {
  RunResult run = runTidemark("forecast " + kExamples + "/data/airline.csv --select " +
                              path("combination_alone.xml") + " --lead 6 --out " +
                              path("managed.csv") + " --score " + path("series.xml"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string document = slurp(path("series.xml"));
  // Every score group's element into SCORE_n.xml; the combination's is the last.
  std::string combination;
  for (size_t at = document.find("<Item name=\"SCORE_"); at != std::string::npos;
       at = document.find("<Item name=\"SCORE_", at + 1)) {
    const size_t nameStart = at + 12, nameEnd = document.find('"', nameStart);
    const size_t begin = document.find("<![CDATA[", at) + 9;
    const size_t end = document.find("]]></XML>", begin);
    combination = document.substr(nameStart, nameEnd - nameStart) + ".xml";
    write(combination, document.substr(begin, end - begin));
  }
  ASSERT_EQ(combination, "SCORE_4.xml");
  run = runTidemark("score " + path(combination) + " --out " + path("scored.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const host::DataSet managed = read(path("managed.csv")), scored = read(path("scored.csv"));
  ASSERT_EQ(scored.rowCount, 6);
  for (const char* column : {"PREDICT", "STD", "LOWER", "UPPER"}) {
    for (int64_t r = 0; r < 6; ++r) {
      const double want = managed.find(column)->values[managed.rowCount - 6 + r];
      EXPECT_NEAR(scored.find(column)->values[r], want, 1e-8 * std::max(1.0, std::fabs(want)))
          << column << " " << r;
    }
  }
  // The second source gone, then named as a path into the folder above.
  fs::rename(path("SCORE_2.xml"), path("elsewhere.xml"));
  run = runTidemark("score " + path(combination));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("SCORE_2.xml"), std::string::npos) << run.output;
  std::string text = slurp(path(combination));
  text.replace(text.find("\"SCORE_2\""), 9, "\"../elsewhere\"");
  fs::create_directory(path("inner"));
  write("inner/" + combination, text);
  fs::copy_file(path("SCORE_1.xml"), path("inner/SCORE_1.xml"));
  fs::copy_file(path("SCORE_3.xml"), path("inner/SCORE_3.xml"));
  run = runTidemark("score " + path("inner/" + combination));
  EXPECT_EQ(run.exitCode, 1) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Families, ScoreLoop, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                           std::string name;
                           for (const char* p = info.param.title; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
