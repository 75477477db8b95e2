// A small plotting layer that writes SVG: one panel with a linear x and y axis (ticks from
// rtAxisTicks, round calendar ticks for dates, or labels given by the caller), and the marks the
// graph templates need: lines, bands between two series, scatter points, needles from a base line,
// histogram bars, reference lines and a legend. Missing values break lines and are skipped by the
// other marks.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "host/output/date_ticks.h"

namespace host {

struct PlotBox {
  double x = 0, y = 0, width = 640, height = 400;
};

class PlotPanel {
 public:
  PlotPanel(PlotBox box, std::string title, std::string xLabel, std::string yLabel);

  // Data ranges; the axes cover every value passed (missing values ignored).
  void includeX(const std::vector<double>& values);
  void includeY(const std::vector<double>& values);
  void includeY(double value);
  void includeX(double value);
  // Tick labels of the x axis drawn from values (dates, say) instead of numbers.
  void setXTickText(std::string (*text)(double, const void*), const void* context);
  // The x values are dates or datetimes: the axis ticks on round calendar values.
  void setXTimeScale(TimeScale scale) {
    xTime_ = true;
    xScale_ = scale;
  }
  // Tick values of the y axis chosen by the caller (the axis covers them and the data).
  void setYTicks(std::vector<double> ticks) { yTicks_ = std::move(ticks); }

  void line(const std::vector<double>& x, const std::vector<double>& y, const std::string& colour,
            const std::string& name, bool dashed = false);
  void band(const std::vector<double>& x, const std::vector<double>& lower,
            const std::vector<double>& upper, const std::string& colour, const std::string& name);
  void scatter(const std::vector<double>& x, const std::vector<double>& y,
               const std::string& colour, const std::string& name);
  // Vertical lines from base to each y; the frame leaves room beyond the outer ones.
  void needles(const std::vector<double>& x, const std::vector<double>& y, double base,
               const std::string& colour, const std::string& name);
  // A vertical segment from lower[i] to upper[i] at each x[i], pale like a band: the interval of
  // each point where points share an x (a plot against one regressor of many) and a band
  // through them would zig-zag.
  void intervals(const std::vector<double>& x, const std::vector<double>& lower,
                 const std::vector<double>& upper, const std::string& colour,
                 const std::string& name);
  void bars(const std::vector<double>& edges, const std::vector<double>& heights,
            const std::string& colour, const std::string& name);
  void horizontal(double y, const std::string& colour, bool dashed);
  void vertical(double x, const std::string& colour, bool dashed);

  // The panel's SVG elements (a <g> group), axes and marks.
  std::string render() const;

 private:
  struct Mark {
    int kind;
    std::vector<double> a, b, c;
    std::string colour, name;
    bool dashed;
    double value;
  };
  double px(double x) const;
  double py(double y) const;
  void axisRange(double lo, double hi, int32_t maxTicks, double& from, double& to,
                 std::vector<double>& ticks) const;
  // The x axis' ticks (at most maxTicks), their labels, its range and the frame's margins;
  // whether the ticks are calendar dates.
  bool layoutXAxis(int32_t maxTicks, std::vector<double>& ticks,
                   std::vector<std::string>& texts) const;
  bool labelsHaveRoom(const std::vector<double>& ticks,
                      const std::vector<std::string>& texts) const;
  // The right end of the legend along the frame's top edge (the frame's left edge when no mark
  // is named), and whether a mark's point falls under the legend's strip.
  double legendEnd() const;
  bool marksUnderLegend(double end) const;

  PlotBox box_;
  std::string title_, xLabel_, yLabel_;
  double xlo_, xhi_, ylo_, yhi_;
  // The frame's x range reaches these at least (room beside the outer needles); the ticks
  // cover xlo_ to xhi_.
  double frameLo_ = std::numeric_limits<double>::infinity();
  double frameHi_ = -std::numeric_limits<double>::infinity();
  mutable double fx0_ = 0, fx1_ = 1, fy0_ = 0, fy1_ = 1;
  mutable double left_ = 0, right_ = 0;  // margins of the frame, widened for long tick labels
  std::vector<Mark> marks_;
  std::string (*xText_)(double, const void*) = nullptr;
  const void* xTextContext_ = nullptr;
  std::vector<double> yTicks_;
  bool xTime_ = false;
  TimeScale xScale_ = TimeScale::kDays;
};

// The width in pixels of a text in the panels' sans-serif face at the given font size, from
// advance widths at least those of the common sans-serif faces; generous rather than tight,
// so that a label measured to fit does fit whichever of them the viewer uses.
double svgTextWidth(const std::string& text, double fontSize);

// A whole SVG document of the given size holding the panels' groups.
std::string svgDocument(double width, double height, const std::vector<std::string>& groups,
                        const std::string& title);

std::string svgEscape(const std::string& text);

}  // namespace host
