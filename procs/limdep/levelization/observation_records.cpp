// The levelization's observation records: the two layouts, the fetch of one observation from
// the context's source into a record, and the copy of its parts by letters.
#include "procs/limdep/levelization/observation_records.h"

#include <algorithm>
#include <cstring>

#include "procs/limdep/levelization/levelize_context.h"

namespace limdep {

namespace {

// Reads the source's current observation into one flat byte record and hands out its parts.
// buildLayout fixes the offsets, fetch fills the record through them, and effUnpackObservation
// rebuilds a stale layout, fetches, then copies what the letters name. Layouts and their scratch
// live in the context, so a later call on the same layout overwrites what an earlier one read.
// Nothing here advances the source: the caller positions it first.
constexpr int64_t kNumberWidth = 8;

// Copied bytewise because a slot need not be aligned: a formatted text three bytes wide shifts
// every number after it.
void putNumber(std::vector<char>& record, int64_t at, double value) {
  std::memcpy(record.data() + at, &value, sizeof value);
}

double takeNumber(const std::vector<char>& record, int64_t at) {
  double value;
  std::memcpy(&value, record.data() + at, sizeof value);
  return value;
}

// Offsets run in one pass over `at`. With one continuous variable, one response and one numeric
// CLASS variable of width 3, layout F puts them at 0, 8 and 16, the weight at 19, the frequency at
// 27, the raw value at 35, size 43; layout R has the weight at 16 and size 40.
void buildLayout(const LevelizeContext& context, bool formatted, ObservationLayout* layout) {
  const DesignRowSpec& design = *context.design;
  const size_t classes = design.classTable.size();
  int64_t at = 0;
  layout->continuousAt.clear();
  for (size_t k = 0; k < design.continuousTable.size(); ++k, at += kNumberWidth)
    layout->continuousAt.push_back(at);
  layout->responseAt.clear();
  for (size_t r = 0; r < context.responseVariables.size(); ++r, at += kNumberWidth)
    layout->responseAt.push_back(at);
  layout->formattedAt.assign(classes, 0);
  if (formatted)
    for (size_t i = 0; i < classes; ++i) {
      layout->formattedAt[i] = at;
      // A width of 0 still takes one byte; the blank fill and the 'c' copy use the same minimum
      // and must stay in step with it.
      at += std::max(design.classTable[i].levelWidth, 1);
    }
  layout->weightAt = at;
  at += kNumberWidth;
  layout->frequencyAt = at;
  at += kNumberWidth;
  // -1 marks a character variable, so rawAt may be used only after testing for type 1.
  layout->rawAt.assign(classes, -1);
  for (size_t i = 0; i < classes; ++i)
    if (design.classTable[i].type == 1) {
      layout->rawAt[i] = at;
      at += kNumberWidth;
    }
  // A rebuild releases the earlier record first.
  layout->record.clear();
  layout->record.shrink_to_fit();
  layout->record.assign(static_cast<size_t>(at), 0);
  layout->rawTexts.assign(classes, std::string());
  layout->size = at;
  layout->formatted = formatted ? 1 : 0;
  layout->built = 1;
}

// The current observation into the layout's record: every bound field, raw CLASS values before
// their formatted texts (which the format writes from them).
void fetch(LevelizeContext* context, ObservationLayout* layout) {
  const DesignRowSpec& design = *context->design;
  const LevelizeDataSource& source = context->source;
  std::vector<char>& record = layout->record;
  // The numbers in the order they were always read: continuous values, responses, weight,
  // frequency, numeric CLASS values; a variable numbered 0 or less is read as missing.
  // The scratch holds every field's slot, so the list is written in place without growing.
  std::vector<int32_t>& variables = layout->numberVariables;
  std::vector<int64_t>& offsets = layout->numberAt;
  const size_t most = layout->continuousAt.size() + layout->responseAt.size() + 2 +
                      design.classTable.size();
  // The lists grow but never shrink here, so their size can exceed this fetch's needs; `listed`
  // holds the true count.
  if (variables.size() < most) {
    variables.resize(most);
    offsets.resize(most);
  }
  size_t listed = 0;
  // Variables numbered 4, 0 and 7 at offsets 0, 8 and 16 list only 4 and 7, with offsets 0 and 16;
  // the missing value goes straight to offset 8.
  const auto number = [&](int32_t variable, int64_t offset) {
    if (variable > 0) {
      variables[listed] = variable;
      offsets[listed] = offset;
      ++listed;
    } else {
      putNumber(record, offset, effLevelizeMissing());
    }
  };
  for (size_t k = 0; k < layout->continuousAt.size(); ++k)
    number(design.continuousTable[k].variableNumber, layout->continuousAt[k]);
  for (size_t r = 0; r < layout->responseAt.size(); ++r)
    number(context->responseVariables[r], layout->responseAt[r]);
  number(context->weightVariable, layout->weightAt);
  number(context->freqVariable, layout->frequencyAt);
  for (size_t i = 0; i < design.classTable.size(); ++i)
    if (design.classTable[i].type == 1)
      number(design.classTable[i].variableNumber, layout->rawAt[i]);
  std::vector<double>& numbers = layout->numbers;
  if (numbers.size() < listed) numbers.resize(listed);
  // One call for them all where the source can, else one at a time.
  if (source.numbers != nullptr)
    source.numbers(source.context, variables.data(), static_cast<int32_t>(listed),
                   numbers.data());
  else
    for (size_t k = 0; k < listed; ++k) numbers[k] = source.number(source.context, variables[k]);
  // Values come back in list order, so numbers[k] belongs to offsets[k].
  for (size_t k = 0; k < listed; ++k) putNumber(record, offsets[k], numbers[k]);
  for (size_t i = 0; i < design.classTable.size(); ++i) {
    const DesignVariable& variable = design.classTable[i];
    std::string& text = layout->rawTexts[i];
    double number = 0;
    if (variable.type == 1) {
      // Read back from the record, which is why the numbers must all be stored before this loop.
      number = takeNumber(record, layout->rawAt[i]);
    } else if (variable.variableNumber > 0) {
      const char* value = nullptr;
      // A negative length is taken as an empty text.
      const int32_t length = std::max(source.text(source.context, variable.variableNumber, &value), 0);
      text.assign(value != nullptr ? value : "", static_cast<size_t>(length));
    } else {
      text.clear();
    }
    // Raw texts are refreshed for both layouts; only layout F goes on to the formatted field.
    if (layout->formatted == 0) continue;
    char* field = record.data() + layout->formattedAt[i];
    if (variable.variableNumber <= 0) {
      // A CLASS variable without a data-set number gets a blank field and skips the format.
      std::memset(field, ' ', static_cast<size_t>(std::max(variable.levelWidth, 1)));
      continue;
    }
    effFormatRememberedClassValue(*context, i, number, text.data(),
                                  static_cast<int32_t>(text.size()), &context->formatMemo, field);
  }
}

// Whether a built layout still has the design's and the context's field counts.
bool fits(const LevelizeContext& context, const ObservationLayout& layout) {
  // Only counts are compared. A changed level width or type in the same design goes unnoticed, so
  // the layouts must then be reset.
  const DesignRowSpec& design = *context.design;
  return layout.continuousAt.size() == design.continuousTable.size() &&
         layout.responseAt.size() == context.responseVariables.size() &&
         layout.rawAt.size() == design.classTable.size();
}

}  // namespace

// Only the marks are cleared; the buffers stay allocated until a rebuild replaces them.
void effResetObservationLayouts(LevelizeContext* context) {
  context->records.formatted.built = 0;
  context->records.raw.built = 0;
  context->records.design = nullptr;
}

void effBuildObservationLayouts(LevelizeContext* context, int32_t formatted) {
  ObservationRecords& records = context->records;
  // Both layouts are dropped even if only R is rebuilt now. Otherwise an F from the former design
  // would pass as current once the new design is recorded.
  if (records.design != context->design) effResetObservationLayouts(context);
  records.design = context->design;
  if (formatted == 1 && (records.formatted.built == 0 || !fits(*context, records.formatted)))
    buildLayout(*context, true, &records.formatted);
  if (records.raw.built == 0 || !fits(*context, records.raw))
    buildLayout(*context, false, &records.raw);
}

int32_t effUnpackObservation(LevelizeContext* context, const char* letters,
                             const ObservationOutputs& outputs) {
  // Null letters act as none: the observation is still fetched, but nothing is copied.
  const std::string_view wanted(letters != nullptr ? letters : "");
  // formattedWanted selects layout F even without 'c', so the texts are then formatted though not
  // copied out.
  const bool formatted =
      wanted.find('c') != std::string_view::npos || context->formattedWanted == 1;
  ObservationLayout& layout = formatted ? context->records.formatted : context->records.raw;
  if (context->records.design != context->design || layout.built == 0 ||
      !fits(*context, layout))
    effBuildObservationLayouts(context, formatted ? 1 : 0);
  fetch(context, &layout);

  const DesignRowSpec& design = *context->design;
  const std::vector<char>& record = layout.record;
  for (char letter : wanted) switch (letter) {
      case 'z':
        for (size_t k = 0; k < layout.continuousAt.size(); ++k)
          outputs.z[k] = takeNumber(record, layout.continuousAt[k]);
        break;
      case 'y':
        for (size_t r = 0; r < layout.responseAt.size(); ++r)
          outputs.y[r] = takeNumber(record, layout.responseAt[r]);
        break;
      case 'c':
        for (size_t i = 0; i < design.classTable.size(); ++i)
          std::memcpy(outputs.c[i], record.data() + layout.formattedAt[i],
                      static_cast<size_t>(std::max(design.classTable[i].levelWidth, 1)));
        break;
      case 'w':
        // Without a weight variable the caller's value is left untouched, although the record's
        // slot holds missing; 'f' works alike.
        if (context->weightVariable > 0) *outputs.w = takeNumber(record, layout.weightAt);
        break;
      case 'f':
        if (context->freqVariable > 0) *outputs.f = takeNumber(record, layout.frequencyAt);
        break;
      case 'u': {
        // Outputs are packed, not indexed by CLASS position: with types 1, 2, 1, u[0] and u[1]
        // take the first and third variables, and 'b' gives the second as b[0].
        size_t n = 0;
        for (size_t i = 0; i < design.classTable.size(); ++i)
          if (design.classTable[i].type == 1) outputs.u[n++] = takeNumber(record, layout.rawAt[i]);
        break;
      }
      case 'b': {
        size_t n = 0;
        for (size_t i = 0; i < design.classTable.size(); ++i)
          if (design.classTable[i].type != 1)
            outputs.b[n++] = {layout.rawTexts[i].data(),
                              static_cast<int64_t>(layout.rawTexts[i].size())};
        break;
      }
      default:
        break;
    }
  return 1;
}

}  // namespace limdep
