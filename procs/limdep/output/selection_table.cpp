// The VariableSelection table of a variable selection's history.
#include "procs/limdep/output/selection_table.h"

#include <algorithm>
#include <string>

#include "procs/common/output_protocol.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace limdep {
namespace {

// Turns the history of a selection into table rows, one per step, with row 0 standing for the
// starting model. The direction decides the title and which of the two name columns is filled; the
// other stays blank. Candidate names are looked up by the index kept in the step, and the cells
// bound to the columns are filled before each row is sent. This constant is the entered index that
// marks a start without a base model.
constexpr int32_t kNoBaseModel = -100;
constexpr int32_t kNarrowest = 13;  // "No Base Model"

}  // namespace

int32_t ldvWriteVariableSelectionTable(VarselInstance* instance, const LdvOutputSink& sink,
                                       int32_t nameWidth) {
  if (instance == nullptr || instance->ops == nullptr || instance->ops->result == nullptr) return 0;
  const VarselResult* result = instance->ops->result(instance, sink.manager, nameWidth, 13);
  if (result == nullptr || result->history == nullptr || result->history->candidates == nullptr)
    return 0;
  const VarselHistory& h = *result->history;
  const bool backward = instance->direction != 0;
  // Wide enough for the longest fixed text as well as the names: a nameWidth of 8 gives 13, one of
  // 20 stays 20.
  const int32_t width = std::max(nameWidth, kNarrowest);
  procs::OutputTableWriter table(
      sink.manager, "VariableSelection",
      hostOutputCatalogLabel(kLdvMessageSet,
                             backward ? kMsgBackwardEliminationTitle : kMsgForwardSelectionTitle,
                             nullptr));
  int32_t* step = table.integerColumn("Step", nullptr);
  const int32_t enter = table.textColumn("enter", nullptr, width);
  const int32_t remove = table.textColumn("remove", nullptr, width);
  double* aic = table.doubleColumn("AIC", nullptr, -1, -1);
  double* sbc = table.doubleColumn("SBC", nullptr, -1, -1);
  table.publish("nuv.Common.VariableSelection", procs::OutputRecords());
  // An index outside the candidates or a candidate without a name gives an empty text; a negative
  // length is taken as 0.
  const auto nameOf = [&h](int32_t index) {
    if (index < 0 || index >= h.candidateCount) return std::string();
    const VarselCandidate& c = h.candidates[index];
    return c.name != nullptr ? std::string(c.name, static_cast<size_t>(std::max(0, c.nameLength)))
                             : std::string();
  };
  // A history without steps still gets one row, "Base Model" with missing AIC and SBC.
  const int32_t rows = std::max(h.stepCount, 1);
  for (int32_t i = 0; i < rows; ++i) {
    // Null when the step has no record, which leaves the name blank after row 0 and both criteria
    // missing.
    const VarselStep* s = i < h.stepCount && h.steps != nullptr ? &h.steps[i] : nullptr;
    *step = i;
    // Declared inside the loop so that both texts start empty on each row and no name carries over
    // from the step before.
    std::string entered, removed;
    if (!backward)
      entered = i == 0
                    ? (s != nullptr && s->entered == kNoBaseModel ? "No Base Model" : "Base Model")
                    : nameOf(s != nullptr ? s->entered : -1);
    else
      removed = i == 0 ? "Base Model" : nameOf(s != nullptr ? s->removed : -1);
    table.setText(enter, entered);
    table.setText(remove, removed);
    *aic = s != nullptr ? s->aic : kRtMissing;
    *sbc = s != nullptr ? s->sbc : kRtMissing;
    table.row();
  }
  table.finish();
  return 0;
}

}  // namespace limdep
