#include "diagnose/spec_writer_text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "runtime/missing.h"

namespace {

struct StatisticRow {
  std::u16string_view name;
  int32_t code;
};

// In the order the diagnosis lists them (not the order of the codes).
constexpr StatisticRow kStatistics[] = {
    {u"SSE", 1},      {u"MSE", 2},      {u"RMSE", 3},       {u"UMSE", 4},     {u"URMSE", 5},
    {u"RSQUARE", 10}, {u"ADJ_RSQ", 11}, {u"A_ADJ_RSQ", 12}, {u"RW_RSQ", 13},  {u"AIC", 20},
    {u"AICC", 23},    {u"SBC", 21},     {u"APC", 22},       {u"MINERR", 30},  {u"MAXERR", 31},
    {u"ME", 32},      {u"MAE", 33},     {u"MINPE", 40},     {u"MAXPE", 41},   {u"MPE", 42},
    {u"MAPE", 43},    {u"MDAPE", 44},   {u"GMAPE", 45},     {u"MINSPE", 50},  {u"MAXSPE", 51},
    {u"MSPE", 52},    {u"SMAPE", 53},   {u"MDASPE", 54},    {u"MINRE", 60},   {u"MAXRE", 61},
    {u"MRE", 62},     {u"MRAE", 63},    {u"MDRAE", 64},     {u"GMRAE", 65},   {u"MINPPE", 70},
    {u"MAXPPE", 71},  {u"MPPE", 72},    {u"MAPPE", 73},     {u"MDAPPE", 74},  {u"GMAPPE", 75},
    {u"GMASPE", 55},  {u"MASE", 85},    {u"MINAPES", 80},   {u"MAXAPES", 81}, {u"MAPES", 82},
    {u"MDAPES", 83},  {u"GMAPES", 84},
};
static_assert(std::size(kStatistics) == 47);

constexpr std::u16string_view kUnknown = u"UNKNOWN";

// The replacement of a unit that must be escaped, or empty.
std::u16string_view entityOf(char16_t unit) {
  switch (unit) {
    case u'&':
      return u"&amp;";
    case u'<':
      return u"&lt;";
    case u'>':
      return u"&gt;";
    case u'"':
      return u"&quot;";
    case u'\'':
      return u"&apos;";
    default:
      return {};
  }
}

}  // namespace

int32_t dgStatisticName(int32_t code, const char16_t** name) {
  for (const StatisticRow& row : kStatistics) {
    if (row.code == code) {
      *name = row.name.data();
      return static_cast<int32_t>(row.name.size());
    }
  }
  *name = nullptr;
  return -1;
}

std::u16string_view dgTransformName(int32_t code) {
  switch (code) {
    case 0:
      return u"NONE";
    case 1:
      return u"LOG";
    case 2:
      return u"SQRT";
    case 3:
      return u"LOGIT";
    case 4:
      return u"BOXCOX";
    case 10:
      return u"AUTO";
    default:
      return kUnknown;
  }
}

std::u16string_view dgTransformOptionName(int32_t code) {
  switch (code) {
    case 0:
      return u"NONE";
    case 1:
      return u"INVERSE";
    case 2:
      return u"MEAN";
    case 3:
      return u"MEDIAN";
    default:
      return kUnknown;
  }
}

std::u16string_view dgModelTypeName(int32_t code) {
  static constexpr std::u16string_view kNames[] = {
      u"UNKNOWN", u"SELECTLIST", u"GENERALARIMA", u"UCM",         u"ESM",        u"IDM",
      u"EXT",     u"ARIMASCORE", u"UCMSCORE",     u"ESMSCORE",    u"IDMSCORE",   u"EXTSCORE",
      u"CROSTON", u"CURVEFIT",   u"MOVINGAVG",    u"MULTIPLEREG", u"RANDOMWALK", u"BSM",
      kUnknown,   kUnknown,      u"COMBINED",     kUnknown,       u"UCMScore",   kUnknown,
      kUnknown,   kUnknown,      u"CSLScore"};
  const auto index = static_cast<uint32_t>(code);
  return index < std::size(kNames) ? kNames[index] : kUnknown;
}

int64_t dgEscapeXml(const char16_t* source, int64_t n, char16_t* destination, int64_t capacity) {
  if (source == nullptr || n <= 0) return 0;
  int64_t escaped = 0;
  for (int64_t i = 0; i < n; ++i) {
    const std::u16string_view entity = entityOf(source[i]);
    escaped += entity.empty() ? 1 : static_cast<int64_t>(entity.size());
  }
  if (destination == nullptr) return escaped;
  if (escaped > capacity) return -escaped;
  char16_t* out = destination;
  for (int64_t i = 0; i < n; ++i) {
    const std::u16string_view entity = entityOf(source[i]);
    if (entity.empty()) {
      *out++ = source[i];
    } else {
      out += entity.copy(out, entity.size());
    }
  }
  return escaped;
}

SpecText& SpecText::wide(std::u16string_view text) {
  if (status_ == 0 && !text.empty())
    status_ = rtBufferAppend(buffer_, text.data(), static_cast<int64_t>(text.size()));
  return *this;
}

SpecText& SpecText::raw(std::string_view ascii) {
  char16_t units[512];
  while (status_ == 0 && !ascii.empty()) {
    const size_t n = std::min(ascii.size(), std::size(units));
    for (size_t i = 0; i < n; ++i) units[i] = static_cast<unsigned char>(ascii[i]);
    wide(std::u16string_view(units, n));
    ascii.remove_prefix(n);
  }
  return *this;
}

SpecText& SpecText::escaped(std::u16string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size() && status_ == 0; ++i) {
    const std::u16string_view entity = entityOf(text[i]);
    if (entity.empty()) continue;
    wide(text.substr(start, i - start)).wide(entity);
    start = i + 1;
  }
  return wide(text.substr(std::min(start, text.size())));
}

SpecText& SpecText::attribute(std::string_view name, std::u16string_view value) {
  return raw(" ").raw(name).raw("=\"").escaped(value).raw("\"");
}

SpecText& SpecText::number(const char* format, double value) {
  // A missing value is written as the readers' missing-value text.
  if (rtIsMissing(value)) return raw(".");
  char text[512];
  const int n = std::snprintf(text, sizeof text, format, value);
  if (n < 0 || n >= static_cast<int>(sizeof text)) {
    if (status_ == 0) status_ = kDgWriterBadPiece;
    return *this;
  }
  return raw(std::string_view(text, static_cast<size_t>(n)));
}

SpecText& SpecText::integer(int64_t value) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return raw(std::string_view(text, static_cast<size_t>(n)));
}
