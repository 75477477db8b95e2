// Display formats of data-set values: BESTw., w.d (also Fw.d), $w. and the date formats DATEw.,
// MMDDYYw., YYMMDDw., MONYYw. and DATETIMEw. A format is parsed once from its text and then
// writes values into a field of its width: numbers right-aligned, texts left-aligned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

enum class FormatKind { kBest, kFixed, kCharacter, kDate, kMmddyy, kYymmdd, kMonyy, kDatetime };

struct ValueFormat {
  FormatKind kind = FormatKind::kBest;
  int32_t width = 0;     // the field width (the format's default when the text gives none)
  int32_t decimals = 0;  // w.d only
  bool widthGiven = false;
};

// Parses a format text such as "BEST12.", "8.2", "F8.2", "$10.", "$.", "DATE9.", "MONYY7."
// (letters in either case, the final '.' required). False, with a sentence in `error`, for an
// unknown name or a width or decimals outside the format's range.
bool parseValueFormat(std::string_view text, ValueFormat& format, std::string& error);

// The format's text in upper case ("BEST12.", "8.2", "$10.").
std::string valueFormatText(const ValueFormat& format);

// A number in a field of `width` bytes (0 or negative: the format's width), right-aligned.
// Missing values show as "." (special missing values as their letter or "_"); a value the
// field cannot hold shows as asterisks; a date outside the calendar too. A character format
// writes the number as BEST of the width.
std::string formatNumberField(const ValueFormat& format, double value, int32_t width = 0);

// A text in a field of `width` bytes (0 or negative: the format's width), left-aligned, cut to
// the width at a character boundary (a UTF-8 sequence is never split) and blank-padded.
std::string formatTextField(const ValueFormat& format, std::string_view text, int32_t width = 0);

// The text of a missing value: "." for the ordinary one, the letter for .A to .Z, "_" for ._.
std::string missingValueText(double value);

// BESTw.: the most significant digits that fit `width`, in plain or E notation.
std::string formatBestField(double value, int32_t width);

}  // namespace host
