// Declared-name clashes, data set identity, name widths and variable names and labels.
#include "procs/statespace/statements/name_checks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "procs/common/text_helpers.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "tidemark/host/step_services_abi.h"

namespace ssm {
namespace {

// Names clash when their lengths, kinds and bytes are equal.
bool sameName(const HostProgramSymbol* a, const HostProgramSymbol* b) {
  // The length test comes first, so memcmp compares the same number of bytes on both sides. Bytes
  // are compared as stored, with no case folding here, and two symbols of different kinds do not
  // clash even when their text is equal.
  return a->length == b->length && a->kind == b->kind &&
         std::memcmp(a->name, b->name, a->length) == 0;
}

// Appends the entries of one declaration list to the working list. Nothing is filtered, so a name
// that stands in two lists gets two entries, which is what the pairwise comparison looks for.
void addAll(const SspCompilerRef& c, SspSymbolList& all, const SspSymbolList& list) {
  for (int32_t k = 0; k < list.count; ++k)
    if (c.ops->listAddVar(&all, list.items[k], c.compiler) != 0) sspFailStep(kSspEndNoMemory);
}

// The data set a statement names, as one text: the library (WORK when none is written) and
// the member, in upper case.
std::string dataSetIdentity(const SspDataSetSpec& spec) {
  // An empty text means that no data set is named. checkDataSets leaves such specs out, so two
  // absent data sets are not taken for the same one.
  if (spec.set == 0 || spec.name == nullptr || spec.name->text == nullptr) return {};
  std::string name = spec.name->text;
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // With the default library written out, "scores" and "work.Scores" both become WORK.SCORES and
  // compare equal.
  return name.find('.') == std::string::npos ? "WORK." + name : name;
}

// Compares the data sets of the step in pairs and warns at the later one of each equal pair. Three
// specs that name one data set give three warnings: first with second, first with third, second
// with third.
void checkDataSets(const SspContext& context) {
  std::vector<const SspDataSetSpec*> present;
  // Takes the place of the OUTPUT data set when there is no OUTPUT statement, so that the list
  // below holds no null pointer.
  const SspDataSetSpec none{};
  for (const SspDataSetSpec* spec :
       {&context.data.inputData,
        context.decls.outputDecl != nullptr ? &context.decls.outputDecl->out : &none,
        &context.options.parmInData, &context.options.outStateData, &context.options.outDeltaData,
        &context.options.parmOutData})
    if (!dataSetIdentity(*spec).empty()) present.push_back(spec);
  // A spec in `present` has a non-empty identity, hence a non-null name, so its line and column
  // can be read without another test.
  for (size_t a = 0; a < present.size(); ++a)
    for (size_t b = a + 1; b < present.size(); ++b)
      if (dataSetIdentity(*present[a]) == dataSetIdentity(*present[b]))
        sspMessage(context.host, kProcWarning, kMsgSameDataSet, {dataSetIdentity(*present[a])},
                   present[b]->name->line, present[b]->name->column);
}

// Succeeds only for a symbol that is a variable of the opened input data set. Symbols number data
// variables from 1 and the host call from 0, hence the subtraction; a number of 0 or less means
// there is nothing to ask the host for. On false, `info` should not be used.
bool variableInfo(const SspContext& context, const HostProgramSymbol* symbol,
                  ProcVariableInfo& info) {
  return symbol != nullptr && symbol->dataVariable > 0 && context.host != nullptr &&
         context.host->variableInfo != nullptr && context.data.inputData.handle != nullptr &&
         context.host->variableInfo(context.data.inputData.handle, symbol->dataVariable - 1,
                                    &info) == 0;
}

int32_t textLength(const char* text) {
  return text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
}

// Raises the width and does not lower it, so several lists can share one width in any order. The
// caller has to set the width to zero before the first list.
void raiseToNames(int32_t& width, const SspSymbolList& names) {
  for (int32_t k = 0; k < names.count; ++k)
    width = std::max<int32_t>(width, names.items[k]->length);
}

}  // namespace

// Gathers the declared names into one list, looks for a clash within that list, then for one
// between the list and the other program symbols. The first clash found ends the search, so one
// message is issued at most.
int32_t sspCheckNameClashes(SspContext& context) {
  const SspCompilerRef c{context.compiler, context.compilerOps};
  SspSymbolList all{};
  addAll(c, all, context.decls.parmSymbols);
  // EVAL names are held in their declaration records and not in a symbol list, so they are added
  // one by one; a record without a name is skipped.
  for (int32_t e = 0; e < context.decls.evalDeclCount; ++e)
    if (context.decls.evalDecls[e].name != nullptr &&
        c.ops->listAddVar(&all, context.decls.evalDecls[e].name, c.compiler) != 0)
      sspFailStep(kSspEndNoMemory);
  addAll(c, all, context.decls.trendNames);
  addAll(c, all, context.decls.stateNames);
  addAll(c, all, context.decls.compNames);
  addAll(c, all, context.decls.irregNames);

  const HostProgramSymbol* clash = nullptr;
  for (int32_t i = 0; i < all.count && clash == nullptr && all.count > 1; ++i)
    for (int32_t j = i + 1; j < all.count && clash == nullptr; ++j)
      if (sameName(all.items[i], all.items[j])) clash = all.items[i];
  // This second pass runs only when the declared names are distinct among themselves and the
  // compiler can list its symbols.
  if (clash == nullptr && c.ops->firstSymbol != nullptr)
    for (const HostProgramSymbol* s = c.ops->firstSymbol(c.compiler);
         s != nullptr && clash == nullptr; s = s->next) {
      // A declared symbol is itself in the program's symbol chain and would match its own entry in
      // `all`. Without this test every declared name found there would be reported as a clash.
      if ((s->attribute28 & kSspMarkDeclared) != 0) continue;
      for (int32_t k = 0; k < all.count && clash == nullptr; ++k)
        if (sameName(s, all.items[k])) clash = s;
    }
  // The text is copied and the list freed before the message, because sspFailStep does not return
  // and a later free would not be reached.
  const std::string clashName = sspSymbolName(clash);
  if (c.ops->freeList != nullptr) c.ops->freeList(&all);
  if (clash != nullptr) {
    sspMessage(context.host, kProcError, kMsgNameClash, {clashName});
    sspFailStep(kSspEndStatement);
  }
  // Reached only when no names clash. It issues warnings alone, so the result is still 0.
  checkDataSets(context);
  return 0;
}

void sspMeasureNames(SspContext& context) {
  // The widths are built up by taking maxima, so they start from zero; otherwise widths of an
  // earlier call would remain.
  context.decls.maxCompNameLen = context.decls.maxParmNameLen = context.decls.maxVarNameLen = 0;
  raiseToNames(context.decls.maxParmNameLen, context.decls.parmSymbols);
  // State, component, trend and irregular names share one width with the resolved lag names below,
  // so the column fits the longest of them: lengths 5, 12 and 8 give 12.
  raiseToNames(context.decls.maxCompNameLen, context.decls.stateNames);
  raiseToNames(context.decls.maxCompNameLen, context.decls.compNames);
  raiseToNames(context.decls.maxCompNameLen, context.decls.trendNames);
  raiseToNames(context.decls.maxCompNameLen, context.decls.irregNames);
  // Declaration d and entry d of deplagNames must belong together, since one index reads both.
  // Unresolved declarations do not count towards the width.
  for (int32_t d = 0; d < context.decls.deplagDeclCount && context.decls.deplagDecls != nullptr;
       ++d)
    if (context.decls.deplagDecls[d].resolved != 0)
      context.decls.maxCompNameLen = std::max<int32_t>(context.decls.maxCompNameLen,
                                                       context.decls.deplagNames.items[d]->length);

  context.decls.maxResponseNameWidth = context.decls.maxResponseLabelWidth = 0;
  context.decls.maxRegressorNameWidth = context.decls.maxRegressorLabelWidth = 0;
  for (int32_t m = 0; m < context.decls.modelCount; ++m) {
    const SspModelDecl& model = context.decls.modelDecls[m];
    ProcVariableInfo info{};
    // For a response in the input data set, the name and label come from the data set. Any other
    // response has no such record and its symbol name raises maxVarNameLen alone.
    if (variableInfo(context, model.response, info)) {
      context.decls.maxResponseNameWidth =
          std::max(context.decls.maxResponseNameWidth, textLength(info.name));
      context.decls.maxResponseLabelWidth =
          std::max(context.decls.maxResponseLabelWidth, textLength(info.label));
      context.decls.maxVarNameLen = std::max(context.decls.maxVarNameLen, textLength(info.name));
    } else if (model.response != nullptr) {
      context.decls.maxVarNameLen =
          std::max<int32_t>(context.decls.maxVarNameLen, model.response->length);
    }
    // A regressor's symbol name counts towards maxVarNameLen whether or not the data set knows it.
    // The regressor width takes the data set's name when there is one and the symbol's name
    // otherwise; labels come from the data set alone, and a missing label counts as 0.
    for (int32_t k = 0; k < model.regressionVariables.count; ++k) {
      const HostProgramSymbol* regressor = model.regressionVariables.items[k];
      context.decls.maxVarNameLen =
          std::max<int32_t>(context.decls.maxVarNameLen, regressor->length);
      ProcVariableInfo regressorInfo{};
      if (variableInfo(context, regressor, regressorInfo)) {
        context.decls.maxRegressorNameWidth =
            std::max(context.decls.maxRegressorNameWidth, textLength(regressorInfo.name));
        context.decls.maxRegressorLabelWidth =
            std::max(context.decls.maxRegressorLabelWidth, textLength(regressorInfo.label));
      } else {
        context.decls.maxRegressorNameWidth =
            std::max<int32_t>(context.decls.maxRegressorNameWidth, regressor->length);
      }
    }
  }
}

void sspColumnNameAndLabel(ProcHost* host, ProcDataSet* data, int32_t variable, SspNameBuffer* name,
                           SspLabelBuffer* label) {
  // The host numbers variables from 0, so variable 1 is asked for as 0. If the call fails,
  // whatever it may have written to `info` is dropped, and both buffers get length 0. Either
  // buffer pointer may be null when the caller does not want that part.
  ProcVariableInfo info{};
  if (host == nullptr || host->variableInfo == nullptr ||
      host->variableInfo(data, variable - 1, &info) != 0)
    info = ProcVariableInfo{};
  if (name != nullptr) {
    // The stored length is cut to the buffer size, so it agrees with the text: a name of 40
    // characters is stored as 32. The text has no terminating null when it fills the buffer, so
    // readers must use the length.
    const int32_t length = std::min<int32_t>(textLength(info.name), sizeof name->text);
    name->length = static_cast<int16_t>(length);
    ucpCopyBlankPadded(info.name, length, name->text, sizeof name->text);
  }
  if (label != nullptr) {
    // The same rule with 256 characters; a label of 300 is stored as 256.
    const int32_t length = std::min<int32_t>(textLength(info.label), sizeof label->text);
    label->length = static_cast<int16_t>(length);
    ucpCopyBlankPadded(info.label, length, label->text, sizeof label->text);
  }
}

}  // namespace ssm
