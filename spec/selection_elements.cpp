// The elements of a selection list other than the combination settings, and the dispatch by
// element name. The root is the first ModelSelection or ModelCombination element (elements
// before it are ignored); after it every element is handled by its name wherever it stands.
// A failing element sets the context's status, which ends the parse.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <span>
#include <string_view>

#include "runtime/missing.h"
#include "spec/selection_reader.h"

namespace selection {
namespace {

// The cut also keeps the length well inside the 16-bit count that setLabel stores.
constexpr int64_t kMaxLabelUnits = 256;
// Stands in when a sigLevel attribute reads as a missing value; without the attribute the level
// stays missing, as startList set it.
constexpr double kDefaultSeasonalitySigLevel = 0.01;
// Shares its value, -1, with the refusal of an element, so the status alone does not tell the two
// apart. specReadSelectionList turns either into kHostStatusInvalid.
constexpr int32_t kNoMemory = kSelectionHandlerNotAllowed;

// Turns the yes-or-no answer of specSetFixedName into a handler status, so a name that does not
// fit fails the read instead of being stored.
int32_t setName(SpecFixedName& name, std::u16string_view value) {
  return specSetFixedName(name, value) ? 0 : kSpecHandlerNameTooLong;
}

// ---- Pool parts ----

// A non-empty label, cut to 256 units, into a counted label that replaces `label`.
int32_t setLabel(SelectionReadContext& context, SpecCountedName*& label,
                 std::u16string_view value) {
  // An empty value leaves a label that is already there in place; it does not clear it.
  if (value.empty()) return 0;
  const size_t units = std::min<size_t>(value.size(), kMaxLabelUnits);
  // The block is the header up to the text plus two bytes a unit: a 5-unit label takes the offset
  // of units plus 10 bytes. No terminator is stored, so a reader must go by count.
  auto* block = static_cast<SpecCountedName*>(specAllocate(
      &context.common,
      static_cast<int64_t>(offsetof(SpecCountedName, units) + units * sizeof(char16_t))));
  if (block == nullptr) return kNoMemory;
  block->count = static_cast<int16_t>(units);
  std::copy_n(value.data(), units, block->units);
  // The old label goes back to the pool after the new one is complete. When the allocation fails,
  // the record still owns the old label and specFreeSelectionList gives it back.
  specRelease(context.common.pool, label);
  label = block;
  return 0;
}

// Makes room in `array` of `count` items for one more, zero-filled. The arrays grow by doubling
// (specGrowthRoom), so a long list moves each block only about log2(count) times.
template <class Item>
bool growByOne(SelectionReadContext& context, Item*& array, int32_t count) {
  // Refuses the largest count too, since the caller raises it by one in 32 bits after a success.
  if (count < 0 || count == std::numeric_limits<int32_t>::max()) return false;
  // No capacity is kept in the record: the room is worked out again from the count. This holds as
  // long as the arrays grow through this function alone and the count rises by one after each
  // success. A null array skips the shortcut and gets its first block below.
  if (array != nullptr && count < specGrowthRoom(count)) return true;
  // The sum and the product are taken in 64 bits, so a large count cannot wrap before the size is
  // charged.
  const int64_t bytes = specGrowthRoom(int64_t{count} + 1) * int64_t{sizeof(Item)};
  // The charge is for the whole new block, not for the added part, and comes before the pool is
  // asked, so a refused charge leaves the array as it was.
  if (!specChargeAllocation(&context.common, bytes)) return false;
  HostPool* pool = context.common.pool;
  void* grown = pool->reallocate(pool, array, bytes, kPoolZeroFill);
  // The result is held apart from `array` until it is known to be good; on failure the record
  // keeps its old pointer and count for the clean-up.
  if (grown == nullptr) return false;
  array = static_cast<Item*>(grown);
  return true;
}

// A zero-filled binding appended to a member's Input or Event bindings.
SpecBinding* appendBinding(SelectionReadContext& context, SpecBinding*& bindings, int32_t& count) {
  if (!growByOne(context, bindings, count)) return nullptr;
  // The binding is counted before its attributes are read, so one left half filled by a failure is
  // still part of the member. The pointer holds until the next append to the same array, which may
  // move the block.
  return &bindings[count++];
}

// ---- The list ----

int32_t startList(SelectionReadContext& context, Attributes attributes, int32_t kind) {
  ModelSelection& list = context.list;
  // From here on admit sees a root: a second one is refused and the other elements are no longer
  // skipped. The fields set below repeat specInitSelectionList; holdout, criterion and alpha keep
  // the values given there.
  list.kind = kind;
  list.differenceEvents = 1;
  list.logTestFilter = 0;
  list.seasonalityTestFilter = -1;
  list.seasonalitySigLevel = kRtMissing;
  list.intermittencyTestFilter = -1;
  list.intervalThreshold = kRtMissing;
  list.idmBase = kRtMissing;
  if (kind == kSpecKindModelCombination) {
    // The block comes zero-filled, so a combination that names no weight method is AVERAGE (0),
    // and the encompassing test, missing mode and standard error mode start at their 0 codes. The
    // three doubles below need their missing value set by hand, because 0 would read as a given
    // number.
    auto* settings = static_cast<CombinationSettings*>(
        specAllocate(&context.common, sizeof(CombinationSettings)));
    if (settings == nullptr) return kNoMemory;
    settings->missPct = kRtMissing;
    settings->horizonMissPct = kRtMissing;
    settings->encompassAlpha = kRtMissing;
    // Once attached, the settings are released with the list. Handlers for combination-only
    // elements can count on this pointer, since a failed allocation ends the parse before they
    // run.
    list.combination = settings;
  }
  // Set before the attributes are looked at, because specCheckAttributes runs after this handler
  // and its reports name the document.
  context.common.document =
      kind == kSpecKindModelCombination ? u"ModelCombination" : u"ModelSelection";
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    return specKeywordIs(name, u"label") ? setLabel(context, list.label, value) : 0;
  });
}

// The handler type in the element table has no place for a kind, so each root has its own small
// wrapper around startList.
int32_t startSelection(SelectionReadContext& context, Attributes attributes) {
  return startList(context, attributes, kSpecKindModelSelection);
}

int32_t startCombination(SelectionReadContext& context, Attributes attributes) {
  return startList(context, attributes, kSpecKindModelCombination);
}

int32_t readModelSpec(SelectionReadContext& context, Attributes attributes) {
  ModelSelection& list = context.list;
  // The slot is secured before the entry is allocated. In the other order, a failed growth would
  // leave an entry that no list holds and no clean-up reaches.
  if (!growByOne(context, list.members, list.memberCount)) return kNoMemory;
  auto* entry = static_cast<SpecEntry*>(specAllocate(&context.common, sizeof(SpecEntry)));
  if (entry == nullptr) return kNoMemory;
  // The entry joins the list before its attributes are read, so a name that is too long still
  // leaves it where specFreeSelectionList finds it. The array holds pointers, so entries stay put
  // when it grows.
  list.members[list.memberCount++] = entry;
  // Input, Event, Userfunc and Dataset elements go to this member until the next ModelSpec. No
  // end-element handler is installed, so nesting is not tracked: an Input after the closing tag
  // still belongs to the last member.
  context.current = entry;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"file")) return setName(entry->name, value);
    if (specKeywordIs(name, u"label")) return setLabel(context, entry->label, value);
    return 0;
  });
}

int32_t readInput(SelectionReadContext& context, Attributes attributes) {
  SpecEntry* member = context.current;
  // No ModelSpec has been read yet, so there is no member to bind to; the read fails rather than
  // dropping the binding.
  if (member == nullptr) return kSpecHandlerNoParent;
  SpecBinding* binding = appendBinding(context, member->inputs, member->inputCount);
  if (binding == nullptr) return kNoMemory;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"model")) return setName(binding->modelName, value);
    if (specKeywordIs(name, u"data")) return setName(binding->dataName, value);
    return 0;
  });
}

int32_t readEvent(SelectionReadContext& context, Attributes attributes) {
  SpecEntry* member = context.current;
  if (member == nullptr) return kSpecHandlerNoParent;
  // Each Event element adds a binding, and repeats are not merged. A missing attribute leaves its
  // field at zero from the fill, so nodiff is 0 unless given.
  SpecBinding* binding = appendBinding(context, member->events, member->eventCount);
  if (binding == nullptr) return kNoMemory;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"model")) return setName(binding->modelName, value);
    // Events share the record of inputs, so the event's name goes into dataName.
    if (specKeywordIs(name, u"event")) return setName(binding->dataName, value);
    if (specKeywordIs(name, u"nodiff"))
      return setInteger(context, u"Event", name, binding->nodiff, value);
    return 0;
  });
}

int32_t readUserfunc(SelectionReadContext& context, Attributes attributes) {
  SpecEntry* member = context.current;
  if (member == nullptr) return kSpecHandlerNoParent;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (!specKeywordIs(name, u"signature")) return 0;
    // One unit more than the text is allocated: a 10-unit signature takes 22 bytes. An empty value
    // therefore gives an empty string, not a null pointer, unlike an empty label.
    auto* signature = static_cast<char16_t*>(
        specAllocate(&context.common, static_cast<int64_t>((value.size() + 1) * sizeof(char16_t))));
    if (signature == nullptr) return kNoMemory;
    std::copy(value.begin(), value.end(), signature);  // the zero fill terminates it
    // A repeated signature replaces the earlier one, which would otherwise be lost to the pool;
    // the last one read stays.
    specRelease(context.common.pool, member->signature);
    member->signature = signature;
    return 0;
  });
}

int32_t readDataset(SelectionReadContext& context, Attributes attributes) {
  SpecEntry* member = context.current;
  if (member == nullptr) return kSpecHandlerNoParent;
  // The role names are stored in place, with no allocation. A repeated Dataset changes just the
  // roles it names and leaves the others.
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"predict")) return setName(member->predict, value);
    if (specKeywordIs(name, u"stderr")) return setName(member->stderrName, value);
    if (specKeywordIs(name, u"lower")) return setName(member->lower, value);
    if (specKeywordIs(name, u"upper")) return setName(member->upper, value);
    if (specKeywordIs(name, u"error")) return setName(member->error, value);
    return 0;
  });
}

int32_t readHoldout(SelectionReadContext& context, Attributes attributes) {
  ModelSelection& list = context.list;
  // The two sizes are independent: both can be given, and neither clears the other. One that is
  // not given stays at -1 from specInitSelectionList.
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"absolute"))
      return setInteger(context, u"Holdout", name, list.holdoutCount, value);
    if (specKeywordIs(name, u"percent"))
      return setNumber(context, u"Holdout", name, list.holdoutPercent, value);
    return 0;
  });
}

int32_t readCriterion(SelectionReadContext& context, Attributes attributes) {
  ModelSelection& list = context.list;
  // The pointer is set for a ModelCombination alone, so it also tells the kind. The two starting
  // values differ: without a Criterion element a combination keeps 0 from the zero fill and a
  // selection keeps -1.
  int32_t& criterion = list.combination != nullptr ? list.combination->criterion : list.criterion;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    // The lambda returns 0 even for an unknown statistic; a refusal travels through the status in
    // context.common, which the dispatcher checks after the handler.
    if (specKeywordIs(name, u"name"))
      specReadStatistic(&context.common, u"Criterion", name, value, &criterion);
    return 0;
  });
}

int32_t readChoose(SelectionReadContext& context, Attributes attributes) {
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    // Just the name is kept here. markChosen compares it with the members after the parse, so
    // Choose may stand before the ModelSpec it names.
    return specKeywordIs(name, u"spec") ? setName(context.list.chosenSpec, value) : 0;
  });
}

// The answers of the switches: NO is 0 and YES is 1; anything else is refused.
constexpr SpecKeywordCode kAnswers[] = {{u"NO", 0}, {u"YES", 1}};

// A switch's answer, refused by name when it is neither; -1 then.
int32_t answerOf(SelectionReadContext& context, std::u16string_view element,
                 std::u16string_view attribute, std::u16string_view value) {
  // Stays -1 when the keyword is refused, so callers that compare with 0 or 1 change nothing; the
  // refusal itself ends the parse through the context's status.
  int32_t answer = -1;
  specReadKeyword(&context.common, element, attribute, value, kAnswers, &answer);
  return answer;
}

int32_t readDifferenceEvents(SelectionReadContext& context, Attributes attributes) {
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    // The list starts at 1, so NO is the answer that has to be recorded; YES leaves the value as
    // it is.
    if (specKeywordIs(name, u"action") && answerOf(context, u"DifferenceEvents", name, value) == 0)
      context.list.differenceEvents = 0;
    return 0;
  });
}

int32_t readLogTest(SelectionReadContext& context, Attributes attributes) {
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (!specKeywordIs(name, u"filterModels")) return 0;
    const int32_t answer = answerOf(context, u"LogTest", name, value);
    // Both answers are stored here, unlike in the other switches; the test keeps the -1 of a
    // refused answer out of the list.
    if (answer >= 0) context.list.logTestFilter = answer;
    return 0;
  });
}

int32_t readSeasonalityTest(SelectionReadContext& context, Attributes attributes) {
  ModelSelection& list = context.list;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    // The filter has three states: -1 until something decides it, 0 after NO and 1 after a
    // sigLevel. YES by itself stores nothing. Attributes act one at a time on the same field, so
    // the later one decides.
    if (specKeywordIs(name, u"filterModels") &&
        answerOf(context, u"SeasonalityTest", name, value) == 0)
      list.seasonalityTestFilter = 0;
    if (specKeywordIs(name, u"sigLevel")) {
      // Read into a local first, so text that is no number leaves the list's level alone and a
      // missing value can be replaced. A level of 0.05 is stored as it is; a missing one becomes
      // 0.01. Either way the filter is switched on.
      double level = 0;
      if (!readNumber(value, level))
        return refuseNumber(context, u"SeasonalityTest", name, value, u"a number");
      list.seasonalitySigLevel = rtIsMissing(level) ? kDefaultSeasonalitySigLevel : level;
      list.seasonalityTestFilter = 1;
    }
    return 0;
  });
}

int32_t readIntermittentTest(SelectionReadContext& context, Attributes attributes) {
  ModelSelection& list = context.list;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    // Here YES is the recorded answer and NO leaves the filter as it is, the reverse of the
    // seasonality test.
    if (specKeywordIs(name, u"filterModels") &&
        answerOf(context, u"IntermittentTest", name, value) == 1)
      list.intermittencyTestFilter = 1;
    if (specKeywordIs(name, u"intervalThreshold")) {
      // The threshold is read straight into the list and gets no default: a missing value stays
      // missing, yet still switches the filter on.
      if (!readNumber(value, list.intervalThreshold))
        return refuseNumber(context, u"IntermittentTest", name, value, u"a number");
      list.intermittencyTestFilter = 1;
    }
    // Unlike the threshold, this number does not switch the filter on.
    if (specKeywordIs(name, u"idmBase"))
      return setNumber(context, u"IntermittentTest", name, list.idmBase, value);
    return 0;
  });
}

int32_t readSigLevel(SelectionReadContext& context, Attributes attributes) {
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    return specKeywordIs(name, u"alpha")
               ? setNumber(context, u"SigLevel", name, context.list.alpha, value)
               : 0;
  });
}

int32_t readExtendedDescription(SelectionReadContext& context, Attributes attributes) {
  ModelSelection& list = context.list;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (!specKeywordIs(name, u"source")) return 0;
    // A source that fills all 32 units has no terminator, so readers must use sourceLength. A
    // 40-unit text is cut to 32, and sourceLength is 32.
    const size_t units = std::min(value.size(), std::size(list.source));
    // Clears what an earlier element may have left: after a 20-unit source, a 5-unit one would
    // otherwise be followed by 15 old units.
    std::fill(std::begin(list.source), std::end(list.source), u'\0');
    std::copy_n(value.data(), units, list.source);
    list.sourceLength = static_cast<int16_t>(units);
    return 0;
  });
}

// ---- Dispatch ----

enum class Allowed { kRoot, kBoth, kSelection, kCombination };

using ElementHandler = int32_t (*)(SelectionReadContext&, Attributes);

// One row of the dispatch table. The attribute list does not steer the handler; it is what
// specCheckAttributes compares with afterwards. An attribute newly read by a handler must be added
// to its row too, or it is reported as skipped although it took effect.
struct ElementRule {
  std::u16string_view name;
  Allowed allowed;
  ElementHandler handler;
  std::span<const std::u16string_view> attributes;  // those it knows
};

// The attributes of each element: those the reader takes, and those the documents carry that
// it leaves (version and name of the root, the description's type).
constexpr std::u16string_view kRootAttributes[] = {u"label", u"version", u"name"};
constexpr std::u16string_view kModelSpecAttributes[] = {u"file", u"label"};
constexpr std::u16string_view kInputAttributes[] = {u"model", u"data"};
constexpr std::u16string_view kEventAttributes[] = {u"model", u"event", u"nodiff"};
constexpr std::u16string_view kUserfuncAttributes[] = {u"signature"};
constexpr std::u16string_view kDatasetAttributes[] = {u"predict", u"stderr", u"lower", u"upper",
                                                      u"error"};
constexpr std::u16string_view kHoldoutAttributes[] = {u"absolute", u"percent"};
// Shared by Criterion, WeightMethod and MissingMode, so a name added here becomes known to all
// three.
constexpr std::u16string_view kNameAttributes[] = {u"name"};
constexpr std::u16string_view kChooseAttributes[] = {u"spec"};
constexpr std::u16string_view kActionAttributes[] = {u"action"};
constexpr std::u16string_view kLogTestAttributes[] = {u"filterModels"};
constexpr std::u16string_view kSeasonalityAttributes[] = {u"filterModels", u"sigLevel"};
constexpr std::u16string_view kIntermittentAttributes[] = {u"filterModels", u"intervalThreshold",
                                                           u"idmBase"};
constexpr std::u16string_view kAlphaAttributes[] = {u"alpha"};
constexpr std::u16string_view kEncompassAttributes[] = {u"name", u"alpha"};
// Shared by MissPct and HorizonMissPct.
constexpr std::u16string_view kValueAttributes[] = {u"value"};
constexpr std::u16string_view kStderrAttributes[] = {u"name", u"tau"};
constexpr std::u16string_view kCountAttributes[] = {u"n"};
constexpr std::u16string_view kWeightValueAttributes[] = {u"index", u"value"};
constexpr std::u16string_view kAiccAttributes[] = {u"lambda", u"select", u"value"};
constexpr std::u16string_view kLadAttributes[] = {u"objType", u"errType"};
constexpr std::u16string_view kNlpAttributes[] = {u"hessType"};
constexpr std::u16string_view kDescriptionAttributes[] = {u"source", u"type"};

// Searched from the top, the first matching name winning. An element is known to the reader just
// by having a row here; one without a row is passed over, not refused. The second column keeps the
// combination handlers away from a ModelSelection, whose combination pointer is null.
constexpr ElementRule kElements[] = {
    {u"ModelSelection", Allowed::kRoot, startSelection, kRootAttributes},
    {u"ModelCombination", Allowed::kRoot, startCombination, kRootAttributes},
    {u"ModelSpec", Allowed::kBoth, readModelSpec, kModelSpecAttributes},
    {u"Input", Allowed::kBoth, readInput, kInputAttributes},
    {u"Event", Allowed::kBoth, readEvent, kEventAttributes},
    {u"Userfunc", Allowed::kBoth, readUserfunc, kUserfuncAttributes},
    {u"Dataset", Allowed::kBoth, readDataset, kDatasetAttributes},
    {u"Holdout", Allowed::kSelection, readHoldout, kHoldoutAttributes},
    {u"Criterion", Allowed::kBoth, readCriterion, kNameAttributes},
    {u"Choose", Allowed::kSelection, readChoose, kChooseAttributes},
    {u"DifferenceEvents", Allowed::kBoth, readDifferenceEvents, kActionAttributes},
    {u"LogTest", Allowed::kBoth, readLogTest, kLogTestAttributes},
    {u"SeasonalityTest", Allowed::kBoth, readSeasonalityTest, kSeasonalityAttributes},
    {u"IntermittentTest", Allowed::kBoth, readIntermittentTest, kIntermittentAttributes},
    {u"SigLevel", Allowed::kBoth, readSigLevel, kAlphaAttributes},
    {u"WeightMethod", Allowed::kCombination, readWeightMethod, kNameAttributes},
    {u"EncompassTest", Allowed::kCombination, readEncompassTest, kEncompassAttributes},
    {u"MissingMode", Allowed::kCombination, readMissingMode, kNameAttributes},
    {u"MissPct", Allowed::kCombination, readMissPct, kValueAttributes},
    {u"HorizonMissPct", Allowed::kCombination, readHorizonMissPct, kValueAttributes},
    {u"STDERRMode", Allowed::kCombination, readStderrMode, kStderrAttributes},
    {u"UserWeights", Allowed::kCombination, readUserWeights, kCountAttributes},
    {u"WeightValue", Allowed::kCombination, readWeightValue, kWeightValueAttributes},
    {u"AICCOpts", Allowed::kCombination, readAiccOptions, kAiccAttributes},
    {u"LADOpts", Allowed::kCombination, readLadOptions, kLadAttributes},
    {u"NLPOpts", Allowed::kCombination, readNlpOptions, kNlpAttributes},
    {u"ExtendedDescription", Allowed::kBoth, readExtendedDescription, kDescriptionAttributes},
};

// Whether an element is handled where it stands: elements before the root are skipped, a
// second root would mix two lists into one record, and some elements belong to one kind only.
enum class Admission { kHandle, kSkip, kRefuse };

Admission admit(const ModelSelection& list, Allowed allowed) {
  // Roots are tested first because kind 0 means the opposite for them: it lets a root in, while it
  // makes other elements be skipped.
  if (allowed == Allowed::kRoot) return list.kind == 0 ? Admission::kHandle : Admission::kRefuse;
  if (list.kind == 0) return Admission::kSkip;
  const bool fits = allowed == Allowed::kBoth ||
                    (allowed == Allowed::kSelection && list.kind == kSpecKindModelSelection) ||
                    (allowed == Allowed::kCombination && list.kind == kSpecKindModelCombination);
  // For example, a Holdout inside a ModelCombination is refused and fails the whole read, while
  // the same Holdout before any root is skipped.
  return fits ? Admission::kHandle : Admission::kRefuse;
}

}  // namespace
}  // namespace selection

int32_t specSelectionStartElement(XmlHandlerBlock* block, void*, void*, void*, void*,
                                  const char16_t* name, int64_t nameBytes, void*, void*, void*,
                                  int64_t attributeCount, const XmlAttribute* const* attributes) {
  // The parser hands back the handler block it was given, so this cast needs that block to be the
  // very first part of SelectionReadContext. Putting a field before it would break every access
  // below.
  auto& context = *reinterpret_cast<SelectionReadContext*>(block);
  // Keeps the first failure: should another element still arrive after the stop was asked for, it
  // changes neither the list nor the status.
  if (context.common.status != 0) return static_cast<int32_t>(kHostStatusStopParse);
  const std::u16string_view element = specUnits(name, nameBytes);
  const auto rule =
      std::find_if(std::begin(selection::kElements), std::end(selection::kElements),
                   [&](const selection::ElementRule& r) { return specKeywordIs(element, r.name); });
  // An unknown element does not fail the read. Its children still arrive here one by one and are
  // handled by their own names.
  if (rule == std::end(selection::kElements)) {
    // Before the root the document may be another kind's or a wrapper: only a list's own
    // elements are the list's to name.
    if (context.list.kind != 0) specSkipElement(&context.common, element);
    return 0;
  }

  const selection::Admission admission = selection::admit(context.list, rule->allowed);
  if (admission == selection::Admission::kSkip) return 0;
  // The status a refused element ends with, since no handler runs for it.
  int32_t status = kSelectionHandlerNotAllowed;
  if (admission == selection::Admission::kHandle) {
    // A null array or a count of 0 or less becomes an empty span, so handlers can loop over it
    // without tests of their own.
    const selection::Attributes list =
        attributes == nullptr || attributeCount <= 0
            ? selection::Attributes{}
            : selection::Attributes(attributes, static_cast<size_t>(attributeCount));
    status = rule->handler(context, list);
    // Runs after the handler, whatever its result. For a root this order matters, as the handler
    // is what sets the document name used in reports.
    specCheckAttributes(&context.common, element, static_cast<int64_t>(list.size()), list.data(),
                        rule->attributes, SpecNameMatch::kKeyword);
  }
  // A status set by a helper during the handler wins over the returned one. A bad LogTest answer
  // shows why both are needed: its handler returns 0, and the refusal is found in the context
  // alone.
  if (context.common.status == 0) context.common.status = status;
  // The parser gets just the request to stop; the reason stays in the context, where
  // specReadSelectionList looks for it after the parse.
  return context.common.status == 0 ? 0 : static_cast<int32_t>(kHostStatusStopParse);
}
