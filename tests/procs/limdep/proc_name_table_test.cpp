// The step's name table (101 buckets by effNameHash, case-insensitive, trailing blanks
// insignificant), the growable pointer and integer vectors, and the out-of-memory rule.
#include "procs/limdep/frame/name_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ldv_test_support.h"
#include "procs/limdep/frame/growable_arrays.h"

namespace {

using ldvtest::Step;

// Buckets from an independent implementation of the hash (Python: XOR of
// int.from_bytes(chunk, "big") over 4-byte chunks, modulo 101).
TEST(LdvNameTableTest, HashOfFourByteChunks) {
  // "X1" is the single short chunk 0x5831 = 22577, and 22577 - 223 * 101 = 54. In "ABCDE" the
  // fifth byte is a chunk of its own and changes only the low byte, 0x44 ^ 0x45 = 0x01. That makes
  // the value 67 smaller than for "ABCD", so the bucket is 22 - 67 + 101 = 56.
  struct Case {
    const char* text;
    uint32_t bucket;
  } const cases[] = {{"X1", 54},    {"INTERCEPT", 40}, {"ABCD", 22},
                     {"ABCDE", 56}, {"_SIGMA.Y", 95},  {"", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(limdep::effNameHash(c.text, 101, static_cast<int64_t>(std::strlen(c.text))), c.bucket)
        << c.text;
}

TEST(LdvNameTableTest, LookupsIgnoreCaseAndTrailingBlanks) {
  Step step;
  limdep::ProcedureContext& k = step.context;
  int32_t existed = -1;
  limdep::NameEntry* x1 =
      limdep::ldvFindOrAddName(k, "X1", 2, "label", 5, limdep::kNameRegressor, &existed);
  EXPECT_EQ(existed, 0);
  EXPECT_STREQ(x1->name, "X1");
  EXPECT_STREQ(x1->label, "label");
  // Two characters and the terminating zero.
  EXPECT_EQ(x1->nameSize, 3u);
  EXPECT_EQ(limdep::ldvFindName(k, "x1", 2), x1);
  EXPECT_EQ(limdep::ldvFindName(k, "X1  ", 4), x1);
  // A stored name that is a prefix of the one looked up must not match.
  EXPECT_EQ(limdep::ldvFindName(k, "X12", 3), nullptr);
  // Adding a name that is there already returns the same entry and merges the new flag into its
  // flags, so one name can be both a regressor and a CLASS variable. The count stays 1.
  EXPECT_EQ(limdep::ldvFindOrAddName(k, "x1", 2, "", 0, limdep::kNameClass, &existed), x1);
  EXPECT_EQ(existed, 1);
  EXPECT_EQ(x1->flags, limdep::kNameRegressor | limdep::kNameClass);
  EXPECT_EQ(k.names.count, 1);
  EXPECT_EQ(k.names.buckets[54], x1);
}

TEST(LdvNameTableTest, NamesOfOneBucketAreBothFoundTheLaterFirst) {
  // X17 and X30 share bucket 42 (the same independent hash).
  Step step;
  limdep::ProcedureContext& k = step.context;
  // The last argument may be null when the caller does not need to know whether the name existed.
  // 0x583137 and 0x583330 both leave 42 modulo 101, which puts the two names in one chain.
  limdep::NameEntry* a = limdep::ldvFindOrAddName(k, "X17", 3, "", 0, 0, nullptr);
  limdep::NameEntry* b = limdep::ldvFindOrAddName(k, "X30", 3, "", 0, 0, nullptr);
  // A new entry goes to the head of its chain and points to the former head, so finding X17 has to
  // step past X30.
  EXPECT_EQ(k.names.buckets[42], b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(limdep::ldvFindName(k, "x17", 3), a);
  EXPECT_EQ(limdep::ldvFindName(k, "x30", 3), b);
}

// The failure arrives as a thrown step end, not as a null entry, so callers need no check of the
// result. The logged message names the size of the entry that was asked for.
TEST(LdvNameTableTest, AnEntryThePoolCannotGiveEndsTheStepWith1016) {
  Step step(64);  // room for no entry
  try {
    limdep::ldvFindOrAddName(step.context, "X1", 2, "", 0, 0, nullptr);
    FAIL() << "the step went on";
  } catch (const procs::ProcStepEnd& end) {
    EXPECT_EQ(end.status, kProcStatusNoMemory);
  }
  ASSERT_EQ(step.log.lines.size(), 1u);
  EXPECT_NE(step.log.lines[0].find(std::to_string(sizeof(limdep::NameEntry))), std::string::npos);
}

TEST(LdvVectorsTest, PointerVectorsGrowByDoubling) {
  Step step;
  limdep::ProcedureContext& k = step.context;
  limdep::PtrVector v{};  // zero-filled: a valid empty vector
  int items[40];
  // Capacity after the number of pushes in the same place of the next array. Growth waits until
  // the vector is full: the 16th item still fits, the 17th doubles 16 to 32 and the 33rd doubles
  // 32 to 64.
  const int32_t expected[] = {16, 16, 32, 64};
  const int pushes[] = {1, 16, 17, 33};
  int pushed = 0;
  for (int i = 0; i < 4; ++i) {
    while (pushed < pushes[i]) limdep::ldvPtrVectorPush(k, v, &items[pushed++]);
    EXPECT_EQ(v.capacity, expected[i]) << pushes[i];
  }
  EXPECT_EQ(v.count, 33);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(v.items[i], &items[i]);
  limdep::ldvPtrVectorPushUnique(k, v, &items[5]);
  EXPECT_EQ(v.count, 33);
  limdep::ldvPtrVectorRemove(k, v, &items[39]);  // absent
  EXPECT_EQ(v.count, 33);
  // Removal closes the gap and keeps the order: items[6] moves to place 5 and the last item,
  // items[32], from place 32 to 31. Indexes taken before a removal are stale after it.
  limdep::ldvPtrVectorRemove(k, v, &items[5]);
  EXPECT_EQ(v.count, 32);
  EXPECT_EQ(v.items[4], &items[4]);
  EXPECT_EQ(v.items[5], &items[6]);
  EXPECT_EQ(limdep::ldvPtrVectorIndexOf(k, v, &items[5]), -1);
  EXPECT_EQ(limdep::ldvPtrVectorIndexOf(k, v, &items[32]), 31);
  limdep::PtrVector copy{};
  limdep::ldvPtrVectorCopy(k, v, copy, step.pool);
  ASSERT_EQ(copy.count, 32);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(copy.items[i], v.items[i]);
  limdep::PtrVector* made = limdep::ldvNewPtrVector(k, 5);
  // The requested capacity is taken as it is, unlike the 16 that a zero-filled vector gets at its
  // first push.
  EXPECT_EQ(made->capacity, 5);
  EXPECT_EQ(made->count, 0);
}

TEST(LdvVectorsTest, IntegerVectorsGrowByHalfAndMatchInOrder) {
  limdep::LdvPool pool;
  limdep::IntVector v{};
  ASSERT_EQ(limdep::ldvIntVectorInit(v, pool, 10), 0);
  EXPECT_EQ(v.capacity, 64);  // at least 64
  // The 65th push finds 64 places taken and grows them by half to 96. The last value is 3 * 65 =
  // 195.
  for (int32_t i = 1; i <= 65; ++i) ASSERT_EQ(limdep::ldvIntVectorPush(v, 3 * i), 0);
  EXPECT_EQ(v.capacity, 96);
  EXPECT_EQ(v.items[64], 195);
  // The observation numbers 3, 6, ... are matched in order as a later pass meets them.
  int32_t matched = 0;
  // The cursor moves on only when the number equals the item it stands at, so both the vector and
  // the numbers asked for must ascend. Of 1 to 200, the 65 multiples of 3 up to 195 match.
  for (int32_t obs = 1; obs <= 200; ++obs) matched += limdep::ldvIntVectorMatchNext(v, obs);
  EXPECT_EQ(matched, 65);
  EXPECT_EQ(v.cursor, 65);
  EXPECT_EQ(limdep::ldvIntVectorMatchNext(v, 198), 0);  // at the end
  EXPECT_EQ(v.cursor, 65);

  // Integer vectors report a failure by returning 1 and do not end the step. 64 integers take 256
  // bytes: too many for 100, within 300, but the growth to 96 integers needs 384.
  limdep::LdvPool tiny(100);
  limdep::IntVector w{};
  EXPECT_EQ(limdep::ldvIntVectorInit(w, tiny, 10), 1);  // 64 integers do not fit
  limdep::LdvPool small(300);
  ASSERT_EQ(limdep::ldvIntVectorInit(w, small, 10), 0);
  for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(limdep::ldvIntVectorPush(w, i), 0);
  EXPECT_EQ(limdep::ldvIntVectorPush(w, 64), 1);  // growing fails: unchanged
  EXPECT_EQ(w.count, 64);
  EXPECT_EQ(w.capacity, 64);
}

}  // namespace
