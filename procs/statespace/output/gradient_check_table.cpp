// The gradient check table of a fit's four checks.
#include "procs/statespace/output/gradient_check_table.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/table_conventions.h"

namespace ssm {
namespace {

// The first entry of a check with parameter index j, or -1.
int32_t firstEntry(const SspGradCheckResult& check, int32_t count, int32_t j) {
  // The scan runs from the front, so if an index occurs twice the earlier entry wins and the later
  // one is never read.
  for (int32_t e = 0; e < count; ++e)
    if (check.indexes[e] == j) return e;
  return -1;
}

// The usable entry count of a check over n parameters: at most n (its values hold 2n doubles).
int32_t usableCount(const SspGradCheckResult& check, int32_t n) {
  // A check without both arrays counts as empty, whatever its count says. Otherwise the clamp
  // turns a negative count into 0 and cuts a larger one to n, which keeps the positions e and n +
  // e inside the 2n values.
  if (check.values == nullptr || check.indexes == nullptr) return 0;
  return std::clamp(check.count, 0, n);
}

// A catalogue text copied the way the output system shows it, within `size` characters.
OutputTextObject* copiedText(int32_t number, const std::vector<std::string>& arguments,
                             size_t size) {
  std::string text = sspOutText(number, arguments);
  // The cut counts bytes, and the shortened length is what is passed on.
  if (text.size() > size) text.resize(size);
  return hostOutputName(text.c_str(), static_cast<int64_t>(text.size()));
}

}  // namespace

std::vector<SspGradCheckRow> sspGradCheckRows(const SspGradCheckResult& forward,
                                              const SspGradCheckResult& central, int32_t n) {
  std::vector<SspGradCheckRow> rows;
  const int32_t cf = usableCount(forward, n), cc = usableCount(central, n);
  for (int32_t j = 0; j < n; ++j) {
    // The loop runs over parameter indexes, not entries, so the rows come out in index order
    // however the checks stored them. With n = 3, forward indexes {2, 0} and central indexes {0,
    // 1, 2}, the rows are j = 0 (k = 1, l = 0) and j = 2 (k = 0, l = 2); j = 1 has no forward
    // entry and is skipped.
    const int32_t k = firstEntry(forward, cf, j);
    if (k < 0) continue;
    const int32_t l = firstEntry(central, cc, j);
    if (l < 0) continue;
    // The first n values hold the analytic components and the next n the differences, both by
    // entry position. The offset is n, not the entry count: with n = 3 and l = 2 the central pair
    // is values[2] and values[5].
    rows.push_back({j, central.values[l], forward.values[n + k], central.values[n + l]});
  }
  return rows;
}

SspGradCheckView sspGradCheckViewOf(const SspGradCheckSet& checks) {
  SspGradCheckView view;
  // A slot's enumerator is also its position in the view's array, which is how the table picks its
  // pair later.
  for (const SspGradCheckSlot slot : {kSspCheckForwardInit, kSspCheckCentralInit,
                                      kSspCheckForwardFinal, kSspCheckCentralFinal})
    view.checks[slot] = checks.result(slot);
  view.parmCount = checks.parmCount();
  return view;
}

void sspTabGradCheck(SspContext& context, const SspGradCheckView& view, int32_t mode) {
  if (context.options.noPrint != 0) return;
  // Any mode other than kSspCheckAtStart selects the checks at the solution.
  const bool start = mode == kSspCheckAtStart;
  const SspGradCheckResult& forward =
      view.checks[start ? kSspCheckForwardInit : kSspCheckForwardFinal];
  const SspGradCheckResult& central =
      view.checks[start ? kSspCheckCentralInit : kSspCheckCentralFinal];
  const int32_t n = std::max(0, view.parmCount);
  const int32_t note = start ? kMsgGradCheckStart : kMsgGradCheckSolution;
  // These are the counts as recorded, before they are limited to n, so the text may show a larger
  // count than the number of entries searched.
  const std::vector<std::string> counts{std::to_string(forward.count),
                                        std::to_string(central.count)};
  if (forward.count <= 0 || central.count <= 0) {
    sspMessage(context.host, kProcNote, note, counts);
    return;
  }
  void* manager = sspOutManager(context);
  if (manager == nullptr) return;
  procs::OutputTableWriter t(manager, "GradCheck", nullptr, n);
  auto header = [](int32_t label) { return hostOutputCatalogText(kSspMessageGroup, label); };
  int32_t* index = t.integerColumn("Index", header(5017), kColInteger, 5);
  double* analytic = t.doubleColumn("Analytic", header(5018), -1, -1, 5);
  double* forwardCell = t.doubleColumn("Forward", header(5019), -1, -1, 5);
  double* forwardDeviation = t.doubleColumn("FDIF", header(5021), -1, -1, 5);
  double* centralCell = t.doubleColumn("Central", header(5020), -1, -1, 5);
  double* centralDeviation = t.doubleColumn("CDIF", header(5022), -1, -1, 5);
  procs::OutputRecords dynamics;
  // The footnote is the same text, with the same counts, that goes to the log when a check is
  // empty.
  dynamics.dynamicText("footnote", copiedText(note, counts, 256));
  dynamics.dynamicText("init",
                       copiedText(start ? kMsgGradCheckAtStart : kMsgGradCheckAtSolution, {}, 32));
  t.publish("nuv.SSM.GradCheck", std::move(dynamics));
  const std::vector<SspGradCheckRow> rows = sspGradCheckRows(forward, central, n);
  for (const SspGradCheckRow& row : rows) {
    *index = row.index;
    *analytic = row.analytic;
    *forwardCell = row.forward;
    *centralCell = row.central;
    *forwardDeviation = std::fabs(row.analytic - row.forward);
    *centralDeviation = std::fabs(row.analytic - row.central);
    t.row();
  }
  t.finish();
  // The table is already published and finished here, so two checks without a common parameter
  // leave an empty table and this note.
  if (rows.empty()) sspMessage(context.host, kProcNote, kMsgGradCheckNoRows);
}

}  // namespace ssm
