// The procedure statement, the ID statement and the BY statement of the state space procedure.
#include "procs/statespace/statements/procedure_statement.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "procs/common/interval_data_sets.h"
#include "procs/common/output_protocol.h"
#include "procs/common/procedure_frame.h"
#include "procs/statespace/frame/host_service_calls.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/statements/statement_grammar.h"
#include "tidemark/host/step_services_abi.h"

namespace ssm {
namespace {

bool given(const ProcStatement& node, int16_t flag) { return procFlag(&node, flag); }
int32_t flagValue(const ProcStatement& node, int16_t flag) { return given(node, flag) ? 1 : 0; }

// Returns null for a missing value table, a slot out of range and a slot not written; the slot
// readers below build on this.
const ProcValue* slotValue(const ProcStatement& node, int32_t slot) {
  if (node.values == nullptr || slot < 0 || slot >= kProcValueSlots) return nullptr;
  return node.values[slot].present != 0 ? &node.values[slot] : nullptr;
}
double slotNumber(const ProcStatement& node, int32_t slot, double absent) {
  const ProcValue* value = slotValue(node, slot);
  return value != nullptr ? value->number : absent;
}
// The pointer is cast without a look at the value's kind, so this may be used only for slots that
// hold words. For a list it gives the first word.
const ProcWord* slotWord(const ProcStatement& node, int32_t slot) {
  const ProcValue* value = slotValue(node, slot);
  return value != nullptr ? static_cast<const ProcWord*>(value->pointer) : nullptr;
}

const ProcStatement* findStatement(const SspContext& context, const char* name) {
  if (context.statements == nullptr) return nullptr;
  // The search starts after the procedure statement and returns the first match. The comparison
  // covers the whole name field, so "BY" does not match a longer name that begins with it, unlike
  // the prefix search of sspSelectStatements.
  for (const ProcStatement* s = context.statements->next; s != nullptr; s = s->next)
    if (std::strncmp(s->name, name, sizeof s->name) == 0) return s;
  return nullptr;
}

[[noreturn]] void failWith(SspContext& context, int32_t message, const ProcStatement& at,
                           const std::vector<std::string>& arguments = {}) {
  sspMessage(context.host, kProcError, message, arguments, at.line, at.column);
  sspFailStep(kSspEndStatement);
}

// An input data set of the procedure statement, opened; a data set that cannot be opened ends
// the step as a data set option error (the host has said why).
void openInput(SspContext& context, const ProcWord* name, SspDataSetSpec& spec) {
  // An option that was not written leaves the spec untouched.
  if (name == nullptr) return;
  ProcDataSet* handle = nullptr;
  if (context.host == nullptr || context.host->openDataSet == nullptr ||
      context.host->openDataSet(context.host, name, &handle) != 0 || handle == nullptr)
    sspFailStep(kSspEndSyntax);
  // The spec is filled in only after a successful open, so a spec marked as set here has a handle.
  spec.handle = handle;
  spec.name = name;
  spec.set = 1;
}

void readDataSets(SspContext& context, const ProcStatement& node) {
  openInput(context, slotWord(node, proc::kData), context.inputData);
  // The input data set is bound to the compiler before readId looks up the ID symbol, whose data
  // variable number is needed there.
  if (context.inputData.handle != nullptr && context.compilerOps != nullptr &&
      context.compilerOps->bindData != nullptr &&
      context.compilerOps->bindData(context.compiler, context.inputData.handle) != 0)
    sspFailStep(kSspEndSyntax);
  // The start flag is read only together with its data set; without INPARM it has no effect.
  if (const ProcWord* inParm = slotWord(node, proc::kInParm)) {
    openInput(context, inParm, context.parmInData);
    context.parmInStart = flagValue(node, proc::kInParmStart);
  }
  if (const ProcWord* outParm = slotWord(node, proc::kOutParm)) {
    // The output data set is recorded by name with a null handle, and not opened here.
    context.parmOutData = SspDataSetSpec{nullptr, outParm, 1};
    context.parmOutDetail = static_cast<int32_t>(slotNumber(node, proc::kOutParmDetail, 0));
  }
}

void readSwitches(SspContext& context, const ProcStatement& node) {
  context.noAnalysis = flagValue(node, proc::kNoAnalysis);
  // NOPIRT is read first and PIRT after it, so PIRT wins when both are written: pirtOff ends as 0
  // and pirtOn as 1. readOptimizer uses the pair and may change it again.
  context.pirtOff = flagValue(node, proc::kNoPirt);
  if (given(node, proc::kPirt)) {
    context.pirtOff = 0;
    context.pirtOn = 1;
  }
  context.noEstCheck = flagValue(node, proc::kNoEstCheck);
  context.useUtilFile = flagValue(node, proc::kUseUtil);
  context.cov1Adjust = flagValue(node, proc::kCov1Adjust);
  context.noSimpleSparse = flagValue(node, proc::kNoSimpleSparse);
  context.fullZUpdate = flagValue(node, proc::kFullZUpdate);
  context.noEffDer = flagValue(node, proc::kNoEffDer);
  // The adjoint method is on by default. NOADJOINT turns it off, and NOEFFDER turns it off
  // whatever NOADJOINT says. With neither flag the result is 1 - 0 = 1.
  context.adjoint = context.noEffDer != 0 ? 0 : 1 - flagValue(node, proc::kNoAdjoint);
  context.optionsRead = 1;
  context.sparseZ = flagValue(node, proc::kSparseZ);
  context.gradCheck = flagValue(node, proc::kGradCheck);
  context.pathB = flagValue(node, proc::kPathB);
  context.breakPeaks = flagValue(node, proc::kBreakPeaks);
  // Written only when finite differences are asked for; otherwise the field keeps its value.
  if (given(node, proc::kFiniteDifferences)) context.analyticDerivs = -1;
}

// The optimizer: the technique code, remapped when the pirt optimizer is switched off, and the
// multi-start settings, which only the other optimizer reads.
void readOptimizer(SspContext& context, const ProcStatement& node) {
  // A value of -1 means that no iteration limit was written.
  context.maxIter = static_cast<int32_t>(slotNumber(node, proc::kMaxIter, -1));
  const auto t = static_cast<int32_t>(slotNumber(node, proc::kTechnique, 0));
  bool readMultiStart = false;
  // This test needs the switches already set by readSwitches.
  if (context.pirtOff != 0 && context.pirtOn == 0) {
    // With the pirt optimizer off, technique 0 stays 0, 1 becomes 6 and any other code becomes 5;
    // a written code of 3, for example, gives 5.
    context.technique = t == 0 ? 0 : t == 1 ? 6 : 5;
    if (t != 0) {
      context.pirtOff = 1;
      context.pirtOn = 0;
    }
    readMultiStart = true;
  } else {
    // Here the technique code is kept and itself decides the optimizer: 1 to 4 switch pirt on, 5
    // and above switch it off and allow the multi-start settings. Code 0, also the value when no
    // technique is written, leaves the switches as they are.
    context.technique = t;
    if (t >= 1 && t <= 4) {
      context.pirtOff = 0;
      context.pirtOn = 1;
    } else if (t >= 5) {
      context.pirtOff = 1;
      context.pirtOn = 0;
      readMultiStart = true;
    }
  }
  if (readMultiStart) {
    context.multiStart = flagValue(node, proc::kMultiStart);
    // The stop and start counts are read only when multi-start is asked for; a count that was not
    // written is stored as 0.
    if (context.multiStart != 0) {
      context.msStop = static_cast<int32_t>(slotNumber(node, proc::kMsStop, 0));
      context.msNumStarts = static_cast<int32_t>(slotNumber(node, proc::kMsNumStarts, 0));
    }
  }
  // The marginal likelihood turns the adjoint method off. This must come after readSwitches, which
  // sets `adjoint` from its own flags and would turn it on again.
  if (given(node, proc::kMarginal)) {
    context.marginalLik = 1;
    context.adjoint = 0;
    sspMessage(context.host, kProcNote, kMsgMarginalLikelihood);
  } else {
    context.marginalLik = 0;
  }
}

void readBy(SspContext& context) {
  const ProcStatement* by = findStatement(context, "BY");
  // The BY statement is optional; without one, or with an empty list, the copy variable fields
  // keep their values.
  if (by == nullptr) return;
  const ProcValue* list = slotValue(*by, by::kVariables);
  if (list == nullptr || list->count <= 0) return;
  const auto* words = static_cast<const ProcWord*>(list->pointer);
  context.copyVarCount = list->count;
  // The array has one entry for each BY variable in the order written, duplicates included.
  context.copyVarNumbers = sspStepArray<int32_t>(context, list->count);
  for (int32_t k = 0; k < list->count; ++k) {
    // Without an open input data set, or without a lookup service, the column is -1 and the
    // variable is reported as not found. The input data set must therefore be open before this
    // runs.
    const int32_t column =
        context.inputData.handle != nullptr && context.host->findVariable != nullptr
            ? context.host->findVariable(context.inputData.handle, words[k].text)
            : -1;
    if (column < 0) {
      procs::procError(context.host,
                       std::string("the BY variable ") + words[k].text +
                           " is not a variable of the input data set",
                       words[k].line, words[k].column);
      sspFailStep(kSspEndStatement);
    }
    // The lookup counts columns from 0 and the context from 1, so column 0 is stored as 1.
    context.copyVarNumbers[k] = column + 1;
  }
}

// The display format of the ID variable as the data set gives it: the name before the width.
void takeVariableFormat(SspContext& context) {
  ProcVariableInfo info{};
  // If the host cannot describe the variable, the format fields stay as they are.
  if (context.host->variableInfo == nullptr ||
      context.host->variableInfo(context.inputData.handle, context.idVar - 1, &info) != 0)
    return;
  std::string_view format = info.format != nullptr ? info.format : "";
  size_t nameEnd = 0;
  // The name ends at the first digit or dot, so "DATE9." gives the name DATE. A format such as
  // "8.2" gives an empty name, which readId later replaces if the width is 0 as well. Width and
  // decimals come from the host's numbers and not from this text.
  while (nameEnd < format.size() &&
         std::isdigit(static_cast<unsigned char>(format[nameEnd])) == 0 && format[nameEnd] != '.')
    ++nameEnd;
  // At most 32 characters are kept; the rest of the field stays blank.
  const std::string_view name = format.substr(0, std::min<size_t>(nameEnd, 32));
  std::memset(context.idFormatName, ' ', sizeof context.idFormatName);
  std::memcpy(context.idFormatName, name.data(), name.size());
  context.idFormatLength = static_cast<int16_t>(name.size());
  context.idFormatWidth = static_cast<int16_t>(info.formatWidth);
  context.idFormatDecimals = static_cast<int16_t>(info.formatDecimals);
  context.idFormatInfo = info.formatWidth;
}

// The label of the ID variable as the data set gives it, blank-padded; a longer label is cut.
void takeVariableLabel(SspContext& context) {
  // The label is blanked before the lookup, so a failed call or a variable without a label leaves
  // blanks and length 0, not an earlier label.
  std::memset(context.idLabel, ' ', sizeof context.idLabel);
  context.idLabelLength = 0;
  ProcVariableInfo info{};
  if (context.host->variableInfo == nullptr ||
      context.host->variableInfo(context.inputData.handle, context.idVar - 1, &info) != 0 ||
      info.label == nullptr)
    return;
  const size_t n = std::min(std::strlen(info.label), sizeof context.idLabel);
  std::memcpy(context.idLabel, info.label, n);
  context.idLabelLength = static_cast<int16_t>(n);
}

void clearInterval(SspContext& context, char domain, int32_t valid) {
  // The whole record is replaced, then the descriptor name is filled with blanks, because a reset
  // record alone would not have a blank-padded name.
  context.idInterval = SspIdInterval{};
  std::memset(context.idInterval.descriptor.name, ' ', sizeof context.idInterval.descriptor.name);
  context.idInterval.descriptor.domain = static_cast<uint8_t>(domain);
  context.idInterval.valid = valid;
}

void readId(SspContext& context) {
  const ProcStatement* id = findStatement(context, "ID");
  const ProcValue* variables = id != nullptr ? slotValue(*id, id::kVariable) : nullptr;
  // idCount is set on every path, since readStores uses it to tell whether the step has an ID
  // variable.
  context.idCount = variables != nullptr ? variables->count : 0;
  if (context.idCount == 0) {
    // Without an ID variable the interval is still marked valid. The return skips the label and
    // format steps, which need a variable.
    clearInterval(context, 'o', 1);
    context.idContinuous = 0;
    return;
  }
  const SspHandlerScope scope = sspScopeOf(context);
  HostProgramSymbol* symbol = sspSlotSymbol(scope, *id, id::kVariable);
  // A null test is not enough: looking up a name that the program does not use defines it as a new
  // numeric variable. Such a symbol has no data variable number, and the second test catches it.
  // The third refuses ID variables that are not numeric.
  if (symbol == nullptr || symbol->dataVariable <= 0 || symbol->type != 'n')
    failWith(context, kMsgIdNotInputVariable, *id);
  context.idSymbol = symbol;
  context.idVar = symbol->dataVariable;
  // The lookup uses idVar, so it has to follow the assignment above.
  takeVariableLabel(context);
  context.idContinuous = flagValue(*id, id::kContinuous);
  if (const ProcWord* interval = slotWord(*id, id::kInterval)) {
    // The interval is marked not valid until its name has been parsed; the mark becomes 1 only
    // after success.
    clearInterval(context, 'o', 0);
    // Custom intervals named by the session option INTERVALDS are defined before the name is
    // read.
    procs::procRegisterIntervalDataSets(context.host);
    const int32_t status =
        procs::ucpParseInterval(interval->text, -1, &context.idInterval.descriptor);
    if (status != 0) {
      procs::procError(context.host,
                       std::string("INTERVAL=") + interval->text + " is not an interval",
                       interval->line, interval->column);
      sspFailStep(kSspEndStatement);
    }
    context.idInterval.valid = 1;
  } else {
    // Without INTERVAL= the ID values are treated as continuous even if the option was not
    // written, and the display format comes from the data set.
    clearInterval(context, 'u', 0);
    context.idContinuous = 1;
    takeVariableFormat(context);
  }
  context.idAlign = static_cast<char>(slotNumber(*id, id::kAlign, ' '));
  // An interval brings its own display format, which is written over the format fields. The name
  // is blank-padded and the copy is held to between 0 and 32 characters, so a negative length
  // cannot turn into a huge size.
  if (context.idInterval.valid != 0) {
    char name[40] = {};
    int16_t length = 0, width = 0, narrow = 0;
    procs::ucpIntervalFormat(&context.idInterval.descriptor, name, &length, &width, &narrow);
    std::memset(context.idFormatName, ' ', sizeof context.idFormatName);
    std::memcpy(context.idFormatName, name,
                static_cast<size_t>(std::clamp<int16_t>(length, 0, 32)));
    context.idFormatLength = length;
    context.idFormatWidth = width;
    context.idFormatDecimals = 0;
  } else if (context.idFormatWidth == 0) {
    // A format without a width gets width 9. If it has no name either, the name becomes BEST, so
    // an unformatted ID variable is shown with BEST and width 9, while a named format keeps its
    // name.
    context.idFormatWidth = 9;
    if (context.idFormatLength == 0) {
      std::memset(context.idFormatName, ' ', sizeof context.idFormatName);
      std::memcpy(context.idFormatName, "BEST", 4);
      context.idFormatLength = 4;
    }
  }
}

void readPrintingAndPlots(SspContext& context, const ProcStatement& node) {
  context.noPrint = flagValue(node, proc::kNoPrint);
  context.printAll = flagValue(node, proc::kPrintAll);
  // PRINTALL implies the state information, whether or not it was asked for.
  context.stateInfo = context.printAll != 0 ? 1 : flagValue(node, proc::kStateInfo);
  // The two options contradict each other, so the conflict must be found before the NOPRINT branch
  // returns.
  if (context.noPrint != 0 && context.printAll != 0)
    failWith(context, kMsgNoPrintWithPrintAll, node);
  if (context.noPrint != 0) {
    // NOPRINT also suppresses the plots, and the plot options of the statement are then not read.
    context.plotNone = 1;
    return;
  }
  context.plotNone = flagValue(node, proc::kPlotsNone);
  context.plotAll = flagValue(node, proc::kPlotsAll);
  if (context.plotNone != 0 && context.plotAll != 0) failWith(context, kMsgPlotsAllWithNone, node);
  context.plotUnpack = flagValue(node, proc::kUnpack);
  if (context.plotAll != 0) {
    context.plotResidStd = context.plotResidNormal = 1;
    context.plotOutlierStd = context.plotOutlierNormal = 1;
    context.plotMaxShock = 1;
  } else if (context.plotNone == 0) {
    // RESIDUAL (or OUTLIER) without a bracketed list asks for both of its plots.
    const bool residualStd = given(node, proc::kResidualStd);
    const bool residualNormal = given(node, proc::kResidualNormal);
    const bool residualBoth = given(node, proc::kResidual) && !residualStd && !residualNormal;
    context.plotResidStd = residualStd || residualBoth ? 1 : 0;
    context.plotResidNormal = residualNormal || residualBoth ? 1 : 0;
    const bool outlierStd = given(node, proc::kOutlierStd);
    const bool outlierNormal = given(node, proc::kOutlierNormal);
    // OUTLIER alone turns on both of its plots (1 and 1). With NORMAL in its list, outlierBoth is
    // false and only the normal plot is on (0 and 1).
    const bool outlierBoth = given(node, proc::kOutlier) && !outlierStd && !outlierNormal;
    context.plotOutlierStd = outlierStd || outlierBoth ? 1 : 0;
    context.plotOutlierNormal = outlierNormal || outlierBoth ? 1 : 0;
    context.plotMaxShock = flagValue(node, proc::kMaxShock);
  }
  context.plotResidStd = 1;
}

// A refused or unopened store: its message (the check's code is the message number) and the end
// of the step.
[[noreturn]] void failStore(SspContext& context, const ProcStatement& node, int32_t slot,
                            int32_t code) {
  const ProcWord* word = slotWord(node, slot);
  const std::string name = word != nullptr ? word->text : "";
  // The message points at the store name when there is one, else at the statement.
  const int32_t line = word != nullptr ? word->line : node.line;
  const int32_t column = word != nullptr ? word->column : node.column;
  // These codes are the numbers of messages that take the store name as their argument. Any other
  // code is a host status, shown as eight hexadecimal digits: 16 appears as 0x00000010.
  if (code == 111 || code == 112 || code == 153 || code == 154 || code == 155) {
    sspMessage(context.host, kProcError, code, {name}, line, column);
  } else {
    char status[16];
    std::snprintf(status, sizeof status, "0x%08X", static_cast<unsigned>(code));
    procs::procError(context.host,
                     "the item store " + name + " cannot be opened (host status " + status + ")",
                     line, column);
  }
  sspFailStep(kSspEndStatement);
}

// The store name as the statement writes it, for messages.
std::string storeText(const ProcStatement& node, int32_t slot) {
  const ProcWord* word = slotWord(node, slot);
  return word != nullptr && word->text != nullptr ? word->text : "";
}

void readStores(SspContext& context, const ProcStatement& node, const SspStoreOpener* opener) {
  // A result of 0 covers both an opened store and an option that was not written; the handle tells
  // them apart.
  int32_t code = sspCheckStoreName(node, proc::kOutStore, true, &context.store, opener);
  if (code != 0) failStore(context, node, proc::kOutStore, code);
  if (context.store.handle != nullptr) {
    // This test depends on idCount, so readId must have run before.
    if (context.idCount == 0)
      failWith(context, kMsgStoreNeedsId, node, {storeText(node, proc::kOutStore)});
    context.outStoreCount = static_cast<int32_t>(slotNumber(node, proc::kOutStoreCount, 0));
    context.outStore = 1;
    // The context has a single store record. Once an output store is open, INSTORE is not looked
    // at.
    return;
  }
  code = sspCheckStoreName(node, proc::kInStore, false, &context.store, opener);
  if (code != 0) failStore(context, node, proc::kInStore, code);
  if (context.store.handle != nullptr) {
    if (context.idCount == 0)
      failWith(context, kMsgStoreNeedsId, node, {storeText(node, proc::kInStore)});
    // Marks the step as one that scores from the opened store.
    context.scoreInStore = 1;
  }
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The library of a store name written without one: the host's default library (asked with the
// store-name check's two slots), or WORK from a host that names none.
std::string defaultLibrary(int32_t librarySlot, int32_t memberSlot) {
  char buffer[8];
  // The host fills an 8-byte field; it is read by its size, since a library name of 8 characters
  // leaves no room for a terminating null.
  if (hostDefaultLibrary(procs::procKeptHostVector(), nullptr, buffer, librarySlot, memberSlot) !=
      0)
    return "WORK";
  std::string library = upperCase(std::string_view(buffer, sizeof buffer));
  // Trailing blanks are cut. For a field of blanks alone, find_last_not_of gives npos, adding 1
  // wraps it to 0, and the whole text is erased, which leads to WORK.
  library.erase(library.find_last_not_of(' ') + 1);
  return library.empty() ? "WORK" : library;
}

bool reservedMember(const std::string& member) {
  // The member name must already be in upper case. PROFILE and TEMPLAT are refused as beginnings,
  // so PROFILE2 is reserved too, while REGSTRY must match in full.
  return (member.size() >= 7 && member.starts_with("PROFILE")) || member == "REGSTRY" ||
         (member.size() >= 7 && member.starts_with("TEMPLAT"));
}

}  // namespace

int32_t sspCheckStoreName(const ProcStatement& node, int32_t slot, bool forOutput,
                          SspStoreRecord* store, const SspStoreOpener* storeOpener) {
  const ProcWord* word = slotWord(node, slot);
  // An option that was not written is no error: the result is 0 and the caller's record is
  // untouched.
  if (word == nullptr || word->text == nullptr) return 0;
  const std::string_view text(word->text);
  const size_t dot = text.find('.');
  // A name without a dot is a member of the default library: "fit" becomes WORK.FIT when the host
  // names no library, and "mylib.fit" becomes MYLIB.FIT.
  const std::string library = dot == std::string_view::npos ? defaultLibrary(slot, slot + 1)
                                                            : upperCase(text.substr(0, dot));
  const std::string member = upperCase(dot == std::string_view::npos ? text : text.substr(dot + 1));
  if (library.size() > 8) return 111;
  // The record holds at most 32 characters of a member name; a longer one is refused rather
  // than cut to another name.
  if (member.empty() || member.size() > 32) return 111;
  if (library == "QORHELP" || reservedMember(member)) return 112;

  const std::string name = library + "." + member;
  // The store is opened into a local record and copied to the caller's on success alone. A refusal
  // leaves the caller's handle as it was. The checks above limit the name to 8 + 1 + 32 = 41
  // characters, which the copy into the record relies on.
  SspStoreRecord opened{};
  std::memcpy(opened.name, name.data(), name.size());
  opened.nameLength = static_cast<int32_t>(name.size());
  // Without an opener the result is the same code as for a store that could not be opened; the
  // name checks have already run by then.
  if (storeOpener == nullptr || storeOpener->open == nullptr) return forOutput ? 153 : 154;
  uint8_t tag[64] = {};
  int32_t tagLength = 0;
  const int32_t status = storeOpener->open(storeOpener->context, opened.name, opened.nameLength,
                                           forOutput ? 1 : 0, &opened.handle, tag, &tagLength);
  int32_t refusal = 0;
  // For output, every failure gives 153 and the tag is not looked at. For input, a store that is
  // not found gives 154, while another host status is passed on unchanged for failStore to print.
  if (forOutput) {
    if (status != 0 || opened.handle == nullptr) refusal = 153;
  } else if (status == kSspStoreNotFound) {
    refusal = 154;
  } else if (status != 0) {
    refusal = status;
  } else if (opened.handle == nullptr) {
    refusal = 154;
  } else if (tagLength < 6 || std::memcmp(tag + 2, kSspScoringStoreTag + 2, 4) != 0) {
    refusal = 155;
  }
  if (refusal != 0) {
    // A store refused after it was opened (one of another kind) is not the step's: it closes
    // here, or nothing would close it.
    if (opened.handle != nullptr && storeOpener->close != nullptr)
      storeOpener->close(storeOpener->context, opened.handle);
    return refusal;
  }
  *store = opened;
  return 0;
}

void sspParseProcOptions(SspContext& context, const SspStoreOpener* storeOpener) {
  // The options are read from the procedure statement, so without it the step cannot go on.
  if (context.statements == nullptr) sspFailStep(kSspEndSyntax);
  const ProcStatement& node = *context.statements;
  // The order matters: readBy and readId need the open input data set, readOptimizer adjusts
  // switches that readSwitches has set, and readStores needs the ID count from readId. A step that
  // fails does not come back here, so each call can rely on the ones before it.
  readDataSets(context, node);
  readSwitches(context, node);
  readOptimizer(context, node);
  readBy(context);
  readId(context);
  readPrintingAndPlots(context, node);
  readStores(context, node, storeOpener);
}

}  // namespace ssm
