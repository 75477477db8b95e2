// The UCMSpec reader's entry, its start-element handler and the elements of the document's
// frame: the root, the table, the dependent and input symbols with their transforms and
// differencing, tolerances, predefined trends and the description; the component elements are
// read in ucm_components.cpp. Also the free operation and the checks after the parse.
#include "spec/ucm_spec.h"

#include <algorithm>
#include <cmath>

#include "runtime/missing.h"
#include "spec/ucm_spec_reading.h"

namespace {

// The parser gets only this one stop value from startElement; the reason for stopping stays in
// common.status.
constexpr int32_t kStopParse = static_cast<int32_t>(kHostStatusStopParse);

// The cast holds only while the handler block is the first thing in the context, at the very start
// of common. A member placed before it would make the handlers read the wrong memory.
UcmReadContext& contextOf(XmlHandlerBlock* block) {
  return *reinterpret_cast<UcmReadContext*>(block);
}

int32_t noOperation(XmlHandlerBlock*) { return 0; }

// Gives the model and everything under it back to the pool.
void freeModel(HostPool* pool, UcmModel* model) {
  // The model is null when readRoot ran out of memory before attaching one. Parts are released
  // before the block that points to them, and those not yet allocated are still null from the zero
  // fill.
  if (model == nullptr) return;
  if (UcmComponents* c = model->components) {
    specRelease(pool, c->independents);
    ucmFreeLagFactors(pool, c->lagFactors, c->lagFactorCount);
    specRelease(pool, c->cycles);
    specRelease(pool, c->blockSeasons);
    specRelease(pool, c->seasons);
    specRelease(pool, c);
  }
  // Each entry owns its own orders array, so the arrays go first. differencingCount is raised only
  // once the table has room, so the loop stays inside it.
  if (model->differencing != nullptr) {
    for (int32_t k = 0; k < model->differencingCount; ++k)
      specRelease(pool, model->differencing[k].orders);
    specRelease(pool, model->differencing);
  }
  specRelease(pool, model->transforms);
  specRelease(pool, model);
}

// Gives specFreeUcmSpec the signature that specRunReader takes for its free callback. It relies on
// the header being the first member of UcmSpecRecord, and null passes straight through.
void freeRecordHeader(SpecHeader* header) {
  specFreeUcmSpec(reinterpret_cast<UcmSpecRecord*>(header));
}

// "UCMSpec": a new record with its defaults (a repeated root starts over).
int32_t readRoot(UcmReadContext& context, int64_t count, const XmlAttribute* const* items) {
  SpecReadContext& common = context.common;
  // On the first root there is nothing to free. On a repeated one the pointer is cleared straight
  // after the free, so a failing allocation below can't leave common.record pointing at released
  // memory.
  freeRecordHeader(common.record);
  common.record = nullptr;
  // Forgets the position in the previous record as well: no current symbol, and filterIndex -1, so
  // a FilterTerm is refused until a Filter has been read.
  context.inDependent = 0;
  context.inInput = 0;
  context.inputIndex = 0;
  context.filterIndex = -1;

  auto* record = static_cast<UcmSpecRecord*>(specAllocate(&common, sizeof(UcmSpecRecord)));
  if (record == nullptr) return kSpecHandlerNoMemory;
  // specFreeUcmSpec takes the pool from the header, so it must be set before the record is
  // published in common.record.
  record->header.pool = common.pool;
  record->header.kind = kSpecKindUcm;
  specInitSymbols(&record->header);
  common.record = &record->header;  // from here on a failure frees what was built

  auto* model = static_cast<UcmModel*>(specAllocate(&common, sizeof(UcmModel)));
  if (model == nullptr) return kSpecHandlerNoMemory;
  // Attached before its own parts are allocated, as is the components block below, so that freeing
  // the record after a later failure reaches them.
  record->header.body = model;
  auto* c = static_cast<UcmComponents*>(specAllocate(&common, sizeof(UcmComponents)));
  if (c == nullptr) return kSpecHandlerNoMemory;
  model->components = c;
  // Room as grow() expects it for one entry, so the inputs' entries are appended in place.
  model->transforms = static_cast<SpecTransform*>(
      specAllocate(&common, int64_t{sizeof(SpecTransform)} * specGrowthRoom(1)));
  if (model->transforms == nullptr) return kSpecHandlerNoMemory;
  model->transformCount = 1;  // the dependent's: NONE, 0.0, option 0 (zero-filled)
  // These three tables get their full size at once and never grow. The season readers append until
  // the maximum is reached, and a CycleTerm writes straight to its index.
  c->seasons = static_cast<UcmSeason*>(specAllocate(&common, sizeof(UcmSeason) * kUcmMaxSeasons));
  c->blockSeasons = static_cast<UcmBlockSeason*>(
      specAllocate(&common, sizeof(UcmBlockSeason) * kUcmMaxBlockSeasons));
  c->cycles = static_cast<UcmCycle*>(specAllocate(&common, sizeof(UcmCycle) * kUcmMaxCycles));
  if (c->seasons == nullptr || c->blockSeasons == nullptr || c->cycles == nullptr)
    return kSpecHandlerNoMemory;
  c->optionA = 2;
  c->optionB = 1;
  c->optionC = 2;

  // All attributes are offered before anything is stored, so the label is stored once, and the
  // result of that is the result of the whole root.
  SpecLabelChoice label;
  for (int64_t i = 0; i < count; ++i)
    specOfferLabel(label, specAttributeName(items[i]), specAttributeValue(items[i]));
  return specStoreLabel(&common, label, 0);
}

// An absent numIndependent leaves 0, while a negative, unreadable or too large one stops the
// reading. The number is used in postCheck, where it sizes the table of independents.
int32_t readTable(UcmReadContext& context, const UcmAttributes& attributes) {
  UcmComponents* c = ucmComponentsOf(context);
  if (c == nullptr) return kSpecHandlerNoParent;
  c->numIndependent = 0;
  int32_t count = 0;
  if (ucmReadCount(context, attributes, u"numIndependent", &count) == UcmCount::kInvalid)
    return kSpecHandlerNoMemory;
  c->numIndependent = count;
  return 0;
}

// Makes the dependent the target of the next Transformation. Clearing inInput also means that
// DelayDifference and DifferenceOrder are refused until another Input opens.
int32_t readDependent(UcmReadContext& context, const UcmAttributes& attributes) {
  const std::u16string_view name = attributes.find(u"symbol").value_or(std::u16string_view{});
  if (specAppendSymbol(&context.common, name, kSpecRoleDependent) == nullptr)
    return kSpecHandlerNoMemory;
  context.inDependent = 1;
  context.inInput = 0;
  context.inputIndex = 0;
  return 0;
}

// Makes room in a zero-filled table of `count` entries for one more zero entry (null when there
// is no memory). Tables grow by doubling (specGrowthRoom): many inputs copy each table only
// about log2(count) times.
template <typename Entry>
Entry* grow(SpecReadContext& common, Entry* table, int32_t count) {
  // The capacity is not stored but worked out again from the count, so a table handed in here must
  // have been allocated with specGrowthRoom, as readRoot does for the transforms. The differencing
  // table starts null with count 0 and gets its first block here.
  if (table != nullptr && count < specGrowthRoom(count)) return table;
  auto* larger = static_cast<Entry*>(
      specAllocate(&common, int64_t{sizeof(Entry)} * specGrowthRoom(int64_t{count} + 1)));
  // The old table is untouched at this point and still belongs to the model, so callers test the
  // result before they overwrite their pointer.
  if (larger == nullptr) return nullptr;
  if (table != nullptr) std::copy_n(table, count, larger);
  // Released only after the copy. Entries past `count` are not copied and keep the zero fill,
  // which is what makes the next entry a zero entry.
  specRelease(common.pool, table);
  return larger;
}

int32_t readInput(UcmReadContext& context, const UcmAttributes& attributes) {
  // Keeps two tables in step with the input symbols. Entry 0 of the transforms is the dependent's,
  // so input k has transforms[k] but differencing[k - 1]: the second input uses transforms[2] and
  // differencing[1].
  UcmModel* model = ucmModelOf(context);
  if (model == nullptr) return kSpecHandlerNoParent;
  const std::u16string_view name = attributes.find(u"symbol").value_or(std::u16string_view{});
  // An input whose symbol is a trend keyword is still an input; the second role bit only marks it
  // as such.
  uint32_t roles = kSpecRoleInput;
  if (specTrendCode(name.data(), static_cast<int64_t>(name.size())) != 0)
    roles |= kSpecRoleTrendKeyword;

  // Both tables grow before the symbol is counted, so they always hold one entry per input.
  SpecTransform* transforms = grow(context.common, model->transforms, model->transformCount);
  if (transforms == nullptr) return kSpecHandlerNoMemory;
  model->transforms = transforms;
  transforms[model->transformCount] = SpecTransform{kSpecTransformNone, 0.0, kSpecBackMedian};
  ++model->transformCount;
  SpecDifferencing* differencing =
      grow(context.common, model->differencing, model->differencingCount);
  // A failure here leaves one transform more than the inputs need. That does no harm, because the
  // status stops the parse and the tables are freed by their own counts.
  if (differencing == nullptr) return kSpecHandlerNoMemory;
  model->differencing = differencing;
  // Nothing is written to the new entry: all zeros already means delay 0, no factors and no orders
  // array.
  ++model->differencingCount;

  if (specAppendSymbol(&context.common, name, roles) == nullptr) return kSpecHandlerNoMemory;
  context.inDependent = 0;
  context.inInput = 1;
  // The input just added, whatever came before it (also after a later Dependent element).
  context.inputIndex = context.common.record->inputCount;
  return 0;
}

int32_t readTransformation(UcmReadContext& context, const UcmAttributes& attributes) {
  UcmModel* model = ucmModelOf(context);
  if (model == nullptr) return kSpecHandlerNoParent;
  // Entry 0, the dependent's, is the target unless an Input is current. readDependent and
  // readInput clear each other's flag, so the two are never both set.
  int32_t entry = 0;
  if (context.inInput != 0) {
    // inputIndex counts from 1, so it serves as the index into transforms without adjustment.
    entry = context.inputIndex;
    if (entry < 0 || entry >= model->transformCount) return kSpecHandlerNoMemory;
  } else if (context.inDependent == 0) {
    return 0;  // a transformation of nothing: dropped
  }
  // Built apart and stored whole, so a repeated Transformation replaces the entry and attributes
  // it omits return to these defaults. The default option here is the mean, while an input with no
  // Transformation keeps the median set by readInput.
  SpecTransform transform{kSpecTransformNone, 0.0, kSpecBackMean};
  if (const auto name = attributes.find(u"transform"))
    specReadTransformName(&context.common, u"Transformation", u"transform", *name, &transform.code);
  // The attribute is looked for first because ucmNumber gives a missing value for an absent one,
  // which would overwrite the 0.0 default.
  if (attributes.find(u"parameter"))
    transform.parameter = ucmNumber(context, attributes, u"parameter");
  if (const auto option = attributes.find(u"option"))
    specReadBackTransformName(&context.common, u"Transformation", u"option", *option,
                              &transform.option);
  model->transforms[entry] = transform;
  return 0;
}

// The differencing entry of the current input, or null outside an input.
SpecDifferencing* currentDifferencing(UcmReadContext& context) {
  // inputIndex counts from 1, so input 1 owns entry 0. The pointer is good only until the next
  // Input, since grow may move the table.
  UcmModel* model = ucmModelOf(context);
  if (model == nullptr || context.inInput == 0 || context.inputIndex < 1 ||
      context.inputIndex > model->differencingCount || model->differencing == nullptr)
    return nullptr;
  return &model->differencing[context.inputIndex - 1];
}

int32_t readDelayDifference(UcmReadContext& context, const UcmAttributes& attributes) {
  SpecDifferencing* differencing = currentDifferencing(context);
  if (differencing == nullptr) return kSpecHandlerNoMemory;
  int32_t delay = 0;
  int32_t factors = 0;
  // Both attributes are required: unlike in readTable, an absent count is refused just like an
  // invalid one.
  if (ucmReadCount(context, attributes, u"delay", &delay) != UcmCount::kValid ||
      ucmReadCount(context, attributes, u"numFactors", &factors) != UcmCount::kValid)
    return kSpecHandlerNoRecord;
  // With 0 factors the array stays null and factorCount is 0, so a DifferenceOrder that follows is
  // refused for any index.
  int32_t* orders = nullptr;
  if (factors > 0) {
    orders = static_cast<int32_t*>(specAllocate(&context.common, int64_t{factors} * 4));
    // The earlier array is released only after this test, so a failed allocation leaves the entry
    // whole for the final free.
    if (orders == nullptr) return kSpecHandlerNoMemory;
  }
  specRelease(context.common.pool, differencing->orders);  // a repeated one replaces it
  *differencing = SpecDifferencing{delay, factors, orders};
  return 0;
}

int32_t readDifferenceOrder(UcmReadContext& context, const UcmAttributes& attributes) {
  SpecDifferencing* differencing = currentDifferencing(context);
  if (differencing == nullptr) return kSpecHandlerNoMemory;
  int32_t index = 0;
  int32_t value = 0;
  // Indexes count from 0: with numFactors 2, only 0 and 1 are taken. Before any DelayDifference
  // the factorCount is 0, so the order of the two elements matters.
  if (ucmReadCount(context, attributes, u"index", &index) != UcmCount::kValid ||
      index >= differencing->factorCount)
    return kSpecHandlerNoMemory;
  const double order = ucmNumber(context, attributes, u"value");
  // The comparison with the untruncated number catches fractions: 12.0 gives 12 and passes, 1.5
  // gives 1 and fails. -0.5 truncates to 0, so the test for a negative value alone would let it
  // through.
  if (!ucmTruncate(order, &value) || value < 0 || value != order) {
    // A lag below 0 would difference the input with its future values; a lag of 1.5 is no lag
    // at all (it is not cut to 1).
    if (const auto text = attributes.find(u"value"))
      specReportBadNumber(&context.common, u"DifferenceOrder", u"value", *text,
                          u"a whole number from 0");
    // A missing value attribute also ends here, but without the report, as there is no text to
    // quote.
    return kSpecHandlerNoMemory;
  }
  differencing->orders[index] = value;
  return 0;
}

int32_t readTolerance(UcmReadContext& context, const UcmAttributes& attributes) {
  UcmComponents* c = ucmComponentsOf(context);
  if (c == nullptr) return kSpecHandlerNoMemory;
  // Each tolerance is set only when its attribute is there, so a second Tolerance element can add
  // one without resetting the other to missing.
  if (attributes.find(u"dtolEstimate"))
    c->dtolEstimate = ucmNumber(context, attributes, u"dtolEstimate");
  if (attributes.find(u"dtolForecast"))
    c->dtolForecast = ucmNumber(context, attributes, u"dtolForecast");
  return 0;
}

int32_t readPredefined(UcmReadContext& context, const UcmAttributes& attributes) {
  // The record is used without a null test because startElement calls readElement only once a root
  // has created it.
  if (const auto type = attributes.find(u"type"))
    specReadTrendType(&context.common, u"Predefined", u"type", *type,
                      &context.common.record->predefinedBits);
  return 0;
}

// Reads one element of a record that exists.
int32_t readElement(UcmReadContext& context, std::u16string_view element, int64_t count,
                    const XmlAttribute* const* items) {
  const UcmAttributes attributes(count, items);
  if (element == u"UCMSpecTable") return readTable(context, attributes);
  // Trend has no attributes to take; its entry in kElements is what keeps startElement from
  // skipping it.
  if (element == u"Trend") return 0;
  // ucmReadVarianceComponent treats every name other than Irregular and Level as the slope, so no
  // further name may be let through here.
  if (element == u"Irregular" || element == u"Level" || element == u"Slope")
    return ucmReadVarianceComponent(context, element, attributes);
  if (element == u"Season") return ucmReadSeason(context, attributes);
  if (element == u"BlockSeason") return ucmReadBlockSeason(context, attributes);
  if (element == u"Autoregression") return ucmReadAutoregression(context, attributes);
  if (element == u"Cycle") return ucmReadCycle(context, attributes);
  if (element == u"CycleTerm") return ucmReadCycleTerm(context, attributes);
  if (element == u"Dependent") return readDependent(context, attributes);
  if (element == u"Input") return readInput(context, attributes);
  if (element == u"Transformation") return readTransformation(context, attributes);
  if (element == u"DelayDifference") return readDelayDifference(context, attributes);
  if (element == u"DifferenceOrder") return readDifferenceOrder(context, attributes);
  if (element == u"DependentLags") return ucmReadDependentLags(context, attributes);
  if (element == u"Filter") return ucmReadFilter(context, attributes);
  if (element == u"FilterTerm") return ucmReadFilterTerm(context, attributes);
  if (element == u"Tolerance") return readTolerance(context, attributes);
  if (element == u"Predefined") return readPredefined(context, attributes);
  if (element == u"ExtendedDescription")
    return specReadDescriptionAttrs(count, items, context.common.record);
  // A name added to kElements without a branch above would be accepted here and its content
  // ignored.
  return 0;
}

// The attributes of each element: those the reader takes, and those the documents carry that
// it leaves (version and name of the root, an input's and a differencing's type, the
// description's type).
constexpr std::u16string_view kRootAttributes[] = {u"label", u"systemLabel", u"version", u"name"};
constexpr std::u16string_view kTableAttributes[] = {u"numIndependent"};
constexpr std::u16string_view kVarianceAttributes[] = {u"initialVariance", u"fixedVariance"};
constexpr std::u16string_view kSeasonAttributes[] = {u"length", u"type", u"initialVariance",
                                                     u"fixedVariance"};
constexpr std::u16string_view kBlockSeasonAttributes[] = {
    u"length", u"blocksize", u"offset", u"type", u"initialVariance", u"fixedVariance"};
constexpr std::u16string_view kAutoregressionAttributes[] = {u"initialVariance", u"fixedDampFactor",
                                                             u"fixedVariance", u"dampingFactor"};
constexpr std::u16string_view kCycleAttributes[] = {u"nCycles"};
constexpr std::u16string_view kCycleTermAttributes[] = {
    u"index",       u"period",          u"dampingFactor", u"initialVariance",
    u"fixedPeriod", u"fixedDampFactor", u"fixedVariance"};
constexpr std::u16string_view kSymbolAttributes[] = {u"symbol"};
constexpr std::u16string_view kInputAttributes[] = {u"symbol", u"type"};
constexpr std::u16string_view kTransformAttributes[] = {u"transform", u"parameter", u"option"};
constexpr std::u16string_view kDelayAttributes[] = {u"delay", u"numFactors", u"type"};
constexpr std::u16string_view kOrderAttributes[] = {u"index", u"value"};
constexpr std::u16string_view kLagsAttributes[] = {u"numFactors", u"fixedCoefficients"};
constexpr std::u16string_view kFilterAttributes[] = {u"index", u"df"};
constexpr std::u16string_view kFilterTermAttributes[] = {u"index", u"degree", u"coefficient"};
constexpr std::u16string_view kToleranceAttributes[] = {u"dtolEstimate", u"dtolForecast"};
constexpr std::u16string_view kPredefinedAttributes[] = {u"type"};
constexpr std::u16string_view kDescriptionAttributes[] = {u"source", u"type"};

// Must be kept in step with readElement: an element not listed here is skipped before it gets
// there. The attribute lists serve only specCheckAttributes; the readers look up their values by
// name on their own.
constexpr SpecElementAttributes kElements[] = {
    {u"UCMSpec", kRootAttributes},
    {u"UCMSpecTable", kTableAttributes},
    {u"Trend", {}},
    {u"Irregular", kVarianceAttributes},
    {u"Level", kVarianceAttributes},
    {u"Slope", kVarianceAttributes},
    {u"Season", kSeasonAttributes},
    {u"BlockSeason", kBlockSeasonAttributes},
    {u"Autoregression", kAutoregressionAttributes},
    {u"Cycle", kCycleAttributes},
    {u"CycleTerm", kCycleTermAttributes},
    {u"Dependent", kSymbolAttributes},
    {u"Input", kInputAttributes},
    {u"Transformation", kTransformAttributes},
    {u"DelayDifference", kDelayAttributes},
    {u"DifferenceOrder", kOrderAttributes},
    {u"DependentLags", kLagsAttributes},
    {u"Filter", kFilterAttributes},
    {u"FilterTerm", kFilterTermAttributes},
    {u"Tolerance", kToleranceAttributes},
    {u"Predefined", kPredefinedAttributes},
    {u"ExtendedDescription", kDescriptionAttributes},
};

int32_t startElement(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
                     int64_t nameBytes, void*, void*, void*, int64_t attributeCount,
                     const XmlAttribute* const* attributes) {
  UcmReadContext& context = contextOf(block);
  // Once a status is recorded no further element is read, even if the parser still delivers some,
  // so nothing is added to a record that has already failed.
  if (context.common.status != kSpecHandlerOk) return kStopParse;
  const std::u16string_view element = specUnits(name, nameBytes);
  // With no attribute array the count can't be relied on; zero keeps the loops below from touching
  // a null pointer.
  if (attributes == nullptr) attributeCount = 0;

  const SpecElementAttributes* known = specFindElement(kElements, element);
  if (known == nullptr) {
    specSkipElement(&context.common, element);
    return 0;  // not an element of this document: skipped wherever it stands
  }
  specCheckAttributes(&context.common, element, attributeCount, attributes, known->attributes,
                      SpecNameMatch::kExact);
  int32_t status = 0;
  // The root is tested before the null record, since it is the element that creates the record.
  if (element == u"UCMSpec") {
    status = readRoot(context, attributeCount, attributes);
  } else if (context.common.record == nullptr) {
    status = kSpecHandlerNoRecord;  // an element of the document before its root
  } else {
    status = readElement(context, element, attributeCount, attributes);
  }
  // A status that a call above has already put into common is kept; the handler's own result fills
  // it only when it is still clear, so the first failure is the one reported.
  if (context.common.status == kSpecHandlerOk) context.common.status = status;
  return context.common.status == kSpecHandlerOk ? 0 : kStopParse;
}

// After the parse: the lag order from the factors, then the table of independents.
int32_t postCheck(SpecReadContext* common) {
  auto& context = *reinterpret_cast<UcmReadContext*>(common);
  UcmComponents* c = ucmComponentsOf(context);
  // No components means that no usable root was read, for instance in a document with only unknown
  // elements, which startElement passes over without an error.
  if (c == nullptr) return static_cast<int32_t>(kHostStatusInvalid);
  // Replaces the running maximum that ucmReadFilterTerm kept in lagOrder with the sum over the
  // factors: last degrees 1 and 12 leave 12 during the parse and 13 here. A factor without terms
  // fails the whole document.
  const int32_t lags = ucmFinishLags(c);
  if (lags != 0) return lags;
  c->independentCount = c->numIndependent;
  // With no independents the pointer stays null, so users of the table must go by
  // independentCount.
  if (c->numIndependent > 0) {
    c->independents = static_cast<uint8_t*>(
        specAllocate(common, int64_t{c->numIndependent} * kUcmIndependentBytes));
    if (c->independents == nullptr) return kSpecReadNoMemory;
  }
  return 0;
}

}  // namespace

// Names must match exactly, including case. The loop runs to the end, so the last of several equal
// names wins. An attribute that is present but empty gives an empty view, which differs from the
// empty optional of an absent one.
std::optional<std::u16string_view> UcmAttributes::find(std::u16string_view name) const {
  std::optional<std::u16string_view> found;
  if (items_ == nullptr) return found;
  for (int64_t i = 0; i < count_; ++i) {
    const XmlAttribute* attribute = items_[i];
    if (attribute != nullptr && specAttributeName(attribute) == name)
      found = specAttributeValue(attribute);
  }
  return found;
}

// An absent attribute gives the missing value, so a caller that must tell absence from an
// unreadable number has to ask find first, as ucmReadCount does.
double ucmNumber(const UcmReadContext& context, const UcmAttributes& attributes,
                 std::u16string_view name) {
  const auto value = attributes.find(name);
  if (!value) return kRtMissing;
  return specParseNumber(context.common.support, value->data(),
                         static_cast<int64_t>(value->size()));
}

// An absent flag is false, as is any text for which specIsOne gives something other than 1.
bool ucmFlag(const UcmAttributes& attributes, std::u16string_view name) {
  const auto value = attributes.find(name);
  return value && specIsOne(value->data(), static_cast<int64_t>(value->size())) == 1;
}

bool ucmTruncate(double value, int32_t* out) {
  // The range is tested before the cast because converting a double that doesn't fit an int32 is
  // undefined. The bounds allow for truncation: 2147483647.9 passes and becomes 2147483647,
  // 2147483648.0 is refused. On false, `out` keeps its old value.
  if (rtIsMissing(value) || !(value > -2147483649.0 && value < 2147483648.0)) return false;
  *out = static_cast<int32_t>(std::trunc(value));
  return true;
}

// Writes `out` only for kValid, so callers preset their default and decide for themselves whether
// kAbsent is acceptable. Fractions are cut, not refused: 3.7 counts as 3. The upper limit bounds
// the allocations sized from these counts.
UcmCount ucmReadCount(const UcmReadContext& context, const UcmAttributes& attributes,
                      std::u16string_view name, int32_t* out) {
  if (!attributes.find(name)) return UcmCount::kAbsent;
  int32_t value = 0;
  if (!ucmTruncate(ucmNumber(context, attributes, name), &value) || value < 0 ||
      value > kUcmMaxDeclaredCount)
    return UcmCount::kInvalid;
  *out = value;
  return UcmCount::kValid;
}

int32_t specReadUcmSpec(const XmlSupport* support, HostPool* pool, int32_t encoding,
                        const void* text, int64_t textBytes, UcmSpecRecord** out,
                        HostMessageSink* sink) {
  if (out == nullptr || pool == nullptr) return static_cast<int32_t>(kHostStatusInvalid);
  // Zeroed, so common.record is null and an element of the document that comes before its root is
  // refused.
  UcmReadContext context{};
  context.common.handlers.auxiliary = noOperation;
  context.common.handlers.startElement = startElement;
  context.common.support = support;
  context.common.pool = pool;
  context.common.sink = sink;
  context.common.document = u"UCMSpec";
  // Zero would name the first factor, so "no Filter yet" has to be set explicitly.
  context.filterIndex = -1;
  SpecHeader* header = nullptr;
  const int32_t status = specRunReader(&context.common, encoding, text, textBytes, freeRecordHeader,
                                       postCheck, &header);
  // `out` is written only on success; the caller then owns the record and gives it back with
  // specFreeUcmSpec.
  if (status == 0) *out = reinterpret_cast<UcmSpecRecord*>(header);
  return status;
}

void specFreeUcmSpec(UcmSpecRecord* record) {
  // readRoot depends on null being accepted, because it frees the earlier record even when there
  // is none.
  if (record == nullptr) return;
  SpecHeader& header = record->header;
  // Copied out first: the header lies inside the record, which itself goes back to this pool as
  // the last step.
  HostPool* pool = header.pool;
  specRelease(pool, header.label);
  header.label = nullptr;
  specFreeSymbols(&header);
  // The body is still null if the root failed early; freeModel accepts that.
  freeModel(pool, static_cast<UcmModel*>(header.body));
  header.body = nullptr;
  specRelease(pool, record);
}
