// Reading the step's statements: each statement into its record, the counts and checks of the
// statement list, and the PROC options with their defaults and limits.
#include "procs/limdep/statements/statement_reader.h"

#include <cmath>
#include <cstring>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/text_services.h"
#include "procs/limdep/statements/procedure_grammar.h"
#include "procs/limdep/statements/restrict_items.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

using namespace pos;

// An absent value gives null, so callers can tell an option left out from one given as 0.
const ProcValue* slot(const ProcStatement* statement, int16_t k) {
  const ProcValue& value = statement->values[k];
  return value.present != 0 ? &value : nullptr;
}
// Reads the numeric field without looking at the value's kind, so it suits only slots that hold a
// number; `otherwise` stands in for an absent one.
double number(const ProcStatement* statement, int16_t k, double otherwise) {
  const ProcValue* value = slot(statement, k);
  return value != nullptr ? value->number : otherwise;
}
// An absent slot, or one of another kind, gives an empty list, so callers can loop without a
// check. The list points at the statement's own items and copies nothing.
LdvItemList items(const ProcStatement* statement, int16_t k) {
  const ProcValue* value = slot(statement, k);
  if (value == nullptr || value->kind != kProcItemList) return {};
  return {static_cast<const ProcWord*>(value->pointer), value->count};
}
// The pointer is taken as a ProcWord with no look at the kind, so pass only slots that hold a
// word. Null means the option was not given.
const ProcWord* word(const ProcStatement* statement, int16_t k) {
  const ProcValue* value = slot(statement, k);
  return value != nullptr ? static_cast<const ProcWord*>(value->pointer) : nullptr;
}
// An exact, case-sensitive match, so statement names must arrive spelled as in the literals
// compared here.
bool named(const ProcStatement* statement, const char* name) {
  return std::strcmp(statement->name, name) == 0;
}
bool sameName(const char* a, const char* b) {
  return ldvCompareNames(a, ldvTextLength(a), b, ldvTextLength(b)) == 0;
}
// The kind is tested as well as the text, so a name or other item that merely reads "=" does not
// split a list.
bool isSymbol(const ProcWord& item, const char* text) {
  return item.itemKind == kProcItemSymbol && std::strcmp(item.text, text) == 0;
}

// Splits items at the first `symbol`: the items before it and those after.
bool splitAt(const LdvItemList& all, const char* symbol, LdvItemList& before, LdvItemList& after) {
  for (int32_t i = 0; i < all.count; ++i) {
    if (isSymbol(all.items[i], symbol)) {
      // For the items y = a b, the symbol is at i = 1: `before` holds 1 item and `after` starts at
      // a with 4 - 1 - 1 = 2. A later symbol stays in `after`, and a symbol in last place leaves
      // `after` with count 0.
      before = {all.items, i};
      after = {all.items + i + 1, all.count - i - 1};
      return true;
    }
  }
  // Without the symbol the whole list lands in `before`, so callers must test the result before
  // they use either part.
  before = all;
  after = {};
  return false;
}

// Callers go on without a return or else after this call and rely on it never coming back.
[[noreturn]] void stop(ProcedureContext& context, int32_t number,
                       const std::vector<std::string>& arguments = {}, int32_t status = 1) {
  ldvMessage(context, kProcError, kLdvMessageSet, number, arguments);
  ldvEndStep(context, status);
}

// A statement error at an item: the item, and the statement it stands in.
[[noreturn]] void itemError(ProcedureContext& context, const ProcStatement* statement,
                            const ProcWord* item, int32_t number) {
  // With no item to blame, the item text is empty and the message takes the statement's own line
  // and column.
  ldvMessage(context, kProcError, kLdvMessageSet, number,
             {item != nullptr ? item->text : "", statement->name},
             item != nullptr ? item->line : statement->line,
             item != nullptr ? item->column : statement->column);
  ldvEndStep(context, kProcStatusStatementError);
}

// The hook is optional. Each reader calls this before it stores its record, so the hook does not
// yet find that record in the context, and a nonzero status ends the step with that status.
void checkEffects(ProcedureContext& context, const ProcStatement* s, const LdvItemList& effects) {
  if (context.effectHook == nullptr) return;
  const int32_t status = context.effectHook(context, s, effects);
  if (status != 0) ldvEndStep(context, status);
}

// Serves both MODEL and ENDOGENOUS, so the two statements must keep the same slot and flag layout
// for these options.
ResponseOptionsRecord readResponse(const ProcStatement* s) {
  ResponseOptionsRecord r;
  r.discrete = procFlag(s, modelflag::kDiscrete);
  // The order is kept as a character code, with the code of 'M' when the option is absent.
  r.order = static_cast<int32_t>(number(s, modelslot::kOrder, 'M'));
  r.distribution = static_cast<int32_t>(number(s, modelslot::kDistribution, 1));
  r.censored = procFlag(s, modelflag::kCensored);
  r.censoredItems = items(s, modelslot::kCensored);
  r.truncated = procFlag(s, modelflag::kTruncated);
  r.truncatedItems = items(s, modelslot::kTruncated);
  r.select = procFlag(s, modelflag::kSelect);
  r.selectItems = items(s, modelslot::kSelect);
  r.frontier = procFlag(s, modelflag::kFrontier);
  r.frontierType = static_cast<int32_t>(number(s, modelslot::kFrontierType, 1));
  r.production = procFlag(s, modelflag::kProduction);
  r.cost = procFlag(s, modelflag::kCost);
  r.endoTest = procFlag(s, modelflag::kEndoTest);
  r.endoTestItems = items(s, modelslot::kEndoTest);
  r.overId = procFlag(s, modelflag::kOverId);
  r.overIdItems = items(s, modelslot::kOverId);
  const ProcValue* endoTest = slot(s, modelslot::kEndoTest);
  const ProcValue* overId = slot(s, modelslot::kOverId);
  // The slot is looked up again because the item list alone does not carry the repeat count; an
  // absent option counts as not repeated.
  r.endoTestRepeated = endoTest != nullptr && endoTest->repeats > 0;
  r.overIdRepeated = overId != nullptr && overId->repeats > 0;
  return r;
}

// Dependent variables before '=' must be names; an '=' must be there.
void readModel(ProcedureContext& context, const ProcStatement* s) {
  ModelStatementRecord m;
  m.statement = s;
  LdvItemList dependents;
  if (!splitAt(items(s, modelslot::kItems), "=", dependents, m.effects))
    itemError(context, s, nullptr, kMsgStatementNeedsEquals);
  for (int32_t i = 0; i < dependents.count; ++i) {
    // Each item before '=' is checked on its own, so the message points at the first one that is
    // not a name. The record keeps pointers into the statement, which must outlive it.
    if (dependents.items[i].itemKind != kProcItemName)
      itemError(context, s, &dependents.items[i], kMsgNotAVariableName);
    m.dependents.push_back(&dependents.items[i]);
  }
  // Reached for a statement such as "= x", where the '=' is there but nothing stands before it.
  if (m.dependents.empty()) itemError(context, s, nullptr, kMsgStatementNoDependent);
  m.noInt = procFlag(s, modelflag::kNoInt);
  // The varying form is tested first, so it wins with 2 if both flags are set.
  m.limit1 = procFlag(s, modelflag::kLimit1Varying) ? 2
             : procFlag(s, modelflag::kLimit1Zero)  ? 1
                                                    : 0;
  m.boxCox = procFlag(s, modelflag::kBoxCox);
  m.boxCoxItems = items(s, modelslot::kBoxCox);
  // 1 means selection with no further options, 2 selection with at least one of them. The options
  // themselves are read below whether or not the flag is set.
  if (procFlag(s, modelflag::kSelectVar)) {
    const bool withOptions = slot(s, modelslot::kDirection) || slot(s, modelslot::kCriter) ||
                             slot(s, modelslot::kMaxSteps) || slot(s, modelslot::kLStop) ||
                             slot(s, modelslot::kRetain) || procFlag(s, modelflag::kMleInit);
    m.selectVar = withOptions ? 2 : 1;
  }
  m.selectDirection = static_cast<int32_t>(number(s, modelslot::kDirection, 0));
  m.selectCriterion = static_cast<int32_t>(number(s, modelslot::kCriter, 0));
  // The given marks are kept beside the values because 0 is both the fallback and a number the
  // user could write.
  m.selectMaxStepsGiven = slot(s, modelslot::kMaxSteps) != nullptr;
  m.selectMaxSteps = static_cast<int32_t>(number(s, modelslot::kMaxSteps, 0));
  m.selectStopGiven = slot(s, modelslot::kLStop) != nullptr;
  m.selectStop = number(s, modelslot::kLStop, 0);
  m.mleInit = procFlag(s, modelflag::kMleInit);
  m.retain = items(s, modelslot::kRetain);
  m.response = readResponse(s);
  // By now modelStatementsSeen already counts this statement, but the list of models does not hold
  // it until the next step.
  checkEffects(context, s, m.effects);
  context.statements.models.push_back(m);
}

void readHetero(ProcedureContext& context, const ProcStatement* s) {
  HeteroRecord h;
  h.statement = s;
  LdvItemList dependent;
  if (!splitAt(items(s, heteroslot::kItems), "~", dependent, h.effects))
    itemError(context, s, nullptr, kMsgStatementNeedsTilde);
  // Exactly one name must stand before '~'. With two, the message points at the first; with none,
  // at the statement.
  if (dependent.count != 1 || dependent.items[0].itemKind != kProcItemName)
    itemError(context, s, dependent.count > 0 ? &dependent.items[0] : nullptr,
              kMsgNotAVariableName);
  h.dependent = &dependent.items[0];
  h.link = static_cast<int32_t>(number(s, heteroslot::kLink, 0));
  h.noConst = procFlag(s, heteroflag::kNoConst);
  h.square = procFlag(s, heteroflag::kSquare);
  checkEffects(context, s, h.effects);
  context.statements.hetero.push_back(h);
}

void readRandom(ProcedureContext& context, const ProcStatement* s) {
  RandomStatementRecord r;
  r.statement = s;
  r.effects = items(s, randomslot::kItems);
  // Only a leading INTERCEPT or INT is taken out: INT x gives intercept = true and the single
  // effect x, while x INT keeps both items as effects. The effect hook below sees the shortened
  // list.
  if (r.effects.count > 0 && r.effects.items[0].itemKind == kProcItemName &&
      (sameName(r.effects.items[0].text, "INTERCEPT") ||
       sameName(r.effects.items[0].text, "INT"))) {
    r.intercept = true;
    r.effects = {r.effects.items + 1, r.effects.count - 1};
  }
  r.subject = items(s, randomslot::kSubject);
  // The tests run in rising priority, so if several flags are set, Halton overrides simulation and
  // simulation overrides Hermite. With none set, the record's initial method stays.
  if (procFlag(s, randomflag::kHermite)) r.method = 2;
  if (procFlag(s, randomflag::kSimulation)) r.method = 1;
  if (procFlag(s, randomflag::kHalton)) r.method = 3;
  r.quadraturePoints = static_cast<int32_t>(number(s, randomslot::kQPoints, 0));
  // Must follow the choice of method. Every method other than 1 looks in the Halton slot, so a
  // simulation draw count is picked up only under method 1.
  const int16_t drawSlot = r.method == 1 ? randomslot::kSimDraws : randomslot::kHaltonDraws;
  r.drawsGiven = slot(s, drawSlot) != nullptr;
  r.draws = static_cast<int32_t>(number(s, drawSlot, 0));
  r.startGiven = slot(s, randomslot::kHaltonStart) != nullptr;
  // The fallback 11 looks like any written start value, so startGiven is what tells the two apart;
  // seedGiven does the same for the seed.
  r.start = static_cast<int32_t>(number(s, randomslot::kHaltonStart, 11));
  r.seedGiven = slot(s, randomslot::kSimSeed) != nullptr;
  r.seed = number(s, randomslot::kSimSeed, -1);
  // Unlike the item lists, the primes are copied, so the record owns them.
  if (const ProcValue* primes = slot(s, randomslot::kPrimes)) {
    const auto* values = static_cast<const double*>(primes->pointer);
    r.primes.assign(values, values + primes->count);
  }
  r.noCorrelation = procFlag(s, randomflag::kNoCorrelation);
  checkEffects(context, s, r.effects);
  context.statements.random.push_back(r);
}

// Leaves testKinds at its initial value; the TEST branch fills it in afterwards.
ItemStatementRecord itemRecord(const ProcStatement* s) {
  ItemStatementRecord r;
  r.statement = s;
  r.items = items(s, itemslot::kItems);
  return r;
}

// Kind n sets the bit 128 >> n, counted from the high end. Wald sets 128 and 8, which makes 136;
// the all flag sets the top five bits, 248. With no flag the result is 0, and no default kind is
// chosen here.
uint8_t testKinds(const ProcStatement* s) {
  uint8_t bits = 0;
  auto mark = [&bits](int n) { bits |= static_cast<uint8_t>(128u >> n); };
  if (procFlag(s, testflag::kWald)) mark(0), mark(4);
  if (procFlag(s, testflag::kLr)) mark(1);
  if (procFlag(s, testflag::kLagrange)) mark(2);
  if (procFlag(s, testflag::kF)) mark(3);
  if (procFlag(s, testflag::kAll)) mark(0), mark(1), mark(2), mark(3), mark(4);
  return bits;
}

void readPrior(ProcedureContext& context, const ProcStatement* s) {
  PriorRecord p;
  p.statement = s;
  p.parameters = items(s, priorslot::kItems);
  // _REGRESSORS counts only as the sole item; next to others it stays an ordinary entry of the
  // parameter list.
  p.regressors = p.parameters.count == 1 && sameName(p.parameters.items[0].text, "_REGRESSORS");
  // The eight distribution flags must be numbered consecutively. The loop does not stop at a hit,
  // so the highest one set wins.
  for (int k = 1; k <= 8; ++k)
    if (procFlag(s, priorflag::kFirstDistribution + k - 1)) p.distribution = k;
  // Slot k goes straight to parameter k, so the first twelve value slots must keep the order of
  // the record's parameters.
  for (int16_t k = 0; k < 12; ++k) p.parameter[k] = number(s, k, 0);
  context.statements.priors.push_back(p);
}

// The statement list, in order: records, the counts the statement callback keeps, and the items
// of RESTRICT, TEST, BOUNDS and INIT in the current store (the second one after the second
// MODEL statement of a two-step model).
void readStatementList(ProcedureContext& context, const ProcStatement* first) {
  StepStatements& st = context.statements;
  st.proc = first;
  // Set before the loop because the MODEL branch needs it to decide on a second store.
  context.heckitSeen = procFlag(first, procflag::kHeckit);
  // Counts every statement after PROC, whatever its name, starting at 1. RESTRICT and TEST pass
  // this number on with their items.
  int32_t sequence = 0;
  for (const ProcStatement* s = first->next; s != nullptr; s = s->next) {
    ++sequence;
    // Chosen anew for each statement, so whatever follows the second MODEL of a two-step model
    // goes to the second store. Both pointers refer to elements of restrictionStores, whose
    // addresses must therefore hold when it grows.
    RestrictionStore& store =
        context.secondRestrictions != nullptr ? *context.secondRestrictions : *context.restrictions;
    int32_t status = 0;
    // For BY, ID, FREQ, WEIGHT and CLASS only a pointer is kept, so a repeated statement replaces
    // the earlier one.
    if (named(s, "BY")) {
      st.by = s;
    } else if (named(s, "ID")) {
      st.id = s;
    } else if (named(s, "FREQ")) {
      st.freq = s;
    } else if (named(s, "WEIGHT")) {
      st.weight = s;
    } else if (named(s, "CLASS")) {
      st.classes = s;
    } else if (named(s, "MODEL")) {
      ++context.modelStatementsSeen;
      // Tests for exactly 2, so a third MODEL opens no further store; checkStatements stops the
      // step for it later.
      if (context.modelStatementsSeen == 2 && context.heckitSeen)
        context.secondRestrictions = &context.restrictionStores.emplace_back();
      readModel(context, s);
    } else if (named(s, "ENDOGENOUS")) {
      ++context.endogenousCount;
      EndogenousRecord e;
      e.statement = s;
      e.variables = items(s, modelslot::kItems);
      e.response = readResponse(s);
      st.endogenous.push_back(e);
    } else if (named(s, "HETERO")) {
      readHetero(context, s);
    } else if (named(s, "OUTPUT")) {
      OutputRecord o;
      o.statement = s;
      o.out = word(s, outputslot::kOut);
      // Flag k sets bit k - 1, so flag 3 adds 1 << 2 = 4. The output flags must be consecutive,
      // start no lower than 1 and fit in the bits of requests.
      for (int k = outputflag::kPredicted; k <= outputflag::kTe2; ++k)
        if (procFlag(s, k)) o.requests |= 1u << (k - 1);
      st.outputs.push_back(o);
    } else if (named(s, "RANDOM")) {
      readRandom(context, s);
    } else if (named(s, "RESTRICT")) {
      ++context.restrictCount;
      st.restricts.push_back(itemRecord(s));
      status = ldvParseRestrictItems(context, store, st.restricts.back(), sequence);
    } else if (named(s, "TEST")) {
      ++context.testCount;
      ItemStatementRecord r = itemRecord(s);
      // The kinds must be set before the push, because the parser is handed the stored copy.
      r.testKinds = testKinds(s);
      st.tests.push_back(r);
      status = ldvParseTestItems(context, store, st.tests.back(), sequence);
    } else if (named(s, "BOUNDS")) {
      ++context.boundsCount;
      st.bounds.push_back(itemRecord(s));
      status = ldvParseBoundItems(context, store, st.bounds.back());
    } else if (named(s, "INIT")) {
      st.inits.push_back(itemRecord(s));
      status = ldvParseInitItems(context, store, st.inits.back());
    } else if (named(s, "EFFECT")) {
      st.effects.push_back(itemRecord(s));
    } else if (named(s, "PRIOR")) {
      readPrior(context, s);
    } else if (named(s, "NLOPTIONS")) {
      st.nloptions.push_back(s);
    } else if (named(s, "BAYES")) {
      st.bayes.push_back(s);
    }
    // Only the four item parsers set a status. They have already written their message, so the
    // step ends here without another, and later statements are not read.
    if (status != 0) ldvEndStep(context, status);
  }
}

// The counts and combinations the procedure cannot run.
void checkStatements(ProcedureContext& context) {
  StepStatements& st = context.statements;
  if (st.outputs.size() > 1) stop(context, kMsgOneOutputStatement);
  // More than one NLOPTIONS is only warned about; all of them stay in the list in statement order.
  if (st.nloptions.size() > 1)
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgLastNloptionsUsed);
  if (st.models.empty()) stop(context, kMsgNoModelStatement);
  if (context.endogenousCount != static_cast<int32_t>(st.endogenous.size()))
    stop(context, kMsgEndogenousUnreadable);
  // A two-step model sets only this count to 0. The records stay in st.hetero, so later code must
  // go by context.heteroCount rather than the size of the list.
  int32_t heteroCount = static_cast<int32_t>(st.hetero.size());
  if (context.twoStep) {
    if (st.models.size() < 2) stop(context, kMsgHeckitOneModel);
    if (st.models.size() > 2) stop(context, kMsgHeckitMoreThanTwoModels);
    if (heteroCount > 0) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgHeckitHeteroIgnored);
      heteroCount = 0;
    }
  }
  if (st.random.size() > 1) stop(context, kMsgOneRandomStatement);
  // More than one RANDOM has already stopped the step, so the size here is 0 or 1.
  context.randomParameters = st.random.size() == 1 ? 1 : 0;
  context.modelCount = static_cast<int32_t>(st.models.size());
  context.heteroCount = heteroCount;
}

// Flags and options of the PROC statement, with their defaults and limits.
void readProcOptions(ProcedureContext& context) {
  const ProcStatement* p = context.statements.proc;
  context.printEnabled = !procFlag(p, procflag::kNoPrint);
  context.optimizerDetailPrint = procFlag(p, procflag::kItPrint);
  context.optimizerTablesAll = procFlag(p, procflag::kDebug);
  context.printAll = procFlag(p, procflag::kPrintAll);
  context.corrB = procFlag(p, procflag::kCorrB);
  context.covB = procFlag(p, procflag::kCovB);
  context.covOut = procFlag(p, procflag::kCovOut);
  context.corrOut = procFlag(p, procflag::kCorrOut);
  context.details = procFlag(p, procflag::kDetails);
  context.debug1 = procFlag(p, procflag::kDebug1);
  context.debug2 = procFlag(p, procflag::kDebug2);
  context.keepMissing = procFlag(p, procflag::kKeepMissing);
  // NOPRINT overrides the print options cleared here, even when PRINTALL is also given. The flags
  // for the output data set, covOut and corrOut, are left alone.
  if (!context.printEnabled) {
    context.optimizerDetailPrint = context.corrB = context.covB = context.printAll = false;
  } else if (context.printAll) {
    context.corrB = context.covB = true;
  }
  // Relies on the plot flags being numbered without gaps from kPlots to kPlotBayesPred.
  for (int k = procflag::kPlots; k <= procflag::kPlotBayesPred; ++k)
    if (procFlag(p, k)) context.plotsRequested = true;
  // Without a PLOTS option the default plots (the predicted values) are drawn whenever the host
  // draws graphs.
  context.graphicsOn = !procFlag(p, procflag::kPlotNone) && context.host != nullptr &&
                       context.host->graphicsEnabled != nullptr &&
                       context.host->graphicsEnabled(context.host) != 0;
  context.plotsOn = context.printEnabled && context.graphicsOn;
  context.plotLags = static_cast<int32_t>(number(p, procslot::kPlotLags, 0));
  context.plotUnpack = procFlag(p, procflag::kUnpackPanel);
  // Depends on plotsOn, so the profile is skipped under NOPRINT or without graphics even if it was
  // asked for.
  context.profileLikelihood = context.plotsOn && (procFlag(p, procflag::kPlotAll) ||
                                                  procFlag(p, procflag::kPlotProfLik));

  context.twoStep = procFlag(p, procflag::kHeckit);
  if (context.twoStep) {
    // Only the value 1 selects 1; an absent option reads as 0 and gives 2. The uncorrected flag
    // then counts only with 2.
    context.optTwoStepSecondStage = number(p, procslot::kSecondStage, 0) == 1 ? 1 : 2;
    context.twoStepUncorrected =
        procFlag(p, procflag::kUncorrected) && context.optTwoStepSecondStage != 1;
  }

  context.dataSetName = word(p, procslot::kData);
  // Ends with the conflict status rather than the default 1 of stop.
  if (context.dataSetName == nullptr) stop(context, kMsgNoInputDataSet, {}, kProcStatusConflict);
  context.hasDataSet = true;
  context.outestDataSet = word(p, procslot::kOutest);
  if (!context.statements.outputs.empty()) {
    // checkStatements has already refused a second OUTPUT statement, so the front one is the only
    // one.
    context.outputDataSet = context.statements.outputs.front().out;
    // Without OUT= the OUTPUT statement has nowhere to write: said, and the step goes on.
    if (context.outputDataSet == nullptr)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgOutputWithoutOut);
  }
  if (const ProcStatement* by = context.statements.by) {
    const ProcValue& list = by->values[varslot::kVariables];
    context.byVariableCount = list.count;
    context.byVariables = static_cast<const ProcWord*>(list.pointer);
    context.byNotSorted = procFlag(by, byflag::kNotSorted);
  }

  context.inMemCut = number(p, procslot::kInMemCut, 0);
  // The unit is kept as a code beside the number and not multiplied in here. If several units are
  // flagged, G wins over M and M over K.
  context.inMemCutUnit = procFlag(p, procflag::kUnitG)   ? 3
                         : procFlag(p, procflag::kUnitM) ? 2
                         : procFlag(p, procflag::kUnitK) ? 1
                                                         : 0;
  if (const ProcValue* seed = slot(p, procslot::kSeed)) {
    // The limit is tested before the cast, since a double too large for int32_t has no defined
    // conversion. Below it, 12.9 becomes 12 and any negative seed becomes 0, with seedGiven set in
    // both cases.
    if (seed->number > 2147483647.0) stop(context, kMsgValueTooLarge, {"SEED=", "2147483647"});
    context.seed = seed->number < 0 ? 0 : static_cast<int32_t>(std::trunc(seed->number));
    context.seedGiven = 1;
  }
  if (const ProcValue* draws = slot(p, procslot::kNDraw)) {
    context.nDraw = static_cast<int32_t>(draws->number);
    context.nDrawGiven = 1;
  }
  context.covarianceMethod = static_cast<int32_t>(number(p, procslot::kCovEst, 0));
  context.technique = static_cast<int32_t>(number(p, procslot::kMethod, 0));
  context.thresholdGap = number(p, procslot::kLimitEps, 1e-5);

  double floor = number(p, procslot::kLimitLog, 1e-10);
  // The floor is divided by and its logarithm taken below, so zero and negative values must not
  // get past this point. A value out of range is replaced by 1e-10, not moved to the nearer limit.
  if (floor < kRtSmallestNormal) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgLimitlogBelowSmallest,
               {ldvNumberText(floor)});
    floor = 1e-10;
  } else if (floor > 1e-5) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgLimitlogAboveLargest,
               {ldvNumberText(floor)});
    floor = 1e-10;
  }
  context.logFloor = floor;
  // Slope and intercept give the tangent of -log(x) at the floor. For 1e-10 the slope is -1e10 and
  // the intercept about 24.03; at x = 1e-10 the line gives 23.03, which is -log(1e-10), and at x =
  // 0 it stays finite at 24.03.
  context.logFloorSlope = -1 / floor;
  context.logFloorIntercept = 1 - std::log(floor);

  // Both limits are inclusive. A derivative step of 0.01 lies above 0.001, so it is reported and
  // 1e-6 used instead. An absent option takes the fallback through the same test, so a fallback
  // must lie within its own limits.
  auto step = [&context, p](int16_t k, double low, double high, double fallback) {
    const double value = number(p, k, fallback);
    if (value >= low && value <= high) return value;
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgValueOutOfRangeDefaultUsed,
               {ldvNumberText(value), ldvNumberText(fallback)});
    return fallback;
  };
  context.derivativeStep = step(procslot::kDerEpsilon, 1e-8, 0.001, 1e-6);
  context.rhoMargin = step(procslot::kRhoEps, 1e-8, 0.001, 1e-5);
  // The fallback equals the lower limit here and passes without a warning only because the
  // comparison includes the limit.
  context.scaleLowerBound =
      step(procslot::kSigmaEps, kRtSqrtHalfEpsilonRounded, 0.001, kRtSqrtHalfEpsilonRounded);
}

}  // namespace

// The order matters: the first store must exist before the list is read, twoStep must be set
// before checkStatements uses it, and the PROC options come last because they draw on the BY and
// OUTPUT statements already found.
void ldvProcessStatements(ProcedureContext& context, const ProcStatement* first) {
  context.restrictions = &context.restrictionStores.emplace_back();
  context.twoStep = procFlag(first, procflag::kHeckit);
  readStatementList(context, first);
  checkStatements(context);
  readProcOptions(context);
}

}  // namespace limdep
