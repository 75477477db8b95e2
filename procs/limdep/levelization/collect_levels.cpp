// The level collection on the calling thread: every observation's CLASS values are formatted
// and kept once per distinct formatted value in the variable's level tree (with frequency,
// smallest raw value and rank of first appearance), and the continuous variables' extremes are
// tracked for their summaries.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "procs/limdep/levelization/levelize_context.h"
#include "procs/limdep/levelization/levelize_messages.h"

namespace limdep {

namespace {

constexpr double kLargestWeight = 9.223372036854776e18;

// An empty text counts as blank too, because all_of is true on an empty range.
bool allBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\0'; });
}

bool keepsMissing(const DesignRowSpec& design) {
  return (design.designOptions & kDesignKeepMissing) != 0;
}

// The flag vectors may be shorter than the CLASS table. An index past the end reads as "not set",
// so an empty vector means the option is off for all variables.
uint8_t flagOf(const std::vector<uint8_t>& flags, size_t i) {
  return i < flags.size() ? flags[i] : 0;
}

// The formatted texts of the current observation's CLASS values.
void formatValues(LevelPass* pass) {
  // The texts land in pass->formattedValues, where effCollectObservationLevels takes its tree keys
  // from. They have to be made after effReadObservation has loaded the raw values of the same
  // observation.
  const LevelizeContext& context = *pass->context;
  if (context.formattedWanted == 1) return;  // read with the record
  const DesignRowSpec& design = *context.design;
  for (size_t i = 0; i < design.classTable.size(); ++i) {
    const DesignVariable& variable = design.classTable[i];
    std::string& formatted = pass->formattedValues[i];
    // An entry without a data set variable gets a blank text, so nothing from an earlier
    // observation stays in its buffer.
    if (variable.variableNumber <= 0) {
      std::fill(formatted.begin(), formatted.end(), ' ');
      continue;
    }
    const std::string& raw = pass->charValues[i];
    effFormatRememberedClassValue(context, i, pass->numericValues[i], raw.data(),
                                  static_cast<int32_t>(raw.size()), &pass->formatMemo,
                                  formatted.data());
  }
}

bool classValueMissing(const LevelPass& pass, const DesignVariable& variable, size_t i) {
  return variable.type == 1 ? effLevelizeIsMissing(pass.numericValues[i])
                            : allBlank(pass.charValues[i]);
}

}  // namespace

// The current observation's raw CLASS, continuous and FREQ values into the pass's buffers, read
// as one record ("zubf", "zcubf" when the formatted texts come from the record too).
int32_t effJobFetchObservation(LevelPass* pass) {
  // Numeric and character CLASS values come back packed in two separate arrays and are then spread
  // over the per-variable buffers, which effCreateLevelPass must have sized before.
  LevelizeContext& context = *pass->context;
  const DesignRowSpec& design = *context.design;
  pass->packedNumbers.resize(design.classTable.size());
  pass->packedTexts.resize(design.classTable.size());
  pass->formattedPointers.resize(design.classTable.size());
  for (size_t i = 0; i < design.classTable.size(); ++i)
    pass->formattedPointers[i] = pass->formattedValues[i].data();
  ObservationOutputs outputs;
  outputs.z = pass->continuousValues.data();
  outputs.c = pass->formattedPointers.data();
  outputs.u = pass->packedNumbers.data();
  outputs.b = pass->packedTexts.data();
  double f = 0;
  outputs.f = &f;
  effUnpackObservation(&context, context.formattedWanted == 1 ? "zcubf" : "zubf", outputs);
  // Each array has its own counter, since it holds just the values of its kind in CLASS order.
  // With types numeric, character, numeric, the variables take packedNumbers[0], packedTexts[0]
  // and packedNumbers[1].
  size_t numbers = 0;
  size_t texts = 0;
  for (size_t i = 0; i < design.classTable.size(); ++i) {
    if (design.classTable[i].type == 1) {
      pass->numericValues[i] = pass->packedNumbers[numbers++];
    } else {
      const ObservationText& text = pass->packedTexts[texts++];
      pass->charValues[i].assign(text.text != nullptr ? text.text : "",
                                 static_cast<size_t>(text.length));
    }
  }
  // Without a FREQ variable each observation counts once. With one, the fraction is cut off: 2.7
  // counts as 2, while 0.5 or a missing value gives 0. A weight of 0 does not skip the
  // observation: its values can still create levels, with frequency 0.
  pass->weightValue = 1;
  if (context.freqVariable > 0)
    pass->weightValue =
        !effLevelizeIsMissing(f) && f >= 1 && f <= kLargestWeight ? std::trunc(f) : 0;
  return 1;
}

int32_t effJobNextObservation(LevelPass* pass) {
  const LevelizeDataSource& source = pass->context->source;
  return source.next(source.context) != 0 ? 1 : 0;
}

// The filter gets one flag byte per CLASS variable. Without a filter the flags stay as the caller
// set them.
void effSelectLevelsCallback(LevelPass* pass, uint8_t* flags) {
  LevelizeContext& context = *pass->context;
  if (context.levelFilter != nullptr)
    context.levelFilter(context.levelFilterArgument, flags, &context);
}

// Settles the level widths first, because the node size, text buffers and observation layouts
// below all depend on them. It also writes the widths, offsets and totals back into the design.
std::unique_ptr<LevelPass> effCreateLevelPass(LevelizeContext* context) {
  auto pass = std::make_unique<LevelPass>();
  pass->context = context;
  DesignRowSpec& design = *context->design;
  int32_t widest = 0;
  int32_t offset = 0;
  for (DesignVariable& variable : design.classTable) {
    // Width 0 becomes 16, and a negative width means the format's width if there is a format, else
    // the variable's length. This order matters, as the lower bound of 1 further down would hide
    // both codes.
    if (variable.levelWidth == 0) variable.levelWidth = 16;
    if (variable.levelWidth < 0)
      variable.levelWidth = variable.formatFlags[0] != 0 ? variable.formatWidth : variable.length;
    variable.levelWidth = std::max(variable.levelWidth, 1);
    variable.levels.levelWidth = variable.levelWidth;
    // Offsets are running sums of the widths: widths 16 and 8 give offsets 0 and 16, a total of 24
    // and a widest level of 16.
    variable.levelOffset = offset;
    offset += variable.levelWidth;
    widest = std::max(widest, variable.levelWidth);
    if (variable.levels.referenceCode == 0) variable.levels.referenceCode = kReferenceLast;
  }
  // Values formatted wider than the level width are cut to it: said once per variable.
  context->truncationReported.resize(design.classTable.size(), 0);
  // The resize above keeps flags that are already set, so a further pass over the same context
  // does not report a variable again.
  for (size_t i = 0; i < design.classTable.size(); ++i) {
    const DesignVariable& variable = design.classTable[i];
    const int32_t valueWidth = variable.formatFlags[0] != 0 ? variable.formatWidth
                               : variable.type == 1         ? 12
                                                            : variable.length;
    if (variable.variableNumber <= 0 || variable.levelWidth >= valueWidth ||
        context->truncationReported[i] != 0)
      continue;
    // Marked even when no message handler is present, so the attribute query below is also made at
    // most once per variable.
    context->truncationReported[i] = 1;
    if (context->messages.issue != nullptr)
      context->messages.issue(context->messages.context, kLevelMessageSet, kLevelMsgLevelsTruncated,
                              variable.name.data(), static_cast<int32_t>(variable.name.size()));
    // The host is asked for the width of the variable's formatted values it cuts.
    if (context->attributes.query != nullptr)
      context->attributes.query(context->attributes.context, &variable.variableNumber, 1);
  }
  design.widestLevel = widest;
  design.levelWidthTotal = offset;
  // Nodes stay 8-byte aligned so that the raw value and the counters can be read in place.
  pass->nodeSize = static_cast<int32_t>((effClassLevelNodeSize(widest) + 7) / 8 * 8);
  const size_t classes = design.classTable.size();
  const size_t continuous = design.continuousTable.size();
  pass->levelCounts.assign(classes, 0);
  pass->levelTrees.assign(classes, nullptr);
  pass->numericValues.assign(classes, 0.0);
  pass->charValues.assign(classes, std::string());
  pass->formattedValues.clear();
  // Each buffer is exactly levelWidth bytes, the size that effFormatClassValue fills and that the
  // tree compares.
  for (const DesignVariable& variable : design.classTable)
    pass->formattedValues.emplace_back(static_cast<size_t>(variable.levelWidth), ' ');
  // The extremes start inverted, so the first nonmissing value replaces both. A minimum still at
  // DBL_MAX later tells effRangeCentre that no value was seen.
  pass->continuousMin.assign(continuous, DBL_MAX);
  pass->continuousMax.assign(continuous, -DBL_MAX);
  pass->continuousValues.assign(continuous, 0.0);
  // The level widths are set: the observation records are laid out anew, and their texts are
  // formatted anew for this pass.
  effResetObservationLayouts(context);
  context->formatMemo.forget();
  return pass;
}

// Fills exactly levelWidth bytes of `formatted`, padded with blanks, so the width must already be
// positive as effCreateLevelPass leaves it. The result is the length the formatter reported, which
// can exceed the width; zero or less leaves the text all blank.
int32_t effFormatClassValue(const LevelizeContext& context, const DesignVariable& variable,
                            double number, const char* text, int32_t textLength,
                            std::string* scratch, char* formatted) {
  const auto width = static_cast<size_t>(variable.levelWidth);
  std::memset(formatted, ' ', width);
  // The room beyond the level width lets a longer value be formatted whole before it is cut.
  scratch->resize(std::max<size_t>(width, 1) + 64);
  const int32_t written = context.format(
      context.formatContext, variable, number, variable.type == 1 ? nullptr : text,
      variable.type == 1 ? 0 : textLength, scratch->data(), static_cast<int32_t>(scratch->size()));
  // A value formatted wider than the level width keeps its first level-width bytes.
  if (written > 0)
    std::memcpy(formatted, scratch->data(), std::min(static_cast<size_t>(written), width));
  return written;
}

// A missing value makes a level only if missing counts as a level for the variable and is not
// ignored. An entry without a data set variable never does.
bool effClassValueTakesLevel(const LevelPass& pass, size_t i) {
  const LevelizeContext& context = *pass.context;
  const DesignVariable& variable = context.design->classTable[i];
  if (variable.variableNumber <= 0) return false;
  return !classValueMissing(pass, variable, i) ||
         (flagOf(context.missingIsLevel, i) != 0 && flagOf(context.missingIgnored, i) == 0);
}

// Returns 1 for a complete observation, 0 for an incomplete one that the design keeps, and -1 for
// one to be skipped.
int32_t effReadObservation(LevelPass* pass) {
  LevelizeContext& context = *pass->context;
  const DesignRowSpec& design = *context.design;
  effJobFetchObservation(pass);
  bool complete = true;
  for (size_t i = 0; i < design.classTable.size() && complete; ++i) {
    const DesignVariable& variable = design.classTable[i];
    if (variable.variableNumber <= 0) continue;
    // A missing CLASS value spoils the observation only when neither flag covers it; with either
    // one set, the observation stays complete.
    if (flagOf(context.missingIsLevel, i) == 0 && flagOf(context.missingIgnored, i) == 0 &&
        classValueMissing(*pass, variable, i))
      complete = false;
  }
  for (size_t k = 0; k < design.continuousTable.size() && complete; ++k)
    if (design.continuousTable[k].variableNumber > 0 &&
        effLevelizeIsMissing(pass->continuousValues[k]))
      complete = false;
  // This return comes before the extremes are updated, so a skipped observation cannot widen a
  // continuous variable's range.
  if (!complete && !keepsMissing(design)) return -1;
  for (size_t k = 0; k < design.continuousTable.size(); ++k) {
    const double value = pass->continuousValues[k];
    if (design.continuousTable[k].variableNumber <= 0 || effLevelizeIsMissing(value)) continue;
    pass->continuousMin[k] = std::min(pass->continuousMin[k], value);
    pass->continuousMax[k] = std::max(pass->continuousMax[k], value);
  }
  return complete ? 1 : 0;
}

// Offers each CLASS value to its variable's tree in a spare node. A node the tree did not take is
// used again for the next value, so repeated values cost no allocation.
int32_t effCollectObservationLevels(LevelPass* pass, ClassLevelNode** spare) {
  LevelizeContext& context = *pass->context;
  const DesignRowSpec& design = *context.design;
  const int32_t use = effReadObservation(pass);
  // A skipped observation gives 0, the same result as an incomplete one that was used; callers
  // cannot tell the two apart.
  if (use < 0) return 0;
  formatValues(pass);

  // With a level filter a variable adds a level only when the filter selects it.
  std::vector<uint8_t> selected;
  // `selected` stays empty without a filter, and the loop below reads an empty vector as "all
  // variables selected".
  if (context.levelFilter != nullptr && !design.classTable.empty()) {
    selected.assign(design.classTable.size(), 0);
    effSelectLevelsCallback(pass, selected.data());
  }
  const auto weight = static_cast<int64_t>(pass->weightValue);
  for (size_t i = 0; i < design.classTable.size(); ++i) {
    const DesignVariable& variable = design.classTable[i];
    if (!selected.empty() && selected[i] == 0) continue;
    if (!effClassValueTakesLevel(*pass, i)) continue;
    if (*spare == nullptr) {
      // Nodes are sized for the widest level, so one spare serves any variable. pass->nodes owns
      // the bytes, and moving the pointer into it does not move the node.
      auto storage = std::make_unique<char[]>(static_cast<size_t>(pass->nodeSize));
      std::memset(storage.get(), 0, static_cast<size_t>(pass->nodeSize));
      *spare = reinterpret_cast<ClassLevelNode*>(storage.get());
      pass->nodes.push_back(std::move(storage));
    }
    ClassLevelNode* node = *spare;
    // Just levelWidth bytes are set. Bytes behind them may be left from a wider variable's value,
    // which does no harm since the tree is given the same width as key length.
    std::memcpy(node->formattedValue, pass->formattedValues[i].data(),
                static_cast<size_t>(variable.levelWidth));
    auto* held = reinterpret_cast<ClassLevelNode*>(ztrebld(&pass->levelTrees[i], &node->head,
                                                           variable.levelWidth, pass->keyOffset,
                                                           nullptr, &context.tree));
    if (held == nullptr) continue;
    // Getting our own node back means the value was new and the node is now part of the tree. Any
    // other node is the existing level with the same text.
    if (held == node) {
      if (variable.type == 1) {
        node->rawValue.number = pass->numericValues[i];
      } else {
        const std::string& raw = pass->charValues[i];
        // The extra byte is zeroed by make_unique and so ends the copy, but rawLength does not
        // count it.
        auto copy = std::make_unique<char[]>(raw.size() + 1);
        std::memcpy(copy.get(), raw.data(), raw.size());
        node->rawValue.characters = copy.get();
        node->rawLength = static_cast<int32_t>(raw.size());
        pass->rawCopies.push_back(std::move(copy));
      }
      node->frequency = weight;
      // Ranks start at 0 and are counted per variable. Clearing the spare afterwards is essential:
      // reusing a node that is linked in the tree would overwrite a live level.
      node->firstAppearance = pass->levelCounts[i]++;
      *spare = nullptr;
      continue;
    }
    held->frequency += weight;
    // The level keeps its smallest raw value; a missing value counts smallest.
    if (variable.type == 1) {
      const double value = pass->numericValues[i];
      const double kept = held->rawValue.number;
      // Once missing is kept, no number replaces it. Raw values 3, 2, missing, 1 under one
      // formatted text are kept as 3, 2, missing, missing.
      if (effLevelizeIsMissing(value) || (!effLevelizeIsMissing(kept) && value < kept))
        held->rawValue.number = value;
    } else {
      const std::string& raw = pass->charValues[i];
      const std::string_view kept(held->rawValue.characters, static_cast<size_t>(held->rawLength));
      // The comparison is bytewise, and a text that is a prefix of another sorts before it.
      if (std::string_view(raw) < kept) {
        auto copy = std::make_unique<char[]>(raw.size() + 1);
        std::memcpy(copy.get(), raw.data(), raw.size());
        held->rawValue.characters = copy.get();
        held->rawLength = static_cast<int32_t>(raw.size());
        // The replaced copy is not freed here; it remains in rawCopies along with the new one.
        pass->rawCopies.push_back(std::move(copy));
      }
    }
  }
  return use;
}

// Needs a pass fresh from effCreateLevelPass, because the trees, counts and extremes are added to
// and not cleared here.
void effCollectLevels(LevelPass* pass) {
  const LevelizeDataSource& source = pass->context->source;
  pass->direct = 1;
  source.rewind(source.context);
  // Carried across observations. One left over at the end needs no release, as pass->nodes owns it
  // already.
  ClassLevelNode* spare = nullptr;
  while (effJobNextObservation(pass) != 0) effCollectObservationLevels(pass, &spare);
}

// Gives 0 and leaves `out` untouched when the variable had no nonmissing value, 1 when it is
// constant and 2 otherwise. Extremes 2 and 10 give centre 6, half range 4 and kind 2.
int32_t effRangeCentre(const LevelPass& pass, int32_t k, ContinuousSummary* out) {
  const double low = pass.continuousMin[static_cast<size_t>(k)];
  const double high = pass.continuousMax[static_cast<size_t>(k)];
  if (low == DBL_MAX) return 0;
  out->centre = (high + low) / 2;
  out->halfRange = (high - low) / 2;
  out->kind = out->halfRange == 0 ? 1 : 2;
  return out->kind;
}

}  // namespace limdep
