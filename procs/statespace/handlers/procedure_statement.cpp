// The procedure statement, the ID statement and the BY statement of the state space procedure.
#include "procs/statespace/handlers/procedure_statement.h"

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
#include "procs/statespace/statements/handler_rules.h"
#include "procs/statespace/statements/statement_grammar.h"
#include "tidemark/host/step_services_abi.h"

namespace ssm {
namespace {

// Reads the procedure statement together with the ID and BY statements and stores the choices in
// the context. sspParseProcOptions drives the readers in a fixed order, because later ones use
// what earlier ones stored: the open input data set, the optimizer switches and the ID count. The
// small slot helpers turn an absent value into null or a default. sspCheckStoreName reports a
// refusal by its return code, whereas the other readers issue a message or end the step
// themselves.
bool given(const ProcStatement& node, int16_t flag) { return procFlag(&node, flag); }
int32_t flagValue(const ProcStatement& node, int16_t flag) { return given(node, flag) ? 1 : 0; }

// Null covers a node without values, a slot number out of range and a slot left empty, so callers
// need a single test.
const ProcValue* slotValue(const ProcStatement& node, int32_t slot) {
  if (node.values == nullptr || slot < 0 || slot >= kProcValueSlots) return nullptr;
  return node.values[slot].present != 0 ? &node.values[slot] : nullptr;
}
double slotNumber(const ProcStatement& node, int32_t slot, double absent) {
  const ProcValue* value = slotValue(node, slot);
  return value != nullptr ? value->number : absent;
}
const ProcWord* slotWord(const ProcStatement& node, int32_t slot) {
  const ProcValue* value = slotValue(node, slot);
  return value != nullptr ? static_cast<const ProcWord*>(value->pointer) : nullptr;
}

const ProcStatement* findStatement(const SspContext& context, const char* name) {
  if (context.statements == nullptr) return nullptr;
  // The search starts behind the head of the list, which is the procedure statement itself, and
  // returns the first match. Comparing at most sizeof name characters also works for a name that
  // fills its array without a terminator.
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
  // A name that was not given is no error: the specification is left untouched and its handle
  // shows whether anything was opened.
  if (name == nullptr) return;
  ProcDataSet* handle = nullptr;
  // A host without the service is treated like a failed open, and so is a call that reports
  // success but returns no handle.
  if (context.host == nullptr || context.host->openDataSet == nullptr ||
      context.host->openDataSet(context.host, name, &handle) != 0 || handle == nullptr)
    sspFailStep(kSspEndSyntax);
  spec.handle = handle;
  spec.name = name;
  spec.set = 1;
}

void readDataSets(SspContext& context, const ProcStatement& node) {
  openInput(context, slotWord(node, proc::kData), context.data.inputData);
  // The compiler is bound to the data set before readId asks for a symbol, since that symbol must
  // refer to a column of this data set.
  if (context.data.inputData.handle != nullptr && context.compilerOps != nullptr &&
      context.compilerOps->bindData != nullptr &&
      context.compilerOps->bindData(context.compiler, context.data.inputData.handle) != 0)
    sspFailStep(kSspEndSyntax);
  if (const ProcWord* inParm = slotWord(node, proc::kInParm)) {
    openInput(context, inParm, context.options.parmInData);
    context.options.parmInStart = flagValue(node, proc::kInParmStart);
  }
  if (const ProcWord* outParm = slotWord(node, proc::kOutParm)) {
    // Unlike the input data sets, the output one is not opened here; only its name is kept.
    context.options.parmOutData = SspDataSetSpec{nullptr, outParm, 1};
    context.options.parmOutDetail = static_cast<int32_t>(slotNumber(node, proc::kOutParmDetail, 0));
  }
}

void readSwitches(SspContext& context, const ProcStatement& node) {
  context.options.noAnalysis = flagValue(node, proc::kNoAnalysis);
  context.options.pirtOff = flagValue(node, proc::kNoPirt);
  // When both options are given, this one wins: pirtOff goes back to 0 and pirtOn becomes 1.
  if (given(node, proc::kPirt)) {
    context.options.pirtOff = 0;
    context.options.pirtOn = 1;
  }
  context.options.noEstCheck = flagValue(node, proc::kNoEstCheck);
  context.options.useUtilFile = flagValue(node, proc::kUseUtil);
  context.options.cov1Adjust = flagValue(node, proc::kCov1Adjust);
  context.options.noSimpleSparse = flagValue(node, proc::kNoSimpleSparse);
  context.options.fullZUpdate = flagValue(node, proc::kFullZUpdate);
  context.options.noEffDer = flagValue(node, proc::kNoEffDer);
  // The adjoint form is on unless switched off, giving 1 with neither option. noEffDer forces 0
  // whatever the other option says.
  context.options.adjoint =
      context.options.noEffDer != 0 ? 0 : 1 - flagValue(node, proc::kNoAdjoint);
  context.options.optionsRead = 1;
  context.options.sparseZ = flagValue(node, proc::kSparseZ);
  context.options.gradCheck = flagValue(node, proc::kGradCheck);
  context.options.pathB = flagValue(node, proc::kPathB);
  context.options.breakPeaks = flagValue(node, proc::kBreakPeaks);
  // Only the option writes this field; without it the earlier value stays.
  if (given(node, proc::kFiniteDifferences)) context.estimation.analyticDerivs = -1;
}

// The optimizer: the technique code, remapped when the pirt optimizer is switched off, and the
// multi-start settings, which only the other optimizer reads.
void readOptimizer(SspContext& context, const ProcStatement& node) {
  // An absent limit is stored as -1, which keeps it apart from a written 0.
  context.options.maxIter = static_cast<int32_t>(slotNumber(node, proc::kMaxIter, -1));
  const auto t = static_cast<int32_t>(slotNumber(node, proc::kTechnique, 0));
  bool readMultiStart = false;
  // This tests the switches that readSwitches has just stored, so it must run after it.
  if (context.options.pirtOff != 0 && context.options.pirtOn == 0) {
    // The codes shrink to three values in this branch: 0 stays 0, 1 becomes 6 and every other code
    // becomes 5. A technique of 3 is therefore stored as 5.
    context.options.technique = t == 0 ? 0 : t == 1 ? 6 : 5;
    if (t != 0) {
      context.options.pirtOff = 1;
      context.options.pirtOn = 0;
    }
    readMultiStart = true;
  } else {
    context.options.technique = t;
    // Codes 1 to 4 select the pirt optimizer and codes from 5 up select the other one, whatever
    // the switches said before. Code 0 leaves both switches as readSwitches set them.
    if (t >= 1 && t <= 4) {
      context.options.pirtOff = 0;
      context.options.pirtOn = 1;
    } else if (t >= 5) {
      context.options.pirtOff = 1;
      context.options.pirtOn = 0;
      readMultiStart = true;
    }
  }
  if (readMultiStart) {
    context.options.multiStart = flagValue(node, proc::kMultiStart);
    // The two limits are read only when multi-start is asked for; otherwise they keep the values
    // they had.
    if (context.options.multiStart != 0) {
      context.options.msStop = static_cast<int32_t>(slotNumber(node, proc::kMsStop, 0));
      context.options.msNumStarts = static_cast<int32_t>(slotNumber(node, proc::kMsNumStarts, 0));
    }
  }
  if (given(node, proc::kMarginal)) {
    context.options.marginalLik = 1;
    // This clears the adjoint choice made by readSwitches, which would come back if the two
    // readers changed places.
    context.options.adjoint = 0;
    sspMessage(context.host, kProcNote, kMsgMarginalLikelihood);
  } else {
    context.options.marginalLik = 0;
  }
}

void readBy(SspContext& context) {
  const ProcStatement* by = findStatement(context, "BY");
  if (by == nullptr) return;
  const ProcValue* list = slotValue(*by, by::kVariables);
  // A BY statement without variables is treated like none, and the copy-variable fields stay as
  // they were.
  if (list == nullptr || list->count <= 0) return;
  const auto* words = static_cast<const ProcWord*>(list->pointer);
  context.decls.copyVarCount = list->count;
  context.decls.copyVarNumbers = sspStepArray<int32_t>(context, list->count);
  for (int32_t k = 0; k < list->count; ++k) {
    // Without an open input data set or a lookup service the column is -1, so every BY variable is
    // then reported as missing.
    const int32_t column =
        context.data.inputData.handle != nullptr && context.host->findVariable != nullptr
            ? context.host->findVariable(context.data.inputData.handle, words[k].text)
            : -1;
    if (column < 0) {
      procs::procError(context.host,
                       std::string("the BY variable ") + words[k].text +
                           " is not a variable of the input data set",
                       words[k].line, words[k].column);
      sspFailStep(kSspEndStatement);
    }
    // The host counts columns from zero and the context from one: the first variable of the data
    // set is found as 0 and stored as 1.
    context.decls.copyVarNumbers[k] = column + 1;
  }
}

// The display format of the ID variable as the data set gives it: the name before the width.
void takeVariableFormat(SspContext& context) {
  ProcVariableInfo info{};
  if (context.host->variableInfo == nullptr ||
      context.host->variableInfo(context.data.inputData.handle, context.decls.idVar - 1, &info) !=
          0)
    return;
  std::string_view format = info.format != nullptr ? info.format : "";
  size_t nameEnd = 0;
  // The name ends at the first digit or period, so "DATE9." gives DATE with length 4. The width
  // and decimals are taken from the host's own fields and not from this text.
  while (nameEnd < format.size() &&
         std::isdigit(static_cast<unsigned char>(format[nameEnd])) == 0 && format[nameEnd] != '.')
    ++nameEnd;
  const std::string_view name = format.substr(0, std::min<size_t>(nameEnd, 32));
  // The name is padded with blanks and has no terminator, so readers have to go by idFormatLength.
  std::memset(context.decls.idFormatName, ' ', sizeof context.decls.idFormatName);
  std::memcpy(context.decls.idFormatName, name.data(), name.size());
  context.decls.idFormatLength = static_cast<int16_t>(name.size());
  context.decls.idFormatWidth = static_cast<int16_t>(info.formatWidth);
  context.decls.idFormatDecimals = static_cast<int16_t>(info.formatDecimals);
  context.decls.idFormatInfo = info.formatWidth;
}

// The label of the ID variable as the data set gives it, blank-padded; a longer label is cut.
void takeVariableLabel(SspContext& context) {
  // The blanks and the zero length are set before the host is asked, so a variable without a
  // label, or one the host cannot describe, ends with an empty label.
  std::memset(context.decls.idLabel, ' ', sizeof context.decls.idLabel);
  context.decls.idLabelLength = 0;
  ProcVariableInfo info{};
  if (context.host->variableInfo == nullptr ||
      context.host->variableInfo(context.data.inputData.handle, context.decls.idVar - 1, &info) !=
          0 ||
      info.label == nullptr)
    return;
  const size_t n = std::min(std::strlen(info.label), sizeof context.decls.idLabel);
  std::memcpy(context.decls.idLabel, info.label, n);
  context.decls.idLabelLength = static_cast<int16_t>(n);
}

// Resets the whole interval record, so nothing of an earlier one remains, and then sets the domain
// letter and the valid flag. readId uses it for a step without ID, just before parsing a name, and
// for an ID without INTERVAL.
void clearInterval(SspContext& context, char domain, int32_t valid) {
  context.decls.idInterval = SspIdInterval{};
  std::memset(context.decls.idInterval.descriptor.name, ' ',
              sizeof context.decls.idInterval.descriptor.name);
  context.decls.idInterval.descriptor.domain = static_cast<uint8_t>(domain);
  context.decls.idInterval.valid = valid;
}

void readId(SspContext& context) {
  const ProcStatement* id = findStatement(context, "ID");
  const ProcValue* variables = id != nullptr ? slotValue(*id, id::kVariable) : nullptr;
  context.decls.idCount = variables != nullptr ? variables->count : 0;
  // Without an ID variable the function ends here with a valid interval record, and the alignment,
  // label and format fields are not written.
  if (context.decls.idCount == 0) {
    clearInterval(context, 'o', 1);
    context.decls.idContinuous = 0;
    return;
  }
  const SspHandlerScope scope = sspScopeOf(context);
  HostProgramSymbol* symbol = sspSlotSymbol(scope, *id, id::kVariable);
  // The ID must be a numeric column of the input data set. Data set columns count from one, so 0
  // or less means that the name comes from elsewhere.
  if (symbol == nullptr || symbol->dataVariable <= 0 || symbol->type != 'n')
    failWith(context, kMsgIdNotInputVariable, *id);
  context.decls.idSymbol = symbol;
  context.decls.idVar = symbol->dataVariable;
  takeVariableLabel(context);
  context.decls.idContinuous = flagValue(*id, id::kContinuous);
  if (const ProcWord* interval = slotWord(*id, id::kInterval)) {
    // The record stays invalid while the name is parsed and becomes valid only once parsing has
    // succeeded.
    clearInterval(context, 'o', 0);
    // Custom intervals named by the session option INTERVALDS are defined before the name is
    // read.
    procs::procRegisterIntervalDataSets(context.host);
    const int32_t status =
        procs::ucpParseInterval(interval->text, -1, &context.decls.idInterval.descriptor);
    if (status != 0) {
      procs::procError(context.host,
                       std::string("INTERVAL=") + interval->text + " is not an interval",
                       interval->line, interval->column);
      sspFailStep(kSspEndStatement);
    }
    context.decls.idInterval.valid = 1;
  } else {
    clearInterval(context, 'u', 0);
    // Without an interval the ID is continuous whether or not the option was given, which
    // overrides the value read above.
    context.decls.idContinuous = 1;
    takeVariableFormat(context);
  }
  // The slot holds the alignment letter as a number, and a blank stands for no choice.
  context.decls.idAlign = static_cast<char>(slotNumber(*id, id::kAlign, ' '));
  // A valid interval brings its own display format. The format stored with the data set variable
  // is used only on the path without an interval.
  if (context.decls.idInterval.valid != 0) {
    char name[40] = {};
    int16_t length = 0, width = 0, narrow = 0;
    procs::ucpIntervalFormat(&context.decls.idInterval.descriptor, name, &length, &width, &narrow);
    std::memset(context.decls.idFormatName, ' ', sizeof context.decls.idFormatName);
    // The clamp keeps the copy between 0 and 32 bytes, so a negative length cannot turn into a
    // huge unsigned size.
    std::memcpy(context.decls.idFormatName, name,
                static_cast<size_t>(std::clamp<int16_t>(length, 0, 32)));
    context.decls.idFormatLength = length;
    context.decls.idFormatWidth = width;
    context.decls.idFormatDecimals = 0;
  } else if (context.decls.idFormatWidth == 0) {
    // A missing width becomes 9, while a format name that was found is kept: DATE without a width
    // gives DATE and 9. Without a name either, the result is BEST and 9.
    context.decls.idFormatWidth = 9;
    if (context.decls.idFormatLength == 0) {
      std::memset(context.decls.idFormatName, ' ', sizeof context.decls.idFormatName);
      std::memcpy(context.decls.idFormatName, "BEST", 4);
      context.decls.idFormatLength = 4;
    }
  }
}

void readPrintingAndPlots(SspContext& context, const ProcStatement& node) {
  context.options.noPrint = flagValue(node, proc::kNoPrint);
  context.options.printAll = flagValue(node, proc::kPrintAll);
  context.options.stateInfo = context.options.printAll != 0 ? 1 : flagValue(node, proc::kStateInfo);
  // The conflict is checked before the early return below, which would otherwise let NOPRINT hide
  // it.
  if (context.options.noPrint != 0 && context.options.printAll != 0)
    failWith(context, kMsgNoPrintWithPrintAll, node);
  if (context.options.noPrint != 0) {
    // Suppressed printing suppresses the plots too, and the plot options are not looked at any
    // more.
    context.options.plotNone = 1;
    return;
  }
  context.options.plotNone = flagValue(node, proc::kPlotsNone);
  context.options.plotAll = flagValue(node, proc::kPlotsAll);
  if (context.options.plotNone != 0 && context.options.plotAll != 0)
    failWith(context, kMsgPlotsAllWithNone, node);
  context.options.plotUnpack = flagValue(node, proc::kUnpack);
  if (context.options.plotAll != 0) {
    context.options.plotResidStd = context.options.plotResidNormal = 1;
    context.options.plotOutlierStd = context.options.plotOutlierNormal = 1;
    context.options.plotMaxShock = 1;
  } else if (context.options.plotNone == 0) {
    // RESIDUAL (or OUTLIER) without a bracketed list asks for both of its plots.
    const bool residualStd = given(node, proc::kResidualStd);
    const bool residualNormal = given(node, proc::kResidualNormal);
    const bool residualBoth = given(node, proc::kResidual) && !residualStd && !residualNormal;
    context.options.plotResidStd = residualStd || residualBoth ? 1 : 0;
    context.options.plotResidNormal = residualNormal || residualBoth ? 1 : 0;
    const bool outlierStd = given(node, proc::kOutlierStd);
    const bool outlierNormal = given(node, proc::kOutlierNormal);
    // OUTLIER alone gives both outlier plots; with only the normal plot listed, outlierBoth is
    // false and just that plot is set.
    const bool outlierBoth = given(node, proc::kOutlier) && !outlierStd && !outlierNormal;
    context.options.plotOutlierStd = outlierStd || outlierBoth ? 1 : 0;
    context.options.plotOutlierNormal = outlierNormal || outlierBoth ? 1 : 0;
    context.options.plotMaxShock = flagValue(node, proc::kMaxShock);
  }
  context.options.plotResidStd = 1;
}

// A refused or unopened store: its message (the check's code is the message number) and the end
// of the step.
[[noreturn]] void failStore(SspContext& context, const ProcStatement& node, int32_t slot,
                            int32_t code) {
  const ProcWord* word = slotWord(node, slot);
  const std::string name = word != nullptr ? word->text : "";
  // The message points to the store name when there is one and to the statement otherwise.
  const int32_t line = word != nullptr ? word->line : node.line;
  const int32_t column = word != nullptr ? word->column : node.column;
  // These are the codes that sspCheckStoreName uses as message numbers. Any other code is a host
  // status from opening an input store and is shown as eight hexadecimal digits, so 10 reads
  // 0x0000000A.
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
  int32_t code = sspCheckStoreName(node, proc::kOutStore, true, &context.options.store, opener);
  if (code != 0) failStore(context, node, proc::kOutStore, code);
  // A zero code also means that no store was named, so the handle is what tells whether one was
  // opened.
  if (context.options.store.handle != nullptr) {
    // idCount comes from readId, which therefore has to run earlier.
    if (context.decls.idCount == 0)
      failWith(context, kMsgStoreNeedsId, node, {storeText(node, proc::kOutStore)});
    context.options.outStoreCount = static_cast<int32_t>(slotNumber(node, proc::kOutStoreCount, 0));
    context.options.outStore = 1;
    // An output store ends the reading here, so an input store named on the same statement is not
    // opened. Both share the one record in options.store.
    return;
  }
  code = sspCheckStoreName(node, proc::kInStore, false, &context.options.store, opener);
  if (code != 0) failStore(context, node, proc::kInStore, code);
  if (context.options.store.handle != nullptr) {
    if (context.decls.idCount == 0)
      failWith(context, kMsgStoreNeedsId, node, {storeText(node, proc::kInStore)});
    context.options.scoreInStore = 1;
  }
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 may have.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The library of a store name written without one: the host's default library (asked with the
// store-name check's two slots), or WORK from a host that names none.
std::string defaultLibrary(int32_t librarySlot, int32_t memberSlot) {
  char buffer[8];
  if (hostDefaultLibrary(procs::procKeptHostVector(), nullptr, buffer, librarySlot, memberSlot) !=
      0)
    return "WORK";
  // The eight characters are blank-padded and need not end in a terminator, so the length is
  // passed explicitly.
  std::string library = upperCase(std::string_view(buffer, sizeof buffer));
  // For an all-blank buffer the search returns npos, adding 1 wraps to 0 and the whole text is
  // erased, which leads to WORK below.
  library.erase(library.find_last_not_of(' ') + 1);
  return library.empty() ? "WORK" : library;
}

bool reservedMember(const std::string& member) {
  // PROFILE and TEMPLAT are matched as beginnings and REGSTRY as a whole name: PROFILE2 is
  // reserved, REGSTRY2 is not. The comparison expects a name already in upper case.
  return (member.size() >= 7 && member.starts_with("PROFILE")) || member == "REGSTRY" ||
         (member.size() >= 7 && member.starts_with("TEMPLAT"));
}

}  // namespace

// Returns 0 for success or for a slot without a name, a message number for a refusal, or the
// host's status when opening an input store fails in another way. The caller's record is written
// only on success, so after any other result it still holds what it had.
int32_t sspCheckStoreName(const ProcStatement& node, int32_t slot, bool forOutput,
                          SspStoreRecord* store, const SspStoreOpener* storeOpener) {
  const ProcWord* word = slotWord(node, slot);
  if (word == nullptr || word->text == nullptr) return 0;
  const std::string_view text(word->text);
  const size_t dot = text.find('.');
  // The text is split at its first period: "lib.mem" gives LIB and MEM, and "a.b.c" gives A and
  // B.C. A name without a period is all member and takes the default library.
  const std::string library = dot == std::string_view::npos ? defaultLibrary(slot, slot + 1)
                                                            : upperCase(text.substr(0, dot));
  const std::string member = upperCase(dot == std::string_view::npos ? text : text.substr(dot + 1));
  if (library.size() > 8) return 111;
  // The record holds at most 32 characters of a member name; a longer one is refused rather
  // than cut to another name.
  if (member.empty() || member.size() > 32) return 111;
  if (library == "QORHELP" || reservedMember(member)) return 112;

  const std::string name = library + "." + member;
  SspStoreRecord opened{};
  // The limits checked above keep the joined name to 41 characters: 8 for the library, one period
  // and 32 for the member.
  std::memcpy(opened.name, name.data(), name.size());
  opened.nameLength = static_cast<int32_t>(name.size());
  // A missing opener counts as a store that cannot be opened. The test comes after the name
  // checks, so a bad name still gets its own code.
  if (storeOpener == nullptr || storeOpener->open == nullptr) return forOutput ? 153 : 154;
  uint8_t tag[64] = {};
  int32_t tagLength = 0;
  const int32_t status = storeOpener->open(storeOpener->context, opened.name, opened.nameLength,
                                           forOutput ? 1 : 0, &opened.handle, tag, &tagLength);
  int32_t refusal = 0;
  if (forOutput) {
    // For output a specific host status is not passed on; each failure to open gives the same
    // code.
    if (status != 0 || opened.handle == nullptr) refusal = 153;
  } else if (status == kSspStoreNotFound) {
    refusal = 154;
  } else if (status != 0) {
    refusal = status;
  } else if (opened.handle == nullptr) {
    // A successful status without a handle is reported like a store that was not found.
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
  // The head of the statement list is taken to be the procedure statement, so an empty list ends
  // the step before anything is read.
  if (context.statements == nullptr) sspFailStep(kSspEndSyntax);
  const ProcStatement& node = *context.statements;
  // This comes first because readBy looks up its columns through the input handle, and readId
  // needs the handle for the label and format.
  readDataSets(context, node);
  readSwitches(context, node);
  readOptimizer(context, node);
  readBy(context);
  readId(context);
  readPrintingAndPlots(context, node);
  // Stores are opened last, after the option conflicts and the ID checks, so a step refused by
  // those has not opened a store.
  readStores(context, node, storeOpener);
}

}  // namespace ssm
