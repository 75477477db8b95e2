// SVG panels of the host's graphs.
#include "host/output/svg_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "runtime/axis_ticks.h"
#include "runtime/missing.h"

namespace host {
namespace {

enum MarkKind { kLine, kBand, kScatter, kNeedles, kBars, kHorizontal, kVertical, kIntervals };

bool usable(double v) { return !rtIsMissing(v) && std::isfinite(v); }

// Coordinates to a tenth of a pixel.
std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

std::string tickText(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
  return buffer;
}

constexpr double kLeft = 64, kRight = 16, kTop = 28, kBottom = 44;
constexpr double kTickFont = 10;
constexpr double kEdgeGap = 2;   // the least room between a label and the panel's edge
constexpr double kLabelGap = 4;  // the least room between neighbouring tick labels
constexpr int32_t kMaxXTicks = 8;
constexpr double kLegendGap = 6;  // the least room between a legend's label and the next swatch
constexpr double kLegendStrip = 22;  // the height of the legend's strip below the frame's top

// Advance widths in em, the larger of the common sans-serif faces' (Helvetica and its metric
// twins, DejaVu Sans): narrow punctuation, digits, lower case, capitals (M and W wider).
double charWidth(char c) {
  if (c == 'M' || c == 'W' || c == 'm' || c == 'w') return 0.99;
  if (c >= 'A' && c <= 'Z') return 0.8;
  if (c >= '0' && c <= '9') return 0.64;
  if (c >= 'a' && c <= 'z') return 0.64;
  if (c == ' ' || c == '.' || c == ',' || c == ':' || c == ';' || c == '\'' || c == 'i' || c == 'l')
    return 0.34;
  if (c == '-' || c == '(' || c == ')') return 0.4;
  return 0.84;
}

}  // namespace

double svgTextWidth(const std::string& text, double fontSize) {
  double em = 0;
  for (char c : text) em += charWidth(c);
  return em * fontSize;
}

std::string svgEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

PlotPanel::PlotPanel(PlotBox box, std::string title, std::string xLabel, std::string yLabel)
    : box_(box),
      title_(std::move(title)),
      xLabel_(std::move(xLabel)),
      yLabel_(std::move(yLabel)),
      xlo_(std::numeric_limits<double>::infinity()),
      xhi_(-std::numeric_limits<double>::infinity()),
      ylo_(std::numeric_limits<double>::infinity()),
      yhi_(-std::numeric_limits<double>::infinity()) {}

void PlotPanel::includeX(double v) {
  if (!usable(v)) return;
  xlo_ = std::min(xlo_, v);
  xhi_ = std::max(xhi_, v);
}
void PlotPanel::includeY(double v) {
  if (!usable(v)) return;
  ylo_ = std::min(ylo_, v);
  yhi_ = std::max(yhi_, v);
}
void PlotPanel::includeX(const std::vector<double>& values) {
  for (double v : values) includeX(v);
}
void PlotPanel::includeY(const std::vector<double>& values) {
  for (double v : values) includeY(v);
}

void PlotPanel::setXTickText(std::string (*text)(double, const void*), const void* context) {
  xText_ = text;
  xTextContext_ = context;
}

void PlotPanel::line(const std::vector<double>& x, const std::vector<double>& y,
                     const std::string& colour, const std::string& name, bool dashed) {
  includeX(x);
  includeY(y);
  marks_.push_back({kLine, x, y, {}, colour, name, dashed, 0});
}
void PlotPanel::band(const std::vector<double>& x, const std::vector<double>& lower,
                     const std::vector<double>& upper, const std::string& colour,
                     const std::string& name) {
  includeX(x);
  includeY(lower);
  includeY(upper);
  marks_.push_back({kBand, x, lower, upper, colour, name, false, 0});
}
void PlotPanel::scatter(const std::vector<double>& x, const std::vector<double>& y,
                        const std::string& colour, const std::string& name) {
  includeX(x);
  includeY(y);
  marks_.push_back({kScatter, x, y, {}, colour, name, false, 0});
}
void PlotPanel::needles(const std::vector<double>& x, const std::vector<double>& y, double base,
                        const std::string& colour, const std::string& name) {
  includeX(x);
  // The first and last needles stand inside the frame, not on its edges where they would read
  // as part of it: the frame reaches past them by half the closest spacing, and by at least 4%
  // of their span as a plotting system pads an axis (half a month's spacing over decades of
  // monthly needles is under a pixel). The ticks still cover the data only, so that the axis
  // does not grow by a whole tick step.
  std::vector<double> at;
  for (size_t i = 0; i < x.size() && i < y.size(); ++i)
    if (usable(x[i]) && usable(y[i])) at.push_back(x[i]);
  std::sort(at.begin(), at.end());
  double gap = std::numeric_limits<double>::infinity();
  for (size_t i = 1; i < at.size(); ++i)
    if (at[i] > at[i - 1]) gap = std::min(gap, at[i] - at[i - 1]);
  if (std::isfinite(gap)) {
    const double pad = std::max(gap / 2, 0.04 * (at.back() - at.front()));
    frameLo_ = std::min(frameLo_, at.front() - pad);
    frameHi_ = std::max(frameHi_, at.back() + pad);
  }
  includeY(y);
  includeY(base);
  marks_.push_back({kNeedles, x, y, {}, colour, name, false, base});
}
void PlotPanel::intervals(const std::vector<double>& x, const std::vector<double>& lower,
                          const std::vector<double>& upper, const std::string& colour,
                          const std::string& name) {
  includeX(x);
  includeY(lower);
  includeY(upper);
  marks_.push_back({kIntervals, x, lower, upper, colour, name, false, 0});
}
void PlotPanel::bars(const std::vector<double>& edges, const std::vector<double>& heights,
                     const std::string& colour, const std::string& name) {
  includeX(edges);
  includeY(heights);
  includeY(0.0);
  marks_.push_back({kBars, edges, heights, {}, colour, name, false, 0});
}
void PlotPanel::horizontal(double y, const std::string& colour, bool dashed) {
  includeY(y);
  marks_.push_back({kHorizontal, {}, {}, {}, colour, "", dashed, y});
}
void PlotPanel::vertical(double x, const std::string& colour, bool dashed) {
  includeX(x);
  marks_.push_back({kVertical, {}, {}, {}, colour, "", dashed, x});
}

void PlotPanel::axisRange(double lo, double hi, int32_t maxTicks, double& from, double& to,
                          std::vector<double>& ticks) const {
  if (!(lo <= hi)) {
    lo = 0;
    hi = 1;
  }
  if (lo == hi) {
    const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.05;
    lo -= pad;
    hi += pad;
  }
  double first = 0, step = 0;
  int32_t count = 0;
  const int32_t status = rtAxisTicks(lo, hi, maxTicks, 0, 0.6, 0.8, &first, &step, &count);
  ticks.clear();
  if ((status == 0 || status == -1) && step > 0) {
    for (int32_t k = 0; k < count; ++k) ticks.push_back(first + k * step);
    from = std::min(lo, ticks.front());
    to = std::max(hi, ticks.back());
  } else {
    from = lo;
    to = hi;
    ticks = {lo, hi};
  }
}

double PlotPanel::px(double x) const {
  return box_.x + left_ + (x - fx0_) / (fx1_ - fx0_) * (box_.width - left_ - right_);
}
double PlotPanel::py(double y) const {
  return box_.y + box_.height - kBottom -
         (y - fy0_) / (fy1_ - fy0_) * (box_.height - kTop - kBottom);
}

// Whether each pair of neighbouring tick labels, centred on their ticks, leaves a gap.
bool PlotPanel::labelsHaveRoom(const std::vector<double>& ticks,
                               const std::vector<std::string>& texts) const {
  for (size_t k = 0; k + 1 < ticks.size(); ++k) {
    const double room = px(ticks[k + 1]) - px(ticks[k]);
    const double need =
        (svgTextWidth(texts[k], kTickFont) + svgTextWidth(texts[k + 1], kTickFont)) / 2;
    if (room < need + kLabelGap) return false;
  }
  return true;
}

bool PlotPanel::layoutXAxis(int32_t maxTicks, std::vector<double>& ticks,
                            std::vector<std::string>& texts) const {
  ticks.clear();
  if (xTime_) ticks = dateAxisTicks(xlo_, xhi_, xScale_, maxTicks);
  const bool calendar = !ticks.empty();
  if (calendar) {
    fx0_ = xlo_;
    fx1_ = xhi_;
  } else {
    axisRange(xlo_, xhi_, maxTicks, fx0_, fx1_, ticks);
  }
  fx0_ = std::min(fx0_, frameLo_);
  fx1_ = std::max(fx1_, frameHi_);
  texts.clear();
  for (double t : ticks)
    texts.push_back(xText_ != nullptr ? xText_(t, xTextContext_) : tickText(t));
  // A tick label is centred on its tick: the margins widen until the outermost labels lie
  // inside the panel. Widening one side moves the ticks toward the other a little, hence the
  // few passes.
  left_ = kLeft;
  right_ = kRight;
  for (int pass = 0; pass < 4 && !ticks.empty(); ++pass) {
    const double lastHalf = svgTextWidth(texts.back(), kTickFont) / 2;
    const double firstHalf = svgTextWidth(texts.front(), kTickFont) / 2;
    const double overRight = px(ticks.back()) + lastHalf - (box_.x + box_.width - kEdgeGap);
    const double overLeft = box_.x + kEdgeGap - (px(ticks.front()) - firstHalf);
    if (overRight <= 0 && overLeft <= 0) break;
    right_ += std::max(0.0, overRight);
    left_ += std::max(0.0, overLeft);
  }
  return calendar;
}

namespace {

// The room a legend entry takes: its swatch and label, then the gap before the next swatch
// (past the label's measured width: 6 px a character is too little for capitals).
double legendAdvance(const std::string& name) {
  return std::max(24 + 6.0 * static_cast<double>(name.size()),
                  14 + svgTextWidth(name, 10) + kLegendGap);
}

}  // namespace

double PlotPanel::legendEnd() const {
  double lx = box_.x + left_ + 8;
  for (const Mark& m : marks_)
    if (!m.name.empty()) lx += legendAdvance(m.name);
  return lx;
}

bool PlotPanel::marksUnderLegend(double end) const {
  const double left = box_.x + left_;
  if (end <= left + 8) return false;
  const double strip = box_.y + kTop + kLegendStrip;
  auto under = [&](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const double sx = px(x);
    return sx >= left && sx <= end && py(y) < strip;
  };
  for (const Mark& m : marks_) {
    switch (m.kind) {
      case kHorizontal:
        if (py(m.value) < strip) return true;
        break;
      case kVertical:
        break;  // a vertical line crosses every strip; it may pass behind the legend
      case kBars:  // a bar's top runs from its left edge to the next
        for (size_t i = 0; i + 1 < m.a.size() && i < m.b.size(); ++i)
          if (under(m.a[i], m.b[i]) || under(m.a[i + 1], m.b[i])) return true;
        break;
      default:
        for (size_t i = 0; i < m.a.size(); ++i) {
          if (i < m.b.size() && under(m.a[i], m.b[i])) return true;
          if (i < m.c.size() && under(m.a[i], m.c[i])) return true;
        }
    }
  }
  return false;
}

std::string PlotPanel::render() const {
  std::vector<double> xticks, yticks;
  std::vector<std::string> xtexts;
  // Up to 8 ticks, fewer while neighbouring labels would run together (a long span of dates in
  // a narrow panel). A time axis keeps calendar ticks: it stops before a count that has none.
  bool calendar = layoutXAxis(kMaxXTicks, xticks, xtexts);
  for (int32_t maxTicks = kMaxXTicks - 1; maxTicks >= 3 && !labelsHaveRoom(xticks, xtexts);
       --maxTicks) {
    if (calendar && dateAxisTicks(xlo_, xhi_, xScale_, maxTicks).empty()) break;
    calendar = layoutXAxis(maxTicks, xticks, xtexts);
  }
  if (yTicks_.size() >= 2) {
    yticks = yTicks_;
    fy0_ = std::min(yTicks_.front(), std::isfinite(ylo_) ? ylo_ : yTicks_.front());
    fy1_ = std::max(yTicks_.back(), std::isfinite(yhi_) ? yhi_ : yTicks_.back());
  } else {
    axisRange(ylo_, yhi_, 7, fy0_, fy1_, yticks);
  }
  // A dashed reference line on the frame's top or bottom edge would read as part of the frame
  // (the 1% line of the white-noise probabilities on a tick at -2): the frame reaches 4% of its
  // height past it, the ticks stay.
  const double room = 0.04 * (fy1_ - fy0_);
  bool below = false, above = false;
  for (const Mark& m : marks_) {
    if (m.kind != kHorizontal || !m.dashed) continue;
    below = below || std::fabs(m.value - fy0_) <= 1e-9 * room;
    above = above || std::fabs(m.value - fy1_) <= 1e-9 * room;
  }
  if (below) fy0_ -= room;
  if (above) fy1_ += room;
  // The legend stands in a strip along the top edge inside the frame: where data would lie
  // under it, the frame reaches high enough above the data to leave the strip empty (the
  // ticks stay).
  const double plotHeight = box_.height - kTop - kBottom;
  if (plotHeight > 2 * kLegendStrip && marksUnderLegend(legendEnd()))
    fy1_ = fy0_ + (fy1_ - fy0_) * plotHeight / (plotHeight - kLegendStrip);
  std::ostringstream s;
  const double left = box_.x + left_, right = box_.x + box_.width - right_;
  const double top = box_.y + kTop, bottom = box_.y + box_.height - kBottom;
  s << "<g>\n";
  if (!title_.empty())
    s << "<text x=\"" << number(box_.x + box_.width / 2) << "\" y=\"" << number(box_.y + 18)
      << "\" text-anchor=\"middle\" font-size=\"13\" font-weight=\"bold\">" << svgEscape(title_)
      << "</text>\n";
  s << "<rect x=\"" << number(left) << "\" y=\"" << number(top) << "\" width=\""
    << number(right - left) << "\" height=\"" << number(bottom - top)
    << "\" fill=\"none\" stroke=\"#444\"/>\n";
  for (size_t k = 0; k < xticks.size(); ++k) {
    const double x = px(xticks[k]);
    s << "<line x1=\"" << number(x) << "\" y1=\"" << number(bottom) << "\" x2=\"" << number(x)
      << "\" y2=\"" << number(bottom + 4) << "\" stroke=\"#444\"/>"
      << "<text x=\"" << number(x) << "\" y=\"" << number(bottom + 16)
      << "\" text-anchor=\"middle\" font-size=\"10\">" << svgEscape(xtexts[k]) << "</text>\n";
  }
  for (double t : yticks) {
    const double y = py(t);
    s << "<line x1=\"" << number(left - 4) << "\" y1=\"" << number(y) << "\" x2=\"" << number(left)
      << "\" y2=\"" << number(y) << "\" stroke=\"#444\"/>"
      << "<text x=\"" << number(left - 6) << "\" y=\"" << number(y + 3)
      << "\" text-anchor=\"end\" font-size=\"10\">" << svgEscape(tickText(t)) << "</text>\n";
  }
  if (!xLabel_.empty())
    s << "<text x=\"" << number((left + right) / 2) << "\" y=\"" << number(bottom + 34)
      << "\" text-anchor=\"middle\" font-size=\"11\">" << svgEscape(xLabel_) << "</text>\n";
  if (!yLabel_.empty())
    s << "<text transform=\"translate(" << number(box_.x + 14) << "," << number((top + bottom) / 2)
      << ") rotate(-90)\" text-anchor=\"middle\" font-size=\"11\">" << svgEscape(yLabel_)
      << "</text>\n";
  for (const Mark& m : marks_) {
    const std::string dash = m.dashed ? " stroke-dasharray=\"5,3\"" : "";
    switch (m.kind) {
      case kLine: {
        std::string path;
        bool pen = false;
        for (size_t i = 0; i < m.a.size() && i < m.b.size(); ++i) {
          if (!usable(m.a[i]) || !usable(m.b[i])) {
            pen = false;
            continue;
          }
          path += (pen ? " L" : " M") + number(px(m.a[i])) + " " + number(py(m.b[i]));
          pen = true;
        }
        if (!path.empty())
          s << "<path d=\"" << path << "\" fill=\"none\" stroke=\"" << m.colour
            << "\" stroke-width=\"1.5\"" << dash << "/>\n";
        break;
      }
      case kBand: {
        // One polygon per run of points where both limits exist.
        size_t i = 0;
        while (i < m.a.size()) {
          std::vector<size_t> run;
          while (i < m.a.size() && usable(m.a[i]) && usable(m.b[i]) && usable(m.c[i]))
            run.push_back(i++);
          if (run.size() >= 2) {
            std::string points;
            for (size_t k : run) points += number(px(m.a[k])) + "," + number(py(m.c[k])) + " ";
            for (auto it = run.rbegin(); it != run.rend(); ++it)
              points += number(px(m.a[*it])) + "," + number(py(m.b[*it])) + " ";
            s << "<polygon points=\"" << points << "\" fill=\"" << m.colour
              << "\" fill-opacity=\"0.25\" stroke=\"none\"/>\n";
          }
          if (run.empty()) ++i;
        }
        break;
      }
      case kScatter:
        for (size_t i = 0; i < m.a.size() && i < m.b.size(); ++i)
          if (usable(m.a[i]) && usable(m.b[i]))
            s << "<circle cx=\"" << number(px(m.a[i])) << "\" cy=\"" << number(py(m.b[i]))
              << "\" r=\"2.5\" fill=\"none\" stroke=\"" << m.colour << "\"/>\n";
        break;
      case kNeedles:
        for (size_t i = 0; i < m.a.size() && i < m.b.size(); ++i)
          if (usable(m.a[i]) && usable(m.b[i]))
            s << "<line x1=\"" << number(px(m.a[i])) << "\" y1=\"" << number(py(m.value))
              << "\" x2=\"" << number(px(m.a[i])) << "\" y2=\"" << number(py(m.b[i]))
              << "\" stroke=\"" << m.colour << "\" stroke-width=\"2\"/>\n";
        break;
      case kIntervals:
        for (size_t i = 0; i < m.a.size() && i < m.b.size() && i < m.c.size(); ++i)
          if (usable(m.a[i]) && usable(m.b[i]) && usable(m.c[i]))
            s << "<line x1=\"" << number(px(m.a[i])) << "\" y1=\"" << number(py(m.b[i]))
              << "\" x2=\"" << number(px(m.a[i])) << "\" y2=\"" << number(py(m.c[i]))
              << "\" stroke=\"" << m.colour << "\" stroke-opacity=\"0.35\" stroke-width=\"2\"/>\n";
        break;
      case kBars:
        for (size_t i = 0; i + 1 < m.a.size() && i < m.b.size(); ++i)
          if (usable(m.b[i]))
            s << "<rect x=\"" << number(px(m.a[i])) << "\" y=\"" << number(py(m.b[i]))
              << "\" width=\"" << number(px(m.a[i + 1]) - px(m.a[i])) << "\" height=\""
              << number(py(0) - py(m.b[i])) << "\" fill=\"" << m.colour
              << "\" fill-opacity=\"0.5\" stroke=\"#333\"/>\n";
        break;
      case kHorizontal:
        s << "<line x1=\"" << number(left) << "\" y1=\"" << number(py(m.value)) << "\" x2=\""
          << number(right) << "\" y2=\"" << number(py(m.value)) << "\" stroke=\"" << m.colour
          << "\"" << dash << "/>\n";
        break;
      case kVertical:
        s << "<line x1=\"" << number(px(m.value)) << "\" y1=\"" << number(top) << "\" x2=\""
          << number(px(m.value)) << "\" y2=\"" << number(bottom) << "\" stroke=\"" << m.colour
          << "\"" << dash << "/>\n";
        break;
    }
  }
  // Legend of the named marks, along the top edge inside the frame. A band's swatch is as pale
  // as the band, so that it reads apart from a line of the same colour.
  double lx = left + 8;
  for (const Mark& m : marks_) {
    if (m.name.empty()) continue;
    s << "<rect x=\"" << number(lx) << "\" y=\"" << number(top + 6)
      << "\" width=\"10\" height=\"10\" fill=\"" << m.colour << "\""
      << (m.kind == kBand || m.kind == kIntervals ? " fill-opacity=\"0.25\"" : "") << "/>"
      << "<text x=\"" << number(lx + 14) << "\" y=\"" << number(top + 15) << "\" font-size=\"10\">"
      << svgEscape(m.name) << "</text>\n";
    lx += legendAdvance(m.name);
  }
  s << "</g>\n";
  return s.str();
}

std::string svgDocument(double width, double height, const std::vector<std::string>& groups,
                        const std::string& title) {
  size_t size = 256 + title.size();
  for (const std::string& g : groups) size += g.size();
  std::string s;
  s.reserve(size);
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
       number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
       "\" font-family=\"sans-serif\" role=\"img\"><title>" + svgEscape(title) + "</title>\n";
  for (const std::string& g : groups) s += g;
  s += "</svg>\n";
  return s;
}

}  // namespace host
