// The posterior summary and diagnostic tables of the shared Bayesian output (labels of message
// set 943, "Common.Bayes." templates): one row per parameter (PostIntervals: per parameter and
// alpha), the correlation and covariance matrices, and the Diagnostics group.
#include "procs/limdep/bayes/posterior_tables.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "procs/common/output_protocol.h"
#include "procs/limdep/frame/message_numbers.h"

namespace limdep {
namespace {

// Turns the collected statistics into output objects. bayCollectParameterRow copies one
// parameter's results out of the summary context, and bayPublishPosteriorTables later sends the
// whole set in a fixed order. A column table is built in steps: declare the columns and keep the
// cell pointers, publish the template, then for each row store the values through those pointers
// and send the row, and finish. The matrices take another path, as one list of records that points
// at the packed triangle and a block of names.
constexpr int32_t kNarrowestName = 20;

// snprintf cuts the text at 47 characters and still terminates it, so a long result cannot overrun
// the buffer.
std::string formatted(const char* format, double value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

OutputTextObject* label(int32_t number) {
  return hostOutputCatalogLabel(kMcmcMessageSet, number, nullptr);
}

// A result list shorter than its column list yields missing cells instead of a read past the end.
double valueAt(const std::vector<double>& values, size_t k) {
  return k < values.size() ? values[k] : kRtMissing;
}

// A per-parameter table: its Parameter column first, as wide as the longest name.
class ParameterTable {
 public:
  // The Parameter column is made in the constructor body, before a caller can reach writer(),
  // which is what puts it first. The width is at least 1, even when longestName is 0.
  ParameterTable(const PosteriorTableRequest& request, const char* name, int32_t labelNumber,
                 int32_t rowHint = -1)
      : table_(request.sink.manager, name, label(labelNumber), rowHint),
        width_(std::max(request.longestName, 1)) {
    parameter_ = table_.textColumn("Parameter", nullptr, width_);
  }
  // Callers add their own columns through this reference before they call publish.
  procs::OutputTableWriter& writer() { return table_; }
  void publish(const char* templateName, procs::OutputRecords dynamics = procs::OutputRecords()) {
    // The template variable has a floor of 20 while the column keeps its own width: a longest name
    // of 8 gives a column of 8 and a MaximumWidth of 20.
    table_.templateVariable("MaximumWidth", std::max(width_, kNarrowestName));
    table_.publish(templateName, std::move(dynamics));
  }
  // Sends the current row, so the numeric cells must already hold this row's values when it is
  // called.
  void row(const std::string& name) {
    table_.setText(parameter_, name);
    table_.row();
  }
  void finish() { table_.finish(); }

 private:
  procs::OutputTableWriter table_;
  int32_t width_;
  // The text cell is addressed by this value through setText, unlike the numeric cells, which are
  // written through pointers.
  int32_t parameter_ = 0;
};

void writePostSummaries(const PosteriorTableRequest& request, const PosteriorTableSet& set) {
  ParameterTable t(request, "PostSummaries", kBayesMsgSummariesTitle);
  // These pointers are obtained once and reused: each pass of the row loop overwrites the same
  // cells before t.row sends them.
  int32_t* n = t.writer().integerColumn("N", nullptr, kColCount);
  double* mean = t.writer().doubleColumn("Mean", nullptr, -1, -1);
  double* sd = t.writer().doubleColumn("StdDev", nullptr, -1, -1);
  std::vector<double*> cells;
  // A percentile of 0.025 becomes column P2.5 with heading 2.5%. The six significant digits of %g
  // also hide rounding noise, so 100 * 0.07 prints as 7.
  for (double q : set.percentiles) {
    const std::string name = formatted("P%g", 100 * q);
    cells.push_back(t.writer().doubleColumn(name.c_str(),
                                            hostOutputName(formatted("%g%%", 100 * q).c_str(), -1),
                                            -1, -1, -1, "Quantile"));
  }
  t.publish("Common.Bayes.PostSummaries");
  for (const PosteriorParameterRow& row : set.rows) {
    *n = row.used;
    *mean = row.summary.mean;
    *sd = row.summary.stdDev;
    // Cell k takes result k, which relies on set.percentiles having the order in which the context
    // computed its results.
    for (size_t k = 0; k < cells.size(); ++k) *cells[k] = valueAt(row.percentiles, k);
    t.row(row.name);
  }
  t.finish();
}

void writePostIntervals(const PosteriorTableRequest& request, const PosteriorTableSet& set) {
  ParameterTable t(request, "PostIntervals", kBayesMsgIntervalsTitle);
  double* alpha = t.writer().doubleColumn("Alpha", nullptr, -1, -1);
  double* lower = t.writer().doubleColumn("CredibleLower", nullptr, -1, -1);
  double* upper = t.writer().doubleColumn("CredibleUpper", nullptr, -1, -1);
  double* hpdLower = t.writer().doubleColumn("HPDLower", nullptr, -1, -1);
  double* hpdUpper = t.writer().doubleColumn("HPDUpper", nullptr, -1, -1);
  t.publish("Common.Bayes.PostIntervals");
  for (const PosteriorParameterRow& row : set.rows)
    for (const PosteriorIntervalRow& i : row.intervals) {
      *alpha = i.alpha;
      *lower = i.credibleLower;
      *upper = i.credibleUpper;
      *hpdLower = i.hpdLower;
      *hpdUpper = i.hpdUpper;
      // The name is repeated on each of a parameter's rows: three parameters with two alphas give
      // six rows.
      t.row(row.name);
    }
  t.finish();
}

void writeMatrix(const PosteriorTableRequest& request, const std::vector<double>& packed,
                 const char* templateName, const char* name, int32_t labelNumber,
                 int32_t headingNumber) {
  const auto p = static_cast<int32_t>(request.names.size());
  // The slot width is never less than the longest name, so copying a name cannot run into the next
  // slot.
  const int32_t w = std::max(request.longestName, kNarrowestName);
  // One block of p slots of w characters, padded with blanks and without terminators: with w = 20
  // the third name starts at offset 40. The records hold its address, so it has to live until the
  // dispatch below returns.
  std::vector<char> names(static_cast<size_t>(p) * static_cast<size_t>(w), ' ');
  for (int32_t i = 0; i < p; ++i)
    std::copy(request.names[i].begin(), request.names[i].end(),
              names.begin() + static_cast<int64_t>(i) * w);
  procs::OutputRecords r;
  r.text(kKeyTemplate, hostOutputName(templateName, -1)).text(kKeyName, hostOutputName(name, -1));
  // Only the address of the triangle is recorded, so the caller's vector must stay unchanged until
  // the dispatch is done.
  r.address(kKeyMatrix, packed.data()).text(kKeyLabel, label(labelNumber));
  r.integer(kKeyMatrixRows, p).integer(kKeyMatrixColumns, p).counted(105, "sa");
  r.integer(278, 7);
  r.address(409, names.data());
  // This overrides the type of the record appended last, so it must directly follow the address
  // call it belongs to.
  r.data()[r.size() - 1].type = 6;
  r.integer(410, w);
  // The matrix has the same parameters on both sides, so one name block and one width serve both
  // pairs of keys.
  r.address(399, names.data());
  r.data()[r.size() - 1].type = 6;
  r.integer(400, w);
  r.text(267, label(headingNumber));
  r.integer(102, 1).integer(366, 1).integer(280, 1).integer(419, 1);
  r.text(394, label(kBayesMsgParameterHeading));
  r.dynamicInteger("Required", p).dynamicInteger("MinLabWidth", 8);
  r.dynamicInteger("MaxLabWidth", w).dynamicInteger("MinNameWidth", 8);
  r.dynamicInteger("MaxNameWidth", w);
  ucpCheckOutputStatus(
      ucpDispatchObjectOp(request.sink.manager, nullptr, kOpMatrix, r.size(), r.data()));
}

void writeMcse(const PosteriorTableRequest& request, const PosteriorTableSet& set) {
  ParameterTable t(request, "MCSE", kBayesMsgMcseTitle);
  // StdDev is read from the MCSE record, not from row.summary, which belongs to a different
  // switch.
  double* sd = t.writer().doubleColumn("StdDev", nullptr, -1, -1);
  double* error = t.writer().doubleColumn("MCError", nullptr, -1, -1);
  double* ratio = t.writer().doubleColumn("Ratio", nullptr, -1, -1);
  t.publish("Common.Bayes.MCSE");
  for (const PosteriorParameterRow& row : set.rows) {
    *sd = row.mcse.stdDev;
    *error = row.mcse.standardError;
    *ratio = row.mcse.ratio;
    t.row(row.name);
  }
  t.finish();
}

void writeAutoCorr(const PosteriorTableRequest& request, const PosteriorTableSet& set) {
  ParameterTable t(request, "AutoCorr", kBayesMsgAutocorrelationsTitle);
  std::vector<double*> cells;
  for (int32_t lag : set.lags) {
    // The same text, such as "Lag 5", is both the column's name and its heading.
    const std::string name = "Lag " + std::to_string(lag);
    cells.push_back(
        t.writer().doubleColumn(name.c_str(), hostOutputName(name.c_str(), -1), -1, -1, -1, "Lag"));
  }
  t.publish("Common.Bayes.AutoCorr");
  for (const PosteriorParameterRow& row : set.rows) {
    // Results pair with columns by position, so set.lags must keep the order of the context's own
    // list.
    for (size_t k = 0; k < cells.size(); ++k) *cells[k] = valueAt(row.autocorr, k);
    t.row(row.name);
  }
  t.finish();
}

// The potential scale reduction factors and their upper confidence limits; a sample of one
// chain has none, which a note says.
void writeGelman(const PosteriorTableRequest& request, const PosteriorTableSet& set) {
  const int32_t chains = request.sample != nullptr ? request.sample->chainCount : 1;
  // The note does not replace the table, which is still written below. A chain count below 1 is
  // shown as 1 in the note, and a request without a sample counts as one chain.
  if (chains < 2 && request.sink.message)
    request.sink.message(kMcmcMessageSet, kBayesMsgGelmanRubinOneChain,
                         {std::to_string(std::max(chains, 1))});
  ParameterTable t(request, "Gelman", kBayesMsgGelmanRubinTitle);
  double* estimate = t.writer().doubleColumn("Estimate", hostOutputName("Estimate", -1), -1, -1);
  double* upper =
      t.writer().doubleColumn("UpperBound", hostOutputName("Upper Bound", -1), -1, -1);
  procs::OutputRecords dynamics;
  // The alpha and the chain count travel as dynamic values with the publish call, not as columns,
  // since they are the same for all rows.
  dynamics.dynamicNumber("alpha", request.gelmanAlpha).dynamicInteger("chains", chains);
  t.publish("Common.Bayes.Gelman", dynamics);
  for (const PosteriorParameterRow& row : set.rows) {
    *estimate = row.gelman.estimate;
    *upper = row.gelman.upperLimit;
    t.row(row.name);
  }
  t.finish();
}

void writeGeweke(const PosteriorTableRequest& request, const PosteriorTableSet& set) {
  ParameterTable t(request, "Geweke", kBayesMsgGewekeTitle);
  double* z = t.writer().doubleColumn("zScore", nullptr, -1, -1);
  double* p = t.writer().doubleColumn("pValue", nullptr, -1, -1);
  t.publish("Common.Bayes.Geweke");
  for (const PosteriorParameterRow& row : set.rows) {
    *z = row.geweke.z;
    *p = row.geweke.pValue;
    t.row(row.name);
  }
  t.finish();
}

void writeRaftery(const PosteriorTableRequest& request, const PosteriorTableSet& set) {
  ParameterTable t(request, "Raftery", kBayesMsgRafteryTitle);
  double* burn = t.writer().doubleColumn("NBurn", nullptr, -1, -1);
  double* total = t.writer().doubleColumn("NTotal", nullptr, -1, -1);
  double* minimum = t.writer().doubleColumn("NMin", nullptr, -1, -1);
  double* factor = t.writer().doubleColumn("DepFactor", nullptr, -1, -1);
  // The footnote says when the last parameter's sample was too small for the run length.
  OutputTextObject* foot = nullptr;
  // Only the last row decides: an earlier parameter with too few draws adds no footnote if the
  // last one had enough. The empty test must come first, because back() needs a row.
  if (!set.rows.empty() && set.rows.back().raftery.status == kRafteryTooFewDraws) {
    // The cast drops any fraction, so a minimum of 3746 with 1000 draws used reads "3746 draws are
    // needed and 1000".
    const PosteriorParameterRow& last = set.rows.back();
    // The label takes one argument: the two counts go in as one phrase.
    const std::string argument = std::to_string(static_cast<int64_t>(last.raftery.minimum)) +
                                 " draws are needed and " + std::to_string(last.used);
    foot =
        hostOutputCatalogLabel(kMcmcMessageSet, kBayesMsgRafterySampleTooSmall, argument.c_str());
  }
  procs::OutputRecords dynamics;
  // The record is added even when there is no footnote; foot is then null.
  dynamics.dynamicText("FootMessage", foot);
  // These four come from the set, which the pass filled from the context after its creation, not
  // from the request.
  dynamics.dynamicNumber("quant", set.rlQuantile).dynamicNumber("acc", set.rlAccuracy);
  dynamics.dynamicNumber("prob", set.rlProbability).dynamicNumber("eps", set.rlEpsilon);
  t.publish("Common.Bayes.Raftery", dynamics);
  for (const PosteriorParameterRow& row : set.rows) {
    *burn = row.raftery.burnIn;
    *total = row.raftery.total;
    *minimum = row.raftery.minimum;
    *factor = row.raftery.dependenceFactor;
    t.row(row.name);
  }
  t.finish();
}

void writeHeidelberger(const PosteriorTableRequest& request, const PosteriorTableSet& set) {
  ParameterTable t(request, "Heidelberger", kBayesMsgHeidelbergerTitle);
  double* cvm = t.writer().doubleColumn("CVMStat", nullptr, -1, -1);
  double* cvmP = t.writer().doubleColumn("CVMpValue", nullptr, -1, -1);
  // Both test outcomes go out as the integer codes of the record, with catalog labels as headings.
  int32_t* stationarity =
      t.writer().integerColumn("StationarityTest", label(kBayesMsgStationarityHeading));
  double* discarded = t.writer().doubleColumn("Discarded", nullptr, -1, -1);
  double* halfwidth = t.writer().doubleColumn("Halfwidth", nullptr, -1, -1);
  // This mean is the one in the Heidelberger record, not the one shown in PostSummaries.
  double* mean = t.writer().doubleColumn("Mean", nullptr, -1, -1);
  double* relative = t.writer().doubleColumn("RelHalfwidth", nullptr, -1, -1);
  int32_t* halfwidthTest =
      t.writer().integerColumn("HalfwidthTest", label(kBayesMsgHalfwidthHeading));
  t.publish("Common.Bayes.Heidelberger");
  for (const PosteriorParameterRow& row : set.rows) {
    const McmcHeidelbergerRecord& h = row.heidelberger;
    *cvm = h.cvmStatistic;
    *cvmP = h.cvmPValue;
    *stationarity = h.stationarity;
    *discarded = h.discarded;
    *halfwidth = h.halfwidth;
    *mean = h.mean;
    *relative = h.relativeHalfwidth;
    *halfwidthTest = h.halfwidthTest;
    t.row(row.name);
  }
  t.finish();
}

void writeEss(const PosteriorTableRequest& request, const PosteriorTableSet& set) {
  // The row count is known here, one row per parameter, and is passed as the hint that the other
  // tables leave at -1.
  ParameterTable t(request, "ESS", kBayesMsgEssTitle, static_cast<int32_t>(set.rows.size()));
  double* ess = t.writer().doubleColumn("ESS", nullptr, -1, -1);
  double* time = t.writer().doubleColumn("CorrTime", nullptr, -1, -1);
  double* efficiency = t.writer().doubleColumn("Efficiency", nullptr, -1, -1);
  t.publish("Common.Bayes.ESS");
  for (const PosteriorParameterRow& row : set.rows) {
    *ess = row.ess.ess;
    *time = row.ess.correlationTime;
    *efficiency = row.ess.efficiency;
    t.row(row.name);
  }
  t.finish();
}

}  // namespace

// Returns a row with its own copies of the results, so the context can be refilled for the next
// parameter. Statistics that were not asked for are copied as the context holds them; the switches
// decide later what is printed.
PosteriorParameterRow bayCollectParameterRow(const McmcSummaryContext& c) {
  PosteriorParameterRow row;
  row.name = c.name;
  row.used = c.used;
  row.summary = c.summary;
  row.percentiles = c.quantiles.percentileResults;
  // PostIntervals pairs the j-th equal-tail alpha with the j-th HPD alpha; an HPD position
  // past the end of its list gives missing limits.
  for (size_t j = 0; j < c.quantiles.eqtAlphas.size(); ++j) {
    // Limits are stored as lower and upper pairs, so alpha j uses positions 2j and 2j + 1: the
    // second alpha reads 2 and 3. The equal-tail list sets the number of rows, and further HPD
    // pairs produce none.
    PosteriorIntervalRow i;
    i.alpha = c.quantiles.eqtAlphas[j];
    i.credibleLower = valueAt(c.quantiles.eqtLimits, 2 * j);
    i.credibleUpper = valueAt(c.quantiles.eqtLimits, 2 * j + 1);
    i.hpdLower = valueAt(c.hpd.limits, 2 * j);
    i.hpdUpper = valueAt(c.hpd.limits, 2 * j + 1);
    row.intervals.push_back(i);
  }
  row.autocorr = c.autocorr.results;
  row.ess = c.ess;
  row.mcse = c.mcse;
  row.geweke = c.geweke;
  row.heidelberger = c.heidelberger;
  row.raftery = c.raftery;
  row.gelman = c.multiChain;
  return row;
}

void bayPublishPosteriorTables(const PosteriorTableRequest& r, const PosteriorTableSet& set) {
  // Without a parameter row nothing is sent, not even the matrices or the empty group.
  if (r.sink.manager == nullptr || set.rows.empty()) return;
  if (r.postSummaries) writePostSummaries(r, set);
  if (r.postIntervals) writePostIntervals(r, set);
  // The pass fills both matrices whenever either is asked for, so each is tested against its own
  // switch here; set.matrices tells that they were computed.
  if (r.corr && set.matrices)
    writeMatrix(r, set.corr, "Common.Bayes.Corr", "Corr", kBayesMsgCorrelationGroupTitle,
                kBayesMsgCorrelationTitle);
  if (r.cov && set.matrices)
    writeMatrix(r, set.cov, "Common.Bayes.Cov", "Cov", kBayesMsgCovarianceGroupTitle,
                kBayesMsgCovarianceTitle);
  // The Diagnostics group holds the diagnostics asked for; with none (the default) it is opened
  // and closed empty, and the output prints no heading for it.
  procs::OutputRecords g;
  g.text(kKeyName, hostOutputName("Diagnostics", -1))
      .text(kKeyLabel, label(kBayesMsgDiagnosticsTitle));
  // The null handle is a place for the dispatch to return the new group in, so handleOf can be
  // read only after the call.
  g.integer(kKeyGroupSetting3, 1, 13).handle(kKeyNewObject, nullptr);
  ucpCheckOutputStatus(ucpDispatchObjectOp(r.sink.manager, nullptr, kOpGroup, g.size(), g.data()));
  void* group = g.handleOf(kKeyNewObject);
  // The order of these calls is the order of the tables in the group. They must run between its
  // opening and its release, as the writers are given no group handle.
  if (r.mcse) writeMcse(r, set);
  if (r.autocorr) writeAutoCorr(r, set);
  if (r.gelman) writeGelman(r, set);
  if (r.geweke) writeGeweke(r, set);
  if (r.raftery) writeRaftery(r, set);
  if (r.heidelberger) writeHeidelberger(r, set);
  if (r.ess) writeEss(r, set);
  // Released only after the last diagnostic is written; a null handle means there is nothing to
  // release.
  if (group != nullptr) ucpReleaseObject(group);
}

}  // namespace limdep
