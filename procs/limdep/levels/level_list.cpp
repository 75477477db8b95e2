// Level lists of CLASS variables: the level tree walked into arrays, the levels sorted by the
// variable's order code (key records and a permutation), the reference level resolved and moved,
// and the sorted copy of the level texts that lookups by formatted value search.
#include "procs/limdep/levels/level_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "procs/limdep/levels/class_coding.h"
#include "procs/limdep/levels/level_sort.h"

namespace {

bool isOrderCode(char code) {
  return code == kLevelOrderData || code == kLevelOrderFrequency || code == kLevelOrderInternal ||
         code == kLevelOrderFormatted || code == kLevelOrderFreqFormatted ||
         code == kLevelOrderFreqData || code == kLevelOrderFreqInternal;
}

// Gives 0 for a text that is blank throughout, so a blank reference text can match a blank level.
int32_t trimmedLength(const char* text, int32_t length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

// Rounds a non-negative size up to a multiple of 8: 8 stays 8, 13 becomes 16.
int64_t roundUp8(int64_t bytes) { return (bytes + 7) / 8 * 8; }

template <typename T>
T* poolArray(HostPool* pool, int64_t count) {
  // At least 8 bytes are asked for even when count is 0, so a null result can be read as lack of
  // memory and not as an empty array.
  const int64_t bytes = std::max<int64_t>(8, count * static_cast<int64_t>(sizeof(T)));
  return static_cast<T*>(pool->allocate(pool, bytes, kPoolZeroFill));
}

// The key records of the level order, one per level in the arrays' current order.
struct OrderRecords {
  // levelCount records of recordSize bytes, back to back.
  std::vector<unsigned char> bytes;
  int32_t recordSize = 0;
  int32_t keySize = 0;
  const char* first = "";
  // Stays a single blank when the order has one key; the frequency-first codes replace it with the
  // tie-break key.
  const char* second = " ";
};

// The longest raw text of a character variable's levels (at least one byte).
int32_t longestRaw(const ClassLevelList& v) {
  // The start value keeps the key size above 0 when the raw texts are all empty; their records are
  // then equal blanks.
  int32_t longest = 1;
  for (int32_t i = 0; i < v.levelCount; ++i) longest = std::max(longest, v.rawValues[i].length);
  return longest;
}

// Writes the raw characters of level i blank-padded to `width` bytes.
void putRawText(const ClassLevelList& v, int32_t i, unsigned char* at, int32_t width) {
  // The blank fill makes texts of different lengths comparable over one fixed key width.
  std::memset(at, ' ', static_cast<size_t>(width));
  const LevelRawValue& raw = v.rawValues[i];
  if (raw.characters != nullptr && raw.length > 0)
    std::memcpy(at, raw.characters, static_cast<size_t>(std::min(raw.length, width)));
}

OrderRecords buildRecords(const ClassLevelList& v, char code, const int64_t* frequencies,
                          const int64_t* firstAppearances) {
  OrderRecords r;
  const bool down = v.descending != 0;
  const int32_t n = v.levelCount;
  const bool frequencyFirst = code == kLevelOrderFreqFormatted || code == kLevelOrderFreqData ||
                              code == kLevelOrderFreqInternal;
  int32_t tailSize = 8;  // bytes of the key after the frequency (or of the only key)
  char tailType = 'L';
  switch (code) {
    case kLevelOrderData:
      tailType = 'L';
      break;
    case kLevelOrderFrequency:
      tailType = 'L';
      break;
    case kLevelOrderFormatted:
    case kLevelOrderFreqFormatted:
      tailType = 'S';
      tailSize = v.levelWidth;
      break;
    case kLevelOrderFreqData:
      tailType = 'L';
      break;
    default:  // internal value, alone or after the frequency
      tailType = v.numeric ? 'D' : 'S';
      tailSize = v.numeric ? 8 : longestRaw(v);
      break;
  }
  // A frequency followed by a 5-byte formatted text gives a key of 13 bytes in a record of 16.
  r.keySize = (frequencyFirst ? 8 : 0) + tailSize;
  r.recordSize = static_cast<int32_t>(roundUp8(r.keySize));
  // The zero fill gives the padding after the key a fixed value, which effOrderLevels relies on
  // when it compares the record bytes from before and after the sort.
  r.bytes.assign(static_cast<size_t>(r.recordSize) * static_cast<size_t>(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    unsigned char* at = r.bytes.data() + static_cast<size_t>(i) * r.recordSize;
    if (frequencyFirst) {
      std::memcpy(at, &frequencies[i], 8);
      at += 8;
    }
    if (code == kLevelOrderData || code == kLevelOrderFreqData) {
      std::memcpy(at, &firstAppearances[i], 8);
    } else if (code == kLevelOrderFrequency) {
      std::memcpy(at, &frequencies[i], 8);
    } else if (tailType == 'S' &&
               (code == kLevelOrderFormatted || code == kLevelOrderFreqFormatted)) {
      // Takes the level text as stored in the list, after any left-justification, not the key in
      // the tree.
      std::memcpy(at, v.levelTexts[i], static_cast<size_t>(v.levelWidth));
    } else if (tailType == 'D') {
      std::memcpy(at, &v.rawValues[i].number, 8);
    } else {
      putRawText(v, i, at, tailSize);
    }
  }
  // A plain frequency order runs from the largest count down, so the frequency key has the minus
  // sign when the variable is not descending, and descending flips both keys. With A 3, B 5, C 3
  // and ties by formatted value, the order is B, A, C, and descending it is C, A, B.
  if (frequencyFirst) {
    r.first = down ? "X" : "-X";
    static const char* const kSecond[2][3] = {{"S", "L", "D"}, {"-S", "-L", "-D"}};
    r.second = kSecond[down ? 1 : 0][tailType == 'S' ? 0 : (tailType == 'L' ? 1 : 2)];
  } else if (code == kLevelOrderFrequency) {
    r.first = down ? "L" : "-L";
  } else {
    static const char* const kOnly[2][3] = {{"S", "L", "D"}, {"-S", "-L", "-D"}};
    r.first = kOnly[down ? 1 : 0][tailType == 'S' ? 0 : (tailType == 'L' ? 1 : 2)];
  }
  return r;
}

// New position k takes old position permutation[k].
template <typename T>
void permute(T* items, const std::vector<int64_t>& permutation) {
  // Reads from a copy because writing in place would overwrite items still needed. The permutation
  // {2, 0, 1} turns A, B, C into C, A, B.
  std::vector<T> old(items, items + permutation.size());
  for (size_t k = 0; k < permutation.size(); ++k)
    items[k] = old[static_cast<size_t>(permutation[k])];
}

// Moves item `from` to the end; the items after it move up by one.
template <typename T>
void moveToEnd(T* items, int32_t from, int32_t count) {
  // With from = 1 and count = 4, A B C D becomes A C D B; the others keep their relative order.
  T moved = items[from];
  for (int32_t i = from; i + 1 < count; ++i) items[i] = items[i + 1];
  items[count - 1] = moved;
}

// Runs after the sort, so first, last and a plain index mean positions in the ordered list. An
// index of 0 or more passes through unchanged.
int32_t resolveReference(const LevelListServices& services, ClassLevelList* v) {
  const int32_t n = v->levelCount;
  if (v->referenceCode == kReferenceFirst) {
    v->referenceCode = 0;
  } else if (v->referenceCode == kReferenceLast) {
    v->referenceCode = n - 1;
  } else if (v->referenceCode == kReferenceByText) {
    const char* wanted = v->referenceText != nullptr ? v->referenceText : "";
    // Trailing blanks are ignored on both sides, so "B  " finds the level "B". The lengths are
    // compared before the bytes, which keeps memcmp within the level width, and the match is
    // case-sensitive.
    const int32_t length = trimmedLength(wanted, static_cast<int32_t>(std::strlen(wanted)));
    int32_t found = -1;
    for (int32_t i = 0; i < n && found < 0; ++i) {
      const int32_t levelLength = trimmedLength(v->levelTexts[i], v->levelWidth);
      if (levelLength == length &&
          std::memcmp(v->levelTexts[i], wanted, static_cast<size_t>(length)) == 0)
        found = i;
    }
    if (found < 0) {
      // referenceCode still holds kReferenceByText on this path, so the list has no usable
      // reference index after this status.
      effIssueLevelMessage(&services.messages, limdep::kLevelMsgReferenceLevelNotFound, v->name,
                           v->nameLength);
      return kLevelStatusDesignError;
    }
    v->referenceCode = found;
  }
  return 0;
}

// Shell sort of the sorted-text pointers by their bytes, with their level indices.
void sortTexts(ClassLevelList* v) {
  // Swaps pointers and indices together, so textOrder[k] remains the level index of sortedTexts[k]
  // and the level order itself is not disturbed. The gap halves down to 1 (n = 7 gives 3, then 1),
  // and that last pass is a plain insertion sort that completes the order.
  const int32_t n = v->levelCount;
  const size_t width = static_cast<size_t>(v->levelWidth);
  for (int32_t i = 0; i < n; ++i) {
    v->sortedTexts[i] = v->levelTexts[i];
    v->textOrder[i] = i;
  }
  for (int32_t gap = n / 2; gap > 0; gap /= 2) {
    for (int32_t i = gap; i < n; ++i) {
      for (int32_t j = i - gap;
           j >= 0 && std::memcmp(v->sortedTexts[j], v->sortedTexts[j + gap], width) > 0; j -= gap) {
        std::swap(v->sortedTexts[j], v->sortedTexts[j + gap]);
        std::swap(v->textOrder[j], v->textOrder[j + gap]);
      }
    }
  }
}

}  // namespace

// Works in place on a fixed-width field without a terminator: "  AB " in 5 bytes becomes "AB   ".
// A text of blanks is left alone, and memmove is needed because source and target overlap.
void effLeftJustify(char* text, int32_t width) {
  int32_t lead = 0;
  while (lead < width && text[lead] == ' ') ++lead;
  if (lead == 0 || lead == width) return;
  std::memmove(text, text + lead, static_cast<size_t>(width - lead));
  std::memset(text + (width - lead), ' ', static_cast<size_t>(lead));
}

int32_t effOrderLevels(const LevelListServices& services, const LevelDesignSettings& design,
                       ClassLevelList* v, const int64_t* frequencies,
                       const int64_t* firstAppearances) {
  const int32_t n = v->levelCount;
  // The replacement is written back to the variable, so later readers see the code that was
  // settled on.
  if (!isOrderCode(v->orderCode)) {
    v->orderCode =
        isOrderCode(design.defaultOrderCode) ? design.defaultOrderCode : kLevelOrderFormatted;
  }
  const bool referenceValid =
      v->referenceCode == kReferenceFirst || v->referenceCode == kReferenceLast ||
      v->referenceCode == kReferenceByText || (v->referenceCode >= 0 && v->referenceCode < n);
  // An unknown negative code or an index past the list falls back to the last level: with 3
  // levels, code 5 becomes kReferenceLast.
  if (!referenceValid) v->referenceCode = kReferenceLast;
  // Leaves just 0 and 1, so the test for nonzero in buildRecords and the tests for 1 and 0 below
  // agree.
  if (v->descending > 1) v->descending = 0;

  // A numeric variable without a format of its own has no formatted order of its own: its levels
  // go by their values. Otherwise the formatted order is the tree's order already.
  const bool formattedAsInternal =
      v->orderCode == kLevelOrderFormatted && v->numeric && !v->hasFormat;
  // The substitution is local: orderCode keeps saying formatted while the sort goes by raw value.
  const char code = formattedAsInternal ? kLevelOrderInternal : v->orderCode;
  const bool sort = code != kLevelOrderFormatted || v->descending == 1;
  if (sort && n > 1) {
    OrderRecords records = buildRecords(*v, code, frequencies, firstAppearances);
    // Kept to find out whether the sort changed anything; records with equal keys that trade
    // places do not count as a change.
    const std::vector<unsigned char> before = records.bytes;
    std::vector<int64_t> permutation(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) permutation[static_cast<size_t>(i)] = i;
    effSortRecords(records.bytes.data(), n, permutation.data(), records.first, records.second,
                   records.keySize, records.recordSize);
    // Texts "10" and "9" arriving in that order with the values 10 and 9 are sorted to 9, 10. The
    // record bytes then differ and the flag is set, unless the order is descending or the design
    // suppresses the note.
    if (formattedAsInternal && records.bytes != before && v->descending == 0 &&
        (design.modelFlags & kDesignNoOrderNote) == 0 && v->internalOrder == 0)
      v->internalOrder = 1;
    // Texts and raw values must move by the same permutation to stay paired. The caller's
    // frequencies and firstAppearances keep their incoming order, so they no longer line up with
    // the levels afterwards.
    permute(v->levelTexts, permutation);
    permute(v->rawValues, permutation);
  }

  if (const int32_t status = resolveReference(services, v); status != 0) return status;
  const int32_t r = v->referenceCode;
  // Without full-rank coding the reference level goes last and the rest close up: reference index
  // 0 of A, B, C gives B, C, A. keepOrder suppresses the move.
  if ((design.modelFlags & kDesignFullRank) == 0 && r != n - 1 && v->keepOrder == 0) {
    moveToEnd(v->levelTexts, r, n);
    moveToEnd(v->rawValues, r, n);
  }
  return effBuildCodingMatrix(services.pool, &services.messages, v);
}

int32_t effBuildLevelList(const LevelListServices& services, const LevelDesignSettings& design,
                          LevelTreeNode* const* levelTree, ClassLevelList* v) {
  // The count remains 0 until the arrays are filled, so a return for lack of memory or an empty
  // tree leaves an empty list.
  v->levelCount = 0;
  v->codingMatrix = nullptr;
  LevelTreeNode* root = levelTree != nullptr ? *levelTree : nullptr;
  std::vector<const ClassLevelNode*> nodes;
  // Each call continues the walk from the previous one until it gives null. The cast is valid
  // because the tree node is the first member of ClassLevelNode.
  for (LevelTreeNode* at = ZTREORD(root, &services.tree); at != nullptr;
       at = ZTREORD(root, &services.tree))
    nodes.push_back(reinterpret_cast<const ClassLevelNode*>(at));
  // A tree that has a root but yields no node is taken as a failed walk and reported as lack of
  // memory, in contrast to a null root, which means no levels.
  if (root != nullptr && nodes.empty()) return kLevelStatusNoMemory;
  if (nodes.empty()) return 0;  // no levels: nothing to order or code

  const int32_t n = static_cast<int32_t>(nodes.size());
  const int32_t width = std::max(v->levelWidth, 1);
  HostPool* pool = services.pool;
  v->levelTexts = poolArray<char*>(pool, n);
  v->sortedTexts = poolArray<char*>(pool, n);
  v->textOrder = poolArray<int32_t>(pool, n);
  v->rawValues = poolArray<LevelRawValue>(pool, n);
  // One block holds the texts, level i starting at i * width; ordering later moves the pointers,
  // not the characters.
  char* texts = poolArray<char>(pool, static_cast<int64_t>(n) * width);
  if (v->levelTexts == nullptr || v->sortedTexts == nullptr || v->textOrder == nullptr ||
      v->rawValues == nullptr || texts == nullptr)
    return kLevelStatusNoMemory;

  std::vector<int64_t> frequencies(static_cast<size_t>(n));
  std::vector<int64_t> firstAppearances(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const ClassLevelNode* node = nodes[static_cast<size_t>(i)];
    char* text = texts + static_cast<int64_t>(i) * width;
    // The copy is levelWidth bytes without a terminator. Justifying the copy leaves the key in the
    // tree intact.
    std::memcpy(text, node->formattedValue, static_cast<size_t>(v->levelWidth));
    if (v->keepLeadingBlanks == 0) effLeftJustify(text, v->levelWidth);
    v->levelTexts[i] = text;
    LevelRawValue& raw = v->rawValues[i];
    if (v->numeric) {
      raw.number = node->rawValue.number;
    } else {
      // A negative length counts as empty. The pool copy is made even then, so characters is not
      // null for a character variable.
      raw.length = std::max(node->rawLength, 0);
      raw.characters = poolArray<char>(pool, raw.length);
      if (raw.characters == nullptr) return kLevelStatusNoMemory;
      if (raw.length > 0 && node->rawValue.characters != nullptr)
        std::memcpy(raw.characters, node->rawValue.characters, static_cast<size_t>(raw.length));
    }
    frequencies[static_cast<size_t>(i)] = node->frequency;
    firstAppearances[static_cast<size_t>(i)] = node->firstAppearance;
  }
  v->levelCount = n;
  // Frequencies 4, 0, 2 give 3 levels but 2 with frequency.
  v->levelsWithFrequency = static_cast<int32_t>(
      std::count_if(frequencies.begin(), frequencies.end(), [](int64_t f) { return f > 0; }));

  if (const int32_t status =
          effOrderLevels(services, design, v, frequencies.data(), firstAppearances.data());
      status != 0)
    return status;
  // Must follow the ordering and the reference move, since textOrder records final level
  // positions.
  sortTexts(v);
  // Comes last because the mapper may call effFindLevelByText, which needs the sorted texts and
  // their indices.
  if (services.mapRawValues != nullptr) services.mapRawValues(services.mapperContext, v);
  return 0;
}

// The caller's buffer must be writable for levelWidth bytes, as it may be justified in place.
int32_t effFindLevelByText(const ClassLevelList* v, char* text) {
  if (v == nullptr || text == nullptr || v->sortedTexts == nullptr) return -1;
  if (v->keepLeadingBlanks == 0) effLeftJustify(text, v->levelWidth);
  int32_t low = 0;
  int32_t high = v->levelCount - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    // Has to be the same byte comparison over the same width as in sortTexts, or the halving would
    // discard the wrong side.
    const int order = std::memcmp(v->sortedTexts[middle], text, static_cast<size_t>(v->levelWidth));
    // Gives the position in level order, not in the sorted copy. With sorted texts A, B, C and
    // textOrder 2, 0, 1, a search for C probes B, then C, and returns 1.
    if (order == 0) return v->textOrder[middle];
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}
