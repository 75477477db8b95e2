// The statement processor: PROC options, the BY and ID statements, the run statements
// (ESTIMATE, FORECAST, OUTLIER, NLOPTIONS, PERFORMANCE), the closing checks that span
// statements, and the table of analysis variables. Component statements are in
// ucm_components.cpp. Every error issues its message and ends the step.
#include <algorithm>
#include <map>
#include <string>

#include "interval/name_parser.h"
#include "procs/common/interval_data_sets.h"
#include "procs/common/procedure_frame.h"
#include "procs/ucm/ucm_context.h"
#include "procs/ucm/ucm_grammar.h"
#include "procs/ucm/ucm_grid_bridge.h"
#include "procs/ucm/ucm_message_numbers.h"
#include "procs/ucm/ucm_records.h"

namespace ucm {
namespace {

using namespace pos;
using procs::flagSet;

// A variable of the input data set by its name in the program; not found or a character
// variable ends the step with the place of the name.
int32_t numericVariable(UcpContext& context, const ProcWord& word, const char* role,
                        bool allowCharacter = false) {
  ProcHost* host = context.host;
  const int32_t column = host->findVariable(context.data, word.text);
  // Tested before the kind is asked for, since a negative column stands for no variable. The code
  // after each such check relies on ucpEndStep not returning.
  if (column < 0) {
    procs::procError(
        host,
        std::string("the variable ") + word.text + " is not in the data set " + context.dataName,
        word.line, word.column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  // BY passes allowCharacter because groups may be formed by text; the ID and analysis variables
  // keep the default and must be numeric.
  if (!allowCharacter && host->variableKind(context.data, column) == kProcVarCharacter) {
    procs::procError(host,
                     std::string("the ") + role + " variable " + word.text +
                         " is a character variable; it must be numeric",
                     word.line, word.column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  return column;
}

// Has to run before the other statements are read: their readers test noPrint, printAll and
// plotsNone and fall back on the method codes and the tolerance set here.
void readProcOptions(UcpContext& context, const ProcStatement& proc) {
  const ProcWord* data = recordWord(proc, kProcData);
  if (data == nullptr) {
    ucpMessage(context, kProcError, kMsgNoInputDataSet, {}, proc.line, proc.column);
    ucpEndStep(context, kProcStatusNoInput);
  }
  context.dataName = data->text;
  if (context.host->openDataSet(context.host, data, &context.data) != 0)
    ucpEndStep(context, kProcStatusNoInput);
  context.noPrint = flagSet(&proc, kProcNoPrint);
  context.printAll = flagSet(&proc, kProcPrintAll);
  context.noSmooth = flagSet(&proc, kProcNoSmooth);
  // After this check at most one of noPrint and printAll is set, which readEstimate relies on when
  // it combines them.
  if (context.noPrint && context.printAll) {
    ucpMessage(context, kProcError, kMsgNoprintWithPrintall, {}, proc.line, proc.column);
    ucpEndStep(context, kProcStatusConflict);
  }
  context.plotsNone = flagSet(&proc, kProcPlotsNone);
  context.plotsAll = flagSet(&proc, kProcPlotsAll);
  if (context.plotsNone && context.plotsAll) {
    ucpMessage(context, kProcError, kMsgPlotsNoneWithAll, {}, proc.line, proc.column);
    ucpEndStep(context, kProcStatusConflict);
  }
  if (context.plotsNone) ucpMessage(context, kProcNote, kMsgNoPlotsMade);
  // Comes after the conflict check and the note on purpose: NOPRINT together with a request for
  // all plots is no conflict, and a run with NOPRINT alone gets no note about missing plots. Later
  // readers then need to test plotsNone only.
  if (context.noPrint) context.plotsNone = true;
  bool plotRequests = context.plotsAll;
  // Walks the plot flags by position, so the flags from kProcPlotResidualAll to kProcPlotQq must
  // stay together in the grammar; a plot flag placed outside that range would not count as a
  // request.
  for (ProcFlag flag = kProcPlotResidualAll; flag <= kProcPlotQq;
       flag = procs::positionAfter(flag, 1))
    plotRequests = plotRequests || flagSet(&proc, flag);
  // Kept as a flag here; the note itself is issued at the end of ucpParseStatements, once the
  // closing checks have passed.
  if (plotRequests && context.host->graphicsEnabled(context.host) == 0)
    context.plotsWithoutGraphics = true;
  UcpRunSettings& run = context.run;
  // Both passes start from the same code, and -1 records that the PROC statement named neither
  // method. ESTIMATE and FORECAST can each replace their own copy through methodCode.
  run.estimateMethod = run.forecastMethod = flagSet(&proc, kAlgAugmented) ? 0
                                            : flagSet(&proc, kAlgSqrtAug) ? 1
                                                                          : -1;
  run.mpLevel = static_cast<int32_t>(recordNumber(proc, kProcMpLevel, 0));
  run.extraSqrt = static_cast<int32_t>(recordNumber(proc, kProcExtraSqrt, 0));
  // A value of 0 counts as not given: readEstimate and readForecast then take the tolerance of
  // their own statement, so a nonzero value here takes precedence over theirs.
  run.dtolEstimate = run.dtolForecast = recordNumber(proc, kProcDtol, 0);
  run.printReg = flagSet(&proc, kProcPrintReg);
  run.recovery = !flagSet(&proc, kProcDebug);
}

// The method code a run statement asks for; without an ALGORITHM$= of its own the statement
// keeps the PROC statement's choice. `exactCodes`: EXACT and SQRTEX have codes (2, 3).
int32_t methodCode(const ProcStatement& statement, int32_t procCode, bool exactCodes) {
  if (flagSet(&statement, kAlgAugmented)) return 0;
  if (exactCodes && flagSet(&statement, kAlgExact)) return 2;
  if (flagSet(&statement, kAlgSqrtAug)) return 1;
  if (exactCodes && flagSet(&statement, kAlgSqrtEx)) return 3;
  // Reached for these flags when exactCodes is false: the statement named a method without a code
  // for this pass, so the PROC statement's choice is dropped too. If PROC set code 1, the EXACT
  // flag gives -1 on ESTIMATE and 2 on FORECAST, and a statement without an algorithm keeps 1.
  if (flagSet(&statement, kAlgExact) || flagSet(&statement, kAlgSqrtEx)) return -1;
  return procCode;
}

void readBy(UcpContext& context, const ProcStatement& statement) {
  for (const ProcWord& word : recordWords(statement, kByVariables)) {
    const int32_t column = numericVariable(context, word, "BY", true);
    // Compared by column and not by text, so two names that the host resolves to the same variable
    // count as a repeat.
    if (std::find(context.byVariables.begin(), context.byVariables.end(), column) !=
        context.byVariables.end()) {
      procs::procError(context.host,
                       std::string("the BY variable ") + word.text + " is named twice", word.line,
                       word.column);
      ucpEndStep(context, kProcStatusStatementError);
    }
    context.byVariables.push_back(column);
    // Runs parallel to byVariables: entry i tells whether BY variable i is marked descending, so
    // the two vectors must grow together.
    context.byDescending.push_back(static_cast<uint8_t>(word.marked));
  }
  context.byNotSorted = flagSet(&statement, kByNotSorted);
}

void readId(UcpContext& context, const ProcStatement& statement) {
  const std::vector<ProcWord> words = recordWords(statement, kIdVariable);
  context.idVariable = numericVariable(context, words.at(0), "ID");
  const ProcWord* interval = recordWord(statement, kIdInterval);
  if (interval == nullptr) {
    procs::procError(context.host, "the ID statement needs INTERVAL=", statement.line,
                     statement.column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  // Custom intervals named by the session option INTERVALDS are defined before the name is
  // read.
  procs::procRegisterIntervalDataSets(context.host);
  const int32_t status = procs::ucpParseInterval(interval->text, -1, &context.interval);
  if (status != kIvlOk) {
    procs::procError(context.host,
                     std::string("INTERVAL=") + interval->text +
                         " is not an interval: " + ivlParseStatusText(status),
                     interval->line, interval->column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  context.hasInterval = true;
  // The slot's number is the character code of the alignment, and a blank stands for none given.
  context.alignment = static_cast<char>(recordNumber(statement, kIdAlign, ' '));
}

void readEstimate(UcpContext& context, const ProcStatement& statement) {
  context.hasEstimate = true;
  // These pointers lead into the statement record and are not copies; null means that the option
  // was not given. ucpOpenParameterDataSet, for one, returns at once when inparm is null.
  context.outest = recordWord(statement, kEstOutest);
  context.outparm = recordWord(statement, kEstOutparm);
  context.outgls = recordWord(statement, kEstOutgls);
  context.inparm = recordWord(statement, kEstInparm);
  context.estimateSkipFirst = static_cast<int32_t>(recordNumber(statement, kEstSkipFirst, 0));
  context.estimateBack = static_cast<int32_t>(recordNumber(statement, kEstBack, 0));
  context.estimateAlpha = recordNumber(statement, kEstAlpha, 0.05);
  if (flagSet(&statement, kEstPrintNone) && flagSet(&statement, kEstPrintAll)) {
    ucpMessage(context, kProcError, kMsgEstimatePrintNoneWithAll, {}, statement.line,
               statement.column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  if (flagSet(&statement, kEstPlotNone) && flagSet(&statement, kEstPlotAll)) {
    ucpMessage(context, kProcError, kMsgEstimatePlotNoneWithAll, {}, statement.line,
               statement.column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  // Three-valued, so that a statement naming neither option (0) stays distinct from one that
  // refuses profiling (-1).
  context.profileCode = flagSet(&statement, kEstProfile)     ? 1
                        : flagSet(&statement, kEstNoProfile) ? -1
                                                             : 0;
  context.marginalLikelihood = flagSet(&statement, kEstMarginal);
  // NOPRINT cancels the verbose request before either setting below uses it. PRINTALL alone gives
  // estimateVerbose 1 and alternateLikelihoodRows 0, while the marginal likelihood alone gives 0
  // and 1.
  const bool verbose = flagSet(&statement, kEstFitStatVerbose) && !context.noPrint;
  context.estimateVerbose = verbose || context.printAll ? 1 : 0;
  context.alternateLikelihoodRows = context.marginalLikelihood || verbose ? 1 : 0;
  UcpRunSettings& run = context.run;
  // The value passed in is still the PROC statement's code, because ESTIMATE may occur once; a
  // second reading would fall back on the first one's result instead.
  run.estimateMethod = methodCode(statement, run.estimateMethod, false);
  run.estimateExtraDiffuse = static_cast<int32_t>(recordNumber(statement, kEstExtraDiffuse, 0));
  run.estimateTolerance = recordNumber(statement, kEstTolerance, 0);
  run.estimateCcIndex = static_cast<int32_t>(recordNumber(statement, kEstCcIndex, 0));
  if (run.dtolEstimate == 0) run.dtolEstimate = recordNumber(statement, kEstMaxDtol, 0);
  run.fixedRegressorsOut = !flagSet(&statement, kEstNoFixedRegOut);
  run.optDifLik = flagSet(&statement, kEstOptDifLik);
  // Naming an OUTGLS= data set is enough to turn this on, without the separate flag.
  run.gls = flagSet(&statement, kEstGlsResid) || recordValue(statement, kEstOutgls) != nullptr;
}

void readForecast(UcpContext& context, const ProcStatement& statement) {
  context.hasForecast = true;
  context.outfor = recordWord(statement, kForOutfor);
  context.lead = static_cast<int32_t>(recordNumber(statement, kForLead, 12));
  context.alpha = recordNumber(statement, kForAlpha, 0.05);
  context.forecastSkipFirst = static_cast<int32_t>(recordNumber(statement, kForSkipFirst, 0));
  context.forecastBack = static_cast<int32_t>(recordNumber(statement, kForBack, 0));
  context.bootstrapReplications = static_cast<int32_t>(recordNumber(statement, kForNrep, 0));
  context.bootstrapSeed = static_cast<int32_t>(recordNumber(statement, kForSeed, 123));
  if (context.bootstrapReplications != 0) ucpMessage(context, kProcNote, kMsgBootstrapLimitsAsked);
  if (flagSet(&statement, kForPrintNone) && flagSet(&statement, kForPrintAll)) {
    ucpMessage(context, kProcError, kMsgForecastPrintNoneWithAll, {}, statement.line,
               statement.column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  if (flagSet(&statement, kForPlotNone) && flagSet(&statement, kForPlotAll)) {
    ucpMessage(context, kProcError, kMsgForecastPlotNoneWithAll, {}, statement.line,
               statement.column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  // The limits need 0 < alpha < 1.
  if (context.alpha == 0) context.alpha = 1e-06;
  // ucpLimitQuantile takes an alpha of exactly 0 or 1 as 0.05, so without these two replacements
  // ALPHA=0 would get the limits of 0.05. The values 1e-06 and 0.999999 are the ends of its
  // clamping range and pass through unchanged.
  if (context.alpha == 1) context.alpha = 0.999999;
  UcpRunSettings& run = context.run;
  // EXACT and SQRTEX have codes of their own in this pass, hence the last argument; readEstimate
  // passes false.
  run.forecastMethod = methodCode(statement, run.forecastMethod, true);
  run.forecastExtraDiffuse = static_cast<int32_t>(recordNumber(statement, kForExtraDiffuse, 0));
  run.forecastTolerance = recordNumber(statement, kForTolerance, 0);
  run.forecastCcIndex = static_cast<int32_t>(recordNumber(statement, kForCcIndex, 0));
  run.nfilt = static_cast<int32_t>(recordNumber(statement, kForNfilt, 100));
  if (run.dtolForecast == 0) run.dtolForecast = recordNumber(statement, kForMaxDtol, 0);
  run.scoreTable = flagSet(&statement, kForScore);
  run.noEstCheck = flagSet(&statement, kForNoEstCheck);
  run.useUtil = flagSet(&statement, kForUseUtil);
  run.actualSmooth = flagSet(&statement, kForActualSmooth);
}

void readOutlier(UcpContext& context, const ProcStatement& statement) {
  context.outlierMaxNum = static_cast<int32_t>(recordNumber(statement, kOutMaxNum, 5));
  context.outlierMaxPct = recordNumber(statement, kOutMaxPct, 1);
  context.outlierAlpha = recordNumber(statement, kOutAlpha, 0.05);
  UcpRunSettings& run = context.run;
  // With both limits at 0, ucpOutlierCapacity returns 0 for any number of observations, so the
  // selection keeps no entry.
  if (context.noPrint) {
    context.outlierMaxNum = 0;
    context.outlierMaxPct = 0;
    run.outlierSummary = false;
  } else {
    run.outlierShort = flagSet(&statement, kOutShort);
    run.outlierDetail = flagSet(&statement, kOutDetail);
    run.outlierAllComponents = flagSet(&statement, kOutAllComp);
  }
  // NOPRINT is covered here as well, since readProcOptions sets plotsNone for it.
  if (!context.plotsNone) {
    run.outlierPlotAols = flagSet(&statement, kOutPlotAols);
    run.outlierPlotSome = flagSet(&statement, kOutPlotSome);
    run.outlierPlotAll = flagSet(&statement, kOutPlotAll);
  }
}

// The diagnostic settings of the computation; a later DBCHECK statement replaces them.
void readDbCheck(UcpContext& context, const ProcStatement& statement) {
  UcpDbCheck& check = context.run.check;
  // The flags are tried in this order and the first one set decides, so the order matters if
  // several are given; 2 is the level when none is.
  check.derivativeLevel = flagSet(&statement, kDbFiniteDifference)   ? 0
                          : flagSet(&statement, kDbAnalytic)         ? 1
                          : flagSet(&statement, kDbEfficientHessian) ? 3
                                                                     : 2;
  check.transformLevel = flagSet(&statement, kDbIdentity) ? 0
                         : flagSet(&statement, kDbSqrt)   ? 1
                                                          : 2;
  check.likSurface = flagSet(&statement, kDbLikSurface);
  check.twoD = flagSet(&statement, kDbTwoD);
  // The two parameter numbers count only for a likelihood surface: they default to parameters 1
  // and 2 when one is asked for and are 0 otherwise, even if the statement gives them.
  check.parm1 = check.likSurface ? static_cast<int32_t>(recordNumber(statement, kDbParm1, 1)) : 0;
  check.parm2 = check.likSurface ? static_cast<int32_t>(recordNumber(statement, kDbParm2, 2)) : 0;
  check.display = static_cast<uint8_t>(recordNumber(statement, kDbDisplay, 0));
  check.gradCorrection = flagSet(&statement, kDbGradCorrection);
  check.sparse = !flagSet(&statement, kDbNoSparse);
  check.emIterations = static_cast<int32_t>(recordNumber(statement, kDbEmIterations, 0));
  check.debugMode = static_cast<int32_t>(recordNumber(statement, kDbDebugMode, 0));
}

// The optimizer options are read by the optimizer-options bridge into the options block the
// computation hands its optimizer. Options the host's optimizer has no use for are named in a
// note; a SOCKET= destination must be one the host configuration lists.
void readNloptions(UcpContext& context, const ProcStatement& statement) {
  ProcHost* host = context.host;
  // Checked before the bridge is loaded, so a destination that is not listed ends the step before
  // the options reader sees the statement.
  if (const ProcWord* socket = recordWord(statement, kNloptionsSocket);
      socket != nullptr && host->configuredServer(host, "SOCKET", socket->text) == 0) {
    procs::procError(host,
                     std::string("SOCKET=") + socket->text +
                         " is not allowed: the host configuration (setting PROC.SOCKET) does "
                         "not list it",
                     socket->line, socket->column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  void* bridge = nullptr;
  void* entry = nullptr;
  NloptionsReader* reader = nullptr;
  // The chain stops at the first failure, so each call can rely on the one before it: the entry is
  // looked up in a loaded bridge and called only when it is not null. The reader is assigned in
  // the last condition, and a null one counts as a failed load too.
  if (host->loadBridge == nullptr || host->loadBridge(host, kNloptionsBridgeName, &bridge) != 0 ||
      host->findBridgeEntry(host, bridge, &entry) != 0 || entry == nullptr ||
      (reader = reinterpret_cast<NloptionsBridgeEntry>(entry)()) == nullptr) {
    procs::procError(host,
                     std::string("could not load ") + kNloptionsBridgeName +
                         " bridge: Your installation of QOR is likely not correct.",
                     statement.line, statement.column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  // Serves two purposes: after a failure it is the reason quoted in the error, after success the
  // list of options without effect. Zero-filled, so it reads as empty text when the reader writes
  // nothing.
  char ignored[512] = {};
  const int32_t status =
      reader->readOptions(reader, &context.nloptions, &statement, ignored, sizeof ignored);
  // Released before the status is looked at, because the error path ends the step and would not
  // come back to do it. The text needed afterwards is in the local buffer, not in the reader.
  reader->release(reader);
  if (status != 0) {
    procs::procError(host, std::string("the NLOPTIONS statement cannot be read: ") + ignored,
                     statement.line, statement.column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  context.hasNloptions = true;
  if (ignored[0] != '\0')
    procs::procNote(host,
                    std::string("the optimizer of this host makes no use of the NLOPTIONS "
                                "options ") +
                        ignored,
                    statement.line, statement.column);
}

// Names of hosts, paths and servers are never used as given: each must be one that the host
// configuration lists for its purpose.
void readPerformance(UcpContext& context, const ProcStatement& statement) {
  context.performance = true;
  context.threads = static_cast<int32_t>(recordNumber(statement, kPerfThreads, 0));
  context.gridNodes = static_cast<int32_t>(recordNumber(statement, kPerfNodes, 0));
  // The limit itself is allowed; one node more ends the step, before any host or path name is
  // looked at.
  if (context.gridNodes > ucpMaxGridNodes()) {
    ucpMessage(context, kProcError, kMsgTooManyNodes,
               {std::to_string(context.gridNodes), std::to_string(ucpMaxGridNodes())},
               statement.line, statement.column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  // Keeps the address of the statement record, so the record has to outlive the later use of the
  // context.
  context.performanceStatement = &statement;
  // Pairs each slot with the name under which the host configuration lists the permitted values.
  // That name also appears in the error text, so a new slot for a host, path or server needs an
  // entry here to be checked at all.
  static const std::pair<PerformanceSlot, const char*> named[] = {
      {kPerfGridHost, "GRIDHOST"},     {kPerfRootNode, "ROOTNODE"},
      {kPerfInstallLoc, "INSTALLLOC"}, {kPerfLocalPath, "LOCALPATH"},
      {kPerfDataServer, "DATASERVER"}, {kPerfKvirServer, "KVIRSERVER"}};
  for (const auto& [slot, purpose] : named) {
    const ProcWord* word = recordWord(statement, slot);
    if (word == nullptr) continue;
    // The host answers 0 for a value that it does not list; the first such value ends the step and
    // the remaining slots are not examined.
    if (context.host->configuredServer(context.host, purpose, word->text) == 0) {
      procs::procError(context.host,
                       std::string(purpose) + "=" + word->text +
                           " is not allowed: the host configuration (setting PROC." + purpose +
                           ") does not list it",
                       word->line, word->column);
      ucpEndStep(context, kProcStatusStatementError);
    }
  }
}

// Adds one variable to the table after making sure that its column is not there yet. The caller
// chooses the error for a repeat: a positive repeatMessage is issued by number, otherwise the text
// about a regressor named twice is used.
void addVariable(UcpContext& context, const ProcWord& word, UcpRole role, int32_t repeatMessage) {
  const int32_t column = numericVariable(context, word, "analysis");
  for (const UcpVariable& variable : context.variables) {
    if (variable.column != column) continue;
    // Comes before the test of repeatMessage, so the dependent variable used as a regressor gets
    // its specific message even when the caller brought one for repeats.
    if (variable.role == UcpRole::kDependent && role == UcpRole::kRegressor) {
      ucpMessage(context, kProcError, kMsgDependentAsRegressor, {word.text}, word.line,
                 word.column);
    } else if (repeatMessage > 0) {
      ucpMessage(context, kProcError, repeatMessage, {word.text}, word.line, word.column);
    } else {
      procs::procError(context.host, std::string("the regressor ") + word.text + " is named twice",
                       word.line, word.column);
    }
    ucpEndStep(context, kProcStatusStatementError);
  }
  context.variables.push_back({column, word.text, role});
}

void buildVariableTable(UcpContext& context, const ProcStatement& model) {
  const std::vector<ProcWord> dependent = recordWords(model, kModelDependent);
  if (dependent.empty()) {
    ucpMessage(context, kProcError, kMsgNoDependentVariable, {}, model.line, model.column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  // The dependent variable goes in first, so a regressor of the same name finds it in the table
  // and is refused. MODEL y = x1 x2 leaves the entries y, x1, x2 and a regressorCount of 2.
  addVariable(context, dependent[0], UcpRole::kDependent, kMsgNone);
  const std::vector<ProcWord> regressors = recordWords(model, kModelRegressors);
  for (const ProcWord& word : regressors) addVariable(context, word, UcpRole::kRegressor, kMsgNone);
  // Counts the regressors of the MODEL statement alone; variables added later through
  // ucpAddComponentVariable do not change it.
  context.regressorCount = static_cast<int32_t>(regressors.size());
}

}  // namespace

// Makes addVariable, which is local to this translation unit, available to the component
// statements, so that their variables pass the same checks as those of MODEL.
void ucpAddComponentVariable(UcpContext& context, const ProcWord& word, UcpRole role,
                             int32_t repeatMessage) {
  addVariable(context, word, role, repeatMessage);
}

// Works in a fixed order: parse, PROC options, one pass over the other statements, then the
// variable table, the components and the checks that need all of them. A step that fails ends the
// procedure step, so each later one may take the earlier results as complete.
void ucpParseStatements(UcpContext& context) {
  ProcStatement* root = nullptr;
  const int32_t parsed = context.host->parseStatements(context.host, &ucpGrammar(), &root);
  // Stored before the status is tested, so that the runtime block has the records and the status
  // of a failed parse as well. Without a runtime block nothing is stored.
  if (context.runtime != nullptr) {
    context.runtime->first = root;
    context.runtime->parseStatus = static_cast<int16_t>(parsed);
  }
  // A parse that reports success but delivers no records ends the step with 3000 in place of its
  // status of 0.
  if (parsed != 0 || root == nullptr) ucpEndStep(context, parsed != 0 ? parsed : 3000);
  context.root = root;
  // OPTIONS DEBUG='SYN' traces the statement records as the parser made them.
  if (context.runtime != nullptr && context.runtime->syn)
    for (const ProcStatement* s = root; s != nullptr; s = s->next)
      procs::procNote(context.host, std::string("SYN: statement ") + s->name, s->line, s->column);
  readProcOptions(context, *root);
  // The PROC record is the root of the list, so a root without a successor means that no statement
  // follows it and MODEL must be missing.
  if (root->next == nullptr) {
    ucpMessage(context, kProcError, kMsgModelStatementRequired, {}, root->line, root->column);
    ucpEndStep(context, kProcStatusStatementError);
  }

  // First pass: the statements that may occur once, and the order of the others.
  std::map<std::string, int> counts;
  const ProcStatement* model = nullptr;
  // Holds the statements that have no reader in the loop below, in program order. Despite the name
  // that includes some that may occur once, such as LEVEL and SLOPE.
  std::vector<const ProcStatement*> repeatable;
  for (const ProcStatement* s = root->next; s != nullptr; s = s->next) {
    const std::string name = s->name;
    // The post-increment gives the count before this statement: 0 for the first of its name and 1
    // for the second, which is the one refused if the name is single.
    const int seen = counts[name]++;
    // Names the exceptions, so a statement added to the grammar may occur once unless it is listed
    // here.
    const bool single = name != "CYCLE" && name != "SEASON" && name != "BLOCKSEASON" &&
                        name != "SPLINESEASON" && name != "RANDOMREG" && name != "SPLINEREG" &&
                        name != "TF" && name != "DBCHECK";
    if (single && seen > 0) {
      ucpMessage(context, kProcError, kMsgStatementAllowedOnce, {name}, s->line, s->column);
      ucpEndStep(context, kProcStatusStatementError);
    }
    if (name == "MODEL")
      model = s;
    else if (name == "BY")
      readBy(context, *s);
    else if (name == "ID")
      readId(context, *s);
    else if (name == "ESTIMATE")
      readEstimate(context, *s);
    else if (name == "FORECAST")
      readForecast(context, *s);
    else if (name == "OUTLIER")
      readOutlier(context, *s);
    else if (name == "NLOPTIONS")
      readNloptions(context, *s);
    else if (name == "PERFORMANCE")
      readPerformance(context, *s);
    else if (name == "DBCHECK")
      readDbCheck(context, *s);
    else
      repeatable.push_back(s);  // components: after the variable table
  }
  // Tested after the loop because MODEL may stand anywhere among the statements; the loop only
  // remembers where it is.
  if (model == nullptr) {
    ucpMessage(context, kProcError, kMsgModelStatementRequired, {}, root->line, root->column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  // Relies on the counts of the whole pass, so SLOPE may come before LEVEL in the program. Looking
  // up an absent name yields 0.
  if (counts["SLOPE"] > 0 && counts["LEVEL"] == 0) {
    ucpMessage(context, kProcError, kMsgSlopeNeedsLevel);
    ucpEndStep(context, kProcStatusStatementError);
  }
  // The table has to exist before the components are read, because their variables are checked
  // against those of MODEL. This is why the component statements were held back, even those
  // written before MODEL.
  buildVariableTable(context, *model);
  for (const ProcStatement* s : repeatable) ucpComponentStatement(context, *s);
  ucpCheckComponents(context);

  // Taken this late because by now the ESTIMATE options and all component statements are in the
  // context.
  context.run.profiling = ucpProfilingDecision(context);
  if (context.marginalLikelihood) ucpMessage(context, kProcNote, kMsgMarginalLikelihoodShown);
  // Transfer-function inputs keep the diffuse likelihood when the marginal one is asked for.
  if (context.marginalLikelihood && !context.transfers.empty())
    ucpMessage(context, kProcNote, kMsgTransferUsesDiffuseLikelihood);
  // Waits for the component statements, since variables they add to the table must not be BY
  // variables either.
  for (int32_t by : context.byVariables) {
    for (const UcpVariable& variable : context.variables)
      if (variable.column == by) {
        ucpMessage(context, kProcError, kMsgAnalysisVariableInRole, {"BY", variable.name});
        ucpEndStep(context, kProcStatusStatementError);
      }
  }
  // A negative idVariable means that there is no ID statement, in which case both ID checks are
  // skipped.
  if (context.idVariable >= 0) {
    const std::string idName = context.host->variableName(context.data, context.idVariable);
    for (const UcpVariable& variable : context.variables)
      if (variable.column == context.idVariable) {
        ucpMessage(context, kProcError, kMsgAnalysisVariableInRole, {"ID", idName});
        ucpEndStep(context, kProcStatusStatementError);
      }
    // The BY and ID variables are not in the table of analysis variables, so a variable used in
    // both roles has to be looked for separately.
    for (int32_t by : context.byVariables)
      if (by == context.idVariable) {
        ucpMessage(context, kProcError, kMsgAnalysisVariableInRole, {"ID", idName});
        ucpEndStep(context, kProcStatusStatementError);
      }
  }
  // Issued once however many plots were asked for, and not at all when an earlier check ended the
  // step.
  if (context.plotsWithoutGraphics) ucpMessage(context, kProcNote, kMsgGraphicsNotAvailable);
  for (const UcpCycle& cycle : context.cycles)
    if (cycle.order > 1)
      ucpMessage(context, kProcNote, kMsgCycleOrderAboveOne, {}, cycle.line, cycle.column);
}

}  // namespace ucm
