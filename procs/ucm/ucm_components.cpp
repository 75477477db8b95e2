// The model component statements: each adds its component with its defaults and checks
// (variances, fixed values, ARMA lists, harmonics, knots, transfer-function lags).
#include <algorithm>
#include <cmath>
#include <set>

#include "procs/common/procedure_frame.h"
#include "procs/ucm/ucm_context.h"
#include "procs/ucm/ucm_grammar.h"
#include "procs/ucm/ucm_message_numbers.h"
#include "procs/ucm/ucm_records.h"

namespace ucm {
namespace {

using namespace pos;
using procs::flagSet;

// Callers have no return after this call and rely on ucpEndStep leaving the step:
// readSplineSeason, for one, reads knots.front() right after its check for an empty list.
void fail(UcpContext& context, int32_t number, const std::vector<std::string>& arguments,
          const ProcStatement& statement) {
  ucpMessage(context, kProcError, number, arguments, statement.line, statement.column);
  ucpEndStep(context, kProcStatusStatementError);
}

// The rules every component statement follows: print and plot flags, variance checks.
void readCommon(UcpContext& context, const ProcStatement& statement, UcpComponent& component,
                const char* keyword, bool fixedByNoEst = true) {
  // Marks the component as present even if no option was given. IRREGULAR, AUTOREG and CYCLE pass
  // fixedByNoEst as false because they have fix flags for single parameters and set `fixed`
  // themselves after this call.
  component.present = true;
  component.line = statement.line;
  component.column = statement.column;
  // A missing variance means that none was given, which the later checks tell apart from a given
  // 0.
  component.variance = recordNumber(statement, kVariance, kRtMissing);
  if (fixedByNoEst) component.fixed = flagSet(&statement, kNoEst);
  component.printSmooth = flagSet(&statement, kPrintSmooth);
  component.printFilter = flagSet(&statement, kPrintFilter);
  component.printState = flagSet(&statement, kPrintState);
  // The order matters: the print-all setting switches the three tables on, then the no-print
  // setting switches them off, so no-print wins when both are set.
  if (context.printAll) component.printSmooth = component.printFilter = component.printState = true;
  if (context.noPrint) component.printSmooth = component.printFilter = component.printState = false;
  component.plotSmooth = flagSet(&statement, kPlotSmooth);
  component.plotFilter = flagSet(&statement, kPlotFilter);
  // The plot flags stay on without graphics; the context only records that plots were asked for.
  if ((component.plotSmooth || component.plotFilter) &&
      context.host->graphicsEnabled(context.host) == 0)
    context.plotsWithoutGraphics = true;
  component.breakCheck = flagSet(&statement, kBreak);
  // A missing variance is excluded before the comparison, and 0 is accepted.
  if (!rtIsMissing(component.variance) && component.variance < 0)
    fail(context, kMsgNegativeVariance, {keyword}, statement);
}

// A parameter that is fixed must come with a value, since it will not be estimated. Callers must
// have settled `fixed` before this check.
void requireFixedValue(UcpContext& context, const ProcStatement& statement, bool fixed,
                       double value, const char* keyword, const char* option) {
  if (fixed && rtIsMissing(value))
    fail(context, kMsgFixedWithoutValue, {keyword, option}, statement);
}

void readIrregular(UcpContext& context, const ProcStatement& s) {
  UcpIrregular& irregular = context.irregular;
  readCommon(context, s, irregular, "IRREGULAR", false);
  // Any of the five fix flags takes over from NOEST. With kNoEst and kIrrFixAr together, the AR
  // list is fixed but the variance is estimated, because kIrrFixVar is not set.
  const bool listFixes = flagSet(&s, kIrrFixVar) || flagSet(&s, kIrrFixAr) ||
                         flagSet(&s, kIrrFixSar) || flagSet(&s, kIrrFixMa) ||
                         flagSet(&s, kIrrFixSma);
  irregular.fixed = listFixes ? flagSet(&s, kIrrFixVar) : flagSet(&s, kNoEst);
  requireFixedValue(context, s, irregular.fixed, irregular.variance, "IRREGULAR", "VARIANCE");
  // The orders must be read before the rules below, which copy them for the length checks.
  irregular.p = static_cast<int32_t>(recordNumber(s, kIrrP, 0));
  irregular.sp = static_cast<int32_t>(recordNumber(s, kIrrSp, 0));
  irregular.q = static_cast<int32_t>(recordNumber(s, kIrrQ, 0));
  irregular.sq = static_cast<int32_t>(recordNumber(s, kIrrSq, 0));
  irregular.s = static_cast<int32_t>(recordNumber(s, kIrrS, 1));
  // Ties each coefficient list to its order, its fix flag and the names used in the warning. The
  // pointers lead into context.irregular, so the loop stores its results directly there.
  struct ListRule {
    ComponentSlot slot;
    ComponentFlag fixFlag;
    int32_t order;
    std::vector<double>* list;
    bool* fixed;
    const char* listName;
    const char* orderName;
  };
  const ListRule rules[] = {
      {kIrrAr, kIrrFixAr, irregular.p, &irregular.ar, &irregular.fixAr, "AR=", "P="},
      {kIrrSar, kIrrFixSar, irregular.sp, &irregular.sar, &irregular.fixSar, "SAR=", "SP="},
      {kIrrMa, kIrrFixMa, irregular.q, &irregular.ma, &irregular.fixMa, "MA=", "Q="},
      {kIrrSma, kIrrFixSma, irregular.sq, &irregular.sma, &irregular.fixSma, "SMA=", "SQ="}};
  for (const ListRule& rule : rules) {
    const bool given = recordValue(s, rule.slot) != nullptr;
    std::vector<double> values = recordList(s, rule.slot);
    const bool fixed = flagSet(&s, rule.fixFlag);
    // P=2 with a single AR= value is such a mismatch, and so is a list given for an order of 0 or
    // a fix flag without a list. The order itself is kept, and the remaining lists are still read.
    if ((given && static_cast<int32_t>(values.size()) != rule.order) || (fixed && !given)) {
      ucpMessage(context, kProcWarning, kMsgListLengthMismatchIgnored,
                 {rule.listName, rule.orderName}, s.line, s.column);
      continue;  // the list is dropped and its coefficients estimated
    }
    *rule.list = std::move(values);
    *rule.fixed = fixed;
  }
  // An irregular component fixed at zero adds no variance to the model. Clearing `present` after
  // readCommon set it makes forEachVariance pass it over.
  if (irregular.fixed && irregular.variance == 0) {
    ucpMessage(context, kProcNote, kMsgIrregularFixedAtZeroLeftOut, {}, s.line, s.column);
    irregular.present = false;
  }
}

void readAutoreg(UcpContext& context, const ProcStatement& s) {
  UcpAutoreg& autoreg = context.autoreg;
  readCommon(context, s, autoreg, "AUTOREG", false);
  // Variance and damping are fixed independently, and each one that is fixed must have its own
  // value.
  autoreg.fixed = flagSet(&s, kArFixVar);
  autoreg.rhoFixed = flagSet(&s, kArFixRho);
  autoreg.rho = recordNumber(s, kArRho, kRtMissing);
  requireFixedValue(context, s, autoreg.fixed, autoreg.variance, "AUTOREG", "VARIANCE");
  requireFixedValue(context, s, autoreg.rhoFixed, autoreg.rho, "AUTOREG", "RHO");
  // The accepted range is from -1, included, up to 1, excluded. A missing rho passes both tests
  // and is left to the estimation.
  if (!rtIsMissing(autoreg.rho) && autoreg.rho >= 1)
    fail(context, kMsgAutoregRhoNotBelowOne, {}, s);
  if (!rtIsMissing(autoreg.rho) && autoreg.rho < -1)
    fail(context, kMsgAutoregRhoBelowMinusOne, {}, s);
}

void readCycle(UcpContext& context, const ProcStatement& s) {
  // Built as a local and appended at the end, so every CYCLE statement adds one more cycle.
  UcpCycle cycle;
  readCommon(context, s, cycle, "CYCLE", false);
  cycle.fixed = flagSet(&s, kCycleFixVar);
  cycle.rhoFixed = flagSet(&s, kCycleFixRho);
  cycle.periodFixed = flagSet(&s, kCycleFixPeriod);
  cycle.rho = recordNumber(s, kCycleRho, kRtMissing);
  cycle.period = recordNumber(s, kCyclePeriod, kRtMissing);
  cycle.order = static_cast<int32_t>(recordNumber(s, kCycleOrder, 1));
  // A period of exactly 2 is rejected too. A missing period passes, unless it is fixed, which the
  // check below refuses.
  if (!rtIsMissing(cycle.period) && cycle.period <= 2)
    fail(context, kMsgCyclePeriodNotAboveTwo, {}, s);
  requireFixedValue(context, s, cycle.rhoFixed, cycle.rho, "CYCLE", "RHO");
  requireFixedValue(context, s, cycle.periodFixed, cycle.period, "CYCLE", "PERIOD");
  requireFixedValue(context, s, cycle.fixed, cycle.variance, "CYCLE", "VARIANCE");
  context.cycles.push_back(std::move(cycle));
}

void readSeason(UcpContext& context, const ProcStatement& s) {
  UcpSeason season;
  readCommon(context, s, season, "SEASONAL");
  requireFixedValue(context, s, season.fixed, season.variance, "SEASONAL", "VARIANCE");
  // Without a length the default of 0 fails the next check, so the length is in effect required.
  season.length = static_cast<int32_t>(recordNumber(s, kSeasonLength, 0));
  if (season.length < 2) fail(context, kMsgSeasonLengthBelowTwo, {}, s);
  season.trigonometric = flagSet(&s, kSeasonTrig);
  const bool keep = recordValue(s, kSeasonKeep) != nullptr;
  const bool drop = recordValue(s, kSeasonDrop) != nullptr;
  if (keep || drop) {
    if (flagSet(&s, kSeasonDummy)) {
      procs::procError(context.host, "a harmonic list needs the trigonometric season type", s.line,
                       s.column);
      ucpEndStep(context, kProcStatusStatementError);
    }
    // A harmonic list makes the season trigonometric even when the type was not named; only an
    // explicit dummy type conflicts with it.
    season.trigonometric = true;
    season.hasHarmonicList = true;
    // The largest harmonic is floor(length / 2) (for an odd length (length - 1) / 2).
    const int32_t largest = season.length / 2;
    // If both lists are present, the keep list is used and the drop list is not read.
    const std::vector<double> listed = recordList(s, keep ? kSeasonKeep : kSeasonDrop);
    // The set sorts the harmonics and removes repeats. Values are rounded down first, and those
    // outside 1 to `largest` are passed over without ending the step.
    std::set<int32_t> named;
    for (double value : listed) {
      const auto harmonic = static_cast<int32_t>(std::floor(value));
      if (harmonic >= 1 && harmonic <= largest) named.insert(harmonic);
    }
    if (keep) {
      season.harmonics.assign(named.begin(), named.end());
    } else {
      // For a length of 12 the largest harmonic is 6, so dropping 2 and 4 keeps 1, 3, 5 and 6.
      for (int32_t h = 1; h <= largest; ++h)
        if (named.count(h) == 0) season.harmonics.push_back(h);
    }
    // The number of harmonics there would be if every listed value were distinct and in range.
    // With length 12, keeping 1, 2 and 9 expects 3 but yields 2; dropping 2 twice expects 4 but
    // yields 5. Either difference leads to the note below.
    const auto expected = keep
                              ? static_cast<int64_t>(listed.size())
                              : static_cast<int64_t>(largest) - static_cast<int64_t>(listed.size());
    // Returning before the push_back is what leaves the season out of the model.
    if (season.harmonics.empty()) {
      ucpMessage(context, kProcWarning, kMsgNoHarmonicLeft, {}, s.line, s.column);
      return;  // the season keeps no harmonic: it is left out
    }
    if (static_cast<int64_t>(season.harmonics.size()) != expected)
      ucpMessage(context, kProcNote, kMsgHarmonicsNotKept, {}, s.line, s.column);
  }
  context.seasons.push_back(std::move(season));
}

void readBlockSeason(UcpContext& context, const ProcStatement& s) {
  UcpBlockSeason block;
  readCommon(context, s, block, "BLOCKSEASONAL");
  requireFixedValue(context, s, block.fixed, block.variance, "BLOCKSEASONAL", "VARIANCE");
  // The number of blocks arrives in the slot that the other seasonal statements use for their
  // length.
  block.blocks = static_cast<int32_t>(recordNumber(s, kSeasonLength, 0));
  block.blockSize = static_cast<int32_t>(recordNumber(s, kBlockSize, 0));
  block.offset = static_cast<int32_t>(recordNumber(s, kOffset, 1));
  block.trigonometric = flagSet(&s, kSeasonTrig);
  if (block.blocks < 2) fail(context, kMsgNblocksBelowTwo, {}, s);
  // A small block size only gives a note. A size of 1 with the default offset of 1 goes through,
  // while an omitted size is 0, which that offset exceeds, so the next check ends the step.
  if (block.blockSize < 2)
    ucpMessage(context, kProcNote, kMsgBlocksizeBelowTwo, {}, s.line, s.column);
  if (block.offset > block.blockSize) fail(context, kMsgBlockOffsetBeyondBlocksize, {}, s);
  context.blockSeasons.push_back(block);
}

void readSplineSeason(UcpContext& context, const ProcStatement& s) {
  UcpSplineSeason spline;
  readCommon(context, s, spline, "SPLINESEASONAL");
  spline.length = static_cast<int32_t>(recordNumber(s, kSeasonLength, 0));
  spline.offset = static_cast<int32_t>(recordNumber(s, kOffset, 1));
  spline.degree = static_cast<int32_t>(recordNumber(s, kSplineDegree, 3));
  if (spline.length < 2) fail(context, kMsgSplineSeasonLengthBelowTwo, {}, s);
  if (spline.offset > spline.length) fail(context, kMsgSplineOffsetBeyondLength, {}, s);
  // Knots are truncated to whole positions and sorted before the range check, which then needs to
  // look only at the first and the last. With a length of 12 the accepted positions are 2 to 11,
  // and a knot of 2.9 counts as 2.
  spline.knots = recordList(s, kSplineKnots);
  // Must come before front() and back() below, which need at least one knot.
  if (spline.knots.empty()) fail(context, kMsgSplineSeasonNeedsKnots, {}, s);
  for (double& knot : spline.knots) knot = std::trunc(knot);
  std::sort(spline.knots.begin(), spline.knots.end());
  if (spline.knots.front() < 2 || spline.knots.back() >= spline.length)
    fail(context, kMsgKnotsOutsideSeason, {}, s);
  for (const auto& group : recordGroups(s, kSplineRknotItems))
    for (double knot : group)
      if (knot < 2 || knot >= spline.length) fail(context, kMsgKnotsOutsideSeason, {}, s);
  context.splineSeasons.push_back(std::move(spline));
}

// The dependent-lag terms: one term of lags 1..p for LAGS=p, else one term per bracketed
// group, each value rounded to the nearest integer, sorted, with values below 1 and repeats
// dropped (a warning when that changed a group; a group left empty is dropped). PHI= values
// are the terms' coefficients in order: extra values are ignored with a warning, too few end
// the step.
void readDepLag(UcpContext& context, const ProcStatement& s) {
  // Sets its own flags instead of calling readCommon, since a dependent lag has no variance and
  // none of the print or plot options.
  UcpDepLag& deplag = context.depLag;
  deplag.present = true;
  deplag.fixed = flagSet(&s, kNoEst);
  const double single = recordNumber(s, kDepLags, kRtMissing);
  // LAGS=3 gives one term with the lags 1, 2 and 3. A count below 1 leaves the loop without a lag,
  // so no term is added.
  if (!rtIsMissing(single)) {
    std::vector<int32_t> lags;
    for (int32_t lag = 1; lag <= static_cast<int32_t>(single); ++lag) lags.push_back(lag);
    if (!lags.empty()) deplag.lagGroups.push_back(lags);
  } else {
    const auto groups = recordGroups(s, kDepLagGroups);
    if (groups.empty()) fail(context, kMsgDeplagNeedsLags, {}, s);
    for (const auto& group : groups) {
      std::vector<int32_t> lags;
      // Halves go up: 2.5 becomes 3 and 2.4 becomes 2.
      for (double value : group) lags.push_back(static_cast<int32_t>(std::trunc(value + 0.5)));
      std::vector<int32_t> kept = lags;
      std::sort(kept.begin(), kept.end());
      kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
      // In the sorted list upper_bound finds the first lag above 0, and everything before it is
      // erased. The group 3, 1, 1, 0 is sorted and reduced to 0, 1, 3 and ends as 1, 3.
      kept.erase(kept.begin(), std::upper_bound(kept.begin(), kept.end(), 0));
      // The comparison is with the lags after rounding, so rounding alone gives no warning, but a
      // group written in descending order does.
      if (kept != lags)
        ucpMessage(context, kProcWarning, kMsgDeplagLagsTidied, {}, s.line, s.column);
      if (!kept.empty()) deplag.lagGroups.push_back(std::move(kept));
    }
  }
  // LAGS=0, a negative count or groups of lags below 1 only leave the statement without a term:
  // the estimation could not start from it.
  if (deplag.lagGroups.empty()) fail(context, kMsgDeplagNoLag, {}, s);
  size_t coefficients = 0;
  deplag.maxTotalLag = 0;
  // Adds up the largest lag of each term; back() is the largest because the groups are sorted, and
  // it exists because empty groups were not stored. The groups (1 3) and (12) give 3 coefficients
  // and a total lag of 15.
  for (const auto& lags : deplag.lagGroups) {
    coefficients += lags.size();
    deplag.maxTotalLag += lags.back();
  }
  deplag.phi = recordList(s, kDepPhi);
  const bool phiGiven = recordValue(s, kDepPhi) != nullptr;
  // Surplus values are cut from the end, so the first ones keep their places in the order of terms
  // and lags.
  if (phiGiven && deplag.phi.size() > coefficients) {
    ucpMessage(context, kProcWarning, kMsgExtraPhiValuesIgnored, {}, s.line, s.column);
    deplag.phi.resize(coefficients);
  }
  if (phiGiven && deplag.phi.size() < coefficients)
    fail(context, kMsgFewerPhiValuesThanLags, {}, s);
  // Only when there is neither a PHI= list nor NOEST are the coefficients left wholly to the
  // estimation.
  deplag.estimateFromScratch = !phiGiven && !deplag.fixed;
}

void readRandomReg(UcpContext& context, const ProcStatement& s) {
  UcpRandomReg reg;
  readCommon(context, s, reg, "RANDOMREG");
  requireFixedValue(context, s, reg.fixed, reg.variance, "RANDOMREG", "VARIANCE");
  const std::vector<ProcWord> words = recordWords(s, kRegVariables);
  // Repeats are looked for before any variable is added, so a name listed twice is reported as
  // such and not as a variable that is already in the analysis.
  for (size_t i = 0; i < words.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (std::string(words[i].text) == words[j].text)
        fail(context, kMsgVariableNamedTwice, {"RANDOMREG"}, s);
  for (const ProcWord& word : words) {
    ucpAddComponentVariable(context, word, UcpRole::kRandomReg,
                            kMsgRandomRegAlreadyAnalysisVariable);
    // Relies on ucpAddComponentVariable having appended the variable, so that the newest entry of
    // context.variables is the one just named. An insertion elsewhere would make the stored index
    // point to another variable.
    reg.variables.push_back(static_cast<int32_t>(context.variables.size()) - 1);
  }
  context.randomRegs.push_back(std::move(reg));
}

void readSplineReg(UcpContext& context, const ProcStatement& s) {
  UcpSplineReg reg;
  readCommon(context, s, reg, "SPLINEREG");
  requireFixedValue(context, s, reg.fixed, reg.variance, "SPLINEREG", "VARIANCE");
  // The statement must name at least one variable, because at(0) throws on an empty list. The
  // index stored next is again that of the newest analysis variable.
  ucpAddComponentVariable(context, recordWords(s, kRegVariables).at(0), UcpRole::kSplineReg,
                          kMsgInputAlreadyAnalysisVariable);
  reg.variable = static_cast<int32_t>(context.variables.size()) - 1;
  reg.degree = static_cast<int32_t>(recordNumber(s, kSplineRegDegree, 3));
  reg.knotCount = static_cast<int32_t>(recordNumber(s, kSplineRegNknots, 0));
  reg.max = recordNumber(s, kSplineRegMax, kRtMissing);
  reg.min = recordNumber(s, kSplineRegMin, kRtMissing);
  reg.storeEffect = flagSet(&s, kSplineRegStoreEffect);
  const std::vector<double> knots = recordList(s, kSplineRegKnots);
  // A number of knots takes precedence over a list of knots, which is then ignored with a note.
  // The missing values only reserve the places, so that the size already matches knotCount.
  if (reg.knotCount >= 1) {
    reg.knots.assign(reg.knotCount, kRtMissing);  // placed when the model is described
    if (!knots.empty())
      ucpMessage(context, kProcNote, kMsgKnotsIgnoredWithNknots, {}, s.line, s.column);
  } else {
    if (knots.empty()) fail(context, kMsgSplineRegNeedsKnots, {}, s);
    // A given list is sorted and also sets the count, so knotCount and knots.size() agree on both
    // branches.
    reg.knots = knots;
    std::sort(reg.knots.begin(), reg.knots.end());
    reg.knotCount = static_cast<int32_t>(reg.knots.size());
  }
  context.splineRegs.push_back(std::move(reg));
}

void readTransfer(UcpContext& context, const ProcStatement& s) {
  UcpTransfer tf;
  readCommon(context, s, tf, "TF");
  // Registers the input as an analysis variable first; tf.variable then takes its index, which
  // buildLagColumns later uses to find the input's column.
  ucpAddComponentVariable(context, recordWords(s, kRegVariables).at(0), UcpRole::kTransfer,
                          kMsgInputAlreadyAnalysisVariable);
  tf.variable = static_cast<int32_t>(context.variables.size()) - 1;
  tf.delay = static_cast<int32_t>(recordNumber(s, kTfDelay, 0));
  tf.den = static_cast<int32_t>(recordNumber(s, kTfDen, 0));
  tf.sden = static_cast<int32_t>(recordNumber(s, kTfSden, 0));
  tf.s = static_cast<int32_t>(recordNumber(s, kTfS, 1));
  tf.start = recordNumber(s, kTfStart, kRtMissing);
  const std::vector<double> numList = recordList(s, kTfNumList);
  // Lag 0 is always part of the numerator. An order of 2 gives the lags 0, 1 and 2; the list 1, 3
  // gives 0, 1 and 3. Naming 0 in the list therefore counts as a repeat and ends the step below.
  tf.lags.push_back(0);
  if (numList.empty()) {
    const auto order = static_cast<int32_t>(recordNumber(s, kTfNum, 0));
    for (int32_t lag = 1; lag <= order; ++lag) tf.lags.push_back(lag);
  } else {
    for (double lag : numList) tf.lags.push_back(static_cast<int32_t>(lag));
    // adjacent_find sees only neighbours, so the lags must be sorted for it to find every repeat.
    std::sort(tf.lags.begin(), tf.lags.end());
    if (std::adjacent_find(tf.lags.begin(), tf.lags.end()) != tf.lags.end()) {
      procs::procError(context.host, "a numerator lag of the TF statement is named twice", s.line,
                       s.column);
      ucpEndStep(context, kProcStatusStatementError);
    }
  }
  const bool denGiven = recordValue(s, kTfDenVal) != nullptr;
  const bool sdenGiven = recordValue(s, kTfSdenVal) != nullptr;
  tf.denValues = recordList(s, kTfDenVal);
  tf.sdenValues = recordList(s, kTfSdenVal);
  // A list that is given must have exactly as many values as its order. Leaving it out is allowed,
  // and the coefficients then have no given values.
  if (denGiven && static_cast<int32_t>(tf.denValues.size()) != tf.den)
    fail(context, kMsgDenvalNeedsDen, {}, s);
  if (sdenGiven && static_cast<int32_t>(tf.sdenValues.size()) != tf.sden)
    fail(context, kMsgSdenvalNeedsSden, {}, s);
  // With both kinds of denominator, values must be given for both or for neither.
  if (tf.den > 0 && tf.sden > 0 && denGiven != sdenGiven)
    fail(context, kMsgDenAndSdenValuesPaired, {}, s);
  context.transfers.push_back(std::move(tf));
}

// A missing variance counts because it is still to be estimated; a variance given as 0 does not.
bool varianceCounts(const UcpComponent& component) {
  return component.present && (rtIsMissing(component.variance) || component.variance > 0);
}

// Applies `visit` to every present component that carries a variance.
template <class Visit>
void forEachVariance(const UcpContext& context, Visit visit) {
  // The casts give all four pointers the same type, which the braced list needs for its deduction.
  for (const UcpComponent* c :
       {static_cast<const UcpComponent*>(&context.irregular), &context.level, &context.slope,
        static_cast<const UcpComponent*>(&context.autoreg)})
    if (c->present) visit(*c);
  // Generic because each list has its own element type. Transfer functions and dependent lags are
  // not visited, so they influence neither the profiling decision nor the check for something to
  // estimate.
  auto all = [&](const auto& list) {
    for (const auto& c : list)
      if (c.present) visit(c);
  };
  all(context.cycles);
  all(context.seasons);
  all(context.blockSeasons);
  all(context.splineSeasons);
  all(context.randomRegs);
  all(context.splineRegs);
}

}  // namespace

// A nonzero profile code decides by itself: 1 means yes, any other value no. With a code of 0 the
// variances decide. Profiling takes a common scale out of the variances, which a variance held at
// a positive value would not allow, while one held at 0 stays 0 under any scale.
bool ucpProfilingDecision(const UcpContext& context) {
  if (context.profileCode != 0) return context.profileCode == 1;
  bool anyFree = false, anyFixedPositive = false;
  forEachVariance(context, [&](const UcpComponent& c) {
    // A variance marked as fixed but without a value is treated as free.
    const bool fixed = c.fixed && !rtIsMissing(c.variance);
    anyFree = anyFree || !fixed;
    anyFixedPositive = anyFixedPositive || (fixed && c.variance > 0);
  });
  // A free level variance with a slope fixed at 0 gives true; with the slope fixed at 0.5 it gives
  // false. If every variance is fixed, the answer is false as well.
  return anyFree && !anyFixedPositive;
}

// LEVEL and SLOPE are read straight into their single places in the context, so they need no
// reader of their own. A name that matches none of the branches is passed over without a message.
void ucpComponentStatement(UcpContext& context, const ProcStatement& s) {
  const std::string name = s.name;
  if (name == "IRREGULAR")
    readIrregular(context, s);
  else if (name == "LEVEL") {
    readCommon(context, s, context.level, "LEVEL");
    requireFixedValue(context, s, context.level.fixed, context.level.variance, "LEVEL", "VARIANCE");
    // readCommon sets breakCheck from its flag whatever the print settings are, so it has to be
    // cleared here, after that call.
    if (context.noPrint) context.level.breakCheck = false;
  } else if (name == "SLOPE") {
    readCommon(context, s, context.slope, "SLOPE");
    requireFixedValue(context, s, context.slope.fixed, context.slope.variance, "SLOPE", "VARIANCE");
  } else if (name == "AUTOREG")
    readAutoreg(context, s);
  else if (name == "DEPLAG")
    readDepLag(context, s);
  else if (name == "CYCLE")
    readCycle(context, s);
  else if (name == "SEASON")
    readSeason(context, s);
  else if (name == "BLOCKSEASON")
    readBlockSeason(context, s);
  else if (name == "SPLINESEASON")
    readSplineSeason(context, s);
  else if (name == "RANDOMREG")
    readRandomReg(context, s);
  else if (name == "SPLINEREG")
    readSplineReg(context, s);
  else if (name == "TF")
    readTransfer(context, s);
}

// Has to run after all component statements are read, since it judges the model as a whole. A
// level fixed at 0 on its own ends the step, while one further component with a free or positive
// variance is enough to pass. A transfer function alone is not, because forEachVariance does not
// visit it.
void ucpCheckComponents(UcpContext& context) {
  bool any = false;
  forEachVariance(context, [&any](const UcpComponent& c) { any = any || varianceCounts(c); });
  if (!any) {
    ucpMessage(context, kProcError, kMsgNothingToEstimate);
    ucpEndStep(context, kProcStatusStatementError);
  }
}

}  // namespace ucm
