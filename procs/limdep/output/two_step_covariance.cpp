// The covariance (CovB) and correlation (CorrB) matrices of the second-step estimates of the
// two-step estimation, each sent as one matrix output with the parameters' names on its rows and
// columns.
#include <algorithm>
#include <cmath>
#include <string>

#include "interval/packed_index.h"
#include "procs/common/output_protocol.h"
#include "procs/limdep/output/printed_tables.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

// Sends covariance and correlation matrices to the output manager by two routes. The table route
// selects the estimated parameters, expands the packed triangle to a full square and derives the
// correlations itself from the covariances and standard errors. The random route obtains each
// matrix through a fetch callback and sends it still packed, with the names as a list of texts.
// Both describe a matrix as keyed records that hold addresses of the caller's data, so that data
// must outlive the dispatch. Elements no larger in size than this constant become 0 in the
// expanded matrices.
constexpr double kTinyElement = 1.4916681469999999e-151;  // shown as 0
// A standard error below this is not used as a divisor for a correlation.
constexpr double kSmallestStdErr = kRtHalfEpsilonRounded;
constexpr int16_t kKeyStorage = 105, kKeyRowNames = 399, kKeyColumnNames = 409;
constexpr int16_t kKeyRowNameWidth = 400, kKeyRowNameWidth2 = 401;
constexpr int16_t kKeyColumnNameWidth = 410, kKeyColumnNameWidth2 = 411;
constexpr int16_t kKeyRowNameList = 398, kKeyColumnNameList = 408;
constexpr uint8_t kOutNamesBlock = 6;  // fixed-width names, one after another
constexpr uint8_t kOutNameList = 7;    // a count and the address of the first text
constexpr int32_t kOpGroupEnd = 435;   // sent to the manager after CovB

// Tests for the missing value as well as for infinities and NaN, so callers need one check before
// they do arithmetic.
bool notFinite(double value) { return !std::isfinite(value) || rtIsMissing(value); }

// Both axes share one names block and one width, as the matrix is square over the same parameters.
// The block holds m fields of `width` characters without separators, so a width that differs from
// the block's spacing would split the names wrongly.
void sendMatrix(const LdvOutputSink& sink, const char* templateName, const char* name,
                int32_t labelMessage, const std::vector<double>& full, int32_t m,
                const std::vector<char>& names, int32_t width) {
  procs::OutputRecords r;
  r.text(kKeyTemplate, hostOutputName(templateName, -1)).text(kKeyName, hostOutputName(name, -1));
  r.text(kKeyLabel, hostOutputCatalogText(0, labelMessage));
  r.address(kKeyMatrix, full.data()).integer(278, 0);
  r.integer(kKeyMatrixRows, m).integer(kKeyMatrixColumns, m).counted(kKeyStorage, "ra");
  r.address(kKeyColumnNames, names.data());
  // Overrides the type of the record just appended, so it must directly follow the address() call
  // it belongs to.
  r.data()[r.size() - 1].type = kOutNamesBlock;
  r.address(kKeyRowNames, names.data());
  r.data()[r.size() - 1].type = kOutNamesBlock;
  r.integer(kKeyColumnNameWidth, width).integer(kKeyColumnNameWidth2, width);
  r.integer(kKeyRowNameWidth, width).integer(kKeyRowNameWidth2, width);
  r.integer(kKeyNoteKind, 2).integer(280, 1).integer(366, 1);
  ucpCheckOutputStatus(ucpDispatchObjectOp(sink.manager, nullptr, kOpMatrix, r.size(), r.data()));
}

}  // namespace

// The result is m by m, row after row. Positions past the end of the packed vector become missing,
// and a missing value is kept as missing, not compared with the tiny limit: 1e-160 turns into 0,
// 1e-150 stays.
std::vector<double> ldvExpandPacked(const std::vector<double>& packed, int32_t m) {
  std::vector<double> full(static_cast<size_t>(m) * static_cast<size_t>(m), 0.0);
  for (int32_t j = 0; j < m; ++j)
    for (int32_t k = 0; k < m; ++k) {
      const auto at = static_cast<size_t>(ivlPackedIndex(k, j));
      const double value = at < packed.size() ? packed[at] : kRtMissing;
      full[static_cast<size_t>(j) * static_cast<size_t>(m) + static_cast<size_t>(k)] =
          !rtIsMissing(value) && std::fabs(value) <= kTinyElement ? 0.0 : value;
    }
  return full;
}

// Divides each covariance by the product of its two standard errors: a covariance of 2 with
// standard errors 2 and 4 gives 2 / 8 = 0.25. The result is packed like the input and starts out
// all missing, so a pair that is skipped stays missing.
std::vector<double> ldvCorrelationFromCovariance(const std::vector<double>& packed,
                                                 const std::vector<double>& stdErrs, int32_t m) {
  std::vector<double> out(static_cast<size_t>(m) * static_cast<size_t>(m + 1) / 2, kRtMissing);
  // Also checks the index against the length of stdErrs, which the unchecked access in the
  // division below relies on.
  auto usable = [&](int32_t i) {
    const double s =
        static_cast<size_t>(i) < stdErrs.size() ? stdErrs[static_cast<size_t>(i)] : kRtMissing;
    return !notFinite(s) && s >= kSmallestStdErr;
  };
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      const auto at = static_cast<size_t>(ivlPackedIndex(i, j));
      const double c = at < packed.size() ? packed[at] : kRtMissing;
      if (i == j) {
        // Set to exactly 1 with no division, so no rounding shows. It depends on the variance
        // alone: a parameter with variance 0 has 1 here and missing values in the rest of its row
        // and column.
        out[at] = notFinite(c) ? kRtMissing : 1.0;
        continue;
      }
      if (notFinite(c) || !usable(i) || !usable(j)) continue;
      out[at] = c / (stdErrs[static_cast<size_t>(i)] * stdErrs[static_cast<size_t>(j)]);
    }
  return out;
}

void ldvWriteRandomCovarianceMatrices(const LdvOutputSink& sink, const RandomMatrixInput& input) {
  // An empty fetch callback or no requested matrix means nothing is sent.
  if (!input.fetch || (!input.covB && !input.corrB)) return;
  const auto n = static_cast<int32_t>(input.names.size());
  // The host reads the list as texts; it never writes through these pointers.
  std::vector<void*> names;
  // The pointers refer to the strings in `input`, which must stay unchanged until the last send.
  for (const std::string& name : input.names) names.push_back(const_cast<char*>(name.c_str()));
  auto send = [&](const std::vector<double>& packed, const char* templateName, const char* name,
                  const char* heading, const char* failure) {
    procs::OutputRecords r;
    r.text(kKeyTemplate, hostOutputName(templateName, -1)).text(kKeyName, hostOutputName(name, -1));
    r.text(kKeyLabel2, hostOutputName(heading, -1)).address(kKeyMatrix, packed.data());
    r.integer(kKeyMatrixRows, n).integer(kKeyMatrixColumns, n);
    for (int16_t key : {kKeyRowNameList, kKeyColumnNameList}) {
      r.handles(key, n, names.data());
      r.data()[r.size() - 1].type = kOutNameList;
    }
    r.integer(280, 1).integer(kKeyNoteKind, 1).counted(kKeyStorage, "sb");
    const int32_t status =
        ucpDispatchObjectOp(sink.manager, nullptr, kOpMatrix, r.size(), r.data());
    // A negative status is handed to the common check and then logged with the matrix's own text;
    // no status is returned to the caller, which goes on to its next step.
    if (status >= 0) return;
    ucpCheckOutputStatus(status);
    if (sink.log) sink.log(failure);
  };
  const size_t size = static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2;
  if (input.covB) {
    std::vector<double> packed;
    if (input.fetch(2, packed) != 0) return;  // no CovB and no CorrB
    // Brings the matrix to the full triangle the dimensions promise, 6 elements for 3 names;
    // elements the fetch did not deliver are missing.
    packed.resize(size, kRtMissing);
    send(packed, "nuv.drav.CovB", "CovB", "Covariance Matrix", "Unable to print covariance matrix");
    // Sent once CovB has been attempted, whatever its status, and before CorrB is fetched.
    ucpDispatchObjectOp(sink.manager, nullptr, kOpGroupEnd, 0, nullptr);
  }
  if (input.corrB) {
    std::vector<double> packed;
    // A CovB sent above stands; only CorrB is left out.
    if (input.fetch(12, packed) != 0) return;
    packed.resize(size, kRtMissing);
    send(packed, "nuv.drav.CorrB", "CorrB", "Correlation Matrix",
         "Unable to print correlation matrix");
  }
}

int32_t ldvWriteCovarianceTables(const LdvOutputSink& sink, const CovarianceInput& input) {
  if (!input.covB && !input.corrB) return 0;
  // The estimated parameters are the first m of the list's packed matrix.
  int32_t m = 0;
  size_t width = 0;
  std::vector<std::string> names;
  // A parameter counts as estimated when its status is 0 or when the status list is too short to
  // include it. Statuses 1, 0, 0 give m = 2, with the names of the second and third parameters.
  for (size_t i = 0; i < input.names.size(); ++i)
    if (i >= input.status.size() || input.status[i] == 0) {
      ++m;
      width = std::max(width, input.names[i].size());
      names.push_back(input.names[i]);
    }
  if (m == 0) return 0;
  // A field of 256 characters per name, wider when a name is longer (a parameter of an effect
  // of many CLASS variables), so that every name fits its field.
  std::vector<char> block(static_cast<size_t>(m) * std::max<size_t>(width, 256), ' ');
  for (size_t i = 0; i < names.size(); ++i)
    std::copy(names[i].begin(), names[i].end(), block.begin() + static_cast<int64_t>(i * width));
  // Must be the same width that spaces the names in the block: with names of 5 and 9 characters
  // the second starts at offset 9, and the first is followed by 4 blanks.
  const auto w = static_cast<int32_t>(width);
  if (input.covB)
    sendMatrix(sink, "nuv.drav.CovB", "CovB", 19, ldvExpandPacked(input.packed, m), m, block, w);
  // The correlations are computed on the packed form and expanded afterwards, so tiny ones are
  // also shown as 0.
  if (input.corrB)
    sendMatrix(sink, "nuv.drav.CorrB", "CorrB", 20,
               ldvExpandPacked(ldvCorrelationFromCovariance(input.packed, input.stdErrs, m), m), m,
               block, w);
  return 0;
}

}  // namespace limdep
