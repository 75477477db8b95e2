// The optimizer-options bridge `qorcedar`: its reader turns the NLOPTIONS statement record into
// the optimizer options block that the optimization service reads. The options the service
// acts on go to their fields; the others are checked by the grammar, kept out of the block and
// named back to the caller, so that the user learns which options had no effect.
#include "host/optimizer/nloptions_bridge.h"

#include <cstring>
#include <new>
#include <string>

#include "runtime/missing.h"
#include "tidemark/host/nloptions_abi.h"

namespace host {
namespace {

// The slot is not range-checked, so it must index the record's values array. Null means the option
// was not written, which keeps an omitted option apart from one given as 0; the pointer looks into
// the statement and lives no longer than it.
const ProcValue* given(const ProcStatement& statement, int slot) {
  const ProcValue& value = statement.values[slot];
  return value.present ? &value : nullptr;
}

// Print levels of the service: 0 nothing, 1 a summary, 2 the iteration history, 3 everything.
int32_t printLevelOf(const ProcStatement& s) {
  // Levels are tested from the highest down, so the most detailed request wins: PHISTORY together
  // with PSHORT gives 2, and adding PALL gives 3.
  if (procFlag(&s, kNlPall) || procFlag(&s, kNlPLong) || procFlag(&s, kNlPHistParms)) return 3;
  if (procFlag(&s, kNlPHistory)) return 2;
  if (procFlag(&s, kNlPShort) || procFlag(&s, kNlPSummary)) return 1;
  return 0;
}

// Options the service has no field for, by slot and by flag.
struct Named {
  int slot;
  const char* name;
};
// Table order, not the order in the user's statement, decides the order in which ignored options
// are named.
constexpr Named kUnusedValues[] = {{kNlAbsFConv, "ABSFCONV="},
                                   {kNlAbsGConv, "ABSGCONV="},
                                   {kNlAbsXConv, "ABSXCONV="},
                                   {kNlFConv2, "FCONV2="},
                                   {kNlGConv2, "GCONV2="},
                                   {kNlMinIter, "MINITER="},
                                   {kNlRestart, "RESTART="},
                                   {kNlUpdate, "UPDATE="},
                                   {kNlFSize, "FSIZE="},
                                   {kNlXSize, "XSIZE="},
                                   {kNlInfStep, "INFSTEP="},
                                   {kNlLsPrecision, "LSPRECISION="},
                                   {kNlVersion, "VERSION="},
                                   {kNlHesCal, "HESCAL="},
                                   {kNlSingular, "SINGULAR="},
                                   {kNlASingular, "ASINGULAR="},
                                   {kNlMSingular, "MSINGULAR="},
                                   {kNlVSingular, "VSINGULAR="},
                                   {kNlCovFuzz, "COVFUZZ="},
                                   {kNlLcEpsilon, "LCEPSILON="},
                                   {kNlLcDeact, "LCDEACT="},
                                   {kNlLcSingular, "LCSINGULAR="},
                                   {kNlRandom, "RANDOM="},
                                   {kNlSocket, "SOCKET="}};
// Flags carry no value, so they are tested with procFlag rather than given, and their names have
// no equals sign.
constexpr Named kUnusedFlags[] = {{kNlInHessian, "INHESSIAN"},
                                  {kNlDiaHes, "DIAHES"},
                                  {kNlDampStep, "DAMPSTEP"},
                                  {kNlNoMiss, "NOMISS"}};

// Cuts the text to fit and terminates it whenever there is room for a byte. With size 9, "MINITER=
// NOMISS" becomes "MINITER=" and the terminator. A null or empty buffer is skipped, so callers may
// decline the text.
void copyText(const std::string& text, char* out, int64_t size) {
  if (out == nullptr || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

int32_t readOptions(NloptionsReader*, NloptionsBlock* block, const ProcStatement* statement,
                    char* ignored, int64_t ignoredSize) {
  // On this path the block is left untouched and the buffer holds an error message instead of
  // option names; only the return value tells the two apart.
  if (block == nullptr || statement == nullptr || statement->values == nullptr) {
    copyText("no NLOPTIONS statement record was given", ignored, ignoredSize);
    return 1;
  }
  const ProcStatement& s = *statement;
  // Must come before any field is set. Integer fields whose option is absent keep this 0.
  std::memset(block, 0, sizeof *block);
  // Zero could be a real value for these, such as a target objective of 0, so absence is marked
  // with the missing value instead.
  for (double* unset :
       {&block->stepFraction, &block->stepTolerance, &block->gradientTolerance, &block->maxStep,
        &block->maxIterations, &block->targetObjective, &block->objectiveCeiling,
        &block->functionTolerance, &block->differenceStep, &block->maxSeconds})
    *unset = kRtMissing;
  block->enabled = 1;
  // Writes only when the option was given, so an absent one keeps the missing value set above.
  auto number = [&](int slot, double& field) {
    if (const ProcValue* value = given(s, slot)) field = value->number;
  };
  number(kNlMaxIter, block->maxIterations);
  number(kNlMaxTime, block->maxSeconds);
  number(kNlAbsConv, block->targetObjective);
  number(kNlFConv, block->functionTolerance);
  number(kNlGConv, block->gradientTolerance);
  number(kNlXConv, block->stepTolerance);
  number(kNlMaxStep, block->maxStep);
  number(kNlInStep, block->stepFraction);
  if (const ProcValue* value = given(s, kNlMaxFunc))
    block->maxFunctionCalls = static_cast<int32_t>(value->number);
  if (const ProcValue* value = given(s, kNlTechnique))
    block->techniqueCode = static_cast<uint8_t>(value->number);
  // One option fills two fields, the same number at two widths; they must stay in step.
  if (const ProcValue* value = given(s, kNlLineSearch)) {
    block->lineSearch = static_cast<int32_t>(value->number);
    block->lineSearchCode = static_cast<uint8_t>(value->number);
  }
  block->printLevel = printLevelOf(s);

  std::string unused;
  // Separates names with single spaces and none at the ends: FCONV2= and DAMPSTEP give "FCONV2=
  // DAMPSTEP".
  auto name = [&unused](const char* option) {
    if (!unused.empty()) unused.push_back(' ');
    unused.append(option);
  };
  for (const Named& named : kUnusedValues)
    if (given(s, named.slot) != nullptr) name(named.name);
  for (const Named& named : kUnusedFlags)
    if (procFlag(&s, named.slot)) name(named.name);
  // Reached also when nothing was ignored, which leaves an empty string rather than the buffer's
  // old content.
  copyText(unused, ignored, ignoredSize);
  return 0;
}

// Pairs with the new in qorcedarEntry: a reader is freed through its own release pointer.
void release(NloptionsReader* reader) { delete reader; }

// Each call makes a separate reader owned by the caller, or returns null when memory runs out.
NloptionsReader* qorcedarEntry() {
  auto* reader = new (std::nothrow) NloptionsReader{};
  if (reader == nullptr) return nullptr;
  reader->release = release;
  reader->readOptions = [](NloptionsReader* self, NloptionsBlock* block,
                           const ProcStatement* statement, char* ignored, int64_t size) {
    // Building the list of names can throw when memory runs out, and the exception must not cross
    // the bridge. The block is already filled by then, but the ignored buffer has not been
    // written.
    try {
      return readOptions(self, block, statement, ignored, size);
    } catch (...) {
      return int32_t{1};
    }
  };
  return reader;
}

}  // namespace

void* hostBridgeEntry(std::string_view name) {
  if (name == kNloptionsBridgeName) {
    // The typed variable makes the compiler check the signature before the cast erases it. The
    // caller must cast back to the same type before calling; nothing is created here.
    NloptionsBridgeEntry entry = qorcedarEntry;
    return reinterpret_cast<void*>(entry);
  }
  return nullptr;
}

}  // namespace host
