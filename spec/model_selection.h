// Selection lists: a ModelSelection (fit the candidate models, pick one by a criterion, with
// optional pre-tests) or a ModelCombination (combine the candidates' forecasts by a weighting
// method). specReadSelectionList turns the XML document into a ModelSelection record whose
// members (SpecEntry) the spec node loads and the model manager walks. The layouts are shared
// between deliverables and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "spec/fixed_name.h"
#include "spec/spec_records.h"
#include "spec/xml_support.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

// ---- Records ----

// One binding of a member: an Input (model symbol to data variable) or an Event (model symbol
// to event name, with its nodiff flag).
struct SpecBinding {
  SpecFixedName modelName;
  SpecFixedName dataName;  // the data variable of an Input, the event name of an Event
  int32_t nodiff;          // Event only
};

// One member of a list, or the root entry of a spec node.
struct SpecEntry {
  SpecFixedName name;      // the specification or list to load
  SpecCountedName* label;  // counted label, up to 256 units, or null
  char16_t* text;          // the member's document (set by the spec node)
  int32_t textLength;      // in units
  int32_t kind;            // SpecKind
  int32_t chosen;          // 1 for the member a Choose element names
  void* managerLink;       // the spec manager's link (set by the spec node)
  void* record;            // the parsed specification, or the ModelSelection of a nested list
  int32_t inputCount;
  SpecBinding* inputs;
  int32_t eventCount;
  SpecBinding* events;
  SpecFixedName predict;  // role names of the Dataset element
  SpecFixedName stderrName;
  SpecFixedName lower;
  SpecFixedName upper;
  SpecFixedName error;
  char16_t* signature;  // zero-terminated Userfunc signature, or null
  uint64_t loaderValue;
  uint64_t typeCode;
};

// Method options of a combination: which one goes with which weight method is
// specCombineOptionsFor's.
struct AiccOptions {
  int32_t select;  // kSpecAiccSelect*
  double value;    // missing when not given
  double lambda;   // 1.0
};
struct LadOptions {
  int32_t objectiveType;  // kSpecLadObjective*
  int32_t errorType;      // kSpecLadError*
};
struct NlpOptions {
  int32_t hessianType;  // kSpecNlpHessian*
};

// The settings of a ModelCombination list.
struct CombinationSettings {
  void* methodOptions;  // AiccOptions, LadOptions or NlpOptions, or null
  int32_t weightMethod;
  int32_t encompassTest;
  int32_t missingMode;
  int32_t stderrMode;
  int32_t tau;
  int32_t criterion;
  int32_t userWeightCount;
  double* userWeights;  // userWeightCount weights; missing where no WeightValue set one
  double missPct;
  double horizonMissPct;
  double encompassAlpha;
};

// A selection list of either kind.
struct ModelSelection {
  HostPool* pool;      // the pool every part comes from
  SpecFixedName name;  // filled by the spec node
  SpecCountedName* label;
  int32_t kind;  // kSpecKindModelSelection or kSpecKindModelCombination; 0 before the root
  int32_t memberCount;
  int32_t holdoutCount;
  double holdoutPercent;
  int32_t criterion;  // selection-statistic code
  int32_t differenceEvents;
  double alpha;
  SpecFixedName chosenSpec;
  int32_t logTestFilter;
  int32_t seasonalityTestFilter;
  double seasonalitySigLevel;
  int32_t intermittencyTestFilter;
  double intervalThreshold;
  double idmBase;
  int32_t status;
  SpecEntry** members;
  CombinationSettings* combination;  // ModelCombination only
  int16_t sourceLength;
  char16_t source[32];
  uint8_t resolved;  // set by the spec node
};

TM_PIN_OFFSET(SpecBinding, dataName, 66);
TM_PIN_OFFSET(SpecBinding, nodiff, 132);
TM_PIN_SIZE(SpecBinding, 136);

TM_PIN_OFFSET(SpecEntry, label, 72);
TM_PIN_OFFSET(SpecEntry, text, 80);
TM_PIN_OFFSET(SpecEntry, textLength, 88);
TM_PIN_OFFSET(SpecEntry, kind, 92);
TM_PIN_OFFSET(SpecEntry, chosen, 96);
TM_PIN_OFFSET(SpecEntry, managerLink, 104);
TM_PIN_OFFSET(SpecEntry, record, 112);
TM_PIN_OFFSET(SpecEntry, inputCount, 120);
TM_PIN_OFFSET(SpecEntry, inputs, 128);
TM_PIN_OFFSET(SpecEntry, eventCount, 136);
TM_PIN_OFFSET(SpecEntry, events, 144);
TM_PIN_OFFSET(SpecEntry, predict, 152);
TM_PIN_OFFSET(SpecEntry, stderrName, 218);
TM_PIN_OFFSET(SpecEntry, lower, 284);
TM_PIN_OFFSET(SpecEntry, upper, 350);
TM_PIN_OFFSET(SpecEntry, error, 416);
TM_PIN_OFFSET(SpecEntry, signature, 488);
TM_PIN_OFFSET(SpecEntry, loaderValue, 496);
TM_PIN_OFFSET(SpecEntry, typeCode, 504);
TM_PIN_SIZE(SpecEntry, 512);

TM_PIN_OFFSET(AiccOptions, value, 8);
TM_PIN_OFFSET(AiccOptions, lambda, 16);
TM_PIN_SIZE(AiccOptions, 24);
TM_PIN_OFFSET(LadOptions, errorType, 4);
TM_PIN_SIZE(LadOptions, 8);
TM_PIN_SIZE(NlpOptions, 4);

TM_PIN_OFFSET(CombinationSettings, weightMethod, 8);
TM_PIN_OFFSET(CombinationSettings, encompassTest, 12);
TM_PIN_OFFSET(CombinationSettings, missingMode, 16);
TM_PIN_OFFSET(CombinationSettings, stderrMode, 20);
TM_PIN_OFFSET(CombinationSettings, tau, 24);
TM_PIN_OFFSET(CombinationSettings, criterion, 28);
TM_PIN_OFFSET(CombinationSettings, userWeightCount, 32);
TM_PIN_OFFSET(CombinationSettings, userWeights, 40);
TM_PIN_OFFSET(CombinationSettings, missPct, 48);
TM_PIN_OFFSET(CombinationSettings, horizonMissPct, 56);
TM_PIN_OFFSET(CombinationSettings, encompassAlpha, 64);
TM_PIN_SIZE(CombinationSettings, 72);

TM_PIN_OFFSET(ModelSelection, name, 8);
TM_PIN_OFFSET(ModelSelection, label, 80);
TM_PIN_OFFSET(ModelSelection, kind, 88);
TM_PIN_OFFSET(ModelSelection, memberCount, 92);
TM_PIN_OFFSET(ModelSelection, holdoutCount, 96);
TM_PIN_OFFSET(ModelSelection, holdoutPercent, 104);
TM_PIN_OFFSET(ModelSelection, criterion, 112);
TM_PIN_OFFSET(ModelSelection, differenceEvents, 116);
TM_PIN_OFFSET(ModelSelection, alpha, 120);
TM_PIN_OFFSET(ModelSelection, chosenSpec, 128);
TM_PIN_OFFSET(ModelSelection, logTestFilter, 196);
TM_PIN_OFFSET(ModelSelection, seasonalityTestFilter, 200);
TM_PIN_OFFSET(ModelSelection, seasonalitySigLevel, 208);
TM_PIN_OFFSET(ModelSelection, intermittencyTestFilter, 216);
TM_PIN_OFFSET(ModelSelection, intervalThreshold, 224);
TM_PIN_OFFSET(ModelSelection, idmBase, 232);
TM_PIN_OFFSET(ModelSelection, status, 240);
TM_PIN_OFFSET(ModelSelection, members, 248);
TM_PIN_OFFSET(ModelSelection, combination, 256);
TM_PIN_OFFSET(ModelSelection, sourceLength, 264);
TM_PIN_OFFSET(ModelSelection, source, 266);
TM_PIN_OFFSET(ModelSelection, resolved, 330);
TM_PIN_SIZE(ModelSelection, 336);

// ---- Codes ----

// Weight methods (specCombineMethodCode); -1 for any other text.
enum : int32_t {
  kSpecCombineUnknown = -1,
  kSpecCombineAverage = 0,
  kSpecCombineUserDefined = 1,
  kSpecCombineAicc = 2,
  kSpecCombineOls = 3,
  kSpecCombineErls = 4,
  kSpecCombineNrls = 5,
  kSpecCombineNerls = 6,
  kSpecCombineRankWeight = 7,
  kSpecCombineRmseWeight = 8,
  kSpecCombineLad = 9,
};

// Keyword codes of the combination elements; -1 (kSpecCombineUnknown) for any other text.
enum : int32_t {
  kSpecEncompassNone = 0,
  kSpecEncompassHln = 1,
  kSpecEncompassOls = 2,
  kSpecEncompassDsep = 3,
};
enum : int32_t {
  kSpecMissingModeDefault = 0,
  kSpecMissingModeMissing = 1,
  kSpecMissingModeRescale = 2,
};
enum : int32_t {
  kSpecStderrDiagonal = 0,
  kSpecStderrEstimatedCorrelation = 1,
};
enum : int32_t {
  kSpecAiccSelectAll = 0,
  kSpecAiccSelectAbsoluteWeight = 1,
  kSpecAiccSelectBestPercent = 2,
  kSpecAiccSelectBestN = 3,
};
enum : int32_t {
  kSpecLadObjectiveL1 = 0,
  kSpecLadObjectiveLInfinity = 1,
};
enum : int32_t {
  kSpecLadErrorAbsolute = 0,
  kSpecLadErrorPercent = 1,
  kSpecLadErrorRelative = 2,
};
enum : int32_t {
  kSpecNlpHessianExact = 0,
  kSpecNlpHessianFiniteDifference = 1,
};

// Which method options record a combination holds.
enum class SpecCombineOptions : int32_t { kNone = 0, kAicc = 1, kLad = 2, kNlp = 3 };

// Handler statuses of the selection-list reader (beside kSpecHandlerNameTooLong and, for a
// member element before any ModelSpec, kSpecHandlerNoParent).
inline constexpr int32_t kSelectionHandlerNotAllowed = -1;  // no memory, or an element the
                                                            // list kind does not allow
inline constexpr int32_t kSelectionHandlerBadValue = -2;    // a number that does not convert, or
                                                            // a repeated or misplaced element
inline constexpr int32_t kSelectionHandlerBadIndex = -3;    // a WeightValue index outside 0..n-1

// ---- Operations ----

// The weight-method code of a name (keyword equality); -1 for any other text.
int32_t specCombineMethodCode(const char16_t* text, int64_t length);
// The weight-method keywords with their codes, in table order.
std::span<const SpecKeywordCode> specCombineMethods();

// The options record that goes with a weight method: AICCOpts for AICC, NLPOpts for ERLS, NRLS
// and NERLS, LADOpts for LAD, none for every other method.
SpecCombineOptions specCombineOptionsFor(int32_t weightMethod);

// Sets every field of a list to its value before a document is read (kind 0, no members).
void specInitSelectionList(ModelSelection* list, HostPool* pool);

// Reads a selection list (`textBytes` bytes in `encoding`; 25 is UTF-16) with parts from `pool`.
// Gives 0 and copies the whole record to *list (kind 0 and no members when the text held no
// ModelSelection or ModelCombination element), kHostStatusNoMemory when no parser can be had,
// or kHostStatusInvalid when a handler failed, the text is not well-formed XML, a combination's
// method options do not go with its weight method, or an argument is null. *list is written only on
// success; free its parts with specFreeSelectionList. A keyword value outside its list fails
// the read; the refusal, and each element or attribute after the root that the reader skips, is
// reported through `sink` when one is given.
int32_t specReadSelectionList(const XmlSupport* support, HostPool* pool, int32_t encoding,
                              const void* text, int64_t textBytes, ModelSelection* list,
                              HostMessageSink* sink = nullptr);

// Gives back to the list's pool every part the reader made: each member with its bindings,
// signature and label, the members array, the list label and the combination settings with
// their options and user weights; leaves the list with no members and no parts. A member's
// text and record belong to whoever set them (the spec node) and are not touched. Null is
// ignored.
void specFreeSelectionList(ModelSelection* list);
