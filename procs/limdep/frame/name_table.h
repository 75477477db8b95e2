// The step's name table: one hashed, case-insensitive table of every variable, effect and
// parameter name, with flags that say what each name stands for. 101 buckets; a name's bucket
// is effNameHash of its upper-cased text without trailing blanks, and names compare as the host
// collates them, trailing blanks insignificant.
#pragma once

#include <cstdint>

namespace limdep {

struct ProcedureContext;
struct ResponseRecord;   // made by the model set-up
struct ParameterRecord;  // made by the parameter list

inline constexpr int32_t kNameBuckets = 101;
inline constexpr int32_t kNameLengthLimit = 256;  // longest name handed to the table

// What a name stands for (the flags word of its entry).
enum NameFlags : uint32_t {
  kNameClass = 0x02,
  kNameParameter = 0x04,
  kNameRegressor = 0x08,
  kNameResponse = 0x10,
  kNameFreq = 0x20,
  kNameLimitVariable = 0x40,
  kNameWeight = 0x80,
  kNameSubject = 0x100,
  kNameRandomEffect = 0x200,
};

struct NameEntry {
  NameEntry* next;  // next entry of the bucket
  uint64_t nameSize;
  int64_t nameLength;
  char* name;  // as first entered, NUL-terminated
  uint64_t labelSize;
  int64_t labelLength;
  char* label;
  ResponseRecord* response;
  void* variableData[2];  // the variable's data, for the model set-up and the levelization
  ParameterRecord* parameter;
  int32_t modelWord;
  uint32_t flags;  // NameFlags; the WEIGHT variable's entry holds its no-normalisation flag
};

struct NameTable {
  NameEntry* buckets[kNameBuckets];
  int32_t count;
  char scratch[kNameLengthLimit];  // the upper-cased copy of the name being looked up
};

// The bucket of `length` bytes: XOR of their big-endian 4-byte chunks (the last one 1 to 3
// bytes), modulo `modulus`, all unsigned 32-bit.
uint32_t effNameHash(const char* bytes, uint32_t modulus, int64_t length);

NameEntry* ldvFindName(ProcedureContext& context, const char* name, int64_t length);
// The entry of the name: an existing one gets `flags` OR-ed in (*existed = 1); a new one is made
// from the step's pool with the name, the label and the flags (*existed = 0). A pool that gives
// no entry ends the step with status 1016. `existed` may be null.
NameEntry* ldvFindOrAddName(ProcedureContext& context, const char* name, int64_t length,
                            const char* label, int64_t labelLength, uint32_t flags,
                            int32_t* existed);

}  // namespace limdep
