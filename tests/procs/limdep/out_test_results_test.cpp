// The TestResults table driven by hand-made test records through the host output system: one
// row per requested statistic in the order Wald, likelihood ratio, Lagrange multiplier, the
// names of unnamed tests, missing cells for a test that could not be computed, and the coded
// column definitions.
#include "procs/limdep/output/test_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/output/output_system.h"
#include "procs/common/output_protocol.h"
#include "procs/common/procedure_frame.h"

namespace limdep {
namespace {

using Row = std::vector<std::string>;

class OutTestResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::OutputSinks sinks;
    sinks.table = [this](host::ReportTable t) { tables.push_back(std::move(t)); };
    system = std::make_unique<host::OutputSystem>(std::move(sinks));
    scope = std::make_unique<host::OutputSystem::Scope>(system.get());
    procs::procKeepHostVector(system->hostVector());
    ASSERT_EQ(hostOutputInit(&root, system->stepContext()), 0);
    procs::OutputRecords r;
    r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager");
    r.handle(kKeyNewObject, nullptr).integer(kKeyMessageGroup, 688);
    ASSERT_EQ(ucpDispatchObjectOp(root, nullptr, kOpCreate, r.size(), r.data()), 0);
    sink.manager = r.handleOf(kKeyNewObject);
  }
  void TearDown() override {
    ucpReleaseObject(sink.manager);
    procs::procKeepHostVector(nullptr);
  }

  std::vector<host::ReportTable> tables;
  std::unique_ptr<host::OutputSystem> system;
  std::unique_ptr<host::OutputSystem::Scope> scope;
  void* root = nullptr;
  LdvOutputSink sink;
};

TestResultRecord record(const std::string& secondName, const std::string& label,
                        std::vector<int> types) {
  TestResultRecord r;
  r.secondName = secondName;
  r.label = label;
  for (int k : types) {
    r.requested[k] = true;
    r.statistic[k] = 1.5 + k;  // 1.5, 2.5, 3.5
    r.pValue[k] = 0.25 * (k + 1);
  }
  return r;
}

// A named test asking for all three statistics gives three rows A, B, C with the same Test and
// Label texts; unnamed tests are Test1 and Test3 by their place among the records; a test that
// asks for no statistic gives no row; a failed test shows missing statistics and p-values.
TEST_F(OutTestResultsTest, OneRowPerRequestedStatisticInTypeOrder) {
  TestResultsInput in;
  in.records.push_back(record("kids", "youngkids = 0, oldkids = 0", {2, 0, 1}));
  in.records.push_back(record("", "education = 0", {0}));
  in.records.push_back(record("", "age = 0", {}));
  TestResultRecord failed = record("", "income = 1", {1, 2});
  failed.failed = true;
  in.records.push_back(failed);
  ldvWriteTestResults(sink, in);
  ASSERT_EQ(tables.size(), 1u);
  const host::ReportTable& t = tables[0];
  EXPECT_EQ(t.title, "Test Results");
  EXPECT_EQ(t.headers, (Row{"Test", "Type", "Statistic", "ProbChiSq", "Label"}));
  ASSERT_EQ(t.rows.size(), 6u);
  EXPECT_EQ(t.rows[0], (Row{"kids", "Wald", "1.50", "0.2500", "youngkids = 0, oldkids = 0"}));
  EXPECT_EQ(t.rows[1], (Row{"kids", "L.R.", "2.50", "0.5000", "youngkids = 0, oldkids = 0"}));
  EXPECT_EQ(t.rows[2], (Row{"kids", "L.M.", "3.50", "0.7500", "youngkids = 0, oldkids = 0"}));
  EXPECT_EQ(t.rows[3], (Row{"Test1", "Wald", "1.50", "0.2500", "education = 0"}));
  EXPECT_EQ(t.rows[4], (Row{"Test3", "L.R.", ".", ".", "income = 1"}));
  EXPECT_EQ(t.rows[5], (Row{"Test3", "L.M.", ".", ".", "income = 1"}));
}

TEST_F(OutTestResultsTest, NamesFallBackInOrderAndAreCutAt256Characters) {
  TestResultsInput in;
  in.records.push_back(record("", "", {0}));
  in.records[0].firstName = "first";
  in.records[0].secondName = "second";
  in.records.push_back(record(std::string(300, 'n'), "", {0}));
  in.records.push_back(record("", "", {0}));
  EXPECT_EQ(ldvTestResultName(in, 0), "first");
  EXPECT_EQ(ldvTestResultName(in, 1), std::string(256, 'n'));
  EXPECT_EQ(ldvTestResultName(in, 2), "Test2");
  in.overidentificationTest = true;
  EXPECT_EQ(ldvTestResultName(in, 2), "Overid Test");
  in.endogeneityTest = true;  // the endogeneity test's name comes first
  EXPECT_EQ(ldvTestResultName(in, 2), "Endogeneity Test");
  EXPECT_EQ(ldvTestResultName(in, 0), "first");
}

TEST_F(OutTestResultsTest, NoRecordNoTable) {
  ldvWriteTestResults(sink, TestResultsInput{});
  EXPECT_TRUE(tables.empty());
}

// The coded columns: each code's cell kind and display (best format for 'g' and 'n', two
// decimals for 's', the p-value format for 'p'); an unknown code defines nothing.
TEST_F(OutTestResultsTest, CodedColumnsByTheirCode) {
  {
    procs::OutputTableWriter t(sink.manager, "Coded", nullptr);
    const char* codes[] = {"c", "t", "l", "d", "i", "L", "g", "n", "s", "p"};
    std::vector<CodedColumn> columns;
    for (const char* code : codes) {
      columns.push_back(ldvDefineCodedColumn(t, nullptr, code, code));
      EXPECT_EQ(columns.back().status, 0) << code;
    }
    const CodedColumn unknown = ldvDefineCodedColumn(t, nullptr, "x", "x");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.number, nullptr);
    EXPECT_EQ(unknown.integer, nullptr);
    EXPECT_EQ(unknown.textCell, -1);
    t.publish("nuv.drav.Coded", procs::OutputRecords());
    for (size_t k = 0; k < 3; ++k) t.setText(columns[k].textCell, "text" + std::to_string(k));
    *columns[3].integer = 7;
    *columns[4].integer = 123456;
    *columns[5].integer = 42;
    *columns[6].number = 1.0 / 3.0;
    *columns[7].number = 2.0 / 3.0;
    *columns[8].number = 3.14159;
    *columns[9].number = 0.00001;
    t.row();
    *columns[9].number = 0.123456;
    t.row();
    t.finish();
  }
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].rows.size(), 2u);
  const Row& row = tables[0].rows[0];
  EXPECT_EQ(Row(row.begin(), row.begin() + 6),
            (Row{"text0", "text1", "text2", "7", "123456", "42"}));
  EXPECT_NEAR(std::stod(row[6]), 1.0 / 3.0, 1e-8);
  EXPECT_NEAR(std::stod(row[7]), 2.0 / 3.0, 1e-5);
  EXPECT_EQ(row[8], "3.14");
  EXPECT_EQ(row[9], "<.0001");
  EXPECT_EQ(tables[0].rows[1][9], "0.1235");
}

}  // namespace
}  // namespace limdep
