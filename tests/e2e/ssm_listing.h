// Reading the text listing of PROC SSM steps: the listing cut into its steps, the rows of the
// estimate tables ("Named Parameter Estimates", "Model Parameter Estimates"), one parameter's
// estimate, and the number that follows a label (a fit statistic's row).
#pragma once

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// The listing split at the step notes, one text per PROC SSM step.
inline std::vector<std::string> ssmSteps(const std::string& out) {
  std::vector<std::string> found;
  const std::string note = "NOTE: PROC SSM step at line";
  for (size_t at = out.find(note); at != std::string::npos;) {
    const size_t next = out.find(note, at + 1);
    found.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return found;
}

// A listed number; "." (missing) and anything else that is not a number: NaN.
inline double ssmNumber(const std::string& cell) {
  try {
    return std::stod(cell);
  } catch (const std::exception&) {
    return NAN;
  }
}

inline std::vector<std::string> ssmCells(const std::string& line) {
  std::istringstream cells(line);
  std::vector<std::string> out;
  for (std::string cell; cells >> cell;) out.push_back(cell);
  return out;
}

// The cells of the rows of the first table titled `title` in `step`: the lines after the rule
// under its column headings, up to the first empty line; none when the step has no such table.
inline std::vector<std::vector<std::string>> ssmTableRows(const std::string& step,
                                                          const std::string& title) {
  std::vector<std::vector<std::string>> rows;
  const size_t at = step.find(title);
  if (at == std::string::npos) return rows;
  std::istringstream lines(step.substr(at));
  std::string line;
  while (std::getline(lines, line) && line.rfind("---", 0) != 0) {
  }
  while (std::getline(lines, line) && !line.empty()) rows.push_back(ssmCells(line));
  return rows;
}

// A unit of the last digit of a printed number ("-0.000224946": 1e-9, "1.2e-08": 1e-9).
inline double ssmLastDigit(const std::string& cell) {
  const size_t e = cell.find_first_of("eE");
  const std::string mantissa = cell.substr(0, e);
  const size_t point = mantissa.find('.');
  const int decimals =
      point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  const int exponent = e == std::string::npos ? 0 : std::stoi(cell.substr(e + 1));
  return std::pow(10.0, exponent - decimals);
}

struct SsmEstimate {
  double value, standardError;
};

// The rows of the first table titled `title` in `step`, in order: the last three cells of a row
// are the estimate, its standard error and the t value.
inline std::vector<SsmEstimate> ssmEstimateRows(const std::string& step, const std::string& title) {
  std::vector<SsmEstimate> rows;
  for (const std::vector<std::string>& c : ssmTableRows(step, title)) {
    if (c.size() < 4) break;
    rows.push_back({ssmNumber(c[c.size() - 3]), ssmNumber(c[c.size() - 2])});
  }
  return rows;
}

// The estimate of the first model parameter row of `component` whose cells hold the words of
// `parameter` in a run ("Damping" matches "Damping Factor", "AR 1" the cells "AR" "1"); NaN
// when absent.
inline double ssmModelEstimate(const std::string& step, const std::string& component,
                               const std::string& parameter) {
  const std::vector<std::string> wanted = ssmCells(parameter);
  for (const std::vector<std::string>& c : ssmTableRows(step, "Model Parameter Estimates")) {
    if (c.size() < 5 || c[0] != component) continue;
    // The words stand between the component and the last three cells.
    for (size_t k = 1; k + wanted.size() + 3 <= c.size(); ++k) {
      size_t w = 0;
      while (w < wanted.size() && c[k + w] == wanted[w]) ++w;
      if (w == wanted.size()) return ssmNumber(c[c.size() - 3]);
    }
  }
  return NAN;
}

// The estimate of the named parameter `name`; NaN when absent.
inline double ssmNamedEstimate(const std::string& step, const std::string& name) {
  const size_t at = step.find("Named Parameter Estimates");
  if (at == std::string::npos) return NAN;
  std::istringstream lines(step.substr(at));
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> c = ssmCells(line);
    if (c.size() >= 2 && c[0] == name) return ssmNumber(c[1]);
  }
  return NAN;
}

// The number that follows the first `label` of the text (a fit statistic's row: "Diffuse Log
// Likelihood", "Profile Log Likelihood"); NaN when absent.
inline double ssmListedValue(const std::string& text, const std::string& label) {
  const size_t at = text.find(label + " ");
  if (at == std::string::npos) return NAN;
  std::istringstream cells(text.substr(at + label.size()));
  std::string cell;
  cells >> cell;
  return ssmNumber(cell);
}

struct SsmCheckRow {
  int index;
  double analytic, central;
};

// The rows of the gradient check table titled "Gradient Check: " + `title` ("Starting values" or
// "Solution"): the parameter's index, the analytic gradient and the central difference.
inline std::vector<SsmCheckRow> ssmGradCheckRows(const std::string& step,
                                                 const std::string& title) {
  std::vector<SsmCheckRow> rows;
  const size_t at = step.find("Gradient Check: " + title);
  if (at == std::string::npos) return rows;
  const size_t header = step.find("\nIndex", at);
  if (header == std::string::npos) return rows;
  std::istringstream lines(step.substr(header + 1));
  std::string line;
  std::getline(lines, line);  // header
  std::getline(lines, line);  // rule
  while (std::getline(lines, line) && !line.empty()) {
    const std::vector<std::string> c = ssmCells(line);
    if (c.size() < 6) break;
    rows.push_back({std::stoi(c[0]), ssmNumber(c[1]), ssmNumber(c[4])});
  }
  return rows;
}

// The analytic gradient and the central difference of the first row of the listing's first
// gradient check table (GRADCHECK$, at the starting values); empty when there is none.
inline std::vector<double> ssmFirstGradientCheckRow(const std::string& out) {
  const size_t table = out.find("Gradient Check: Starting values");
  const size_t rule = table == std::string::npos ? table : out.find("\n-----", table);
  if (rule == std::string::npos) return {};
  std::istringstream lines(out.substr(rule + 1));
  std::string line;
  std::getline(lines, line);  // the rule
  std::getline(lines, line);
  const std::vector<std::string> c = ssmCells(line);
  if (c.size() < 6) return {};
  return {ssmNumber(c[1]), ssmNumber(c[4])};
}
