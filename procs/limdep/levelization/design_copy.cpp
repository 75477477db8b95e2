// The design copy that a levelization starts from. The tables are the destination's own values
// (they go with the destination); what the level lists point at is either cleared (the levels,
// which the levelization remakes in its pool) or copied into the given pool (the reference text),
// so the copy shares no storage with the source's levelization.
#include "procs/limdep/levelization/design_copy.h"

#include <cstring>

#include "procs/limdep/frame/procedure_context.h"

namespace limdep {
namespace {

// What the host tells about the data-set variable, without any CLASS or level setting.
DesignVariableFields variableInformation(const DesignVariableFields& entry) {
  DesignVariableFields kept;
  kept.name = entry.name;
  kept.label = entry.label;
  kept.variableNumber = entry.variableNumber;
  kept.type = entry.type;
  kept.length = entry.length;
  kept.formatFlags[0] = entry.formatFlags[0];
  kept.formatFlags[1] = entry.formatFlags[1];
  kept.formatWidth = entry.formatWidth;
  return kept;
}

// The level list as the statements set it up: order, coding and reference; the level count,
// texts, raw values and coding matrix start cleared for the levelization to fill.
ClassLevelList statementSettings(ProcedureContext& context, const ClassLevelList& given,
                                 HostPool* pool) {
  ClassLevelList kept{};
  kept.levelWidth = given.levelWidth;
  kept.orderCode = given.orderCode;
  kept.keepLeadingBlanks = given.keepLeadingBlanks;
  kept.codingKind = given.codingKind;
  kept.referenceCode = given.referenceCode;
  kept.keepOrder = given.keepOrder;
  kept.descending = given.descending;
  if (given.referenceText != nullptr) {
    const size_t bytes = std::strlen(given.referenceText) + 1;
    auto* text = static_cast<char*>(ldvAllocZeroed(context, pool, static_cast<int64_t>(bytes)));
    std::memcpy(text, given.referenceText, bytes);
    kept.referenceText = text;
  }
  return kept;
}

}  // namespace

int32_t ldvCopyLevelTable(ProcedureContext& context, const DesignRowSpec& source,
                          DesignRowSpec* destination, HostPool* pool) {
  effCopyDesign(source, destination);
  for (DesignVariable& entry : destination->classTable) {
    entry.levels = statementSettings(context, entry.levels, pool);
    entry.relink();
  }
  for (DesignVariable& entry : destination->continuousTable) {
    static_cast<DesignVariableFields&>(entry) = variableInformation(entry);
    entry.relink();
  }
  return 0;
}

}  // namespace limdep
