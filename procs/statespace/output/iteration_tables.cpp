// ConvergenceStatus and IterationHistory of the state space procedure.
#include "procs/statespace/output/iteration_tables.h"

#include <string>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/output/table_conventions.h"

namespace ssm {
namespace {

// The message of status s, and whether it takes the count as argument.
int32_t statusMessage(int32_t s, bool* withCount) {
  *withCount = s == 0 || s == 2;
  // Only statuses 0 and 2 put the count into their text. Every code other than 0, 1 and 2,
  // negative ones included, gets the general message at the end.
  if (s == 0) return kMsgConverged;
  if (s == 1) return kMsgIterationLimit;
  if (s == 2) return kMsgStopped;
  return kMsgOptimizerOther;
}

}  // namespace

void sspWarnNotConverged(const SspContext& context, int32_t s) {
  if (s != 0) sspMessage(context.host, kProcWarning, kMsgNotConverged, {std::to_string(s)});
}

int32_t sspTabConvergenceStatus(SspContext& context) {
  return sspReportConvergence(context, context.estimation.convergenceCode,
                              context.estimation.iterationCount);
}

int32_t sspReportConvergence(const SspContext& context, int32_t s, int32_t m) {
  bool withCount = false;
  const int32_t message = statusMessage(s, &withCount);
  // The string must stay alive as long as argument is used, because argument points into its
  // buffer.
  const std::string count = std::to_string(m);
  const char* argument = withCount ? count.c_str() : nullptr;
  // This branch comes before the manager is asked for, so the reason reaches the log even when
  // there is no output manager.
  if (context.options.noPrint != 0) {
    hostIssueMessage(kProcNote, kSspMessageGroup, message, argument);
    return 0;
  }
  void* manager = sspOutManager(context);
  if (manager == nullptr) return 0;
  // The text is built by the call that accepts an argument only when the status has a count to
  // insert; the other messages are fetched as they stand.
  OutputTextObject* reason = withCount ? hostOutputCatalogLabel(kSspMessageGroup, message, argument)
                                       : hostOutputCatalogText(kSspMessageGroup, message);
  SspOutTable t(manager, "ConvergenceStatus", hostOutputCatalogText(kSspMessageGroup, 5006));
  OutputTextObject** reasonCell = t.writer().textObjectColumn("Reason", nullptr);
  int32_t* status = t.writer().integerColumn("Status", nullptr, kColInteger);
  t.writer().publish("nuv.SSM.ConvergenceStatus", procs::OutputRecords());
  *reasonCell = reason;
  *status = s;
  t.row();
  t.finish();
  return 0;
}

void sspTabIterationHistory(SspContext& context) {
  void* manager = sspOutManager(context);
  if (manager == nullptr) return;
  SspOutTable t(manager, "IterationHistory",
                hostOutputCatalogLabel(kSspMessageGroup, 1350, nullptr));
  auto label = [](int32_t n) { return hostOutputCatalogLabel(kSspMessageGroup, n, nullptr); };
  int32_t* iteration = t.writer().integerColumn("Iter", label(1351), kColCount);
  int32_t* calls = t.writer().integerColumn("NFun", label(1352), kColCount);
  double* objective = t.writer().doubleColumn("Objective", label(1353), 10, kDecimalsBest);
  double* change = t.writer().doubleColumn("DifCrit", label(1354), 10, kDecimalsBest);
  double* gradient = t.writer().doubleColumn("MaxGrad", label(1355), 10, kDecimalsBest);
  t.publish("nuv.ssm.IterationHistory", 1350);
  // Starting from missing makes the first row's change missing without a special case. Objectives
  // -120.5, -118.0, missing, -117.0 give the changes missing, 2.5, missing, missing.
  double before = sspOutMissing();
  // The context keeps the list head untyped, so the cast must match the node type the optimizer's
  // callback records. An empty list still yields a published table, with no rows.
  for (auto* node = static_cast<const SspIterationNode*>(context.estimation.iterationList);
       node != nullptr; node = node->next) {
    *iteration = node->iteration;
    *calls = node->functionCalls;
    *objective = node->logLikelihood;
    *change = sspOutNotFinite(node->logLikelihood) || sspOutNotFinite(before)
                  ? sspOutMissing()
                  : node->logLikelihood - before;
    *gradient = node->maxGradient;
    // The value is carried over even when it is not finite, so the row after a failed objective
    // also shows a missing change rather than a difference across the gap.
    before = node->logLikelihood;
    t.row();
  }
  t.finish();
}

}  // namespace ssm
