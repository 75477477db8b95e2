// The effect language of the model statements: effect records, the per-statement parse state,
// the callbacks through which the statement parser and the data set's variables are reached,
// and the operations that turn parser actions into the effect chain and name each effect.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace limdep {

// Message set of the effect language, and the statuses it leaves in the parser's status word.
inline constexpr int32_t kEffMessageSet = 174;
inline constexpr int32_t kEffStatementError = 2000;
inline constexpr int32_t kEffNoVariableContext = 1012;
inline constexpr int32_t kEffOutOfMemory = 1016;

// Variable codes in effect lists: a non-negative list position; -1 a failed resolution;
// -2 - i the i-th new name; kEffConstructedBase - k the k-th EFFECT statement's effect.
inline constexpr int32_t kEffConstructedBase = -10000000;
inline constexpr int32_t kEffNewNameLimit = 9999999;
inline constexpr bool effIsConstructedCode(int32_t code) { return code <= kEffConstructedBase; }
inline constexpr bool effIsNewNameCode(int32_t code) {
  return code <= -2 && code > kEffConstructedBase;
}

// Kinds of an effect.
inline constexpr int32_t kEffKindOrdinary = 0;
inline constexpr int32_t kEffKindResponse = 1;
inline constexpr int32_t kEffKindAllParameters = 2;
inline constexpr int32_t kEffKindStatementLocal = 3;

// Markers left on an effect after parsing.
inline constexpr int32_t kEffMarkerConflict = -1;
inline constexpr int32_t kEffMarkerClassModel = 4342;
inline constexpr int32_t kEffMarkerPartialClass = 3765;

// The value a variable is fixed at inside a nesting: 16 characters, blank-padded.
struct NestValue {
  std::array<char, 16> text{};
};
NestValue effNestValue(std::string_view text);

// One model effect. The four variable lists stay sorted: negative codes first in descending
// order (new names, then constructed effects), then positions in ascending order, an equal
// entry after the present one; so A*B and B*A hold the same lists.
struct EffectNode {
  EffectNode* next = nullptr;  // next effect of the chain, the bar list or the expansion list
  std::vector<int32_t> continuousItems;  // positions in list 1, new-name codes
  std::vector<int32_t> crossItems;       // positions in list 2, factor indexes, constructed codes
  std::vector<int32_t> nestItems;        // nesting classification positions
  std::vector<int32_t> fixedItems;       // positions fixed at a value inside the nesting
  std::vector<NestValue> values;         // the fixed values, in the order of fixedItems
  int32_t marker = 0;
  int32_t kind = kEffKindOrdinary;
  std::string name;  // display name; its byte length is the name length
};

// Operator slots of an item: bar, the four ranges, name prefix, all numeric, all character.
enum EffectOperator : int32_t {
  kOpBar = 0,
  kOpNumberedRange = 1,
  kOpPositionalRange = 2,
  kOpNumericRange = 3,
  kOpCharacterRange = 4,
  kOpPrefix = 5,
  kOpAllNumeric = 6,
  kOpAllCharacter = 7,
};

// A parser token as the host's parser identifies it; 0 is no token.
using EffectToken = int64_t;

// What the host tells about a data set variable: its name and type (2 = character).
struct EffectVariableInfo {
  std::string name;
  int32_t type = 1;
};

// One statement of the step, as the effect language needs to see it: its keyword ("MODEL",
// "EFFECT", ...) and, for an EFFECT statement, the name of the effect it constructs (empty
// while the parser has not read it).
struct EffectStatementView {
  std::string keyword;
  std::string effectName;
};

// The constant of the current token (the value of a fixed nesting variable).
struct EffectConstant {
  bool isNumeric = true;
  double number = 0;
  std::string text;
};

// A variable-list expansion asked of the host. listKind: 2 numbered range (x1-x5),
// 3 positional range (a--d), 4 numeric range, 5 character range, 6 name prefix, 7 all numeric
// variables, 8 all character variables. mode 3 lists variable numbers, mode 7 generated names.
struct EffectListRequest {
  int32_t mode = 3;
  int32_t listKind = 2;
  std::string first;
  std::string second;
};

// The host parser, its statement list and the data set's variables, as callbacks; the
// procedure's statement code binds them to the host parse record. An empty callback is a
// service the host does not offer (for `hasVariableContext`, `expandList` and `findVariable`:
// no variable context).
struct EffectHost {
  // The parser's status word (2000 after a statement error).
  std::function<int32_t()> status;
  std::function<void(int32_t)> setStatus;
  // Ends the step with the status (the host's end-of-procedure service).
  std::function<void(int32_t)> endStep;
  // A numbered message of the catalogue with its arguments as texts.
  std::function<void(int32_t set, int32_t number, const std::vector<std::string>&)> message;
  std::function<void(std::string_view)> internalError;
  // The statement being parsed and the list slot its effects are filed in.
  std::function<std::string()> statementName;
  std::function<int32_t()> listSlot;
  // The statements of the step in order (the EFFECT names are collected from them).
  std::function<std::vector<EffectStatementView>()> statements;
  // The current statement's effect list of a slot, its own names (list 1) and the positions
  // its statement-local effects use (list 4).
  std::function<std::vector<EffectNode*>*(int32_t slot)> statementList;
  std::function<std::vector<std::string>*()> statementNames;
  std::function<std::vector<int32_t>*()> statementPositions;
  // Tokens: the one after a token (the parser reads ahead at ";" itself), a token's text, the
  // number a token holds, the constant of the current token.
  std::function<EffectToken(EffectToken)> nextToken;
  std::function<void()> readAhead;
  std::function<std::string(EffectToken)> tokenText;
  std::function<bool(EffectToken, double*)> readNumber;
  std::function<bool(EffectConstant*)> currentConstant;
  // Variables: whether a variable context exists, a name's variable number (0 when absent),
  // a variable's information, a list expansion (status; 0 on success).
  std::function<bool()> hasVariableContext;
  std::function<int32_t(std::string_view)> findVariable;
  std::function<bool(int32_t, EffectVariableInfo*)> variableInfo;
  std::function<int32_t(const EffectListRequest&, std::vector<int32_t>* numbers,
                        std::vector<std::string>* names)>
      expandList;
  // The procedure statement's lists: 1 continuous, 2 classification variable numbers; the
  // factor list's names by list number.
  std::function<std::vector<int32_t>*(int32_t listNumber)> procedureList;
  std::function<std::vector<std::string>*(int32_t listNumber)> procedureNames;
  // Name comparison (0 when equal, texts differing by trailing blanks are equal); when empty,
  // byte comparison with blank padding.
  std::function<int64_t(std::string_view, std::string_view)> compareNames;
  // A numeric constant as 16 characters; when empty, the shortest exact decimal text.
  std::function<std::string(double)> formatConstant;
  // Debug trace.
  bool debug = false;
  std::function<void(std::string_view)> printLine;
};

// The effect-language state of one statement (MODEL, HETERO, RANDOM; the step has one more).
// It owns every EffectNode it allocates; the chain is read afterwards by the levelization, the
// design rows and the column names.
struct EffectParseState {
  explicit EffectParseState(EffectHost hostCallbacks, int32_t maxNameLength = 20);
  ~EffectParseState();
  EffectParseState(const EffectParseState&) = delete;
  EffectParseState& operator=(const EffectParseState&) = delete;

  EffectHost host;
  int32_t maxNameLength = 20;
  int32_t defaultList = 1;  // 1 continuous, 2 classification
  int32_t addMode = 0;      // 0 add, 1 effects without variables only, 2 search only
  int32_t requireEffectStatement = 0;
  EffectNode* current = nullptr;
  EffectNode* barHead = nullptr;
  EffectNode** barTail = &barHead;
  EffectNode* chainHead = nullptr;
  EffectNode** chainTail = &chainHead;
  int32_t acceptNewNames = 0;
  std::vector<std::string> newNames;
  int32_t effectNamesReady = 0;
  std::vector<std::string> effectNames;
  int32_t maxOrder = 0;
  int32_t factorList = 0;
  int32_t savedListCount = 0;
  int32_t lastAction = 0;
  std::array<int32_t, 8> operatorCounts{};
  int32_t keepRangeEndpoints = 0;
  // Used instead of the host's lookup and variable information when set.
  std::function<int32_t(std::string_view)> lookupName;
  std::function<bool(int32_t, EffectVariableInfo*)> variableInfo;
  EffectToken prefixToken = 0;
  EffectToken afterStarToken = 0;
  // Indexes for models with very many effects (actions 16 and 17).
  int32_t indexOn = 0;
  double effectCount = 0;
  std::unordered_set<const EffectNode*> filedIndex;
  std::vector<EffectNode*> effectIndex;        // the chain, ordered by effCompareEffects
  std::map<int32_t, int32_t> continuousIndex;  // variable number -> position in list 1
  std::map<int32_t, int32_t> classIndex;       // variable number -> position in list 2
  std::map<int32_t, int32_t> singleTermIndex;  // position -> variable number
  // Every node allocated and not yet freed.
  std::unordered_set<EffectNode*> pool;
};

// A parser semantic action (route below 41 reaches the effect language).
struct EffectActionRecord {
  int16_t route = 0;
  int16_t valueCount = 0;
  int16_t code = 0;
  int16_t argument = 0;
};

// The statement hook: performs one action on the state. Returns the status word when it is
// already nonzero, 2000 after an error it raised, otherwise 0.
int32_t effParseModelStatement(EffectParseState& state, EffectToken token,
                               const EffectActionRecord& action);

// The routes of the semantic actions that belong to the effect language (below 41).
inline constexpr int16_t kEffLastEffectRoute = 40;

// The statement driver's parse record as far as the effect language is concerned: the statement
// hook that receives the model statements' semantic actions, and the state they work on (the
// state of the statement being read; a fresh one is attached for every MODEL, HETERO and RANDOM
// statement).
using EffectStatementHook = int32_t (*)(EffectParseState& state, EffectToken token,
                                        const EffectActionRecord& action);
struct EffectParseRecord {
  EffectStatementHook statementHook = nullptr;
  EffectParseState* state = nullptr;
};

// Makes effParseModelStatement the record's statement hook when the record has none (a hook
// already there stays); gives 0. The statement driver calls it each time it attaches a state.
int32_t effInstallParseHook(EffectParseRecord* record);

// Hands one semantic action to the record's hook: an action of the effect language's routes
// with a hook and a state gives the hook's result; any other gives 0 and does nothing.
int32_t effDispatchParseAction(const EffectParseRecord& record, EffectToken token,
                               const EffectActionRecord& action);

// Chain operations.
EffectNode* effAllocEffect(EffectParseState& state);
void effFreeEffect(EffectParseState& state, EffectNode* effect);
// listKind 1, 5 continuous; 2, 6 crossed; 3 nest; 4 fixed (with valueText).
void effAddVariable(EffectParseState& state, int32_t code, EffectNode& effect, int32_t listKind,
                    const NestValue& valueText);
int32_t effCompareEffects(const EffectNode& a, const EffectNode& b, bool contrastRule);
// -1 after an error, 0 duplicate (found = the present effect) or dropped by the order limit
// (found = null), 1 added (found = the effect).
int32_t effAddEffect(EffectParseState& state, EffectNode*& current, EffectNode*& head,
                     EffectNode**& tail, EffectNode*& found, int32_t mode);
int32_t effAddExpansionTerm(EffectParseState& state, EffectNode*& current, EffectNode*& head,
                            EffectNode**& tail, EffectNode*& found);
int32_t AddBarEffects(EffectParseState& state);
void effFileStatementRow(EffectParseState& state, int32_t slot, EffectNode* effect);
void effTraceEffect(EffectParseState& state, const EffectNode& effect);
// The chain in order.
std::vector<const EffectNode*> effChain(const EffectParseState& state);

// References, classification and names.
int32_t effResolveToken(EffectParseState& state, EffectToken token, int32_t* isConstructed);
int32_t effResolveName(EffectParseState& state, std::string_view name, int32_t* isConstructed);
int32_t effResolveLocalName(EffectParseState& state, EffectToken token);
int32_t effClassifyVariable(EffectParseState& state, int32_t code, int32_t defaultList,
                            int32_t* position, int32_t isConstructed);
void effRecordSingleTerm(EffectParseState& state, const EffectNode& term);
int32_t effRangeEndpoint(EffectParseState& state, const EffectNode& term, std::string* name,
                         int32_t* number, int32_t* position);
void effDropRangeEndpoint(EffectParseState& state, int32_t position, int32_t number);
int32_t effAddListedEffect(EffectParseState& state, EffectNode* effect, int32_t listedValue);
void effExpandVariableListItem(EffectParseState& state, int32_t operatorKind);
void effBuildEffectName(EffectParseState& state, EffectNode& effect);
std::string effStripNameLiteral(std::string_view text);

// Shared helpers of the effect language.
int32_t effStatus(const EffectParseState& state);
void effSetStatus(EffectParseState& state, int32_t status);
// Issues (174, number) and sets the status word to `status`.
void effMessage(EffectParseState& state, int32_t number, const std::vector<std::string>& args,
                int32_t status = kEffStatementError);
void effEndStep(EffectParseState& state, int32_t status);
std::vector<int32_t>* effProcedureList(EffectParseState& state, int32_t listNumber);
bool effVariableInfo(EffectParseState& state, int32_t number, EffectVariableInfo* info);
bool effNamesEqual(const EffectParseState& state, std::string_view a, std::string_view b);
std::string effStatementName(const EffectParseState& state);

}  // namespace limdep
