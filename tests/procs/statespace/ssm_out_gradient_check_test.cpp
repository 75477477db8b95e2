// The gradient check table (GRADCHECK$) of a fit's four checks: the rows of the parameters both
// checks at a point examined, their columns and the notes of an empty check, of no common
// parameter and of no print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs/statespace/output/gradient_check_table.h"
#include "ssm_out_fixture.h"

namespace {

using ssm_test::OutFixture;
using ssm_test::text;
using Texts = std::vector<std::string>;

// Four parameters. The forward check lists 0, 2 and 2 again (whose second entry does not
// count), the central check 2, 1 and 0; parameter 1 lacks a forward entry and 3 both.
struct CheckModel : OutFixture {
  struct LoggedHost {
    ProcHost table{};
    Texts log;
  } host;
  std::vector<double> forward{1.0, 2.0, 9.0, 0, 1.01, 2.02, 99.0, 0};
  std::vector<int32_t> forwardIndex{0, 2, 2};
  std::vector<double> central{2.0, -3.0, 1.0, 0, 2.0001, -3.0002, 0.9999, 0};
  std::vector<int32_t> centralIndex{2, 1, 0};
  ssm::SspGradCheckView view;
  explicit CheckModel(bool start) {
    host.table.log = [](ProcHost* h, int32_t, int32_t, int32_t, const char* text) {
      reinterpret_cast<LoggedHost*>(h)->log.emplace_back(text);
    };
    context.host = &host.table;
    view.parmCount = 4;
    const int forwardSlot = start ? ssm::kSspCheckForwardInit : ssm::kSspCheckForwardFinal;
    const int centralSlot = start ? ssm::kSspCheckCentralInit : ssm::kSspCheckCentralFinal;
    view.checks[forwardSlot] = {3, forward.data(), forwardIndex.data()};
    view.checks[centralSlot] = {3, central.data(), centralIndex.data()};
  }
};

TEST(SsmOutGradCheckTest, RowsOfTheParametersBothChecksExamined) {
  for (const bool start : {true, false}) {
    CheckModel f(start);
    ssm::sspTabGradCheck(f.context, f.view,
                         start ? ssm::kSspCheckAtStart : ssm::kSspCheckAtSolution);
    const host::ReportTable& t = f.table("GradCheck");
    EXPECT_EQ(t.templateName, "nuv.SSM.GradCheck");
    EXPECT_EQ(t.columnNames, (Texts{"Index", "Analytic", "Forward", "FDIF", "Central", "CDIF"}));
    EXPECT_EQ(t.headers, (Texts{text(5017), text(5018), text(5019), text(5021), text(5020),
                                text(5022)}));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(f.column("GradCheck", "Index"), (Texts{"0", "2"}));
    // The analytic value is the central check's; the forward check's own is not shown.
    const double expected[2][5] = {{1.0, 1.01, 0.01, 0.9999, 1e-4},
                                   {2.0, 2.02, 0.02, 2.0001, 1e-4}};
    const char* columns[] = {"Analytic", "Forward", "FDIF", "Central", "CDIF"};
    for (size_t r = 0; r < 2; ++r)
      for (size_t c = 0; c < 5; ++c)
        EXPECT_NEAR(f.number("GradCheck", r, columns[c]), expected[r][c], 1e-9) << r << c;
    EXPECT_TRUE(f.host.log.empty());
    // The other point's checks are empty: their note, with both counts, instead of a table.
    CheckModel other(start);
    ssm::sspTabGradCheck(other.context, other.view,
                         start ? ssm::kSspCheckAtSolution : ssm::kSspCheckAtStart);
    EXPECT_FALSE(other.has("GradCheck"));
    EXPECT_EQ(other.host.log, (Texts{text(start ? 5016 : 5015, {"0", "0"})}));
  }
}

TEST(SsmOutGradCheckTest, NoCommonParameterAndNoPrint) {
  {  // The checks share no parameter: the table has no rows and a note follows.
    CheckModel f(true);
    f.centralIndex = {3, 3, 1};
    ssm::sspTabGradCheck(f.context, f.view, ssm::kSspCheckAtStart);
    EXPECT_TRUE(f.table("GradCheck").rows.empty());
    EXPECT_EQ(f.host.log, (Texts{text(5025)}));
  }
  {  // One side empty: the note with the counts, forward first.
    CheckModel f(true);
    f.view.checks[ssm::kSspCheckCentralInit].count = 0;
    ssm::sspTabGradCheck(f.context, f.view, ssm::kSspCheckAtStart);
    EXPECT_FALSE(f.has("GradCheck"));
    EXPECT_EQ(f.host.log, (Texts{text(5015, {"3", "0"})}));
  }
  {  // Indexes past the parameters and counts past n are ignored.
    CheckModel f(true);
    f.forwardIndex = {7, 2, -1};
    f.view.checks[ssm::kSspCheckCentralInit].count = 40;
    const std::vector<ssm::SspGradCheckRow> rows = ssm::sspGradCheckRows(
        f.view.checks[ssm::kSspCheckForwardInit],
        f.view.checks[ssm::kSspCheckCentralInit], 3);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].index, 2);
  }
  {  // No-print: nothing.
    CheckModel f(true);
    f.context.options.noPrint = 1;
    ssm::sspTabGradCheck(f.context, f.view, ssm::kSspCheckAtStart);
    EXPECT_TRUE(f.out.tables.empty());
    EXPECT_TRUE(f.host.log.empty());
  }
}

}  // namespace
