// The output set-up of a step and the output groups, through the output-object protocol.
#include "procs/ucm/output_groups.h"

#include "procs/common/output_protocol.h"
#include "procs/ucm/ucm_message_group.h"

namespace ucm {
namespace {

// Builds keyed records and dispatches them to output objects, both for the one-time data set
// description and for the output groups. An object is created by sending a record with an empty
// handle entry and reading the handle back after the dispatch. The group handles live in an array
// indexed by group kind, which is how closing, reopening and destruction find them.
struct GroupSpec {
  const char* name;
  int32_t label;
};
// The entries must stay in the order of UcpOutputGroupKind, whose value is the index: kEstimates =
// 2 picks "Estimates" with label message 5000.
constexpr GroupSpec kGroups[] = {
    {"DATA", 2000}, {"Iterations", 4000}, {"Estimates", 5000}, {"Results", 6000}};

// One row of the data set description: the header text of a message and the value.
void factoidRow(void* factoid, int32_t message, const std::string& value) {
  procs::OutputRecords r;
  r.text(kKeyLabel, hostOutputCatalogText(kUcpMessageGroup, message));
  r.text(kKeyValue, hostOutputName(value.c_str(), static_cast<int64_t>(value.size())));
  // The width is the value's length in bytes, so a five-byte name gives 5.
  r.integer(kKeyWidth, static_cast<int32_t>(value.size()));
  ucpDispatchObjectOp(factoid, nullptr, kOpFactoidRow, r.size(), r.data());
}

}  // namespace

void ucpWriteDataSetInfo(void* manager, const UcpDataSetInfo& info) {
  // With no manager there is nothing to write to, and the call does nothing.
  if (manager == nullptr) return;
  procs::OutputRecords opening;
  opening.integer(kKeyOpeningFlag, 1).answer(kKeyOpeningShow, true).integer(kKeyMinusOne, -1);
  opening.text(kKeyNoteText, hostOutputCatalogLabel(kUcpMessageGroup, 1002, nullptr));
  ucpDispatchObjectOp(manager, nullptr, kOpOpeningText, opening.size(), opening.data());

  procs::OutputRecords create;
  create.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "factoid");
  create.handle(kKeyNewObject, nullptr).integer(kKeyMinusOne, -1);
  create.text(kKeyTemplate, hostOutputName("NUV.UCM.DataSet", -1));
  create.text(kKeyName, hostOutputName("DataSet", -1));
  create.text(kKeyLabel, hostOutputCatalogLabel(kUcpMessageGroup, 1100, nullptr));
  create.text(kKeyLabel2, hostOutputCatalogLabel(kUcpMessageGroup, 1100, nullptr));
  // A negative status means the creation failed, so no rows are sent. The null check on the handle
  // below covers a creation that reports success but returns no object.
  if (ucpDispatchObjectOp(manager, nullptr, kOpCreate, create.size(), create.data()) < 0) return;
  void* factoid = create.handleOf(kKeyNewObject);
  if (factoid == nullptr) return;
  factoidRow(factoid, 1111, info.name);
  if (!info.label.empty()) factoidRow(factoid, 1112, info.label);
  if (!info.idVariable.empty()) factoidRow(factoid, 1113, info.idVariable);
  // The end operation must follow the last row, since it completes the object the rows were sent
  // to.
  ucpDispatchObjectOp(factoid, nullptr, kOpEnd, 0, nullptr);
}

UcpOutputGroups::~UcpOutputGroups() {
  // Passing true for `close` releases each open handle without opening a new one.
  for (int k = 0; k < 4; ++k) group(static_cast<UcpOutputGroupKind>(k), true);
}

void UcpOutputGroups::group(UcpOutputGroupKind kind, bool close) {
  // A reference into the array, so that clearing the handle and storing the new one both change
  // what isOpen reports.
  void*& handle = handles_[static_cast<int>(kind)];
  if (handle != nullptr) {
    ucpReleaseObject(handle);
    // Cleared at once, so that a second close or the destructor cannot release the same object
    // twice.
    handle = nullptr;
  }
  // Without a manager an open request ends here, after any old handle was released, and the group
  // stays closed.
  if (close || manager_ == nullptr) return;
  const GroupSpec& spec = kGroups[static_cast<int>(kind)];
  procs::OutputRecords r;
  r.handle(kKeyNewObject, nullptr);
  r.text(kKeyName, hostOutputName(spec.name, -1));
  r.text(kKeyGroupKind, hostOutputName("_GROUP_", -1));
  r.answer(kKeyGroupSetting1, true)
      .answer(kKeyGroupSetting2, true)
      .answer(kKeyGroupSetting3, false);
  r.text(kKeyLabel, hostOutputCatalogLabel(kUcpMessageGroup, spec.label, nullptr));
  ucpDispatchObjectOp(manager_, nullptr, kOpGroup, r.size(), r.data());
  // The handle is read from the record only after the dispatch, because the entry was sent as null
  // for the host to fill.
  handle = r.handleOf(kKeyNewObject);
}

}  // namespace ucm
