// The frame of the operation-table words: what each kind of failure of a word's body gives the
// caller, a trap ending a guarded word, and the busy mark cleared on every way out.
#include "runtime/table_word.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "host/platform/host.h"
#include "runtime/host_binding.h"
#include "runtime/trap_math.h"

namespace {

// In order: the status for std::bad_alloc, for any other exception, and for a trap. The three
// differ, so a result tells which path was taken.
constexpr RtWordStatuses kStatuses{-1, -9, -16};

struct OtherFailure {};
int gCalls = 0;

int32_t statusWord(int32_t kind) {
  // Counted before the throws, so a failing run counts too.
  ++gCalls;
  if (kind == 1) throw std::bad_alloc();
  if (kind == 2) throw OtherFailure();
  return 7;
}
int* pointerWord(int32_t kind) {
  // Static, so the address stays valid after the return and a non-null result means the body
  // finished.
  static int value = 0;
  statusWord(kind);
  return &value;
}
void voidWord(int32_t kind) { statusWord(kind); }

TEST(TableWord, EachFailureOfTheBodyBecomesItsStatusAndNothingLeavesTheWord) {
  struct Case {
    int32_t kind;
    int32_t status;
    bool pointer;
  };
  for (const Case c : {Case{0, 7, true}, Case{1, -1, false}, Case{2, -9, false}}) {
    gCalls = 0;
    EXPECT_EQ((rtNoThrowWord<statusWord, kStatuses>(c.kind)), c.status) << c.kind;
    EXPECT_EQ((rtNoThrowWord<pointerWord, kStatuses>(c.kind)) != nullptr, c.pointer) << c.kind;
    EXPECT_NO_THROW((rtNoThrowWord<voidWord, kStatuses>(c.kind))) << c.kind;
    // The pointer and void words both go through statusWord, so the three calls add up to 3 for
    // each kind.
    EXPECT_EQ(gCalls, 3) << "each word ran its body once";
  }
}

TEST(TableWord, TheBusyMarkIsClearedByReturnAndByException) {
  std::atomic<int32_t> busy{0};
  auto longWord = [&](bool fail) {
    return rtNoThrow(kStatuses, [&]() -> int32_t {
      RtBusyMark mark;
      if (!mark.enter(busy)) return 4;
      // This mark never enters, so its destruction must not count as leaving.
      RtBusyMark second;
      EXPECT_FALSE(second.enter(busy)) << "a second entry is refused while the first runs";
      if (fail) throw OtherFailure();
      return 0;
    });
  };
  EXPECT_EQ(longWord(true), -9);
  EXPECT_EQ(busy.load(), 0);
  EXPECT_EQ(longWord(false), 0);
  EXPECT_EQ(busy.load(), 0);
  // Set by hand with no RtBusyMark behind it, so the refused call must return 4 and leave the 1 in
  // place.
  busy = 1;  // another caller's run
  EXPECT_EQ(longWord(false), 4);
  EXPECT_EQ(busy.load(), 1) << "a refused entry leaves the other caller's mark";
}

TEST(TableWord, ATrapEndsAGuardedWordWithTheTrapStatusAndTheThreadGoesOn) {
  host::HostOptions options;
  options.readEnvironment = false;
  const std::unique_ptr<host::Host> host = host::Host::create(options);
  rtBindHost(host->services());
  bool cleaned = false;
  double result = 0;
  EXPECT_EQ(rtGuardedWord(
                kStatuses,
                [&] {
                  // 800 is above ln(DBL_MAX), about 709.78, so the trap leaves before the
                  // assignment: result stays 0 and the word gives -16, not 0.
                  result = rtExp(800.0);
                  return 0;
                },
                [&] { cleaned = true; }),
            -16);
  EXPECT_TRUE(cleaned);
  EXPECT_EQ(result, 0);
  // No cleanup routine is passed here; the exception still becomes its own status, not the trap's.
  EXPECT_EQ(rtGuardedWord(kStatuses, []() -> int32_t { throw std::bad_alloc(); }), -1);
  EXPECT_EQ(rtGuardedWord(kStatuses,
                          [&] {
                            result = rtExp(1.0);
                            return 3;
                          }),
            3);
  EXPECT_DOUBLE_EQ(result, std::exp(1.0));
  // Unbound before the host is destroyed at the end of the scope, or later tests would find a
  // dangling binding.
  rtBindHost(nullptr);
}

}  // namespace
