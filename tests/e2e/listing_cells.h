// Reading the text listing of a `tidemark run`: the cells of a table's row, a cell under a
// column header, the estimates, the log likelihood and the convergence status of a fit.
#pragma once

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The cells of the listing's first row that starts with `name` after the title `table`, or
// an empty list.
inline std::vector<std::string> listedRow(const std::string& output, const std::string& table,
                                          const std::string& name) {
  const size_t at = output.find(table);
  if (at == std::string::npos) return {};
  std::istringstream lines(output.substr(at));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::vector<std::string> row;
    for (std::string cell; cells >> cell;) row.push_back(cell);
    if (!row.empty() && row.front() == name) return row;
  }
  return {};
}

// Cell `column` of a row as a number; NaN when absent or missing (".").
inline double cellValue(const std::vector<std::string>& row, size_t column) {
  return column < row.size() && row[column] != "." ? std::stod(row[column]) : NAN;
}

// The cell under the header `column` in the first row that starts with `name` of the listed table
// `table` ("" when absent), cut at the spans of the dashes under the headers: blank cells (the
// Level columns of a coefficient outside any CLASS effect) keep their place.
inline std::string listedCell(const std::string& output, const std::string& table,
                              const std::string& name, const std::string& column) {
  const size_t at = output.find(table);
  if (at == std::string::npos) return {};
  std::istringstream lines(output.substr(at));
  std::string line, header, dashes;
  while (std::getline(lines, line) && line.rfind("--", 0) != 0) header = line;
  dashes = line;
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t i = 0; i < dashes.size();) {
    const size_t end = std::min(dashes.find(' ', i), dashes.size());
    spans.emplace_back(i, end);
    i = dashes.find_first_not_of(' ', end);
    if (i == std::string::npos) break;
  }
  const auto cell = [](const std::string& text, std::pair<size_t, size_t> span) {
    if (span.first >= text.size()) return std::string();
    std::string out = text.substr(span.first, span.second - span.first);
    out.erase(0, out.find_first_not_of(' '));
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
  };
  size_t wanted = spans.size();
  for (size_t k = 0; k < spans.size(); ++k)
    if (cell(header, spans[k]) == column) wanted = k;
  if (wanted == spans.size() || spans.empty()) return {};
  while (std::getline(lines, line) && !line.empty())
    if (cell(line, spans.front()) == name) return cell(line, spans[wanted]);
  return {};
}

// The ParameterEstimates row of `name`: its estimate and standard error, or NaN when absent.
inline std::pair<double, double> listedEstimate(const std::string& output,
                                                const std::string& name) {
  const auto number = [](const std::string& text) {
    return text.empty() || text == "." ? NAN : std::stod(text);
  };
  return {number(listedCell(output, "Parameter Estimates", name, "Estimate")),
          number(listedCell(output, "Parameter Estimates", name, "StdErr"))};
}

inline double listedLogLikelihood(const std::string& output) {
  const size_t at = output.find("Log Likelihood ");
  return at == std::string::npos ? NAN : std::stod(output.substr(at + 15));
}

inline double listedMaxAbsGradient(const std::string& output) {
  const size_t at = output.find("Maximum Absolute Gradient ");
  return at == std::string::npos ? NAN : std::stod(output.substr(at + 26));
}

// The Status cell of the ConvergenceStatus table (its one row follows the dashes).
inline int listedConvergenceStatus(const std::string& output) {
  const size_t at = output.find("Convergence Status");
  if (at == std::string::npos) return -1;
  const size_t dashes = output.find("\n-", at);
  if (dashes == std::string::npos) return -1;
  const size_t start = output.find('\n', dashes + 1) + 1;
  const std::string row = output.substr(start, output.find('\n', start) - start);
  return std::stoi(row.substr(row.find_last_of(' ') + 1));
}
