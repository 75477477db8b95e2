// The dates of the time positions of the current series, from the first date and the interval.
#include "manager/observation_dates.h"

#include "interval/increments.h"
#include "runtime/missing.h"

void mgrBuildObservationDates(MgrSessionState& s, int64_t length) {
  std::vector<double>& dates = s.observationDates;
  dates.clear();
  if (s.settings.firstDate == nullptr || length <= 0) return;
  const double first = *s.settings.firstDate;
  if (rtIsMissing(first)) return;
  const char16_t alignment =
      s.settings.alignment != 0 ? static_cast<char16_t>(s.settings.alignment) : u'B';
  dates.resize(static_cast<size_t>(length));
  for (int64_t t = 0; t < length; ++t)
    dates[static_cast<size_t>(t)] =
        ivlIncrementAligned(&s.interval, first, static_cast<double>(t), alignment, nullptr);
}
