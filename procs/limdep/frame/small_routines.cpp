// The procedure's shared small routines. The tree is a threaded AVL tree (Adelson-Velsky and
// Landis): insertion records the path from the deepest unbalanced entry, updates the balances
// along it and restores the height balance with one single or double rotation, keeping the
// threads that link each entry without a child on a side to its in-order neighbour.
#include "procs/limdep/frame/small_routines.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "runtime/missing.h"

namespace limdep {

// Works on memory the caller owns and keeps no state between calls: sorting, field formatting, key
// comparison and a byte-keyed tree. The tree's insert and find both compare raw unsigned bytes, so
// one tree needs the same place and length throughout, and a key must not change while its entry
// is linked. Links hold entry addresses, with the lowest bit telling a thread from a child, so
// linked entries must not move either. ldvCompareKeys serves typed keys instead and plays no part
// in the tree.
int32_t ldvSortValues(double* keys, double* companion, int64_t first, int64_t last) {
  auto swap = [keys, companion](int64_t i, int64_t j) {
    std::swap(keys[i], keys[j]);
    if (companion != nullptr) std::swap(companion[i], companion[j]);
  };
  int64_t stack[62];
  int32_t depth = 0;
  int64_t l = first, r = last;
  while (true) {
    if (r - l > 7) {
      // These swaps leave keys[l + 1] <= keys[l] <= keys[r], with the median at l as the pivot.
      // The two ends then stop the scans below, which have no bounds test of their own.
      swap(l + 1, (l + r) / 2);
      if (keys[l + 1] > keys[r]) swap(l + 1, r);
      if (keys[l] > keys[r]) swap(l, r);
      if (keys[l + 1] > keys[l]) swap(l + 1, l);
      const double pivot = keys[l];
      const double pivotCompanion = companion != nullptr ? companion[l] : 0;
      int64_t i = l + 1, j = r;
      while (true) {
        do ++i;
        while (keys[i] < pivot);
        do --j;
        while (keys[j] > pivot);
        if (j < i) break;
        swap(i, j);
      }
      keys[l] = keys[j];
      keys[j] = pivot;
      if (companion != nullptr) {
        companion[l] = companion[j];
        companion[j] = pivotCompanion;
      }
      // Each pass goes on with at most half of its segment, which holds the pending pairs to the
      // logarithm of the element count. Giving up here leaves the keys only partly sorted, though
      // still paired with their companions.
      if (depth >= 31) return 1;
      // Push the larger part, go on with the smaller.
      if (r - i + 1 >= j - l) {
        stack[2 * depth] = i;
        stack[2 * depth + 1] = r;
        r = j - 1;
      } else {
        stack[2 * depth] = l;
        stack[2 * depth + 1] = j - 1;
        l = i;
      }
      ++depth;
      continue;
    }
    for (int64_t k = l + 1; k <= r; ++k) {  // straight insertion
      const double key = keys[k];
      const double other = companion != nullptr ? companion[k] : 0;
      int64_t m = k - 1;
      for (; m >= l && keys[m] > key; --m) {
        keys[m + 1] = keys[m];
        if (companion != nullptr) companion[m + 1] = companion[m];
      }
      keys[m + 1] = key;
      if (companion != nullptr) companion[m + 1] = other;
    }
    if (depth == 0) return 0;
    --depth;
    l = stack[2 * depth];
    r = stack[2 * depth + 1];
  }
}

uint32_t ldvIntToText(int32_t value, char* field, int32_t width) {
  if (width < 1) return kLdvFieldTooNarrow;
  // Widening before the negation matters for -2147483648, whose magnitude has no int32_t form.
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  int32_t at = width - 1;
  auto full = [field, width] {
    std::memset(field, '*', static_cast<size_t>(width));
    return kLdvFieldTooNarrow;
  };
  // Digits go in from the right, at least one, so 0 prints as "0". With width 5, -42 stands after
  // two blanks; with width 2 the sign finds no room and the field becomes "**".
  do {
    if (at < 0) return full();
    field[at--] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) {
    if (at < 0) return full();
    field[at--] = '-';
  }
  if (at >= 0) std::memset(field, ' ', static_cast<size_t>(at + 1));
  return 0;
}

void ldvTrimBlanks(char* field, int32_t length, char justification, int32_t* contentLength,
                   int32_t* contentStart) {
  int32_t start = 0;
  while (start < length && field[start] == ' ') ++start;
  if (start == length) {
    if (contentLength != nullptr) *contentLength = 0;
    if (contentStart != nullptr) *contentStart = 0;
    return;
  }
  int32_t end = length;
  while (end > start && field[end - 1] == ' ') --end;
  const int32_t n = end - start;
  int32_t target = start;
  switch (justification) {
    case 'L':
    case 'l':
      target = 0;
      break;
    case 'R':
    case 'r':
      target = length - n;
      break;
    case 'C':
    case 'c':
      // For length 10 and n 3 this gives 10 - 14 / 2 = 3, so three blanks stand before the content
      // and four after it.
      target = length - (length + n + 1) / 2;
      break;
    default:
      break;
  }
  if (target != start) {
    std::memmove(field + target, field + start, static_cast<size_t>(n));
    std::memset(field, ' ', static_cast<size_t>(target));
    std::memset(field + target + n, ' ', static_cast<size_t>(length - target - n));
  }
  if (contentLength != nullptr) *contentLength = n;
  if (contentStart != nullptr) *contentStart = target;
}

int32_t ldvHasNaN(const double* values, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (std::isnan(values[i])) return 1;
  return 0;
}

namespace {

uint64_t bitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
bool exponentAllOnes(double value) {
  return (bitsOf(value) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}
// The missing value's code: the complement of the byte after the top 16 bits.
int32_t missingCode(double value) {
  return static_cast<uint8_t>(~static_cast<uint8_t>(bitsOf(value) >> 40));
}
// The order of the missing values: "_" (code 45), "." (46), then .A to .Z.
int32_t missingRank(int32_t code) {
  if (code == 45) return 1;  // the code of "_"
  if (code == 46) return 2;  // the code of "."
  return code - 62;          // .A to .Z
}

}  // namespace

int32_t ldvCompareKeys(const void* a, const void* b, int32_t length, int32_t place) {
  const auto* pa = static_cast<const unsigned char*>(a) + place;
  const auto* pb = static_cast<const unsigned char*>(b) + place;
  if (length > 0) {
    const int c = std::memcmp(pa, pb, static_cast<size_t>(length));
    return c > 0 ? 1 : c < 0 ? -1 : 0;
  }
  if (length == 0) {
    int32_t x, y;
    std::memcpy(&x, pa, 4);
    std::memcpy(&y, pb, 4);
    return x > y ? 1 : x < y ? -1 : 0;
  }
  double x, y;
  std::memcpy(&x, pa, 8);
  std::memcpy(&y, pb, 8);
  const bool xMissing = exponentAllOnes(x) && missingCode(x) != 62;
  if (xMissing) {
    const bool yMissing = exponentAllOnes(y) && missingCode(y) != 62;
    if (!yMissing) return -1;
    const int32_t rx = missingRank(missingCode(x)), ry = missingRank(missingCode(y));
    return rx > ry ? 1 : rx < ry ? -1 : 0;
  }
  if (exponentAllOnes(y)) return 1;
  return x > y ? 1 : x < y ? -1 : 0;
}

int64_t ldvFindNotInSet(const char* text, int64_t length, const char* set, int64_t setLength) {
  if (length <= 0) return -1;
  if (setLength <= 0) return 0;
  for (int64_t i = 0; i < length; ++i)
    if (std::memchr(set, text[i], static_cast<size_t>(setLength)) == nullptr) return i;
  return -1;
}

double ldvDomainErrorValue(int32_t) {
  // volatile keeps the multiplication from being folded or dropped, so it is carried out at run
  // time and raises the condition.
  volatile double big = DBL_MAX;
  volatile double overflow = big * big;  // raises the overflow condition
  (void)overflow;
  return kRtMissing;
}

double ldvArcSineChecked(double x) {
  // Written as a test for being inside the range, so a NaN, which fails both comparisons, takes
  // the error path.
  if (x <= 1 && x >= -1) return std::asin(x);
  return ldvDomainErrorValue(0);
}

int32_t ldvCenterOffset(int32_t width, int32_t lineSize) {
  if (lineSize <= 0 || lineSize < width) return 1;
  return (lineSize - width) / 2 + 1;
}

namespace {

constexpr uintptr_t kNone = 1;
bool isThread(uintptr_t link) { return (link & 1) != 0; }
LdvTreeEntry* target(uintptr_t link) {
  return reinterpret_cast<LdvTreeEntry*>(link & ~uintptr_t{1});
}
uintptr_t childLink(LdvTreeEntry* e) { return reinterpret_cast<uintptr_t>(e); }
uintptr_t threadTo(LdvTreeEntry* e) { return reinterpret_cast<uintptr_t>(e) | 1; }
const unsigned char* keyOf(const LdvTreeEntry* e, int32_t place) {
  return reinterpret_cast<const unsigned char*>(e) + place;
}

}  // namespace

LdvTreeEntry* ldvTreeInsert(LdvTreeEntry** root, LdvTreeEntry* entry, int32_t place,
                            int32_t length) {
  if (*root == nullptr) {
    entry->link[0] = entry->link[1] = kNone;
    entry->balance = 0;
    *root = entry;
    return entry;
  }
  // y: the deepest entry with a nonzero balance on the path (or the root); z its parent (null:
  // the root slot); dirs: the directions taken from y down.
  LdvTreeEntry* z = nullptr;
  LdvTreeEntry* y = *root;
  LdvTreeEntry* q = nullptr;
  LdvTreeEntry* p = *root;
  // An AVL tree's height stays below about 1.45 times log2 of its entry count, so 96 steps are
  // more than an address space can fill.
  uint8_t dirs[96];
  int32_t k = 0;
  int dir = 0;
  while (true) {
    const int c = std::memcmp(keyOf(entry, place), keyOf(p, place), static_cast<size_t>(length));
    // Nothing has been linked or rebalanced yet, so a duplicate key leaves the tree untouched.
    if (c == 0) return p;
    if (p->balance != 0) {
      z = q;
      y = p;
      // Restarting the count keeps dirs[0] as the direction taken at y, which the balance loop
      // below relies on.
      k = 0;
    }
    dir = c > 0 ? 1 : 0;
    dirs[k++] = static_cast<uint8_t>(dir);
    if (isThread(p->link[dir])) break;
    q = p;
    p = target(p->link[dir]);
  }
  // The entry takes over p's old thread before p's link is overwritten below; its neighbour on the
  // other side is p itself.
  entry->link[dir] = p->link[dir];  // the thread p had on that side
  entry->link[1 - dir] = threadTo(p);
  entry->balance = 0;
  p->link[dir] = childLink(entry);

  k = 0;
  // Entries below y had balance 0 and become 1 or -1, so y alone can reach 2 or -2 and one
  // rotation, single or double, is enough.
  for (LdvTreeEntry* s = y; s != entry; s = target(s->link[dirs[k]]), ++k)
    s->balance = static_cast<int16_t>(s->balance + (dirs[k] != 0 ? 1 : -1));

  LdvTreeEntry* w;
  if (y->balance == -2 || y->balance == 2) {
    const int a = y->balance == -2 ? 0 : 1;  // the heavy side
    const int b = 1 - a;
    const int16_t heavy = a == 0 ? -1 : 1;
    LdvTreeEntry* x = target(y->link[a]);
    if (x->balance == heavy) {  // single rotation
      w = x;
      // When x has no child on side b, its thread there led to y, and y now needs a thread back to
      // x instead. Inserting keys 3, 2, 1 shows it: 2 rises to the root and 3 gets a left thread
      // to 2.
      y->link[a] = isThread(x->link[b]) ? threadTo(x) : x->link[b];
      x->link[b] = childLink(y);
      x->balance = y->balance = 0;
    } else {  // double rotation
      w = target(x->link[b]);
      const bool threadA = isThread(w->link[a]), threadB = isThread(w->link[b]);
      x->link[b] = threadA ? threadTo(w) : w->link[a];
      y->link[a] = threadB ? threadTo(w) : w->link[b];
      w->link[a] = childLink(x);
      w->link[b] = childLink(y);
      // w's two subtrees have gone to x and y. If w leaned to the heavy side, y received the
      // shorter one and now leans the other way; in the last case x received it and leans to the
      // heavy side.
      if (w->balance == heavy) {
        x->balance = 0;
        y->balance = static_cast<int16_t>(-heavy);
      } else if (w->balance == 0) {
        x->balance = y->balance = 0;
      } else {
        x->balance = heavy;
        y->balance = 0;
      }
      w->balance = 0;
    }
  } else {
    return entry;
  }
  // The rotated subtree is as high as it was before the insertion, so only the link from above
  // changes and no balance higher up does.
  if (z == nullptr)
    *root = w;
  else
    z->link[target(z->link[0]) == y && !isThread(z->link[0]) ? 0 : 1] = childLink(w);
  return entry;
}

LdvTreeEntry* ldvTreeFind(LdvTreeEntry* root, const void* key, int32_t place, int32_t length) {
  LdvTreeEntry* p = root;
  while (p != nullptr) {
    const int c = std::memcmp(key, keyOf(p, place), static_cast<size_t>(length));
    if (c == 0) return p;
    const uintptr_t link = p->link[c > 0 ? 1 : 0];
    // A thread leads back to an entry already passed, not down, so the key is absent.
    if (isThread(link)) return nullptr;
    p = target(link);
  }
  return nullptr;
}

}  // namespace limdep
