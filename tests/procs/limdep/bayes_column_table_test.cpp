// Column tables and their generic output tables through the host output system: the column
// names a new table gets, the row counter, integer, double and character columns, labels and
// column templates, an empty table, and the data set hand-off (the table is published as a data
// set, not listed).
#include "procs/limdep/output/column_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/output/output_system.h"
#include "procs/common/output_protocol.h"

namespace limdep {
namespace {

using Row = std::vector<std::string>;

class BayesColumnTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::OutputSinks sinks;
    sinks.table = [this](host::ReportTable t) { listed.push_back(std::move(t)); };
    sinks.dataSet = [this](host::ReportTable t) { tables.push_back(std::move(t)); };
    sinks.plotData = [this](const host::PlotData& d) { plots.push_back(d); };
    system = std::make_unique<host::OutputSystem>(std::move(sinks));
    scope = std::make_unique<host::OutputSystem::Scope>(system.get());
    procs::procKeepHostVector(system->hostVector());
    ASSERT_EQ(hostOutputInit(&root, system->stepContext()), 0);
    procs::OutputRecords r;
    r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager");
    r.handle(kKeyNewObject, nullptr).integer(kKeyMessageGroup, 688);
    ASSERT_EQ(ucpDispatchObjectOp(root, nullptr, kOpCreate, r.size(), r.data()), 0);
    request.manager = r.handleOf(kKeyNewObject);
    request.name = "PosteriorSample";
    request.label = "Posterior Sample";
    request.templatePath = "nuv.drav.BayesianSample";
  }
  void TearDown() override {
    ucpReleaseObject(request.manager);
    procs::procKeepHostVector(nullptr);
  }
  std::vector<host::ReportTable> tables, listed;
  std::vector<host::PlotData> plots;
  std::unique_ptr<host::OutputSystem> system;
  std::unique_ptr<host::OutputSystem::Scope> scope;
  void* root = nullptr;
  GenericRowTableRequest request;
};

TEST_F(BayesColumnTableTest, NewTablesNameTheirColumns) {
  const auto names = [](const ColumnTable& t) {
    std::vector<std::string> out;
    for (const ColumnDescriptor& d : t.columns()) out.push_back(d.name);
    return out;
  };
  EXPECT_EQ(names(bayCreateColumnTable("t", {}, 3)),
            (std::vector<std::string>{"Observation0", "Observation1", "Observation2"}));
  EXPECT_EQ(names(bayCreateColumnTable("t", {}, 0)), (std::vector<std::string>{"Observation"}));
  EXPECT_EQ(names(bayCreateColumnTable("t", {"a", "b"}, 2)), (std::vector<std::string>{"a", "b"}));
}

TEST_F(BayesColumnTableTest, RowsCountersKindsAndLabels) {
  ColumnTable t("sample");
  t.addColumn("Iteration", kColumnInteger);
  t.addColumn("Beta", kColumnDouble, 8, "Slope");
  t.addColumn("Chain", kColumnCharacter, 6);
  for (int k = 0; k < 3; ++k) {
    std::vector<char> row(static_cast<size_t>(t.rowLength()), ' ');
    const int32_t iteration = 100 + k;
    const double beta = 0.5 * k;
    std::memcpy(row.data(), &iteration, 4);
    std::memcpy(row.data() + 4, &beta, 8);
    std::memcpy(row.data() + 12, k == 0 ? "first " : "other ", 6);
    t.addRow(row.data());
  }
  // The first column as its own integers, then as a row counter.
  bool handed = false;
  request.dataSet = [&handed](const ColumnTable& table) { handed = table.rowCount() == 3; };
  bayWriteGenericRowTable(t, request);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_TRUE(handed);
  EXPECT_EQ(tables[0].columnNames, (Row{"Iteration", "Beta", "Chain"}));
  EXPECT_EQ(tables[0].columnTemplates, (Row{"GenericRowVariable", "GenericVariable", "rowname"}));
  EXPECT_EQ(tables[0].headers[1], "Slope");
  EXPECT_EQ(tables[0].headers[2], "Chain");  // no label: the name
  EXPECT_EQ(tables[0].rows, (std::vector<Row>{{"100", "0", "first"}, {"101", "0.5", "other"},
                                              {"102", "1", "other"}}));
  request.rowNumbers = true;
  bayWriteGenericRowTable(t, request);
  EXPECT_EQ(tables[1].rows[2][0], "3");
  EXPECT_EQ(tables[1].columnTemplates[0], "GenericRowVariable");
  // No rows: the columns alone.
  ColumnTable empty = bayCreateColumnTable("e", {"x"}, 1);
  bayWriteGenericRowTable(empty, request);
  EXPECT_EQ(tables[2].columnNames, (Row{"x"}));
  EXPECT_TRUE(tables[2].rows.empty());
  EXPECT_TRUE(listed.empty());  // data sets stay out of the listing

  // As plot data: the reference leads to the published object, whose columns keep their
  // templates, and the character column is found as the rows' labels.
  request.rowNumbers = false;
  request.plotData = true;
  PublishedRowTable published = bayWriteGenericRowTable(t, request);
  EXPECT_NE(published.reference, nullptr);
  ASSERT_NE(published.writer, nullptr);
  published.writer->finish();
  ASSERT_EQ(plots.size(), 1u);
  ASSERT_NE(plots[0].rowNames(), nullptr);
  EXPECT_EQ(plots[0].rowNames()->name, "Chain");
  EXPECT_EQ(plots[0].rowNames()->texts, (Row{"first", "other", "other"}));
  EXPECT_EQ(plots[0].column("Beta")->templatePath, "GenericVariable");
  EXPECT_TRUE(listed.empty());
}

}  // namespace
}  // namespace limdep
