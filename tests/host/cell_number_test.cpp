// Numbers in data set cells: the reader's own decimal conversion against the C library's
// correctly rounded conversions (strtod, and from_chars for which texts are numbers at all),
// bit for bit, on a table of tricky texts and on a large random sample of the written forms.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "host/data/cell_value.h"
#include "host/data/data_set.h"
#include "host/data/decimal_double.h"

namespace {

using host::CellKind;

// The reference: a number is an optional '+' (not followed by a sign), then what from_chars
// reads as a finite double from the whole text, written with digits, a point, signs and an
// exponent only; its value is strtod's.
bool referenceNumber(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  if (text.empty()) return false;
  for (char c : text) {
    if (!(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E')
      return false;
  }
  double parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
    return false;
  const std::string copy(text);
  value = std::strtod(copy.c_str(), nullptr);
  EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(parsed)) << text;
  return true;
}

void expectSameAsReference(std::string_view text) {
  double expected = 0;
  const bool isNumber = referenceNumber(text, expected);
  host::CellValue cell;
  const bool read = host::readNumberOrMissing(text, cell);
  if (!isNumber) {
    // Not a number: only a missing value may be read.
    if (read) {
      EXPECT_EQ(cell.kind, CellKind::kMissing) << text;
    }
    EXPECT_NE(host::readCell(text, true).kind, CellKind::kNumber) << text;
    return;
  }
  ASSERT_TRUE(read) << text;
  EXPECT_EQ(cell.kind, CellKind::kNumber) << text;
  EXPECT_EQ(std::bit_cast<uint64_t>(cell.value), std::bit_cast<uint64_t>(expected)) << text;
  const host::CellValue full = host::readCell(text, true);
  EXPECT_EQ(full.kind, CellKind::kNumber) << text;
  EXPECT_EQ(std::bit_cast<uint64_t>(full.value), std::bit_cast<uint64_t>(expected)) << text;
}

const std::string_view kTrickyTexts[] = {
    // signs, points, leading and trailing zeros
    "0",
    "-0",
    "+0",
    "0.0",
    "-0.0",
    "00000",
    "-000.000",
    "007",
    "+007.50",
    ".5",
    "-.5",
    "5.",
    "+.5e1",
    "0.1",
    "0.2",
    "0.3",
    "1.5",
    "000000000000000000000000001",
    "1.000000000000000000001",
    // 16, 17, 19, 20 and more significant digits; values beside 2^53 and 2^64
    "9007199254740992",
    "9007199254740993",
    "9007199254740994",
    "9007199254740995",
    "18446744073709551615",
    "18446744073709551616",
    "18446744073709551617",
    "0.019210868063995294",
    "-0.5734452575644817",
    "3.141592653589793238462643383279",
    "2.2250738585072011e-308",
    "2.2250738585072014e-308",
    "2.225073858507201136057409e-308",
    "4.9406564584124654e-324",
    "5e-324",
    "1e-320",
    "2.4703282292062327e-324",
    "1.7976931348623157e308",
    "1.7976931348623158e308",
    "1.7976931348623159e308",
    "1e308",
    "1e309",
    "1e-400",
    "0e999999",
    "0.0e-999999",
    "-0e5",
    // halfway cases between neighbouring doubles
    "9007199254740993.0",
    "9007199254740993.0000000000000000001",
    "1.00000000000000011102230246251565",
    "1.000000000000000111022302462515654042363166809082031250",
    "4503599627370496.5",
    "4503599627370497.5",
    "2.0000000000000004440892098500626",
    "7.2057594037927933e16",
    "1e22",
    "1e23",
    "9.999999999999999e22",
    "8.98846567431158e307",
    // exponents
    "1e0",
    "1E+0",
    "1e-0",
    "1e+308",
    "123456789e-317",
    "1e-22",
    "1e-23",
    "12345678901234567e-30",
    // not numbers
    "",
    ".",
    "-",
    "+",
    "+-1",
    "-+1",
    "--1",
    "e5",
    ".e5",
    "1e",
    "1e+",
    "1e-",
    "1.2.3",
    "1-2",
    "1e5.5",
    "0x10",
    "inf",
    "-inf",
    "+inf",
    "infinity",
    "nan",
    "NaN",
    "-nan",
    "1,5",
    " 1",
    "1 ",
    "1d5",
    "١",
    "1e99999999999999999999",
};

TEST(CellNumber, TrickyTextsReadAsTheCLibraryReadsThem) {
  for (const std::string_view text : kTrickyTexts) expectSameAsReference(text);
}

// A data set reads each cell as readCell does, whether the cell ends at a comma, a line feed,
// a carriage return or the end of the text, and a column holding a text that is not a number
// keeps it as written.
TEST(CellNumber, DataSetCellsReadAsSingleCellsRead) {
  for (const std::string_view text : kTrickyTexts) {
    if (text.find_first_of(",\"") != std::string_view::npos) continue;
    const std::string cell(text);
    for (const std::string& written :
         {"a,b\n" + cell + "," + cell + "\n", "a,b\r\n" + cell + "," + cell + "\r\n",
          "a,b\n" + cell + "," + cell, "a,b\n" + cell + ",1\n2," + cell + "\n"}) {
      host::DataSet data;
      ASSERT_TRUE(host::readDataSet(written, data).ok) << written;
      // Blanks around a cell are not part of it.
      const std::string_view trimmed =
          text.substr(0, text.find_last_not_of(' ') == std::string_view::npos
                             ? 0
                             : text.find_last_not_of(' ') + 1)
              .substr(text.find_first_not_of(' ') == std::string_view::npos
                          ? 0
                          : text.find_first_not_of(' '));
      const host::CellValue single = host::readCell(trimmed, true);
      for (const host::DataColumn& column : data.columns) {
        const size_t row = column.name == "a" ? 0 : data.rowCount - 1;
        if (single.kind == CellKind::kNumber || single.kind == CellKind::kMissing) {
          if (column.kind != host::ColumnKind::kNumeric) continue;  // beside a text in column b
          EXPECT_EQ(std::bit_cast<uint64_t>(column.values[row]),
                    std::bit_cast<uint64_t>(single.value))
              << written;
        } else if (column.kind == host::ColumnKind::kCharacter) {
          EXPECT_EQ(column.texts[row], trimmed) << written;
        }
      }
    }
  }
}

// Random texts of the written forms: mantissas of 1 to 25 digits with the point anywhere (or
// none), leading zeros, either sign, exponents of either sign across the whole range and past
// it, and a few characters out of place.
TEST(CellNumber, RandomTextsReadAsTheCLibraryReadsThem) {
  std::mt19937_64 random(20261229);
  const auto below = [&](uint64_t n) { return static_cast<size_t>(random() % n); };
  std::string text;
  for (int sample = 0; sample < 1000000; ++sample) {
    text.clear();
    switch (below(8)) {
      case 0:
        text += '-';
        break;
      case 1:
        text += '+';
        break;
      default:
        break;
    }
    if (below(6) == 0) text.append(below(4) + 1, '0');
    const size_t digits = below(4) == 0 ? below(25) + 1 : below(19) + 1;
    const size_t point = below(3) == 0 ? digits : below(digits + 1);
    for (size_t d = 0; d < digits; ++d) {
      if (d == point && below(5) != 0) text += '.';
      text += static_cast<char>('0' + below(10));
    }
    if (below(3) != 0) {
      text += below(2) == 0 ? 'e' : 'E';
      switch (below(3)) {
        case 0:
          text += '-';
          break;
        case 1:
          text += '+';
          break;
        default:
          break;
      }
      const int kind = static_cast<int>(below(4));
      const uint64_t exponent = kind == 0 ? below(23) : kind == 1 ? below(60) : below(360);
      text += std::to_string(exponent);
    }
    if (below(200) == 0) text[below(text.size())] = ".e-+x"[below(5)];
    expectSameAsReference(text);
    if (::testing::Test::HasFailure()) return;
  }
}

// Doubles written in their shortest form and with 17 significant digits read back to
// themselves, across the whole range of exponents, subnormals included.
TEST(CellNumber, WrittenDoublesReadBackToThemselves) {
  std::mt19937_64 random(67);
  char buffer[64];
  for (int sample = 0; sample < 300000; ++sample) {
    const double value =
        std::bit_cast<double>((random() & ~(uint64_t{0x7FF} << 52)) | ((random() % 0x7FF) << 52));
    for (const bool shortest : {true, false}) {
      const auto [end, error] = shortest ? std::to_chars(buffer, buffer + sizeof buffer, value)
                                         : std::to_chars(buffer, buffer + sizeof buffer, value,
                                                         std::chars_format::scientific, 16);
      ASSERT_EQ(error, std::errc());
      expectSameAsReference(std::string_view(buffer, static_cast<size_t>(end - buffer)));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// Where the 128-bit products decide, they agree with strtod; where they decline, the reader
// falls back. Each mantissa of 17 to 19 digits and power of ten in -30..30 is a case.
TEST(CellNumber, ProductsOfPowersOfFiveRoundCorrectly) {
  std::mt19937_64 random(5);
  int declined = 0;
  for (int sample = 0; sample < 300000; ++sample) {
    const uint64_t w = random() % 9000000000000000000ULL + 10000000000000000ULL;
    const int64_t q = static_cast<int64_t>(random() % 61) - 30;
    double value = 0;
    if (!host::decimalToDouble(w, q, false, value)) {
      ++declined;
      continue;
    }
    const std::string text = std::to_string(w) + "e" + std::to_string(q);
    EXPECT_EQ(std::bit_cast<uint64_t>(value),
              std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)))
        << text;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_LT(declined, 3000);
  // Exact ties between neighbouring doubles, which go to the even one: 2^53 + 1 and 2^53 + 3
  // (times powers of ten that keep them exact), and 2^54 + 2.
  for (const uint64_t w :
       {9007199254740993ULL, 9007199254740995ULL, 18014398509481986ULL, 18014398509481990ULL}) {
    for (int64_t q = 0; q <= 2; ++q) {
      double value = 0;
      ASSERT_TRUE(host::decimalToDouble(w, q, false, value));
      const std::string text = std::to_string(w) + "e" + std::to_string(q);
      EXPECT_EQ(std::bit_cast<uint64_t>(value),
                std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)))
          << text;
    }
  }  // declining is the exception (1%), not the rule
}

}  // namespace
