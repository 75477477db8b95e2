// The TestResults table and the coded column definitions its columns use.
#include "procs/limdep/output/test_results.h"

#include <algorithm>
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace limdep {
namespace {

// Carries test outcomes from the fit to the printed table in two stages. The TEST statements and
// their outcomes are first flattened into records, with the three statistics held in arrays by
// type; the writer then emits a row for each type a record requests. Columns are defined through
// one-letter codes, which return the cell that the writer fills before it sends a row. The type
// order Wald, likelihood ratio, Lagrange multiplier is shared by the arrays and the message
// numbers, so it must change in all places together.
constexpr int32_t kCommonSet = 235;  // the shared column headings
// Equals the width of the 'l' text columns that hold the names and labels.
constexpr size_t kNameCharacters = 256;

OutputTextObject* label(int32_t group, int32_t number) {
  return hostOutputCatalogText(group, number);
}

}  // namespace

CodedColumn ldvDefineCodedColumn(procs::OutputTableWriter& table, OutputTextObject* header,
                                 const char* name, const char* code) {
  CodedColumn column;
  // Only the first character counts; a null or empty code falls to the default and gets status 1.
  // Exactly one of the cells is set for a known code, so a caller must use the member that matches
  // its code.
  switch (code != nullptr ? code[0] : '\0') {
    case 'c':
    case 't':
      column.textCell = table.textColumn(name, header, 32);
      break;
    case 'l':
      column.textCell = table.textColumn(name, header, 256);
      break;
    case 'd':
      column.integer = table.integerColumn(name, header, kColInteger, 3);
      break;
    case 'i':
      column.integer = table.integerColumn(name, header, kColInteger, 6);
      break;
    case 'L':
      column.integer = table.integerColumn(name, header, kColCount, 6);
      break;
    case 'g':
      column.number = table.doubleColumn(name, header, 12, 89);
      break;
    case 'n':
      column.number = table.doubleColumn(name, header, 8, 89);
      break;
    case 's':
      column.number = table.doubleColumn(name, header, 5, 2);
      break;
    case 'p':
      column.number = table.formatColumn(name, header, "PVALUE");
      break;
    default:
      column.status = 1;
      break;
  }
  return column;
}

TestResultsInput ldvTestResultsInput(const std::vector<const TestRecord*>& tests,
                                     const std::vector<TestOutcome>& outcomes,
                                     const std::vector<std::string>& labels) {
  TestResultsInput input;
  for (size_t t = 0; t < tests.size(); ++t) {
    const TestRecord& test = *tests[t];
    TestResultRecord record;
    // The record's name (its statement's label, else its quoted label) names the test first.
    record.firstName = test.name;
    record.secondName = test.label;
    // Labels may be fewer than the tests; the remaining records keep an empty label.
    if (t < labels.size()) record.label = labels[t];
    record.requested[0] = (test.kindBits & kTestWald) != 0;
    record.requested[1] = (test.kindBits & kTestLikelihoodRatio) != 0;
    record.requested[2] = (test.kindBits & kTestLagrange) != 0;
    // Outcomes are matched to tests by position, so both lists must be in the same order.
    if (t < outcomes.size()) {
      const TestStatistics& s = outcomes[t].statistics;
      // The order here must match requested[] above, since the writer uses one index for both.
      const TestStatistic* byType[3] = {&s.wald, &s.likelihoodRatio, &s.lagrange};
      for (int32_t k = 0; k < 3; ++k) {
        record.statistic[k] = byType[k]->value;
        record.pValue[k] = byType[k]->pValue;
      }
      record.failed = outcomes[t].failed;
    } else {
      record.failed = true;  // never estimated
    }
    input.records.push_back(std::move(record));
  }
  return input;
}

// The index must be that of an existing record. It counts from 0 over all records, named ones
// included, so an unnamed record in third place is called "Test2".
std::string ldvTestResultName(const TestResultsInput& input, size_t index) {
  const TestResultRecord& record = input.records[index];
  if (!record.firstName.empty()) return record.firstName.substr(0, kNameCharacters);
  if (!record.secondName.empty()) return record.secondName.substr(0, kNameCharacters);
  if (input.endogeneityTest) return "Endogeneity Test";
  if (input.overidentificationTest) return "Overid Test";
  return "Test" + std::to_string(index);
}

void ldvWriteTestResults(const LdvOutputSink& sink, const TestResultsInput& input) {
  if (input.records.empty()) return;
  procs::OutputTableWriter table(sink.manager, "TestResults",
                                 label(kLdvMessageSet, kMsgTestResultsTitle));
  const CodedColumn test =
      ldvDefineCodedColumn(table, label(kLdvMessageSet, kMsgTestColumnHeading), "Test", "l");
  const CodedColumn type =
      ldvDefineCodedColumn(table, label(kCommonSet, kCommonMsgTypeHeading), "Type", "t");
  const CodedColumn statistic =
      ldvDefineCodedColumn(table, label(kCommonSet, kCommonMsgStatisticHeading), "Statistic", "s");
  const CodedColumn probability =
      ldvDefineCodedColumn(table, hostOutputName("", 0), "ProbChiSq", "p");
  const CodedColumn text =
      ldvDefineCodedColumn(table, label(kLdvMessageSet, kMsgLabelColumnHeading), "Label", "l");
  table.templateVariable("maxnaml", std::max(12, 15));
  table.publish("nuv.drav.TestResults", procs::OutputRecords());
  for (size_t i = 0; i < input.records.size(); ++i) {
    const TestResultRecord& record = input.records[i];
    // Name and label are set once per record and serve all its rows.
    table.setText(test.textCell, ldvTestResultName(input, i));
    table.setText(text.textCell, record.label.substr(0, kNameCharacters));
    // A record that requests Wald and Lagrange multiplier gives two rows; one that requests
    // nothing gives none. A failed record keeps its rows, with the statistic and p-value missing.
    for (int32_t kind = 0; kind < 3; ++kind) {
      if (!record.requested[kind]) continue;
      char name[16];  // the type's name, blank-padded to 16 characters
      // The three type names must be consecutive messages in the order of the types. The text is
      // built from the returned length, not from a terminator, and a negative return gives an
      // empty text.
      const int32_t n =
          hostCopyMessageText(name, sizeof name, kLdvMessageSet, kMsgTestKindFirst + kind, nullptr);
      table.setText(type.textCell, std::string(name, static_cast<size_t>(std::max(0, n))));
      *statistic.number = record.failed ? kRtMissing : record.statistic[kind];
      *probability.number = record.failed ? kRtMissing : record.pValue[kind];
      table.row();
    }
  }
  table.finish();
}

}  // namespace limdep
