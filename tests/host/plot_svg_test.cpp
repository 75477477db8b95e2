// The layout of a plot panel's time axis: its ticks on round calendar values and every tick
// label inside the panel, the right-most one ("JAN1960" at the frame's right edge) included,
// and no two labels running together; the graphs of several panels fit a page of a
// 1200-pixel window; a legend's labels end before the next swatch, a band's swatch pale; the
// outer needles of a needle plot and a reference line on a tick at the frame's edge stand inside
// the frame; a time axis is named by its ID variable; a panel's caption names its plots.
#include "host/output/svg_panels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "host/output/graph_templates.h"
#include "host/output/table_cells.h"

namespace host {
namespace {

// Advance widths in em of the characters of MONYY labels: the larger of Helvetica's (Adobe's
// AFM metrics, units of 1/1000) and DejaVu Sans' (its hmtx table, units of 1/2048), the two
// faces a viewer most likely uses for "sans-serif".
double labelWidth(const std::string& text, double fontSize) {
  static const std::map<char, double> em = {
      {'A', 0.684}, {'B', 0.686}, {'C', 0.722}, {'D', 0.770}, {'E', 0.667}, {'F', 0.611},
      {'G', 0.778}, {'I', 0.295}, {'J', 0.500}, {'L', 0.557}, {'M', 0.863}, {'N', 0.748},
      {'O', 0.787}, {'P', 0.667}, {'Q', 0.787}, {'R', 0.722}, {'S', 0.667}, {'T', 0.611},
      {'U', 0.732}, {'V', 0.684}, {'Y', 0.667}};
  double width = 0;
  for (char c : text) width += c >= '0' && c <= '9' ? 0.636 : em.at(c);
  return width * fontSize;
}

struct TickLabel {
  double x;
  std::string text;
};

// The x axis' tick labels: the centred texts of font size 10, found by plain search (GCC 12
// warns inside std::regex under the sanitizer build).
std::vector<TickLabel> xTickLabels(const std::string& svg) {
  static const std::string open = "<text x=\"";
  static const std::string tail = "\" text-anchor=\"middle\" font-size=\"10\">";
  std::vector<TickLabel> out;
  for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const size_t close = svg.find('>', at);
    const size_t end = svg.find("</text>", at);
    if (close == std::string::npos || end == std::string::npos) break;
    const std::string head = svg.substr(at, close + 1 - at);
    // <text x="X" y="Y" text-anchor="middle" font-size="10">
    if (head.size() < tail.size() ||
        head.compare(head.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    const size_t xEnd = head.find('"', open.size());
    if (xEnd == std::string::npos || head.compare(xEnd, 5, "\" y=\"") != 0) continue;
    out.push_back({std::stod(head.substr(open.size(), xEnd - open.size())),
                   svg.substr(close + 1, end - close - 1)});
  }
  return out;
}

double day(int y, unsigned m) {
  using namespace std::chrono;
  return static_cast<double>(
      (sys_days{year{y} / month{m} / 1} - sys_days{year{1960} / January / 1}).count());
}

std::string monyy(double value, const void*) { return formatDate(value, "MONYY7."); }

TEST(PlotSvgTest, DateTickLabelsStayInsideThePanel) {
  // Monthly values from January 1950 to January 1960: the last tick (JAN1960) lies on the
  // frame's right edge, where a centred label of 7 capitals and digits (about 47 px) needs
  // more than the panel's usual 16 px of margin.
  std::vector<double> x, y;
  for (int k = 0; k <= 120; ++k) {
    x.push_back(day(1950 + k / 12, static_cast<unsigned>(k % 12 + 1)));
    y.push_back(k % 7);
  }
  struct Case {
    std::string what;
    PlotBox box;
  };
  // Alone, and as the right-most panel of a grid of three (the residual panel's layout).
  for (const Case& c : {Case{"alone", {0, 0, 640, 400}}, Case{"third", {760, 0, 380, 300}}}) {
    PlotPanel panel(c.box, "", "Time", "");
    panel.setXTickText(monyy, nullptr);
    panel.setXTimeScale(TimeScale::kDays);
    panel.line(x, y, "#000", "");
    const std::vector<TickLabel> labels = xTickLabels(panel.render());
    std::vector<std::string> texts;
    for (const TickLabel& l : labels) {
      texts.push_back(l.text);
      const double half = labelWidth(l.text, 10) / 2;
      EXPECT_GE(l.x - half, c.box.x) << c.what << " " << l.text;
      EXPECT_LE(l.x + half, c.box.x + c.box.width) << c.what << " " << l.text;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"JAN1950", "JAN1952", "JAN1954", "JAN1956",
                                               "JAN1958", "JAN1960"}))
        << c.what;
  }
}

// Sixteen years of monthly values (the span of the UK driver deaths) tick every two years in a
// panel of its own; in the narrow right-most panel of a grid of three, eight such labels of
// about 45 px each would run together 41 px apart: the axis takes fewer, still on round
// calendar years, so that neighbouring labels leave a gap.
TEST(PlotSvgTest, DateTickLabelsDoNotRunTogether) {
  std::vector<double> x, y;
  for (int k = 0; k < 192; ++k) {
    x.push_back(day(1969 + k / 12, static_cast<unsigned>(k % 12 + 1)));
    y.push_back(k % 5);
  }
  for (const PlotBox box : {PlotBox{0, 0, 640, 400}, PlotBox{760, 0, 380, 300}}) {
    PlotPanel panel(box, "", "Time", "");
    panel.setXTickText(monyy, nullptr);
    panel.setXTimeScale(TimeScale::kDays);
    panel.line(x, y, "#000", "");
    const std::vector<TickLabel> labels = xTickLabels(panel.render());
    ASSERT_GE(labels.size(), 3u) << box.width;
    for (size_t k = 0; k < labels.size(); ++k) {
      EXPECT_EQ(labels[k].text.substr(0, 3), "JAN") << box.width << " " << labels[k].text;
      if (k == 0) continue;
      const double gap = labels[k].x - labels[k - 1].x -
                         (labelWidth(labels[k].text, 10) + labelWidth(labels[k - 1].text, 10)) / 2;
      EXPECT_GT(gap, 0) << box.width << ": " << labels[k - 1].text << " runs into "
                        << labels[k].text;
    }
  }
}

struct LegendEntry {
  double swatch;  // the swatch's left edge
  bool pale;      // drawn at a band's opacity
  double label;   // the label's left edge
  std::string text;
};

// The legend's entries: a 10 by 10 swatch, then its label.
std::vector<LegendEntry> legend(const std::string& svg) {
  static const std::string open = "<rect x=\"";
  std::vector<LegendEntry> out;
  for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const size_t close = svg.find("/>", at);
    const std::string rect = svg.substr(at, close - at);
    if (rect.find("width=\"10\" height=\"10\"") == std::string::npos) continue;
    const size_t text = svg.find("<text x=\"", close);
    const size_t start = svg.find('>', text) + 1;
    out.push_back({std::stod(rect.substr(open.size())),
                   rect.find("fill-opacity=\"0.25\"") != std::string::npos,
                   std::stod(svg.substr(text + 9)),
                   svg.substr(start, svg.find("</text>", start) - start)});
  }
  return out;
}

// A legend of capitals: each label, measured in the common faces, ends at least 2 px before
// the next swatch (at 6 px a character "CUSUMSQ" reached it); a band's swatch is as pale as
// the band, a line's is not.
TEST(PlotSvgTest, LegendLabelsEndBeforeTheNextSwatch) {
  PlotPanel panel({0, 0, 640, 400}, "", "Time", "");
  const std::vector<double> x = {1, 2, 3}, y = {1, 2, 3}, lower = {0, 1, 2}, upper = {2, 3, 4};
  panel.line(x, y, "#000", "CUSUMSQ");
  panel.band(x, lower, upper, "#00f", "LIMITS");
  panel.line(x, upper, "#f00", "MEAN");
  const std::vector<LegendEntry> entries = legend(panel.render());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].text, "CUSUMSQ");
  for (size_t k = 0; k + 1 < entries.size(); ++k)
    EXPECT_GE(entries[k + 1].swatch - (entries[k].label + labelWidth(entries[k].text, 10)), 2)
        << entries[k].text << " runs into the swatch of " << entries[k + 1].text;
  EXPECT_FALSE(entries[0].pale);
  EXPECT_TRUE(entries[1].pale);
  EXPECT_FALSE(entries[2].pale);
}

// The centres of a panel's scatter circles.
std::vector<std::pair<double, double>> circles(const std::string& svg) {
  static const std::string open = "<circle cx=\"";
  std::vector<std::pair<double, double>> out;
  for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const size_t cy = svg.find("cy=\"", at);
    out.emplace_back(std::stod(svg.substr(at + open.size())), std::stod(svg.substr(cy + 4)));
  }
  return out;
}

// The legend stands along the frame's top edge: data that would lie under it (observed
// values at the top of a predictive plot of probabilities) are drawn below its strip, and a
// panel whose data stay clear of it is drawn as without a legend.
TEST(PlotSvgTest, NoDataLiesUnderTheLegend) {
  const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<double> high = {1, 1, 1, 0.8, 0.5, 0, 0, 0.2, 0.4, 1, 1};
  const std::vector<double> low = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1};
  for (const auto& [y, name] : {std::pair{high, "high"}, std::pair{low, "low"}}) {
    PlotPanel named({0, 0, 640, 400}, "", "x", "y"), plain({0, 0, 640, 400}, "", "x", "y");
    named.scatter(x, y, "#00f", "Observed");
    plain.scatter(x, y, "#00f", "");
    const std::string svg = named.render();
    const std::vector<LegendEntry> entries = legend(svg);
    ASSERT_EQ(entries.size(), 1u);
    // The swatch is 10 px high from 6 px below the frame's top; its label's text reaches 15.
    const double frameTop = 28, legendBottom = frameTop + 16;
    const double legendRight = entries[0].label + svgTextWidth("Observed", 10);
    const auto drawn = circles(svg), unnamed = circles(plain.render());
    ASSERT_EQ(drawn.size(), x.size());
    for (const auto& [cx, cy] : drawn) {
      if (cx - 2.5 <= legendRight) {
        EXPECT_GT(cy - 2.5, legendBottom) << name << ": a circle at " << cx << " under the legend";
      }
    }
    if (std::string(name) == "low") {
      for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i], unnamed[i]) << i;
    } else {
      EXPECT_NE(drawn.front().second, unnamed.front().second);
    }
  }
}

// The width of an SVG document, from its root's width attribute.
double documentWidth(const std::string& svg) {
  const size_t at = svg.find(" width=\"");
  return at == std::string::npos ? 0 : std::stod(svg.substr(at + 8));
}

// A report in a window 1200 pixels wide has 1184 of them between the page's margins: the
// graphs of three panels a row (the residual diagnostics of a fit, the prediction panels of the
// limited dependent variable procedure) must fit there at their own size, so that none is cut
// at the window's edge.
TEST(PlotSvgTest, GraphsOfThreePanelsARowFitAPage) {
  constexpr double kPageWidth = 1200 - 2 * 8;
  PlotData residuals;
  PlotColumn time{"Time", "", {}, {}, ""}, error{"Error", "", {}, {}, ""};
  for (int k = 0; k < 120; ++k) {
    time.values.push_back(day(1950 + k / 12, static_cast<unsigned>(k % 12 + 1)));
    error.values.push_back(std::sin(0.7 * k) + 0.1 * (k % 5));
  }
  residuals.columns = {time, error};
  residuals.dynamics["IntegerTime"] = {"", 0, true};
  GraphRequest request;
  request.data = &residuals;
  std::string message;
  const std::string panel = renderGraph("nuv.UCM.Graphics.ResidualPanel", request, message);
  ASSERT_FALSE(panel.empty()) << message;
  EXPECT_LE(documentWidth(panel), kPageWidth);

  PlotData predictions;
  PlotColumn eq{"Eq_Pred", "", {}, {}, ""}, value{"Pred", "", {}, {}, ""},
      group{"Gr_Pred", "", {}, {}, ""}, at{"Reg_Pred", "", {}, {}, ""},
      name{"Gr_Reg_Pred", "", {}, {}, ""};
  for (int r = 1; r <= 6; ++r)
    for (int k = 0; k < 50; ++k) {
      eq.values.push_back(0);
      value.values.push_back(0.1 * k * r);
      group.texts.push_back("P_y");
      at.values.push_back(k);
      name.texts.push_back("x" + std::to_string(r));
    }
  predictions.columns = {eq, value, group, at, name};
  GraphRequest panels;
  panels.data = &predictions;
  panels.dynamics = {{"_ncols", "3"}, {"_nrows", "2"}, {"_nplots", "6"}, {"_eq", "0"}};
  for (int r = 1; r <= 6; ++r) panels.dynamics["_x" + std::to_string(r)] = "x" + std::to_string(r);
  const std::string predicted = renderGraph("Nuv.Drav.Graphics.MlePredPanel", panels, message);
  ASSERT_FALSE(predicted.empty()) << message;
  EXPECT_LE(documentWidth(predicted), kPageWidth);
}

// A number attribute `name="..."` of an SVG element's text, from `at` on.
double attribute(const std::string& svg, const std::string& name, size_t at) {
  const size_t start = svg.find(name + "=\"", at) + name.size() + 2;
  return std::stod(svg.substr(start, svg.find('"', start) - start));
}

// Needles on a count axis (lags 1..25, whose round ticks end at 25) and on a calendar axis
// (yearly dates, which the axis spans as they are): the outer needles stand inside the frame
// by at least half their spacing and 4% of their span, not on its edges.
TEST(PlotSvgTest, OuterNeedlesStandInsideTheFrame) {
  for (const bool dates : {false, true}) {
    std::vector<double> x, y;
    for (int k = 1; k <= 25; ++k) {
      x.push_back(dates ? day(1870 + k, 1) : k);
      y.push_back(k % 2 == 0 ? 0.3 : -0.2);
    }
    PlotPanel panel({}, "", "", "");
    if (dates) panel.setXTimeScale(TimeScale::kDays);
    panel.needles(x, y, 0, "#000", "");
    const std::string svg = panel.render();
    const size_t frame = svg.find("<rect ");
    const double left = attribute(svg, "x", frame);
    const double right = left + attribute(svg, "width", frame);
    std::vector<double> at;
    for (size_t n = svg.find("stroke-width=\"2\""); n != std::string::npos;
         n = svg.find("stroke-width=\"2\"", n + 1))
      at.push_back(attribute(svg, "x1", svg.rfind("<line ", n)));
    ASSERT_EQ(at.size(), 25u) << svg;
    const double spacing = (at.back() - at.front()) / 24;
    // At least half a spacing and 4% of the span (0.96 spacings here), more where the round
    // ticks of a count axis reach further; on a calendar axis, which ends at the dates' span,
    // no more.
    const double room = std::max(0.5, 0.04 * 24) * spacing;
    EXPECT_GE(at.front() - left, room - 0.05 * spacing) << dates;
    EXPECT_GE(right - at.back(), room - 0.05 * spacing) << dates;
    if (dates) {
      EXPECT_NEAR(at.front() - left, room, 0.05 * spacing);
      EXPECT_NEAR(right - at.back(), room, 0.05 * spacing);
    }
  }
  // Monthly needles over 16 years: half a month would be under 2 pixels; the room is 4% of the
  // span instead, and the axis' ticks stay on the data's years.
  std::vector<double> x, y;
  for (int k = 0; k < 192; ++k) {
    x.push_back(day(1969 + k / 12, static_cast<unsigned>(k % 12 + 1)));
    y.push_back(k % 3 - 1.0);
  }
  PlotPanel panel({}, "", "", "");
  panel.setXTimeScale(TimeScale::kDays);
  panel.needles(x, y, 0, "#000", "");
  const std::string svg = panel.render();
  const size_t frame = svg.find("<rect ");
  const double left = attribute(svg, "x", frame), width = attribute(svg, "width", frame);
  const size_t first = svg.find("stroke-width=\"2\""), last = svg.rfind("stroke-width=\"2\"");
  const double span = attribute(svg, "x1", svg.rfind("<line ", last)) -
                      attribute(svg, "x1", svg.rfind("<line ", first));
  EXPECT_NEAR(attribute(svg, "x1", svg.rfind("<line ", first)) - left, 0.04 * span, 1);
  EXPECT_NEAR(left + width - attribute(svg, "x1", svg.rfind("<line ", last)), 0.04 * span, 1);

  // The room does not widen the ticks by a whole step: lags 0..50 keep the ticks 0 to 50.
  std::vector<double> lags, acf;
  for (int k = 0; k <= 50; ++k) {
    lags.push_back(k);
    acf.push_back(std::pow(0.5, k));
  }
  PlotPanel correlations({}, "", "", "");
  correlations.needles(lags, acf, 0, "#000", "");
  const std::vector<TickLabel> ticks = xTickLabels(correlations.render());
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks.front().text, "0");
  EXPECT_EQ(ticks.back().text, "50");
}

// A dashed reference line at a round tick on the frame's edge (the 1% line of white-noise
// probabilities that all lie above it) stands inside the frame, apart from its edge.
TEST(PlotSvgTest, AReferenceLineOnTheFramesEdgeStandsInsideIt) {
  PlotPanel panel({}, "", "", "");
  panel.needles({1, 2, 3, 4}, {-0.5, -1.2, -1.5, -0.9}, 0, "#000", "");
  panel.horizontal(-2, "#c00", true);
  const std::string svg = panel.render();
  const size_t frame = svg.find("<rect ");
  const double bottom = attribute(svg, "y", frame) + attribute(svg, "height", frame);
  const size_t dashed = svg.rfind("<line ", svg.find("stroke-dasharray"));
  EXPECT_GT(bottom - attribute(svg, "y1", dashed), 5) << svg;
  EXPECT_NE(svg.find(">-2</text>"), std::string::npos);  // the ticks still end at -2
}

// A time axis is named by the time column's header (the ID variable's name), else by the data
// object's "Time" text, never "Time" over a date axis that has a name.
TEST(PlotSvgTest, ATimeAxisIsNamedByItsIdVariable) {
  struct Case {
    std::string header, named, label;
  };
  const Case cases[] = {{"year", "Time", "year"}, {"Time", "Date", "Date"}, {"", "", "Time"}};
  for (const Case& c : cases) {
    PlotData data;
    PlotColumn time{"Time", c.header, {}, {}, ""}, error{"Error", "", {}, {}, ""};
    for (int k = 0; k < 40; ++k) {
      time.values.push_back(day(1950 + k, 1));
      error.values.push_back(std::sin(0.7 * k));
    }
    data.columns = {time, error};
    data.dynamics["IntegerTime"] = {"", 0, true};
    if (!c.named.empty()) data.dynamics["Time"] = {c.named, 0, false};
    GraphRequest request;
    request.data = &data;
    std::string message;
    const std::string svg = renderGraph("nuv.UCM.Graphics.ErrorPlot", request, message);
    ASSERT_FALSE(svg.empty()) << message;
    EXPECT_NE(svg.find("font-size=\"11\">" + c.label + "</text>"), std::string::npos) << svg;
  }
}

// A graph's caption: its title, else its label; a panel of several parameters, labelled only
// by its number, says what it plots; a one-parameter graph that names its parameter stays.
TEST(PlotSvgTest, APanelsCaptionNamesWhatItPlots) {
  struct Case {
    std::map<std::string, std::string> dynamics;
    std::string label, caption;
  };
  const Case cases[] = {
      {{{"_title", "Predicted Values of y"}, {"_x1", "age"}, {"_x2", "income"}, {"_x3", ""}},
       "Panel 2", "Predicted Values of y, Panel 2: age, income"},
      {{{"_YLABEL1", "Intercept"}, {"_YLABEL2", "age"}, {"_YVAR1", "b0"}},
       "Trace Panel 1", "Trace Panel 1: Intercept, age"},
      {{{"_title", "Profile Likelihood"}, {"_x1", "b0"}}, "Profile Likelihood of b0",
       "Profile Likelihood of b0"},
      {{{"title", "Forecasts for flow"}}, "FORECASTS", "Forecasts for flow"},
      {{}, "Residuals", "Residuals"},
  };
  for (const Case& c : cases) {
    GraphRequest request;
    request.label = c.label;
    request.dynamics = c.dynamics;
    EXPECT_EQ(graphCaption(request), c.caption);
  }
}

}  // namespace
}  // namespace host
