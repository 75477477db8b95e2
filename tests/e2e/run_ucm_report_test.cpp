// PROC UCM's HTML report from the command line: the example program with its plots writes a
// report that parses (tests/procs/check_html_report.py: an HTML parser with every element
// closed in order, and every SVG figure well-formed XML) and holds the graphs it asked for,
// and its OUTFOR= carries the smoothed level whose values the listing's table shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fit_fixture.h"
#include "host/data/data_set.h"

namespace {

class RunUcmReportTest : public FitCommandTest {};

TEST_F(RunUcmReportTest, PlotsProgramWritesAReportThatParses) {
  const std::string html = path("report.html"), listing = path("listing.txt");
  // The example names its library relative to the repository's root.
  std::ifstream source(kExamples + "/programs/nile_ucm_plots.tm");
  std::stringstream program;
  program << source.rdbuf();
  std::string body = program.str();
  body.replace(body.find("'examples/data'"), 15, "'" + kExamples + "/data'");
  const RunResult result =
      runTidemark("run " + write("p.tm", body) + " --html " + html + " --listing " + listing);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string check = "/usr/bin/python3 " + kExamples +
                            "/../tests/procs/check_html_report.py " + html + " > " +
                            path("check.txt");
  EXPECT_EQ(std::system(check.c_str()), 0);
  std::ifstream in(html);
  std::stringstream text;
  text << in.rdbuf();
  const std::string report = text.str();
  size_t figures = 0;
  for (size_t at = report.find("<figure>"); at != std::string::npos;
       at = report.find("<figure>", at + 1))
    ++figures;
  // Model, residual panel, loess, white noise, CUSUM, CUSUM of squares, smoothed level,
  // forecasts alone and with the data, smoothed trend.
  EXPECT_EQ(figures, 10u);
  for (const char* title :
       {"Prediction Error Diagnostics for flow", "CUSUM of Squared Prediction Errors for flow",
        "Smoothed Trend Level Component", "Forecasts for flow"})
    EXPECT_NE(report.find(title), std::string::npos) << title;
  std::ifstream listed(listing);
  std::stringstream listingText;
  listingText << listed.rdbuf();
  for (const char* table :
       {"Final Estimates of the Free Parameters", "Fit Statistics Based on Residuals",
        "Smoothed Trend Level Component", "Forecasts"})
    EXPECT_NE(listingText.str().find(table), std::string::npos) << table;
}

// The diagnostic DBCHECK statement's LIKSURFACE asks for the likelihood grids of the fitted
// model: for the two Nile variances two lines and one surface, in a report that parses.
TEST_F(RunUcmReportTest, LikelihoodSurfaceOfTheFittedModelIsDrawn) {
  const std::string html = path("grid.html");
  const RunResult result = runTidemark(
      "run " +
      write("g.tm", "libname ex '" + kExamples +
                        "/data';\nproc ucm data=ex.nile; id date interval=year; model flow;\n"
                        "  irregular; level; estimate plot=none; dbcheck liksurface; run;\n") +
      " --html " + html);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string check = "/usr/bin/python3 " + kExamples +
                            "/../tests/procs/check_html_report.py " + html + " > " +
                            path("grid_check.txt");
  EXPECT_EQ(std::system(check.c_str()), 0);
  std::ifstream in(html);
  std::stringstream text;
  text << in.rdbuf();
  const std::string report = text.str();
  size_t figures = 0;
  for (size_t at = report.find("<figure>"); at != std::string::npos;
       at = report.find("<figure>", at + 1))
    ++figures;
  EXPECT_EQ(figures, 3u);
  EXPECT_NE(report.find("Plot of Likelihood Values Around MLE"), std::string::npos);
}

}  // namespace
