// The output groups of a BY group of the state space procedure.
#include "procs/statespace/ssm_out_groups.h"

#include <algorithm>
#include <cstring>

#include "procs/common/output_protocol.h"
#include "procs/statespace/ssm_out_conventions.h"

namespace ssm {
namespace {

// Opens and closes the output groups under which a BY group's tables are filed, keeping their
// handles in the context's outputGroupSlots. sspOutputGroup empties every slot and then opens one
// of the four groups in kGroups, so a subgroup has to be opened after its group. sspOutputSubgroup
// touches only the subgroup slot and replaces what it held. Without an output manager both leave
// the slots as they are.
struct GroupSpec {
  const char* name;
  int32_t label;
  int32_t slot;
};
// The index is the `kind` argument of sspOutputGroup, so the order matters. Diagnostics and
// Results share a slot, which works because one group is open at a time.
constexpr GroupSpec kGroups[] = {{"DATA", 2600, kSspSlotData},
                                 {"Estimates", 2601, kSspSlotEstimates},
                                 {"Diagnostics", 2602, kSspSlotDiagnosticsResults},
                                 {"Results", 2603, kSspSlotDiagnosticsResults}};

constexpr int16_t kKeyGroupShow = 286;

}  // namespace

void sspOutputGroup(SspContext& context, int32_t kind, int32_t close) {
  void* manager = sspOutManager(context);
  if (manager == nullptr) return;
  // Closing first keeps one group open at most; a new group also ends an open subgroup.
  for (void*& slot : context.outputGroupSlots) {
    ucpReleaseObject(slot);
    slot = nullptr;
  }
  // A kind outside 0 to 3 acts like a close: the slots have been emptied and nothing is opened.
  if (close != 0 || kind < 0 || kind > 3) return;
  const GroupSpec& spec = kGroups[kind];
  char name[32];
  std::memset(name, ' ', sizeof name);
  const size_t length = std::min(sizeof name, std::strlen(spec.name));
  std::memcpy(name, spec.name, length);
  procs::OutputRecords r;
  r.handle(kKeyNewObject, nullptr);
  r.text(kKeyName, hostOutputName(name, static_cast<int64_t>(length)));
  r.counted(kKeyGroupKind, "GROUP");
  r.answer(kKeyGroupShow, true).answer(kKeyGroupSetting2, true).answer(kKeyGroupSetting3, false);
  r.text(kKeyLabel, hostOutputCatalogLabel(kSspMessageGroup, spec.label, nullptr));
  // The open status is not looked at: a group the host refuses leaves its slot empty.
  ucpDispatchObjectOp(manager, nullptr, kOpGroup, r.size(), r.data());
  context.outputGroupSlots[spec.slot] = r.handleOf(kKeyNewObject);
}

void sspOutputSubgroup(SspContext& context, const std::string& name) {
  void* manager = sspOutManager(context);
  if (manager == nullptr) return;
  // A reference, so that the release, the reset and the new handle all reach the context's own
  // slot.
  void*& slot = context.outputGroupSlots[kSspSlotSubgroup];
  ucpReleaseObject(slot);
  slot = nullptr;
  // An empty name only closes the current subgroup.
  if (name.empty()) return;
  // Names are cut to 32 bytes, and the cut name serves as the label too.
  const std::string cut = name.substr(0, 32);
  procs::OutputRecords r;
  r.handle(kKeyNewObject, nullptr);
  r.text(kKeyName, hostOutputName(cut.c_str(), static_cast<int64_t>(cut.size())));
  r.counted(kKeyGroupKind, "GROUP");
  r.answer(kKeyGroupShow, true).answer(kKeyGroupSetting2, true).answer(kKeyGroupSetting3, false);
  r.text(kKeyLabel, hostOutputName(cut.c_str(), static_cast<int64_t>(cut.size())));
  ucpDispatchObjectOp(manager, nullptr, kOpGroup, r.size(), r.data());
  slot = r.handleOf(kKeyNewObject);
}

}  // namespace ssm
