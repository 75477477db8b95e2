// Season lengths against the observations of a BY group.
#include "procs/ucm/ucm_model_size.h"

#include <string>

#include "procs/common/procedure_frame.h"
#include "procs/ucm/ucm_message_numbers.h"

namespace ucm {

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

}  // namespace ucm
