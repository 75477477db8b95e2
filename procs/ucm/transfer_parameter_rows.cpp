// Labels and description rows of transfer-function denominator coefficients.
#include "procs/ucm/transfer_parameter_rows.h"

#include "engines/ucm/work_model.h"

namespace ucm {
namespace {

constexpr int32_t kDenominatorLabel = 38;
constexpr int32_t kSeasonalDenominatorLabel = 39;

// Falls back to "TF" when the index lies outside context.variables, so a row still has a name.
std::string inputName(const UcpContext& context, const UcpTransfer& tf) {
  const bool named = tf.variable >= 0 && tf.variable < static_cast<int32_t>(context.variables.size());
  return named ? context.variables[tf.variable].name : std::string("TF");
}

}  // namespace

// `element` counts from 0 across both denominators, while the label counts from 1 within its own.
// With den = 2, element 1 is nonseasonal coefficient 2 and element 2 is seasonal coefficient 1.
std::string ucpTransferDenominatorLabel(const UcpTransfer& tf, int32_t element) {
  const bool seasonal = element >= tf.den;
  const int32_t number = seasonal ? element - tf.den + 1 : element + 1;
  return ucpMessageText(seasonal ? kSeasonalDenominatorLabel : kDenominatorLabel,
                        {std::to_string(number)});
}

void ucpAddTransferDenominatorRows(const UcpContext& context, std::vector<UcpParameter>& out) {
  for (const UcpTransfer& tf : context.transfers) {
    // Values in either list are enough: NOEST then marks the rows of both denominators as fixed.
    const bool given = !tf.denValues.empty() || !tf.sdenValues.empty();
    for (int32_t j = 0; j < tf.den + tf.sden; ++j) {
      const std::vector<double>& values = j < tf.den ? tf.denValues : tf.sdenValues;
      const size_t at = static_cast<size_t>(j < tf.den ? j : j - tf.den);
      // An omitted list is empty, so its coefficients are shown as missing.
      const double value = at < values.size() ? values[at] : kRtMissing;
      out.push_back({inputName(context, tf), ucpTransferDenominatorLabel(tf, j), value, tf.fixed && given});
    }
  }
}

}  // namespace ucm
