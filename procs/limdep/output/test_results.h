// The TestResults table: one row per requested statistic (Wald, likelihood ratio, Lagrange
// multiplier) of every TEST statement or specification test of a fit, and the coded column
// definitions it is built from (a one-letter code names a column's kind, width and format).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/common/output_protocol.h"
#include "procs/limdep/estimation/estimate_with_tests.h"
#include "procs/limdep/output/printed_tables.h"

namespace limdep {

// One test's outcome as the table shows it. Types: 0 Wald, 1 likelihood ratio, 2 Lagrange
// multiplier.
struct TestResultRecord {
  std::string firstName;   // the test's name: its statement's label, else its text label
  std::string secondName;  // its text label, when it has one
  std::string label;       // the restrictions it tests, as text
  bool requested[3] = {false, false, false};
  double statistic[3] = {kRtMissing, kRtMissing, kRtMissing};
  double pValue[3] = {kRtMissing, kRtMissing, kRtMissing};
  bool failed = false;  // not computable: every requested row shows missing values
};

struct TestResultsInput {
  std::vector<TestResultRecord> records;
  bool endogeneityTest = false;         // an endogeneity test is being run
  bool overidentificationTest = false;  // an overidentification test is being run
};

// A column defined by code: the bound cell the writer fills (a double, an int or a text cell,
// by the code's kind) and the status, 0 when the column was defined, 1 for an unknown code.
struct CodedColumn {
  int32_t status = 0;
  double* number = nullptr;
  int32_t* integer = nullptr;
  int32_t textCell = -1;
};

// 'c', 't' text of 32; 'l' text of 256; 'd' int of width 3, 'i' of width 6, 'L' a count of
// width 6; 'g' double of width 12 and 'n' of width 8 in the best format; 's' width 5 with two
// decimals; 'p' a p-value. Any other code is refused (status 1, nothing defined).
CodedColumn ldvDefineCodedColumn(procs::OutputTableWriter& table, OutputTextObject* label,
                                 const char* name, const char* code);

// The Test column's text of record `index`: its first name, else its second name (each cut to
// 256 characters), else "Endogeneity Test" or "Overid Test" while such a test runs, else
// "Test" followed by the index.
std::string ldvTestResultName(const TestResultsInput& input, size_t index);

// The records of a fit's TEST statements: per test its text label, the text of its
// restrictions (`labels`, by test), the types it asks for and the statistics of `outcomes`.
TestResultsInput ldvTestResultsInput(const std::vector<const TestRecord*>& tests,
                                     const std::vector<TestOutcome>& outcomes,
                                     const std::vector<std::string>& labels);

// Writes the TestResults table; nothing when there is no record.
void ldvWriteTestResults(const LdvOutputSink& sink, const TestResultsInput& input);

}  // namespace limdep
