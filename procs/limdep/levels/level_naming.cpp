// Level names and interaction names: label prefix and level text cut to fit 256 characters,
// design variable names from a name prefix and a level suffix, numeric suffixes spelt as valid
// names (+ P, - N, . D) unless VALIDVARNAME is ANY, and interaction names and labels joined from
// their parts.
#include "procs/limdep/levels/level_naming.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace {

int32_t trimmed(const char* text, int32_t width) {
  while (width > 0 && text[width - 1] == ' ') --width;
  return width;
}

// The view points into the caller's buffer, so it goes stale once that field is rewritten.
std::string_view trimmedView(const char* text, int32_t width) {
  return {text, static_cast<size_t>(trimmed(text, width))};
}

// Length up to the first zero byte (at most width), without trailing blanks.
int32_t terminatedTrimmed(const char* text, int32_t width) {
  // Bytes after the zero are ignored, then blanks before it: "AB ", a zero and leftovers give 2.
  const void* zero = std::memchr(text, '\0', static_cast<size_t>(width));
  const int32_t length =
      zero != nullptr ? static_cast<int32_t>(static_cast<const char*>(zero) - text) : width;
  return trimmed(text, length);
}

// Writes `text` cut to `width` bytes and blank-padded.
void putPadded(char* field, int32_t width, std::string_view text) {
  // Writes no terminator. The text must not overlap the field, because memcpy is used; callers
  // pass strings composed separately.
  const size_t used = std::min(text.size(), static_cast<size_t>(width));
  std::memcpy(field, text.data(), used);
  std::memset(field + used, ' ', static_cast<size_t>(width) - used);
}

void leftJustify(char* text, int32_t width) {
  int32_t lead = 0;
  while (lead < width && text[lead] == ' ') ++lead;
  if (lead == 0 || lead == width) return;
  std::memmove(text, text + lead, static_cast<size_t>(width - lead));
  std::memset(text + (width - lead), ' ', static_cast<size_t>(lead));
}

// Turns a zero-terminated field into a blank-padded one, wiping leftovers behind the zero so that
// they cannot count as text when it is trimmed.
void blankFromZero(char* text, int32_t width) {
  if (void* zero = std::memchr(text, '\0', static_cast<size_t>(width)))
    std::memset(zero, ' ', static_cast<size_t>(text + width - static_cast<char*>(zero)));
}

// The upper bound keeps name work inside buffers of kNamingNameCapacity bytes, such as the suffix
// copy in effMakeValidName; a limit of 0 or less becomes 1.
int32_t maxNameOf(const LevelNamingServices& services) {
  return std::clamp(services.maxNameLength, 1, kNamingNameCapacity);
}

// VALIDVARNAME=ANY lets any text be a name; its first three characters decide.
bool anyNamesAllowed(const LevelNamingServices& services) {
  // With no option service, or an answer shorter than 3 characters, the number rule stays in
  // force. Case does not matter in the comparison.
  if (services.getSystemOptionText == nullptr) return false;
  char value[8] = {};
  const int32_t length =
      services.getSystemOptionText(services.context, "VALIDVARNAME", value, sizeof value);
  if (length < 3) return false;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(value[i])) != "ANY"[i]) return false;
  return true;
}

// A text that reads as a number (digits, ".", "-", "+", "E", not leading E) is spelt with name
// characters: "+" P, "-" N, "." D.
void applyNumberRule(char* text, int32_t width, bool anyNames) {
  // "-1.5" becomes "N1D5" and "1E+3" becomes "1EP3", one character for one, so the length is kept.
  // "12A" and "1 2" stay as they are, because a single character outside the number set leaves the
  // whole text alone.
  if (anyNames) return;
  const int32_t n = trimmed(text, width);
  if (n == 0 || text[0] == 'E') return;
  constexpr std::string_view kNumberCharacters = "1234567890.-+E";
  for (int32_t i = 0; i < n; ++i)
    if (kNumberCharacters.find(text[i]) == std::string_view::npos) return;
  for (int32_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') continue;
    text[i] = c == '+' ? 'P' : (c == '-' ? 'N' : (c == '.' ? 'D' : '_'));
  }
}

// Label prefix + separator + body, cut so that the whole fits 256 characters.
std::string composeLabelText(const ClassNamingRecord& record, std::string_view body) {
  // g, s and t are the lengths kept of prefix, separator and body. A non-negative lprefix shortens
  // the prefix, and without a prefix there is no separator either, so the body then stands alone.
  int32_t g = trimmed(record.label, kNamingTextWidth);
  if (record.lprefix >= 0 && record.lprefix < g) g = record.lprefix;
  const char* separator = record.separator != nullptr ? record.separator : " ";
  int32_t s = g > 0 ? (record.separator != nullptr ? std::max(record.separatorLength, 0) : 1) : 0;
  int32_t t = static_cast<int32_t>(body.size());
  // The automatic prefix length shares the space in halves and lets a short side give its spare
  // room to the other. With s = 1, g = 200 and t = 100 keep g = 155; g = 100 and t = 200 keep t =
  // 155; 200 and 200 become 128 and 127.
  if (record.lprefix == -1 && g + s + t > kNamingTextWidth) {
    if (t > 128 - s) {
      if (g < 129) {
        t = kNamingTextWidth - g - s;
      } else {
        t = 128 - s;
        g = 128;
      }
    } else if (g >= 129) {
      g = kNamingTextWidth - s - t;
    }
    t = std::max(t, 0);
    g = std::max(g, 0);
  }
  // Trims a fixed prefix length, or what is still too long, one character at a time from the
  // longer side. With s = 1 and 200 on both sides it ends at g = 127 and t = 128. Neither side
  // goes below 8 here, and the break ends the loop when nothing may shrink further.
  while (g + t + s > kNamingTextWidth) {
    if (g >= t && g > 8) {
      --g;
    } else if (t >= g && t > 8) {
      --t;
    } else if (s > 8 && s > g && s > t) {
      --s;
    } else {
      break;
    }
  }
  std::string text(record.label, static_cast<size_t>(g));
  text.append(separator, static_cast<size_t>(s));
  text.append(body.substr(0, static_cast<size_t>(t)));
  return text;
}

// Appends `piece` to `text` and cuts the result to `limit` characters.
void appendCut(std::string& text, std::string_view piece, int32_t limit) {
  text.append(piece);
  if (text.size() > static_cast<size_t>(limit)) text.resize(static_cast<size_t>(limit));
}

// Appends `piece` to a label part, with the join text between two non-empty parts.
void appendLabel(std::string& label, std::string_view join, std::string_view piece) {
  // Tests both sides so that a missing part leaves no join text at the start, at the end or
  // doubled.
  if (!label.empty() && !piece.empty()) label.append(join);
  label.append(piece);
}

}  // namespace

// A negative cprefix means an automatic length: the room left in the name after the formatted
// value, which is counted as at least 2 characters. With a limit of 32 and a formatted length of 5
// that is 27, then cut to the variable's own name, so "AGE" gives 3. A formatted length at or
// above the limit leaves no prefix.
int32_t effNamePrefixLength(const ClassNamingRecord& record, int32_t maxNameLength) {
  int32_t p = record.cprefix;
  if (p < 0) {
    const int32_t limit =
        record.nameLimit > 0 && record.nameLimit < maxNameLength ? record.nameLimit : maxNameLength;
    p = limit - std::min(std::max(record.formattedLength, 2), limit);
  }
  if (p > 0) p = std::min(p, trimmed(record.name, maxNameLength));
  return std::max(p, 0);
}

ClassNamingRecord* effCreateNameEntries(int32_t count, HostPool* pool) {
  if (pool == nullptr || count < 0) return nullptr;
  // A count of 0 still asks for 8 bytes, so null means a failure or a bad argument and not an
  // empty set.
  const int64_t bytes =
      std::max<int64_t>(8, static_cast<int64_t>(count) * sizeof(ClassNamingRecord));
  auto* records = static_cast<ClassNamingRecord*>(pool->allocate(pool, bytes, kPoolZeroFill));
  if (records == nullptr) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    ClassNamingRecord& record = records[i];
    // Blanks and not zeros, because trimmed() strips blanks alone and would count zero bytes as
    // text.
    std::memset(record.name, ' ', sizeof record.name);
    std::memset(record.secondName, ' ', sizeof record.secondName);
    std::memset(record.work, ' ', sizeof record.work);
    std::memset(record.label, ' ', sizeof record.label);
    // -1 selects the automatic prefix lengths in effNamePrefixLength and composeLabelText; 0 would
    // mean no prefix.
    record.cprefix = -1;
    record.lprefix = -1;
  }
  return records;
}

// Rewrites the level texts and labels in place with the prefix included, so a second call on the
// same records would put the prefix in front again.
void effMakeValidName(ClassNamingRecord* records, int32_t count,
                      const LevelNamingServices& services) {
  const int32_t maxName = maxNameOf(services);
  const bool anyNames = anyNamesAllowed(services);
  for (int32_t k = 0; k < count; ++k) {
    ClassNamingRecord& record = records[k];
    if (record.trimLevels == 1 && record.levels != nullptr) {
      // Removes just the blanks that the levels share, which keeps their relative alignment: "  5"
      // and " 10" become " 5" and "10". A blank level counts as full width and so does not hold
      // the others back.
      int32_t common = kNamingTextWidth;
      for (const LevelNamingRecord* level = record.levels; level != nullptr; level = level->next) {
        int32_t lead = 0;
        while (lead < kNamingTextWidth && level->text[lead] == ' ') ++lead;
        common = std::min(common, lead);
      }
      for (LevelNamingRecord* level = record.levels; level != nullptr; level = level->next) {
        std::memmove(level->text, level->text + common,
                     static_cast<size_t>(kNamingTextWidth - common));
        std::memset(level->text + (kNamingTextWidth - common), ' ', static_cast<size_t>(common));
      }
    }
    const int32_t prefix = effNamePrefixLength(record, maxName);
    for (LevelNamingRecord* level = record.levels; level != nullptr; level = level->next) {
      const std::string text = composeLabelText(record, trimmedView(level->text, kNamingTextWidth));
      // A zero first byte means the level has no label of its own; the result is then the prefix
      // alone, since putPadded blanks the rest of the field.
      const std::string label = composeLabelText(
          record, std::string_view(level->levelLabel,
                                   level->levelLabel[0] == '\0'
                                       ? 0
                                       : terminatedTrimmed(level->levelLabel, kNamingTextWidth)));
      putPadded(level->text, kNamingTextWidth, text);
      putPadded(level->levelLabel, kNamingTextWidth, label);

      if (level->valueText[0] != '\0') {
        // Normalised apart from the suffix because effJoinInteractionName builds names from the
        // value text; an empty one is skipped.
        const int32_t width = std::min(kNamingValueTextWidth, maxName);
        blankFromZero(level->valueText, kNamingValueTextWidth);
        leftJustify(level->valueText, width);
        applyNumberRule(level->valueText, width, anyNames);
      }
      char suffix[kNamingNameCapacity];
      // Works on a copy, so the suffix in the record keeps its original spelling. Zero bytes must
      // turn to blanks before justifying and the number rule, which both measure by blanks.
      std::memcpy(suffix, level->suffix, sizeof suffix);
      blankFromZero(suffix, maxName);
      leftJustify(suffix, maxName);
      applyNumberRule(suffix, maxName, anyNames);

      std::string name(record.name, static_cast<size_t>(prefix));
      // A prefix cut just after an inner blank would otherwise leave that blank before the suffix:
      // "A B" cut to 2 gives "A".
      name.resize(static_cast<size_t>(trimmed(name.data(), prefix)));
      // The suffix gives way when the name is too long. "AGE" with the suffix "-1.5" becomes
      // "AGEN1D5".
      appendCut(name, trimmedView(suffix, maxName), maxName);
      putPadded(level->columnName, maxName, name);
      // Runs on the finished, blank-padded field, so it has the last say on the column name.
      if (services.normalizeName != nullptr)
        services.normalizeName(services.context, level->columnName, maxName);
    }
  }
}

// Reads the column names, value texts and labels that effMakeValidName writes, so that step
// belongs before this one.
void effJoinInteractionName(ColumnNamingItem* items, int32_t count,
                            const LevelNamingServices& services) {
  const int32_t maxName = maxNameOf(services);
  for (int32_t k = 0; k < count; ++k) {
    ColumnNamingItem& item = items[k];
    // A null join takes the default, while a join text of length 0 puts the parts together with
    // nothing between them.
    const std::string_view join =
        item.join != nullptr
            ? std::string_view(item.join, static_cast<size_t>(std::max(item.joinLength, 0)))
            : std::string_view(" * ");
    std::string nameA, nameB, labelA, labelB;
    for (int32_t i = 0; i < item.classPartCount; ++i) {
      const LevelNamingRecord& level = *item.classParts[i];
      // The first valuePartCount parts are named by owner prefix and value text and labelled by
      // level label; later ones, or those without an owner, use the finished column name and text.
      if (i < item.valuePartCount && level.owner != nullptr) {
        const ClassNamingRecord& owner = *level.owner;
        std::string piece(owner.name, static_cast<size_t>(effNamePrefixLength(owner, maxName)));
        piece.append(level.valueText, static_cast<size_t>(terminatedTrimmed(
                                          level.valueText, kNamingValueTextWidth)));
        if (piece.size() > static_cast<size_t>(maxName)) piece.resize(static_cast<size_t>(maxName));
        appendCut(nameA, trimmedView(piece.data(), static_cast<int32_t>(piece.size())), maxName);
        const int32_t labelLength =
            level.levelLabel[0] == '\0' ? 0 : terminatedTrimmed(level.levelLabel, kNamingTextWidth);
        appendLabel(labelA, join,
                    std::string_view(level.levelLabel, static_cast<size_t>(labelLength)));
      } else {
        appendCut(nameA, trimmedView(level.columnName, maxName), maxName);
        appendLabel(labelA, join, trimmedView(level.text, kNamingTextWidth));
      }
    }
    const int32_t m = item.continuousPartCount;
    for (int32_t i = 0; i < m; ++i) {
      const ContinuousNamingPart& part = item.continuousParts[i];
      // Holds back one character for each continuous part still to come. With maxName 32, 28
      // characters in nameA and m = 2, the first part has room 2 and may use 3 characters, and the
      // second has room 0 and may use 1, for 32 in total. A negative room skips the part's name
      // but not its label.
      const int32_t room =
          maxName + i - m - static_cast<int32_t>(nameA.size()) - static_cast<int32_t>(nameB.size());
      if (room >= 0) {
        const std::string_view partName = trimmedView(part.name, maxName);
        nameB.append(partName.substr(0, static_cast<size_t>(room) + 1));
      }
      std::string_view partLabel = trimmedView(part.label, kNamingTextWidth);
      // The name stands in for a missing label when there is something to join it to; a lone
      // continuous part keeps a blank label.
      if (partLabel.empty() && (m > 1 || item.classPartCount > 0))
        partLabel = trimmedView(part.name, maxName);
      appendLabel(labelB, join, partLabel);
    }
    const bool continuousFirst = item.continuousFirst != 0;
    // The order affects the joining alone: the class parts have already claimed their space, so it
    // is the continuous names that were shortened in either case.
    std::string name = continuousFirst ? nameB + nameA : nameA + nameB;
    std::string label = continuousFirst ? labelB : labelA;
    appendLabel(label, join, continuousFirst ? labelA : labelB);
    putPadded(item.name, maxName, name);
    putPadded(item.label, kNamingTextWidth, label);
  }
}

// Compares whole blank-padded fields, case included, so both sides must be padded to the same
// width. A miss gives count and not -1, so callers test the result against count.
int32_t effFindFixedName(const char* records, int32_t count, const char* name, int32_t width) {
  for (int32_t i = 0; i < count; ++i)
    if (std::memcmp(records + static_cast<int64_t>(i) * width, name, static_cast<size_t>(width)) ==
        0)
      return i;
  return count;
}
