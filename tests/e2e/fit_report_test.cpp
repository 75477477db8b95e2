// The HTML report of `tidemark fit --html` and `tidemark forecast --html`, read back as a user's
// browser would show it: one section per series in the data set's order (with a list of
// contents when there are several), the plot of each series with its forecasts' band, the
// white-noise tests of the residuals against the Ljung-Box statistics computed here from the
// errors --out writes, and the tables beside the numbers --outest and --outstat write. The
// report is the same for one and four threads and under mpirun, and --html is refused where it
// would replace the data set or cannot be written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

using FitReportTest = FitCommandTest;

std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string unescape(std::string text) {
  for (const auto& [entity, plain] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                      {"&gt;", ">"},
                                      {"&quot;", "\""},
                                      {"&amp;", "&"}}) {
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at))
      text.replace(at, entity.size(), plain), at += plain.size();
  }
  return text;
}

struct Table {
  std::string caption;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  // The cells of the column headed `header` (empty when there is none).
  std::vector<std::string> column(const std::string& header) const {
    std::vector<std::string> cells;
    for (size_t c = 0; c < headers.size(); ++c)
      if (headers[c] == header)
        for (const auto& row : rows) cells.push_back(c < row.size() ? row[c] : "");
    return cells;
  }
};

struct Section {
  std::string heading;
  std::string html;  // everything up to the next section
  std::vector<Table> tables;
  std::vector<std::string> figures;  // the SVG documents
  const Table* table(const std::string& caption) const {
    for (const Table& t : tables)
      if (t.caption == caption) return &t;
    return nullptr;
  }
};

// The text between `open` and `close` from `at` on, and `at` moved past `close`; false when
// there is none.
bool between(const std::string& text, const std::string& open, const std::string& close, size_t& at,
             std::string& inside) {
  const size_t from = text.find(open, at);
  if (from == std::string::npos) return false;
  const size_t to = text.find(close, from + open.size());
  if (to == std::string::npos) return false;
  inside = text.substr(from + open.size(), to - from - open.size());
  at = to + close.size();
  return true;
}

// The text of each cell of a row, header cells (<th>) and data cells (<td class=...>) alike.
std::vector<std::string> cellsOf(const std::string& row, bool& header) {
  std::vector<std::string> cells;
  header = true;
  size_t at = 0;
  while (true) {
    const size_t open = row.find('<', at);
    if (open == std::string::npos || open + 3 > row.size()) break;
    const std::string tag = row.substr(open + 1, 2);
    if (tag != "th" && tag != "td") break;
    header = header && tag == "th";
    const size_t start = row.find('>', open) + 1;
    const size_t end = row.find("</" + tag + ">", start);
    cells.push_back(unescape(row.substr(start, end - start)));
    at = end + 5;
  }
  return cells;
}

std::vector<Table> tablesOf(const std::string& html) {
  std::vector<Table> tables;
  size_t at = 0;
  for (std::string body; between(html, "<table>", "</table>", at, body);) {
    Table out;
    size_t in = 0;
    std::string caption;
    if (between(body, "<caption>", "</caption>", in, caption)) out.caption = unescape(caption);
    bool first = true;
    for (std::string row; between(body, "<tr>", "</tr>", in, row);) {
      bool header = false;
      std::vector<std::string> cells = cellsOf(row, header);
      if (first && header)
        out.headers = std::move(cells);
      else
        out.rows.push_back(std::move(cells));
      first = false;
    }
    tables.push_back(std::move(out));
  }
  return tables;
}

// The sections of a report, in order: each begins at its heading (numbered when there are
// several) and runs to the next.
std::vector<Section> sectionsOf(const std::string& html) {
  std::vector<Section> sections;
  std::vector<std::pair<size_t, size_t>> headings;  // where each starts, where it ends
  std::vector<std::string> texts;
  for (size_t at = html.find("<h2"); at != std::string::npos; at = html.find("<h2", at + 1)) {
    const size_t start = html.find('>', at) + 1;
    const size_t end = html.find("</h2>", start);
    const std::string text = unescape(html.substr(start, end - start));
    if (text == "Contents") continue;
    headings.emplace_back(at, end + 5);
    texts.push_back(text);
  }
  for (size_t s = 0; s < headings.size(); ++s) {
    Section section;
    section.heading = texts[s];
    const size_t from = headings[s].second;
    const size_t to = s + 1 < headings.size() ? headings[s + 1].first : html.size();
    section.html = html.substr(from, to - from);
    section.tables = tablesOf(section.html);
    size_t at = 0;
    for (std::string svg; between(section.html, "<svg", "</svg>", at, svg);)
      section.figures.push_back("<svg" + svg + "</svg>");
    sections.push_back(std::move(section));
  }
  return sections;
}

// The figure whose SVG title is `title`, or empty.
std::string figure(const Section& section, const std::string& title) {
  for (const std::string& svg : section.figures)
    if (svg.find("<title>" + title + "</title>") != std::string::npos) return svg;
  return {};
}

double number(const std::string& cell) {
  if (cell == ".") return kRtMissing;
  char* end = nullptr;
  const double value = std::strtod(cell.c_str(), &end);
  EXPECT_TRUE(end != nullptr && *end == '\0' && !cell.empty()) << "not a number: " << cell;
  return value;
}

// A table cell shows six significant digits of the value a file holds in full.
void expectShown(const std::string& cell, double value, const std::string& what) {
  if (rtIsMissing(value) || !std::isfinite(value)) {
    EXPECT_EQ(cell, ".") << what;
    return;
  }
  EXPECT_NEAR(number(cell), value, 5e-6 * std::fabs(value) + 1e-300) << what << ": " << cell;
}

// The plot of a series: its band of limits lies after the dashed line at the end of the fit,
// and the legend names the limits.
void expectForecastBand(const std::string& svg, const std::string& series) {
  ASSERT_FALSE(svg.empty()) << "no plot of " << series;
  EXPECT_NE(svg.find("95% Confidence Limits"), std::string::npos) << series;
  EXPECT_NE(svg.find(">Actual<"), std::string::npos) << series;
  EXPECT_NE(svg.find(">Predicted<"), std::string::npos) << series;
  // The band's polygon, and the dashed vertical line at the end of the fit (x1 equal to x2).
  size_t at = 0;
  std::string points;
  ASSERT_TRUE(between(svg, "<polygon points=\"", "\"", at, points))
      << "no band in the plot of " << series;
  double end = -1;
  at = 0;
  for (std::string line; between(svg, "<line ", "/>", at, line);) {
    if (line.find("stroke-dasharray") == std::string::npos) continue;
    size_t in = 0;
    std::string x1, x2;
    if (between(line, "x1=\"", "\"", in, x1) && between(line, "x2=\"", "\"", in, x2) && x1 == x2)
      end = std::stod(x1);
  }
  ASSERT_GE(end, 0) << "no end-of-fit line in the plot of " << series;
  std::istringstream coordinates(points);
  double minX = 1e300, maxX = -1e300;
  for (std::string point; coordinates >> point;) {
    const double x = std::stod(point.substr(0, point.find(',')));
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
  }
  EXPECT_GE(minX, end - 1e-9) << series;
  EXPECT_GT(maxX, end + 10) << series;
}

// The estimates table of a series beside the --outest rows of that series, in order.
void expectEstimates(const Table& table, const host::DataSet& est, const std::string& series) {
  const std::vector<std::string> parameters = table.column("Parameter");
  const std::vector<std::string> estimates = table.column("Estimate");
  const std::vector<std::string> errors = table.column("Std Error");
  const std::vector<std::string> tValues = table.column("t Value");
  const std::vector<std::string> pValues = table.column("Pr > |t|");
  size_t k = 0;
  for (size_t r = 0; r < static_cast<size_t>(est.rowCount); ++r) {
    if (est.find("_NAME_")->texts[r] != series) continue;
    ASSERT_LT(k, parameters.size()) << series << ": more --outest rows than the table has";
    EXPECT_EQ(parameters[k], est.find("Parameter")->texts[r]) << series;
    const std::string what = series + " " + parameters[k];
    expectShown(estimates[k], est.find("Estimate")->values[r], what + " estimate");
    expectShown(errors[k], est.find("StdErr")->values[r], what + " standard error");
    expectShown(tValues[k], est.find("TValue")->values[r], what + " t value");
    expectShown(pValues[k], est.find("PValue")->values[r], what + " probability");
    ++k;
  }
  EXPECT_EQ(k, parameters.size()) << series;
  EXPECT_GT(k, 0u) << series;
}

// The statistics table of a series beside its FIT row of --outstat.
void expectStatistics(const Table& table, const host::DataSet& stat, const std::string& series) {
  size_t row = static_cast<size_t>(stat.rowCount);
  for (size_t r = 0; r < static_cast<size_t>(stat.rowCount); ++r)
    if (stat.find("_NAME_")->texts[r] == series && stat.find("_REGION_")->texts[r] == "FIT")
      row = r;
  ASSERT_LT(row, static_cast<size_t>(stat.rowCount)) << series;
  ASSERT_EQ(table.headers.size(), 2u) << series;
  ASSERT_GE(table.rows.size(), 20u) << series;
  for (const auto& cells : table.rows) {
    const host::DataColumn* column = stat.find(cells[0]);
    ASSERT_NE(column, nullptr) << series << ": " << cells[0];
    expectShown(cells[1], column->values[row], series + " " + cells[0]);
  }
}

// Ljung-Box statistics Q_k = n (n + 2) sum_{j<=k} r_j^2 / (n - j) of the residuals, r_j the
// autocorrelations about the mean (autocovariances over n), and the upper chi-square
// probabilities on k - fitted degrees of freedom, which are even here: exp(-q/2) sum_{i<df/2}
// (q/2)^i / i!. For the airline fit R agrees:
//   d <- read.csv("out.csv", na.strings = c("", ".")); e <- na.omit(d$ERROR[!is.na(d$ACTUAL)])
//   Box.test(e, lag = 12, type = "Ljung-Box", fitdf = 2)  # X-squared 17.44968, p 0.06498737
void ljungBox(const std::vector<double>& e, int k, int fitted, double& q, double& p) {
  const double n = static_cast<double>(e.size());
  double mean = 0;
  for (double v : e) mean += v / n;
  double c0 = 0;
  for (double v : e) c0 += (v - mean) * (v - mean);
  q = 0;
  for (int j = 1; j <= k; ++j) {
    double cj = 0;
    for (size_t t = static_cast<size_t>(j); t < e.size(); ++t)
      cj += (e[t] - mean) * (e[t - static_cast<size_t>(j)] - mean);
    const double r = cj / c0;
    q += r * r / (n - j);
  }
  q *= n * (n + 2);
  const int df = k - fitted;
  ASSERT_EQ(df % 2, 0);
  double term = 1, sum = 0;
  for (int i = 0; i < df / 2; ++i) {
    if (i > 0) term *= (q / 2) / i;
    sum += term;
  }
  p = std::exp(-q / 2) * sum;
}

TEST_F(FitReportTest, FitReportShowsThePlotTheResidualTestsAndTheTablesOfTheFiles) {
  const std::string spec = kExamples + "/specs/airline.xml";
  const std::string data = kExamples + "/data/airline.csv";
  const std::string files = " --out " + path("out.csv") + " --outest " + path("est.csv") +
                            " --outstat " + path("stat.csv");
  const RunResult plain = runTidemark("fit " + spec + " " + data + files);
  ASSERT_EQ(plain.exitCode, 0) << plain.output;
  const std::string out = slurp(path("out.csv"));
  const RunResult run =
      runTidemark("fit " + spec + " " + data + files + " --html " + path("report.html"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The report changes nothing else the command prints or writes.
  EXPECT_EQ(run.output, plain.output);
  EXPECT_EQ(slurp(path("out.csv")), out);

  const std::string html = slurp(path("report.html"));
  ASSERT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("</body></html>"), std::string::npos);
  // One series: no list of contents.
  EXPECT_EQ(html.find("<nav>"), std::string::npos);
  const std::vector<Section> sections = sectionsOf(html);
  ASSERT_EQ(sections.size(), 1u);
  const Section& s = sections[0];
  EXPECT_EQ(s.heading.rfind("Series passengers", 0), 0u) << s.heading;
  expectForecastBand(figure(s, "Forecasts of passengers"), "passengers");
  const std::string residuals = figure(s, "Residuals of passengers");
  ASSERT_FALSE(residuals.empty());
  for (const char* panel : {">Residuals<", ">Autocorrelations<", ">White noise probabilities<"})
    EXPECT_NE(residuals.find(panel), std::string::npos) << panel;

  const host::DataSet est = read(path("est.csv"));
  const host::DataSet stat = read(path("stat.csv"));
  const host::DataSet forecasts = read(path("out.csv"));
  const Table* estimates =
      s.table("Parameter estimates of passengers (Airline model of log passengers)");
  ASSERT_NE(estimates, nullptr);
  expectEstimates(*estimates, est, "passengers");
  const Table* statistics = s.table("Statistics of fit of passengers");
  ASSERT_NE(statistics, nullptr);
  expectStatistics(*statistics, stat, "passengers");

  // The forecasts table: the rows of --out after the data.
  const Table* table = s.table("Forecasts of passengers");
  ASSERT_NE(table, nullptr);
  std::vector<size_t> beyond;
  for (size_t r = 0; r < static_cast<size_t>(forecasts.rowCount); ++r)
    if (rtIsMissing(forecasts.find("ACTUAL")->values[r])) beyond.push_back(r);
  ASSERT_EQ(table->rows.size(), beyond.size());
  ASSERT_EQ(beyond.size(), 12u);
  for (size_t k = 0; k < beyond.size(); ++k) {
    expectShown(table->column("Forecast")[k], forecasts.find("PREDICT")->values[beyond[k]],
                "forecast");
    expectShown(table->column("Lower 95%")[k], forecasts.find("LOWER")->values[beyond[k]], "lower");
    expectShown(table->column("Upper 95%")[k], forecasts.find("UPPER")->values[beyond[k]], "upper");
  }

  // The white-noise tests: the residuals are the errors of --out over the data.
  std::vector<double> errors;
  for (size_t r = 0; r < static_cast<size_t>(forecasts.rowCount); ++r)
    if (!rtIsMissing(forecasts.find("ACTUAL")->values[r]) &&
        !rtIsMissing(forecasts.find("ERROR")->values[r]))
      errors.push_back(forecasts.find("ERROR")->values[r]);
  const Table* tests = s.table("White noise tests of the residuals of passengers");
  ASSERT_NE(tests, nullptr);
  const int fitted = static_cast<int>(stat.find("NPARMS")->values[0]);
  ASSERT_EQ(fitted, 2);  // the two moving-average factors
  ASSERT_EQ(tests->rows.size(), 4u);
  for (size_t k = 0; k < tests->rows.size(); ++k) {
    const int lag = 6 * static_cast<int>(k + 1);
    EXPECT_EQ(tests->column("To Lag")[k], std::to_string(lag));
    EXPECT_EQ(tests->column("DF")[k], std::to_string(lag - fitted));
    double q = 0, p = 0;
    ljungBox(errors, lag, fitted, q, p);
    expectShown(tests->column("Chi-Square")[k], q, "Q to lag " + std::to_string(lag));
    expectShown(tests->column("Pr > ChiSq")[k], p, "probability to lag " + std::to_string(lag));
  }
}

TEST_F(FitReportTest, ForecastReportHasASectionPerSeriesInOrderWhateverTheThreads) {
  const std::string data = kExamples + "/data/seatbelts.csv";
  const std::string files = " --outest " + path("est.csv") + " --outstat " + path("stat.csv");
  const RunResult one =
      runTidemark("forecast " + data + " --threads 1" + files + " --html " + path("one.html"));
  ASSERT_EQ(one.exitCode, 0) << one.output;
  const RunResult four =
      runTidemark("forecast " + data + " --threads 4 --html " + path("four.html"));
  ASSERT_EQ(four.exitCode, 0) << four.output;
  const std::string html = slurp(path("one.html"));
  EXPECT_EQ(slurp(path("four.html")), html);

  // The series are the data set's numeric columns after the date, in their order.
  const std::vector<std::string> series = {"front", "rear", "logfront", "logrear", "law"};
  std::vector<std::string> contents;
  int number = 0;
  size_t at = 0;
  for (std::string item; between(html, "<li><a href=\"#section-", "</a></li>", at, item);) {
    const size_t quote = item.find('"');
    EXPECT_EQ(item.substr(0, quote), std::to_string(++number));
    const std::string heading = item.substr(item.find('>') + 1);
    ASSERT_EQ(heading.rfind("Series ", 0), 0u) << heading;
    contents.push_back(heading.substr(7, heading.find(' ', 7) - 7));
  }
  EXPECT_EQ(contents, series);
  const std::vector<Section> sections = sectionsOf(html);
  ASSERT_EQ(sections.size(), series.size());
  const host::DataSet est = read(path("est.csv"));
  const host::DataSet stat = read(path("stat.csv"));
  for (size_t i = 0; i < series.size(); ++i) {
    const Section& s = sections[i];
    const std::string& name = series[i];
    EXPECT_EQ(s.heading.rfind("Series " + name + " (", 0), 0u) << s.heading;
    // Each section holds its own series only.
    EXPECT_EQ(s.figures.size(), 2u) << name;
    expectForecastBand(figure(s, "Forecasts of " + name), name);
    EXPECT_FALSE(figure(s, "Residuals of " + name).empty()) << name;
    EXPECT_NE(s.table("White noise tests of the residuals of " + name), nullptr) << name;
    const Table* estimates = nullptr;
    for (const Table& t : s.tables)
      if (t.caption.rfind("Parameter estimates of " + name + " (", 0) == 0) estimates = &t;
    ASSERT_NE(estimates, nullptr) << name;
    expectEstimates(*estimates, est, name);
    const Table* statistics = s.table("Statistics of fit of " + name);
    ASSERT_NE(statistics, nullptr) << name;
    expectStatistics(*statistics, stat, name);
  }
}

TEST_F(FitReportTest, ASeriesWithoutAModelHasItsStatusAndNothingToPlot) {
  // The passengers beside a series without a value: the latter's one --outest row has the
  // status of a series without a model.
  std::istringstream all(slurp(kExamples + "/data/airline.csv"));
  std::ostringstream data;
  std::string line;
  std::getline(all, line);
  data << line << ",empty\n";
  while (std::getline(all, line)) data << line << ",.\n";
  const std::string file = write("two.csv", data.str());
  const RunResult run = runTidemark("forecast " + file + " --var passengers --var empty --select " +
                                    kExamples + "/specs/smoothing_models.xml --outest " +
                                    path("est.csv") + " --html " + path("report.html"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<Section> sections = sectionsOf(slurp(path("report.html")));
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].figures.size(), 2u);
  EXPECT_EQ(sections[1].heading, "Series empty (no model)");
  EXPECT_TRUE(sections[1].figures.empty());
  const host::DataSet est = read(path("est.csv"));
  double status = 0;
  for (size_t r = 0; r < static_cast<size_t>(est.rowCount); ++r)
    if (est.find("_NAME_")->texts[r] == "empty") status = est.find("Status")->values[r];
  EXPECT_NE(status, 0);
  ASSERT_EQ(sections[1].tables.size(), 1u);
  const Table& outcome = sections[1].tables[0];
  EXPECT_EQ(outcome.caption, "Outcome of empty");
  ASSERT_EQ(outcome.rows.size(), 2u);
  EXPECT_EQ(outcome.rows[0], (std::vector<std::string>{"Model", "(none)"}));
  EXPECT_EQ(outcome.rows[1], (std::vector<std::string>{"Status", std::to_string(int(status))}));
}

TEST_F(FitReportTest, ForecastReportUnderMpirunIsTheOneProcessReport) {
  if (std::system("command -v mpirun >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mpirun";
  const std::string data = kExamples + "/data/seatbelts.csv";
  const RunResult one = runTidemark("forecast " + data + " --threads 1 --html " + path("one.html"));
  ASSERT_EQ(one.exitCode, 0) << one.output;
  const RunResult two = runTidemarkUnder(
      "mpirun --allow-run-as-root --oversubscribe -x LSAN_OPTIONS=detect_leaks=0 -n 2",
      "forecast " + data + " --threads 1 --html " + path("two.html"));
  ASSERT_EQ(two.exitCode, 0) << two.output;
  EXPECT_EQ(slurp(path("two.html")), slurp(path("one.html")));
}

TEST_F(FitReportTest, HtmlIsRefusedWhereItWouldReplaceAnInputOrCannotBeWritten) {
  const std::string spec = kExamples + "/specs/airline.xml";
  const std::string data = write("air.csv", slurp(kExamples + "/data/airline.csv"));
  const std::string before = slurp(data);
  struct Case {
    std::string arguments, message;
  };
  const std::string missing = path("no-such-folder") + "/report.html";
  const Case cases[] = {
      {"fit " + spec + " " + data + " --html " + data,
       "ERROR: --html names the same file as the data set (" + data +
           "), which would be overwritten; give --html another file."},
      {"forecast " + data + " --html " + data,
       "ERROR: --html names the same file as the data set (" + data +
           "), which would be overwritten; give --html another file."},
      {"fit " + spec + " " + data + " --out " + path("same") + " --html " + path("same"),
       "ERROR: --html names the same file as --out"},
      {"fit " + spec + " " + data + " --html " + missing,
       "ERROR: the HTML report " + missing + " cannot be written: the folder " +
           path("no-such-folder") + " does not exist; make it first"},
      {"forecast " + data + " --html " + missing,
       "ERROR: the HTML report " + missing + " cannot be written: the folder " +
           path("no-such-folder") + " does not exist; make it first"},
  };
  for (const Case& c : cases) {
    const RunResult run = runTidemark(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    EXPECT_EQ(slurp(data), before) << c.arguments;
  }
}

}  // namespace
