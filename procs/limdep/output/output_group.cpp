/*
 * Opens an output group with one dispatched operation and keeps the handle it answers; the
 * constructor taking a message number looks up the label text and delegates to the other, and the
 * destructor releases the handle.
 */
#include "procs/limdep/output/output_group.h"

#include "procs/common/output_protocol.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace limdep {

LdvOutputGroup::LdvOutputGroup(void* manager, const char* name, int32_t label)
    : LdvOutputGroup(manager, name, hostOutputCatalogLabel(kLdvMessageSet, label, nullptr)) {}

LdvOutputGroup::LdvOutputGroup(void* manager, const char* name, OutputTextObject* label) {
  procs::OutputRecords r;
  r.handle(kKeyNewObject, nullptr);
  r.text(kKeyName, hostOutputName(name, -1));
  r.text(kKeyGroupKind, hostOutputName("_GROUP_", -1));
  r.answer(kKeyGroupSetting1, true).answer(kKeyGroupSetting2, true);
  r.answer(kKeyGroupSetting3, false);
  r.text(kKeyLabel, label);
  ucpCheckOutputStatus(ucpDispatchObjectOp(manager, nullptr, kOpGroup, r.size(), r.data()));
  // Read after the dispatch, which fills the handle entry that was entered as null.
  handle_ = r.handleOf(kKeyNewObject);
}

LdvOutputGroup::~LdvOutputGroup() {
  if (handle_ != nullptr) ucpReleaseObject(handle_);
}

}  // namespace limdep
