// The UCM model label; see model_label.h.
#include "engines/ucm/model_label.h"

#include <cstring>
#include <string_view>

namespace {

// Matched as plain text by ucmExpandModelLabel, so the templates in ucmTransformLabel must contain
// exactly these four characters for a series name to be substituted.
constexpr std::u16string_view kMarker = u"%.*s";

std::u16string number(int64_t v) {
  std::u16string digits;
  const bool negative = v < 0;
  // Negating in unsigned arithmetic gives the right magnitude even for the smallest int64_t, whose
  // signed negation would overflow.
  uint64_t u = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  // The body runs at least once, so 0 yields "0"; digits come out lowest first, hence the
  // insertion at the front.
  do {
    digits.insert(digits.begin(), char16_t(u'0' + u % 10));
    u /= 10;
  } while (u != 0);
  if (negative) digits.insert(digits.begin(), u'-');
  return digits;
}

std::u16string transformText(const SpecTransform* transform) {
  // The longest template, "BoxCox( %.*s )", takes 14 characters and gets no terminator, so the
  // returned length delimits the text.
  char16_t buffer[16] = {};
  const SpecTransform none{};
  const int32_t n = ucmTransformLabel(transform != nullptr ? *transform : none, buffer);
  return std::u16string(buffer, size_t(n));
}

// Appends pieces while they fit in the label's 256 characters.
class LabelWriter {
 public:
  explicit LabelWriter(UcmModelLabel& label) : label_(label) {
    std::memset(&label_, 0, sizeof(label_));
  }

  bool fits(size_t size) const { return size_t(label_.length) + size <= kUcmLabelMaxLength; }
  int32_t length() const { return label_.length; }

  // All or nothing: a piece that does not fit leaves the label unchanged, so the text is never cut
  // inside a piece.
  bool append(std::u16string_view piece) {
    if (!fits(piece.size())) return false;
    std::memcpy(label_.text + label_.length, piece.data(), piece.size() * sizeof(char16_t));
    label_.length += int32_t(piece.size());
    return true;
  }

  // A component: " + " before all but the first.
  bool component(const std::u16string& piece) {
    // Separator and piece go in as one string, so a refused component leaves no dangling " + ".
    return append(first_ ? (first_ = false, piece) : u" + " + piece);
  }

 private:
  UcmModelLabel& label_;
  bool first_ = true;
};

// "NAME", "NAME1 + NAME2", or "NAME1 +...+ NAMEk" (for cycles "CYCLE1+ ...+ CYCLEk").
std::u16string numbered(const std::u16string& name, int32_t count, bool cycleForm) {
  // Three seasons give "SEASON1 +...+ SEASON3", three cycles "CYCLE1+ ...+ CYCLE3".
  if (count == 1) return name;
  if (count == 2) return name + u"1 + " + name + u"2";
  return name + (cycleForm ? u"1+ ...+ " : u"1 +...+ ") + name + number(count);
}

std::u16string lagList(const UvFilter& f) {
  std::u16string s = u"(";
  for (int32_t i = 0; i < f.termCount; ++i) {
    if (i > 0) s += u",";
    s += number(f.lags[i]);
  }
  return s + u")";
}

std::u16string inputPiece(const UcmDescription& d, int32_t input) {
  std::u16string s;
  // A delay of 2 with differences 1 and 12 gives "Lag(2)Dif(1,12)", directly followed by the
  // transform's template.
  if (d.XDif != nullptr) {
    const UcmXDif& x = d.XDif[input];
    if (x.delay >= 1) s += u"Lag(" + number(x.delay) + u")";
    if (x.ndif > 0) {
      s += u"Dif(";
      for (int32_t i = 0; i < x.ndif; ++i) {
        if (i > 0) s += u",";
        s += number(x.difList[i]);
      }
      s += u")";
    }
  }
  // Slot 0 of yxTrans belongs to the dependent series, so input i uses slot i + 1.
  const SpecTransform* t = d.yxTrans != nullptr ? &d.yxTrans[input + 1] : nullptr;
  return s + transformText(t);
}

}  // namespace

int32_t ucmTransformLabel(const SpecTransform& transform, char16_t* out) {
  static constexpr std::u16string_view kTexts[] = {u" %.*s ", u"Log( %.*s )", u"Sqrt( %.*s )",
                                                   u"Logit( %.*s )", u"BoxCox( %.*s )"};
  if (transform.code < 0 || transform.code > 4) return 0;
  const std::u16string_view t = kTexts[transform.code];
  std::memcpy(out, t.data(), t.size() * sizeof(char16_t));
  return int32_t(t.size());
}

int32_t ucmBuildModelLabel(const UcmDescription& d, UcmModelLabel* label) {
  LabelWriter w(*label);
  // The result can be ignored: five characters always fit in the label the writer has just
  // cleared.
  w.append(u"UCM: ");
  if (!w.append(transformText(d.yxTrans))) return -1;
  if (!w.append(u" = ")) return -1;
  const uv_ucm& u = d.ucm;
  if (u.levelPresent && !w.component(u.slopePresent ? u"TREND" : u"LEVEL")) return -1;
  if (u.autoregPresent && !w.component(u"AUTOREG")) return -1;
  if (u.nseason > 0 && !w.component(numbered(u"SEASON", u.nseason, false))) return -1;
  if (u.nbseason > 0 && !w.component(numbered(u"BLOCKSEASON", u.nbseason, false))) return -1;
  if (u.ncycle > 0 && !w.component(numbered(u"CYCLE", u.ncycle, true))) return -1;
  if (u.deplagsPresent && u.Deplags.nfactor >= 1) {
    if (!w.component(u"DEPLAG")) return -1;
    if (u.Deplags.filt != nullptr) {
      std::u16string lags;
      // One factor gives "DEPLAG(1,2)"; two are wrapped once more, as in "DEPLAG((1)(12))".
      if (u.Deplags.nfactor == 1) {
        lags = lagList(u.Deplags.filt[0]);
      } else {
        lags = u"(";
        for (int32_t f = 0; f < u.Deplags.nfactor; ++f) lags += lagList(u.Deplags.filt[f]);
        lags += u")";
      }
      if (!w.append(lags)) return -1;
    }
  }
  if (u.nindep >= 1) {
    std::u16string inputs = inputPiece(d, 0);
    // Only the first and last inputs are written. With four inputs the label has three markers, so
    // the names given for expansion must run dependent, first input, last input.
    if (u.nindep >= 2) {
      inputs += u.nindep > 2 ? u"+ ...+ " : u"+ ";
      inputs += inputPiece(d, u.nindep - 1);
    }
    if (!w.component(inputs)) return -1;
  }
  if (u.irregPresent && !w.component(u"ERROR")) return -1;
  return 0;
}

std::u16string ucmExpandModelLabel(const UcmModelLabel& label, const std::u16string* names,
                                   int32_t nameCount) {
  const std::u16string_view text(label.text, size_t(label.length));
  std::u16string out;
  int32_t next = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t found = text.find(kMarker, at);
    // Once markers or names run out, the rest is copied verbatim, including any markers left.
    if (found == std::u16string_view::npos || next >= nameCount) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, found - at));
    // The search runs over the label, not the output, so a name that itself contains "%.*s" is not
    // expanded again.
    out.append(names[next++]);
    at = found + kMarker.size();
  }
  return out;
}
