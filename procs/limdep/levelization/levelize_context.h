// The levelization of a design: one read of the data that finds the levels of every CLASS
// variable and the range of every continuous variable, a second read that finds the level
// combinations each design effect with CLASS variables observes, the column layout that
// follows, and the evaluation of one observation into level indices and effect cells for the
// design rows.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "procs/limdep/design/row_spec.h"
#include "procs/limdep/levels/level_list.h"
#include "procs/limdep/levels/level_messages.h"
#include "procs/limdep/levels/level_tree.h"
#include "procs/limdep/levelization/observation_records.h"
#include "procs/limdep/levelization/levelize_threads.h"
#include "tidemark/host/abi.h"

namespace limdep {

struct LevelizeHostRows;

// The observations the levelization reads. Variables are named by their data-set numbers (the
// DesignVariable's variableNumber); a number of 0 or less is never asked for.
struct LevelizeDataSource {
  void* context = nullptr;
  // The host data set's reader when the source reads one (then `context`): the pass installs
  // rewind and next from it by the design's reading mode when they are not set.
  LevelizeHostRows* reader = nullptr;
  // Back to before the first observation.
  void (*rewind)(void* context) = nullptr;
  // Makes the next observation current: 1, or 0 after the last.
  int32_t (*next)(void* context) = nullptr;
  // The current observation's value of a numeric variable (missing values as the host has them).
  double (*number)(void* context, int32_t variableNumber) = nullptr;
  // Optional: the values of `count` numeric variables of the current observation at once, each
  // as `number` gives it (null: the observation's numbers are asked for one at a time).
  void (*numbers)(void* context, const int32_t* variableNumbers, int32_t count,
                  double* values) = nullptr;
  // The current observation's text of a character variable: its length and *text (not
  // terminated; blank-padded or not).
  int32_t (*text)(void* context, int32_t variableNumber, const char** text) = nullptr;
  // How many observations the source holds, or a number below 1 when it is not known; null:
  // not known. Only sizes the threaded form's buffers.
  int64_t (*count)(void* context) = nullptr;
};

// Writes the formatted text of one CLASS value (`number` for a numeric variable, `text` of
// `textLength` bytes for a character one) into `out` (capacity bytes) and gives its length, or
// -1 when the value cannot be formatted.
using LevelFormatRoutine = int32_t (*)(void* context, const DesignVariable& variable, double number,
                                       const char* text, int32_t textLength, char* out,
                                       int32_t capacity);

// The formatted texts of numeric CLASS values remembered by the bits of the value, so that each
// distinct value is formatted once however often it appears. A level is the formatted text of a
// value, and a format writes a number's text from the number alone: equal bits give equal texts,
// and values that format alike still fall into one level. Negative zero and every kind of
// missing value have bits of their own and are formatted on their own. What is remembered holds
// for one format routine, format context, design and set of level widths; a change of any of
// them forgets it.
struct FormatMemo {
  std::string scratch;  // what the format routine writes into
  LevelFormatRoutine routine = nullptr;
  const void* routineContext = nullptr;
  const DesignRowSpec* design = nullptr;
  std::vector<int32_t> widths;  // per CLASS variable: the level width remembered at
  // Per CLASS variable: the routine's result and where its text (level width bytes) starts in
  // `texts`, by the value's bits.
  struct Known {
    int32_t written = 0;
    size_t at = 0;
  };
  std::vector<std::unordered_map<uint64_t, Known>> known;
  std::vector<std::string> texts;
  // Forgets every text: the next value is laid out anew.
  void forget() { widths.clear(); }
};

// The levels of numeric CLASS values remembered by the bits of the value, for the evaluation of
// the observations: a value's level is the place of its formatted text in the level list, and
// its text follows from its bits (FormatMemo), so equal bits find the same level. A few values
// per variable are kept (those of a discrete response, say); what is kept holds for one design,
// format routine and context, and level list with its width, and the levelization forgets it
// with every new design.
struct LevelMemo {
  static constexpr size_t kValuesPerVariable = 16;
  struct Known {
    uint64_t bits = 0;
    int32_t level = -1;
  };
  struct Variable {
    const void* list = nullptr;  // the sorted texts it was found in
    int32_t levelCount = 0;
    int32_t levelWidth = 0;
    std::vector<Known> known;
  };
  const DesignRowSpec* design = nullptr;
  LevelFormatRoutine routine = nullptr;
  const void* routineContext = nullptr;
  std::vector<Variable> variables;
  void forget() { design = nullptr; }
};

// How many distinct values of one variable are remembered; values past them are formatted each
// time they appear (a variable of that many levels is rare and costs its format anyway).
inline constexpr size_t kRememberedValuesPerVariable = size_t{1} << 16;

// The formats the host gives variables without one of their own: BEST12. for numbers (right
// aligned in 12 columns, "." for missing values) and $w. for texts.
int32_t effDefaultLevelFormat(void* context, const DesignVariable& variable, double number,
                              const char* text, int32_t textLength, char* out, int32_t capacity);

// The data of one continuous variable after the level pass: centre (max + min) / 2 and half
// range (max - min) / 2, with kind 0 no value seen, 1 a single value, 2 a range.
struct ContinuousSummary {
  double centre = 0;
  double halfRange = 0;
  int32_t kind = 0;
};

struct LevelizeContext;

// `check` runs before any data are read: it gives 0, or the step status a constructed effect
// that cannot work ends the step with (its message issued). `run` runs after the levels and the
// continuous summaries are known and before the columns are counted: places spline knots and
// sets the constructed effects' column counts; gives 0 or a nonzero failure (the pass then
// gives 6).
struct ConstructedPassHook {
  void* context = nullptr;
  int32_t (*check)(void* context, const LevelizeContext& levelize) = nullptr;
  int32_t (*run)(void* context, DesignRowSpec* design,
                 const std::vector<ContinuousSummary>& summaries) = nullptr;
};

// What the observation evaluation asks of the constructed effects; null routines: the design
// has none. `lagLevels` finds the lagged level of every lag effect the mask leaves on and gives
// the status bits to add (2 when one has none). `checkMembers` decides whether every constructed
// member of design effect `effect` is usable for the observation: 1, or 0 with bits 0x22 added
// to *status (bit 64 too when a multi-member effect has all members missing and allows it).
// `markUsage` marks the CLASS and continuous variables of the constructed members of the
// effect's records in a usage mask.
struct ConstructedObservationHook {
  void* context = nullptr;
  int32_t (*lagLevels)(void* context, LevelizeContext& levelize) = nullptr;
  int32_t (*checkMembers)(void* context, LevelizeContext& levelize, int32_t effect,
                          int32_t* status) = nullptr;
  void (*markUsage)(void* context, const DesignEffect& effect, DesignMask& mask) = nullptr;
};

// The host's query of the width of variables' formatted values (attribute 70) on data-set
// variable numbers (from 1). The levelization asks it for the CLASS variables it reads on one
// thread and for a variable whose values it cuts to their level width, and uses no answer.
// Null: the host has none.
struct LevelAttributeQuery {
  void* context = nullptr;
  void (*query)(void* context, const int32_t* numbers, int32_t count) = nullptr;
};

// Asks `query` for the CLASS variables of `design` that are on the data set (a positive
// number); nothing without a query.
void effQueryClassAttributes(const LevelAttributeQuery& query, const DesignRowSpec& design);

// Names the columns after they are counted (the level-naming route); null: no names.
struct ColumnNamingHook {
  void* context = nullptr;
  int32_t (*run)(void* context, DesignRowSpec* design) = nullptr;
};

// Bits of the observation status that zcywf gives.
enum : int32_t {
  kObsWeightUnusable = 1,
  kObsValueMissing = 2,
  kObsResponseMissing = 4,
  kObsClassNotLevel = 8,
  kObsContinuousMissing = 16,
  kObsCellUnusable = 32,
  kObsAllMembersMissing = 64,
};

// The bit pattern of the missing values the levelization writes.
inline double effLevelizeMissing() { return std::bit_cast<double>(0xFFFFD10000000000ull); }
// A value whose exponent bits are all ones. Inline: the data passes ask it of every value.
inline bool effLevelizeIsMissing(double value) {
  return (std::bit_cast<uint64_t>(value) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

struct LevelPass;

// The levelization's context: one per run, reused by every BY group.
struct LevelizeContext {
  LevelizeDataSource source;
  LevelFormatRoutine format = effDefaultLevelFormat;
  void* formatContext = nullptr;
  // 1: the format routine writes the current row's text rather than that of the value it is
  // given, so that its texts are not remembered by value.
  uint8_t formatReadsRow = 0;
  HostPool* pool = nullptr;  // level lists and coding matrices
  LevelTreeServices tree{};
  LevelMessageSink messages{};
  ConstructedPassHook constructedPass;
  ColumnNamingHook columnNaming;
  ConstructedObservationHook constructedMembers;
  // Per CLASS variable whether a value that is not a level counts (fills `flags`, one byte per
  // CLASS variable, zero on entry); null: every such value counts.
  void (*levelFilter)(void* argument, uint8_t* flags, LevelizeContext* context) = nullptr;
  void* levelFilterArgument = nullptr;
  int32_t maxNameLength = 32;  // the host's longest name
  LevelizeSettings settings;   // macro variables and system options
  LevelAttributeQuery attributes;

  // Analysis variables by data-set number (0: none).
  std::vector<int32_t> responseVariables;
  int32_t weightVariable = 0;
  int32_t freqVariable = 0;
  uint8_t weightGiven = 0;

  DesignRowSpec* design = nullptr;
  // Per CLASS variable: a missing value forms a level / is ignored (neither forms a level nor
  // makes the observation incomplete).
  std::vector<uint8_t> missingIsLevel;
  std::vector<uint8_t> missingIgnored;
  // Per CLASS variable: the truncation of its values to the level width was reported.
  std::vector<uint8_t> truncationReported;

  // Written by the pass. threadedPass: the threaded form is wanted ("_testthread", kept from
  // pass to pass when neither variable is set); it runs when THREADS and CPUCOUNT allow workers
  // and the settings name a host. threadedCollections: of the last pass, bit 1 the levels and
  // bit 2 the combinations were collected on workers (a failed threaded form falls back to
  // one thread and leaves its bit clear).
  uint8_t threadedPass = 0;
  uint8_t threadedCollections = 0;
  int32_t maxLevels = 0;
  std::vector<ContinuousSummary> summaries;
  std::vector<int32_t> savedReference;  // per CLASS variable; kNoSavedReference: none yet
  std::vector<int32_t> responseClass;   // per response: its CLASS index, or -1
  // Per CLASS variable: the width its level texts print in, and its longest raw value.
  std::vector<int32_t> printWidths;
  std::vector<int32_t> longestRawValues;
  // Per design effect: observed level tuples (crossed then nested levels, width = the effect's
  // combined CLASS variables) in ascending (nested, crossed) order, and their count.
  std::vector<std::vector<int32_t>> combinations;
  std::vector<int32_t> combinationCounts;

  // The current observation (zcywf): level indices, continuous values and the design-row state.
  DesignRowContext rows;
  std::vector<std::string> valueBuffers;  // formatted CLASS texts, level width each
  // Which variables the model uses (active byte '0': it switches nothing off), built on the
  // first CLASS value that is not a level under full-rank coding; cleared with each design.
  DesignMask usageMask;
  bool usageMaskBuilt = false;
  const DesignRowSpec* usageMaskDesign = nullptr;
  FormatMemo formatMemo;  // the observation records' formatted texts
  LevelMemo levelMemo;    // the evaluation's levels of numeric CLASS values

  // The observation records (layouts F and R); formattedWanted 1: the level collection reads
  // its formatted texts from layout F too.
  ObservationRecords records;
  uint8_t formattedWanted = 0;
  // After a threaded level collection: per CLASS variable the level index of every distinct raw
  // value the workers saw (numeric: the double's 8 bytes; character: the text), -1 when its
  // formatted text is no level. The evaluation then formats only values not in it.
  std::vector<std::unordered_map<std::string, int32_t>> rawLevels;
  const DesignRowSpec* rawLevelsDesign = nullptr;
  // The evaluation's copies out of the observation record.
  std::vector<double> packedNumbers;
  std::vector<ObservationText> packedTexts;
  std::vector<char*> formattedPointers;
  std::vector<double> responseValues;
};

inline constexpr int32_t kNoSavedReference = INT32_MIN;

// Status of zlevrgi.
enum : int32_t {
  kLevelizeOk = 0,
  kLevelizeNoLevels = 1,  // a CLASS variable has no level or a continuous one no value
  kLevelizeReferenceNotFound = 2,
  kLevelizeConstructedFailed = 6,
};

// The data pass: levels, reference levels, level lists, continuous summaries, observed
// combinations, print widths, constructed effects and column counts of context.design. Gives a
// status above or the step status a level list ended with (1012, 1016, 3000); 1012 too when the
// threaded form is wanted and THREADS or CPUCOUNT cannot be read (reported as an internal error
// through context.tree). A failed threaded form falls back to one thread, says so through
// context.messages and raises the design's status to at least 1012.
int32_t zlevrgi(LevelizeContext* context);

// Levelizes one BY group: `group` is the caller's fresh copy of the template (without levels),
// the context reads through `source` and the pass runs on the copy. Only the reference codes
// carry over from earlier groups. Gives zlevrgi's status.
int32_t effLevelizeGroup(LevelizeContext* context, DesignRowSpec* group,
                         const LevelizeDataSource& source);

// Evaluates the current observation: level indices, continuous values, effect cells and
// combination rows; `responses`, `weight` and `frequency` receive those values when not null.
// Gives the observation status bits.
int32_t zcywf(LevelizeContext* context, double* responses, double* weight, double* frequency);

// The key of a raw CLASS value in LevelizeContext::rawLevels.
std::string effRawLevelKey(double number, const char* text, int64_t length, bool numeric);

// For each response, the CLASS variable with the same data-set number (or -1).
void effLinkResponseLevels(LevelizeContext* context);

// ---- Level collection ---------------------------------------------------------------------

// One pass of the level collection: per CLASS variable a level tree of ClassLevelNode records
// keyed by the formatted value, per continuous variable the smallest and largest value.
struct LevelPass {
  LevelizeContext* context = nullptr;
  int32_t keyOffset = kClassLevelKeyOffset;
  int32_t nodeSize = 0;
  std::vector<int32_t> levelCounts;
  std::vector<LevelTreeNode*> levelTrees;
  std::vector<double> continuousMin;
  std::vector<double> continuousMax;
  std::vector<double> continuousValues;
  std::vector<std::string> formattedValues;  // level width each
  std::vector<double> numericValues;         // per CLASS variable (numeric ones)
  std::vector<std::string> charValues;       // per CLASS variable (character ones)
  double weightValue = 1;
  // What the observation record gives: numeric and character raw CLASS values in CLASS order,
  // and where the formatted texts go.
  std::vector<double> packedNumbers;
  std::vector<ObservationText> packedTexts;
  std::vector<char*> formattedPointers;
  // After a threaded collection: per CLASS variable each distinct raw value's formatted text.
  std::vector<std::unordered_map<std::string, std::string>> rawFormatted;
  uint8_t direct = 0;
  FormatMemo formatMemo;
  // Node and raw-character storage of the pass.
  std::vector<std::unique_ptr<char[]>> nodes;
  std::vector<std::unique_ptr<char[]>> rawCopies;
};

// Creates the pass for the context's design.
std::unique_ptr<LevelPass> effCreateLevelPass(LevelizeContext* context);

// Reads every observation on the calling thread and fills the level trees.
void effCollectLevels(LevelPass* pass);

// The pass's own routines: the next observation of the context's source (1, or 0 after the
// last); the current observation's continuous values, raw CLASS values (and formatted texts when
// the context wants them) and FREQ weight into the pass's buffers, read as one record (gives 1);
// the caller's level filter over one flag per CLASS variable (nothing without a filter).
int32_t effJobNextObservation(LevelPass* pass);
int32_t effJobFetchObservation(LevelPass* pass);
void effSelectLevelsCallback(LevelPass* pass, uint8_t* flags);

// Reads the current observation's raw values into the pass: -1 when it is not used, 1 when it
// is complete, 0 when it is incomplete but kept (keep-missing designs); the continuous extremes
// take its values when it is used.
int32_t effReadObservation(LevelPass* pass);

// Whether CLASS value i of the observation just read adds to a level.
bool effClassValueTakesLevel(const LevelPass& pass, size_t i);

// Formats one CLASS value into `formatted` (the variable's level width, blank-filled, cut to
// the width); gives the format routine's result (-1: not formatted). `scratch` is the caller's.
int32_t effFormatClassValue(const LevelizeContext& context, const DesignVariable& variable,
                            double number, const char* text, int32_t textLength,
                            std::string* scratch, char* formatted);

// The level of the numeric value `number` of CLASS variable `classIndex` (-1: no level), as
// effFindLevelByText gives it for the value's formatted text, remembered in the context's
// LevelMemo by the value's bits; a value not remembered is formatted into `formatted` (level
// width bytes) and looked up. The context's format must not read the row.
int32_t effRememberedNumericLevel(LevelizeContext* context, size_t classIndex, double number,
                                  char* formatted);

// effFormatClassValue for CLASS variable `classIndex` through `memo`: a numeric value whose bits
// were formatted before takes the remembered text and result (unless the context's format reads
// the row); any other value is formatted.
int32_t effFormatRememberedClassValue(const LevelizeContext& context, size_t classIndex,
                                      double number, const char* text, int32_t textLength,
                                      FormatMemo* memo, char* formatted);

// The one-thread step for the current observation: 1 when it was complete, else 0 (its levels
// are still added when the design keeps missing values). `spare` carries an unused node.
int32_t effCollectObservationLevels(LevelPass* pass, ClassLevelNode** spare);

// The centre and half range of continuous variable k; gives 0 (no value: `out` untouched), 1
// (half range 0) or 2.
int32_t effRangeCentre(const LevelPass& pass, int32_t k, ContinuousSummary* out);

}  // namespace limdep
