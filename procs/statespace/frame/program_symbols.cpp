// Program symbol utilities of the state space procedure.
#include "procs/statespace/frame/program_symbols.h"

#include <cstring>

#include "runtime/missing.h"

namespace ssm {

namespace {

const HostArrayValue* arrayValue(const HostProgramSymbol* symbol) {
  // The value pointer leads to an array record only for kind 'a'; for other symbols it is the
  // address of a double, so the kind is tested before the cast.
  return symbol->kind == 'a' && symbol->value != nullptr
             ? reinterpret_cast<const HostArrayValue*>(symbol->value)
             : nullptr;
}

bool isDataOrMarked(const HostProgramSymbol* symbol) {
  return symbol->dataVariable > 0 || (symbol->attribute28 & kSspMarkObservationData) != 0;
}

// Matches of one (non-array) symbol in the list, by name or by the compiler's expression test.
int32_t countMatches(const HostProgramSymbol* symbol, HostProgramSymbol* const* list, int32_t count,
                     const SspCompilerRef& compiler) {
  int32_t matches = 0;
  for (int32_t k = 0; k < count; ++k) {
    // Names are compared first, so the compiler is asked only when they differ, and without its
    // operation names alone decide. An entry counts once even if both tests would hold.
    if (sspSymbolEquals(symbol, list[k]) ||
        (compiler.ops != nullptr && compiler.ops->sameExpr != nullptr &&
         compiler.ops->sameExpr(compiler.compiler->symbolTable, symbol->expression,
                                list[k]->expression) != 0))
      ++matches;
  }
  return matches;
}

}  // namespace

bool sspSymbolEquals(const HostProgramSymbol* a, const HostProgramSymbol* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  // The lengths are compared before the bytes, so memcmp does not read past the shorter name.
  return a->length == b->length && a->type == b->type &&
         std::memcmp(a->name, b->name, a->length) == 0;
}

bool sspFindDuplicateSymbol(HostProgramSymbol* const* list, int32_t count, int32_t* index) {
  // The lowest first position wins, not the closest pair: for x, y, y, x the index is 0. Without a
  // duplicate, *index is left untouched.
  for (int32_t i = 0; i + 1 < count; ++i)
    for (int32_t j = i + 1; j < count; ++j)
      if (sspSymbolEquals(list[i], list[j])) {
        if (index != nullptr) *index = i;
        return true;
      }
  return false;
}

bool sspHasDuplicateInt(const int32_t* values, int32_t count) {
  for (int32_t i = 0; i + 1 < count; ++i)
    for (int32_t j = i + 1; j < count; ++j)
      if (values[i] == values[j]) return true;
  return false;
}

int32_t sspFindSymbol(const HostProgramSymbol* symbol, HostProgramSymbol* const* list,
                      int32_t count) {
  for (int32_t k = 0; k < count; ++k)
    if (sspSymbolEquals(symbol, list[k])) return k + 1;
  return 0;
}

bool sspFindCommonSymbol(HostProgramSymbol* const* a, int32_t countA, HostProgramSymbol* const* b,
                         int32_t countB, int32_t* index) {
  // The index stored for list a is 0-based, unlike the 1-based position from sspFindSymbol, whose
  // 0 means absent.
  for (int32_t i = 0; i < countA; ++i)
    if (sspFindSymbol(a[i], b, countB) != 0) {
      if (index != nullptr) *index = i;
      return true;
    }
  return false;
}

int32_t sspCountSymbolRefs(const HostProgramSymbol* symbol, HostProgramSymbol* const* list,
                           int32_t count, const SspCompilerRef& compiler) {
  if (const HostArrayValue* array = arrayValue(symbol)) {
    // The counts are not summed: elements with 0, 2 and 1 matches give 2.
    for (int32_t e = 0; e < array->count; ++e)
      if (const int32_t matches = countMatches(array->elements[e], list, count, compiler);
          matches > 0)
        return matches;
    return 0;
  }
  return countMatches(symbol, list, count, compiler);
}

bool sspSymbolVaries(HostProgramSymbol* symbol, const SspCompilerRef& compiler) {
  // For the symbol itself only the data-set number counts; the observation-data mark is looked at
  // on the symbols it uses.
  if (symbol->dataVariable > 0) return true;
  const HostCompilerOps* ops = compiler.ops;
  if (ops == nullptr || ops->hasRefs == nullptr || ops->nextRef == nullptr) return false;
  HostProgram* table = compiler.compiler->symbolTable;
  if (ops->hasRefs(table, symbol) == 0) return false;
  // A null cursor starts the walk, and each symbol returned is passed back to get the next.
  for (HostProgramSymbol* used = ops->nextRef(table, symbol, nullptr); used != nullptr;
       used = ops->nextRef(table, symbol, used)) {
    if (isDataOrMarked(used)) return true;
    // An array that is used counts as varying when one of its direct elements does; arrays nested
    // inside it are not opened.
    if (const HostArrayValue* array = arrayValue(used))
      for (int32_t e = 0; e < array->count; ++e)
        if (isDataOrMarked(array->elements[e])) return true;
  }
  return false;
}

int32_t sspFetchSymbolValues(HostProgramSymbol* const* list, int32_t count, double* out) {
  // The fourth argument selects the template overload, so this call does not recurse.
  return sspFetchSymbolValues(list, count, out, sspHeldValue);
}

void sspScatterItemValues(const double* values, HostProgramSymbol* const* list, int32_t count) {
  sspScatterItemValues(values, list, count, sspHeldValue);
}

void sspGatherItemValues(HostProgramSymbol* const* symbols, double* packed, int32_t rows,
                         int32_t columns) {
  // With 3 rows and 2 columns, symbols 0, 2, 3, 4 and 5 fill five packed values; symbol 1 lies
  // above the diagonal and is skipped.
  sspGatherItemValues(symbols, packed, rows, columns, sspHeldValue);
}

}  // namespace ssm
