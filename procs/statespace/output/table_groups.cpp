// The output groups of a BY group of the state space procedure.
#include "procs/statespace/output/table_groups.h"

#include <algorithm>
#include <cstring>

#include "procs/common/output_protocol.h"
#include "procs/statespace/output/table_conventions.h"

namespace ssm {
namespace {

struct GroupSpec {
  const char* name;
  int32_t label;
  int32_t slot;
};
constexpr GroupSpec kGroups[] = {{"DATA", 2600, kSspSlotData},
                                 {"Estimates", 2601, kSspSlotEstimates},
                                 {"Diagnostics", 2602, kSspSlotDiagnosticsResults},
                                 {"Results", 2603, kSspSlotDiagnosticsResults}};

constexpr int16_t kKeyGroupShow = 286;

// Opens a group ("GROUP") or subgroup ("SUBGROUP") named `text`, labelled by `label`; null when
// the host refuses it (the open status is not looked at).
void* openGroup(void* manager, const std::string& text, const char* kind, OutputTextObject* label) {
  char name[32];
  std::memset(name, ' ', sizeof name);
  const size_t length = std::min(sizeof name, text.size());
  std::memcpy(name, text.data(), length);
  procs::OutputRecords r;
  r.handle(kKeyNewObject, nullptr);
  r.text(kKeyName, hostOutputName(name, static_cast<int64_t>(length)));
  r.counted(kKeyGroupKind, kind);
  r.answer(kKeyGroupShow, true).answer(kKeyGroupSetting2, true).answer(kKeyGroupSetting3, false);
  r.text(kKeyLabel, label);
  ucpDispatchObjectOp(manager, nullptr, kOpGroup, r.size(), r.data());
  return r.handleOf(kKeyNewObject);
}

}  // namespace

void sspOutputGroup(SspContext& context, int32_t kind, int32_t close) {
  void* manager = sspOutManager(context);
  if (manager == nullptr) return;
  // Closing first keeps one group open at most; a new group also ends an open subgroup.
  for (void*& slot : context.output.outputGroupSlots) {
    ucpReleaseObject(slot);
    slot = nullptr;
  }
  if (close != 0 || kind < 0 || kind > 3) return;
  const GroupSpec& spec = kGroups[kind];
  context.output.outputGroupSlots[spec.slot] = openGroup(
      manager, spec.name, "GROUP", hostOutputCatalogLabel(kSspMessageGroup, spec.label, nullptr));
}

void sspCloseSubgroup(SspContext& context) {
  void*& slot = context.output.outputGroupSlots[kSspSlotSubgroup];
  ucpReleaseObject(slot);
  slot = nullptr;
}

void sspOutputSubgroup(SspContext& context, const std::string& name) {
  void* manager = sspOutManager(context);
  if (manager == nullptr) return;
  sspCloseSubgroup(context);
  const std::string cut = name.substr(0, 32);
  context.output.outputGroupSlots[kSspSlotSubgroup] = openGroup(
      manager, cut, "SUBGROUP", hostOutputName(cut.c_str(), static_cast<int64_t>(cut.size())));
}

}  // namespace ssm
