// Season lengths against the observations of a BY group and the states they make against the
// memory the process may still take.
#include "procs/ucm/ucm_model_size.h"

#include <algorithm>
#include <string>

#include "procs/common/procedure_frame.h"
#include "procs/ucm/ucm_message_numbers.h"
#include "runtime/memory_need.h"
#include "statespace/season_block.h"

namespace ucm {

// Compares the sizes the statements ask for with the observations and the memory at hand. Each
// observation check stops at the first thing that does not fit, issues its message and returns
// false, leaving it to the caller to end the group. The memory check turns the seasons into a
// state count, the count into bytes for the smoothed states, and compares those bytes with the
// limit. A season as long as the observations still passes.
bool ucpSeasonsFitObservations(UcpContext& context, int32_t observations) {
  const std::string limit = std::to_string(observations);
  for (const UcpSeason& season : context.seasons) {
    if (season.length <= observations) continue;
    ucpMessage(context, kProcError, kMsgSeasonLongerThanGroup,
               {std::to_string(season.length), limit}, season.line, season.column);
    return false;
  }
  for (const UcpBlockSeason& block : context.blockSeasons) {
    if (block.blocks <= observations) continue;
    ucpMessage(context, kProcError, kMsgBlocksMoreThanGroup, {std::to_string(block.blocks), limit},
               block.line, block.column);
    return false;
  }
  return true;
}

bool ucpLagsFitObservations(UcpContext& context, int32_t observations) {
  const UcpDepLag& lags = context.depLag;
  // A reach equal to the observations already fails, unlike a season of equal length: factors with
  // largest lags 1 and 12 reach 13, so 13 observations are refused and 14 pass.
  if (!lags.present || lags.maxTotalLag <= 0 || lags.maxTotalLag < observations) return true;
  ucpMessage(context, kProcError, kMsgLagsReachBeyondGroup,
             {std::to_string(lags.maxTotalLag), std::to_string(observations)});
  return false;
}

namespace {

// The state elements the seasons and block seasons bring, with the level and slope.
int64_t seasonalStates(const UcpContext& context) {
  // A season of 12 without a harmonic list and a block season of 7 blocks make 2 + 11 + 6 = 19
  // states.
  int64_t states = 2;
  for (const UcpSeason& season : context.seasons)
    states += season.hasHarmonicList
                  ? ssnTrigSeasonStates(
                        season.length,
                        SeasonHarmonics{int32_t(season.harmonics.size()), season.harmonics.data()})
                  : std::max(season.length - 1, 0);
  for (const UcpBlockSeason& block : context.blockSeasons) states += std::max(block.blocks - 1, 0);
  return states;
}

}  // namespace

int64_t ucpSmoothedStatesBytes(const UcpContext& context, const UcpStateStores& stores) {
  if (!stores.inMemory) return 0;
  const int64_t a = seasonalStates(context);
  // x, packed P and A (b = a) per time point, with two forecast slots.
  const int64_t record =
      rtSumBytes(rtSumBytes(a, rtProductBytes({a, a + 1}) / 2), rtProductBytes({a, a}));
  // With a = 13 a time point takes 13 + 91 + 169 = 273 doubles, so 100 forecast points without a
  // break pass take 273 * 102 * 8 = 222768 bytes.
  const int64_t points = std::max<int64_t>(stores.forecastPoints, 0) + 2 +
                         (stores.breakPass ? std::max<int64_t>(stores.fitPoints, 0) + 2 : 0);
  return rtProductBytes({record, points, 8});
}

bool ucpStatesFitMemory(UcpContext& context, const UcpStateStores& stores, int64_t limitBytes) {
  // Returning here when there are no seasons also guarantees that longest is set before the
  // message reads its line and column.
  if (context.seasons.empty() && context.blockSeasons.empty()) return true;
  const int64_t bytes = ucpSmoothedStatesBytes(context, stores);
  if (bytes <= limitBytes) return true;
  // The message points at the longest season, the one to shorten first.
  const UcpComponent* longest = nullptr;
  int32_t longestLength = 0;
  // The first component is taken whatever its length and a later one must be strictly longer, so
  // of equal lengths the earlier stays.
  const auto consider = [&](const UcpComponent& component, int32_t length) {
    if (longest != nullptr && length <= longestLength) return;
    longest = &component;
    longestLength = length;
  };
  for (const UcpSeason& season : context.seasons) consider(season, season.length);
  for (const UcpBlockSeason& block : context.blockSeasons) consider(block, block.blocks);
  ucpMessage(context, kProcError, kMsgStatesExceedMemory,
             {std::to_string(seasonalStates(context)), std::to_string(stores.forecastPoints),
              rtMemoryText(bytes), rtMemoryText(limitBytes)},
             longest->line, longest->column);
  return false;
}

}  // namespace ucm
