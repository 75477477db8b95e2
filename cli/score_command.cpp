// `tidemark score`: creates a score object of `vxbrindle` through its interface block, loads the
// document, binds the inputs the data set has, computes and reads the four outputs back.
#include "cli/score_command.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/engine_model.h"
#include "cli/fit_results.h"
#include "cli/interval_name.h"
#include "cli/option_checks.h"
#include "cli/series_options.h"
#include "cli/text_table.h"
#include "host/platform/file_text.h"
#include "host/output/output_file_clashes.h"
#include "interval/increments.h"
#include "runtime/missing.h"
#include "score/score_object_abi.h"
#include "tidemark/host/service_loading.h"

namespace cli {
namespace {

constexpr const char* kUnscorable =
    "the document is of no kind that can be scored (ARIMAX scores, stored forecasts, UCM "
    "scores in an item store and combinations of them)";

// The status texts of the score object (its statuses 0x88BFF801 .. 0x88BFF816).
std::string statusText(int32_t status) {
  static const char* kTexts[] = {
      "a memory allocation failed",
      "the score document's content is inconsistent",
      "an argument is out of range",
      "the operation does not fit the score object's state",
      "a resource could not be created",
      "an arithmetic trap ended the operation",
      "",
      "",
      "",
      kUnscorable,
      "a score the combination names was not found (its file NAME.xml beside the document)",
      "a group or item of the item store could not be read",
      "the option code is unknown",
      "there is no symbol of that name",
      "the stored-forecast score cannot be read",
      "the ARIMAX score cannot be read or holds no usable model",
      "the ARIMA(X) forecast computation failed",
      "the combination score cannot be read",
      "the combination failed or its sources do not match",
      "the UCM score cannot be read, or it describes a model that a score cannot forecast: "
      "dependent lags, or regression coefficients still diffuse at the end of the fit",
      "the UCM forecast computation failed (a model with dependent lags cannot be forecast from "
      "its score, which does not store the series' last values)",
      "a model reports inputs without their names",
  };
  const uint32_t code = static_cast<uint32_t>(status);
  if (code >= 0x88BFF801u && code <= 0x88BFF816u && kTexts[code - 0x88BFF801u][0] != '\0')
    return kTexts[code - 0x88BFF801u];
  return fmt::format("status 0x{:08X}", code);
}

struct Failure {
  std::string message;
};

// The score object, destroyed through its own word.
struct ObjectHandle {
  ScoreObject* object = nullptr;
  ~ObjectHandle() {
    if (object != nullptr) object->destroy(object);
  }
  ScoreOperations& ops() const { return *object->operations; }
};

struct ExtensionHandle {
  ExtensionHeader* header = nullptr;
  ~ExtensionHandle() {
    if (header != nullptr && header->destroy != nullptr) header->destroy(header);
  }
};

std::vector<double> output(const ObjectHandle& h, uint32_t type) {
  ScoreOutputArray array{0, 0, nullptr};
  if (h.ops().getOutput(h.object, type, &array) != 0 || array.values == nullptr) return {};
  return std::vector<double>(array.values, array.values + array.count);
}

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// The column of the data set named like the symbol, without regard to case.
const host::DataColumn* columnNamed(const host::DataSet& data, const std::string& name) {
  for (const host::DataColumn& column : data.columns)
    if (sameName(column.name, name)) return &column;
  return nullptr;
}

const host::DataColumn* dateColumn(const host::DataSet& data) {
  for (const host::DataColumn& column : data.columns)
    if (column.kind == host::ColumnKind::kDate || column.kind == host::ColumnKind::kDatetime)
      return &column;
  return nullptr;
}

// The future values of one symbol at the stored times from the start on: by date when the data
// set has dates, else its rows in order. A period the data set has no row for keeps the value
// the document holds (`held`, from the first stored time on; missing when it holds none).
std::vector<double> futureValues(const host::DataSet& data, const host::DataColumn& column,
                                 const ScoreDocInfo& info, const ScoreOutputArray& held) {
  const host::DataColumn* dates = dateColumn(data);
  const int64_t count = std::max<int64_t>(info.storedHorizon - info.startIndex, 0);
  std::vector<double> values(static_cast<size_t>(count), kRtMissing);
  for (int64_t i = 0; i < count; ++i) {
    const int64_t d = info.startIndex + i;
    if (held.values != nullptr && d < held.count) values[size_t(i)] = held.values[d];
    if (dates == nullptr || info.times == nullptr) {
      if (i < data.rowCount) values[size_t(i)] = column.values[size_t(i)];
      continue;
    }
    const auto at = std::find(dates->values.begin(), dates->values.end(), info.times[d]);
    if (at != dates->values.end()) values[size_t(i)] = column.values[at - dates->values.begin()];
  }
  return values;
}

// The sources of a combination score loaded on its own (without the item store that holds
// them): the score NAME is the file NAME.xml beside the document, or name.xml in lower case.
// Only plain names are looked up: a name with anything but letters, digits, '_', '-' and '.',
// or one that starts with '.', never reaches the file system.
struct SourceFiles {
  std::filesystem::path folder;
  std::u16string text;  // the last source read, valid until the next call
  std::string missing;  // the file of the source last looked for in vain

  static int32_t resolve(void* data, const char16_t* name, int32_t length, int32_t, char*,
                         const char16_t** text, int64_t* textLength) {
    auto* self = static_cast<SourceFiles*>(data);
    *text = nullptr;
    *textLength = 0;
    self->missing =
        host::toUtf8(std::u16string_view(name, static_cast<size_t>(std::max(length, 0)))) + ".xml";
    if (length < 1 || name[0] == u'.') return 1;
    std::string file;
    for (int32_t i = 0; i < length; ++i) {
      const char16_t c = name[i];
      const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                         (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.';
      if (!plain) return 1;
      file += static_cast<char>(c);
    }
    std::string lower = file;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& candidate : {file, lower}) {
      std::ifstream in(self->folder / (candidate + ".xml"), std::ios::binary);
      if (!in) continue;
      std::ostringstream contents;
      contents << in.rdbuf();
      self->text = host::toUtf16(contents.str());
      *text = self->text.data();
      *textLength = static_cast<int64_t>(self->text.size());
      self->missing.clear();
      return 0;
    }
    return 1;
  }
};

std::optional<Failure> run(host::Host& host, const ScoreCommand& command) {
  std::string contents;
  if (auto why = host::readFileText(command.score, "the score document", contents))
    return Failure{*why};
  // An empty document would reach the score object as a zero-length text, which it refuses as
  // an argument out of range: no words for what the user gave.
  if (contents.find_first_not_of(" \t\r\n") == std::string::npos)
    return Failure{
        fmt::format("the score document {} is empty; give the file that forecast --score wrote",
                    command.score)};
  const std::u16string text = host::toUtf16(contents);

  host::DataSet data;
  if (!command.data.empty()) {
    const host::DataSetResult read = host::readDataSetFile(command.data, data);
    if (!read.ok) return Failure{read.message};
    if (auto message = cli::unreadableDateColumn(data)) return Failure{*message};
  }

  HostServices* services = host.services();
  MessageJournal journal(services);
  ExtensionHandle extension;
  extension.header = hostLoadService<ExtensionHeader>(services, u"vxbrindle", journal.sink());
  if (extension.header == nullptr || extension.header->interfaceBlock == nullptr) {
    extension.header = nullptr;
    return Failure{moduleNotLoaded("the score evaluator", "vxbrindle", host.moduleDir())};
  }
  auto* block = static_cast<ScoreInterfaceBlock*>(extension.header->interfaceBlock);
  ScoreSettings settings{};
  settings.name = u"SCORE";
  settings.nameLength = 5;
  settings.firstTime = kRtMissing;
  settings.alpha = command.alpha;
  settings.lead = 12;
  settings.encoding = kEncodingUtf16;
  SourceFiles sources{std::filesystem::path(command.score).parent_path(), {}, {}};
  settings.sourceResolver = SourceFiles::resolve;
  settings.resolverData = &sources;
  ObjectHandle h;
  h.object = block->create(extension.header, &settings, journal.sink());
  if (h.object == nullptr) return Failure{"the score object could not be created"};

  if (const int32_t status =
          h.ops().loadDocument(h.object, text.data(), static_cast<int64_t>(text.size()) * 2);
      status != 0) {
    if (static_cast<uint32_t>(status) == 0x88BFF80Bu && !sources.missing.empty())
      return Failure{fmt::format(
          "the score document {} names the score {}, which is not a plain name or has no "
          "file {} beside the document",
          command.score, sources.missing.substr(0, sources.missing.size() - 4), sources.missing)};
    return Failure{fmt::format("the score document {} cannot be scored: {}", command.score,
                               statusText(status))};
  }
  const ScoreDocInfo& info = *h.ops().info;
  const int64_t lead = command.lead.value_or(std::max<int64_t>(info.storedHorizon, 1));
  if (const int32_t status = h.ops().setOption(h.object, kScoreOptionLead, &lead); status != 0)
    return Failure{fmt::format("the lead {} cannot be used: {}", lead, statusText(status))};

  // Bind the symbols: from the data set's columns (those --input names, or every one it has).
  void* cursor = nullptr;
  NamePathItem symbol{};
  std::vector<std::string> symbols;
  while (h.ops().nextSymbol(h.object, &cursor, &symbol) == 0 && symbol.length > 0)
    symbols.push_back(host::toUtf8(std::u16string(symbol.units, symbol.length)));
  // An --input the document does not have, or that the data set has no column for, would be
  // ignored: refused instead, with the names that can be given.
  for (const std::string& input : command.inputs) {
    if (std::none_of(symbols.begin(), symbols.end(),
                     [&](const std::string& n) { return sameName(n, input); })) {
      std::string known;
      for (const std::string& n : symbols) known += (known.empty() ? "" : ", ") + n;
      return Failure{
          fmt::format("--input {}: the score document has no input of that name; give {}", input,
                      known.empty() ? std::string("no --input (the document has no inputs)")
                                    : "one of its inputs: " + known)};
    }
    if (columnNamed(data, input) == nullptr)
      return Failure{
          fmt::format("--input {}: the data set {} has no column {}; give a data set "
                      "with that column",
                      input, command.data.empty() ? "(none given)" : command.data, input)};
  }
  bool boundFromData = false;
  for (const std::string& name : symbols) {
    const std::u16string wide = host::toUtf16(name);
    const bool wanted = command.inputs.empty() ||
                        std::any_of(command.inputs.begin(), command.inputs.end(),
                                    [&](const std::string& n) { return sameName(n, name); });
    const host::DataColumn* column = wanted ? columnNamed(data, name) : nullptr;
    ScoreOutputArray stored{0, 0, nullptr};
    h.ops().getInputBinding(h.object, wide.data(), static_cast<int64_t>(wide.size()), &stored);
    if (column == nullptr) {
      if (stored.count == 0)
        return Failure{fmt::format(
            "the score needs the future values of the input {}: give a data set with a column {}",
            name, name)};
      continue;  // the document's own values
    }
    if (column->kind != host::ColumnKind::kNumeric)
      return Failure{fmt::format("the column {} does not hold numbers", column->name)};
    const std::vector<double> values = futureValues(data, *column, info, stored);
    if (const int32_t status =
            h.ops().bindInput(h.object, wide.data(), static_cast<int64_t>(wide.size()),
                              static_cast<int64_t>(values.size()), values.data());
        status != 0)
      return Failure{fmt::format("the input {} cannot be bound: {}", name, statusText(status))};
    boundFromData = true;
    const int64_t needed = std::min<int64_t>(lead, info.storedHorizon - info.startIndex);
    for (int64_t i = 0; i < needed; ++i) {
      if (i >= static_cast<int64_t>(values.size()) || rtIsMissing(values[i])) {
        fmt::print(stderr,
                   "WARNING: the input {} has no value for period {} of the forecasts: the "
                   "forecasts that use it are missing\n",
                   name, i + 1);
        break;
      }
    }
  }

  // A data set that gives none of the inputs changes nothing: said, so that the forecasts are not
  // taken for ones made with its values.
  if (!command.data.empty() && !boundFromData) {
    std::string known;
    for (const std::string& n : symbols) known += (known.empty() ? "" : ", ") + n;
    if (known.empty())
      fmt::print(stderr, "WARNING: the score document has no inputs: the data set {} is not used\n",
                 command.data);
    else
      fmt::print(stderr,
                 "WARNING: the data set {} has no column for an input of the score document ({}): "
                 "the document's own values are used\n",
                 command.data, known);
  }
  if (const int32_t status = h.ops().compute(h.object, 15); status != 0)
    return Failure{fmt::format("the forecasts cannot be computed: {}", statusText(status))};

  SeriesFit fit;
  fit.name = std::filesystem::path(command.score).stem().string();
  fit.model = "score";
  fit.predict = output(h, 1);
  fit.standardError = output(h, 2);
  fit.upper = output(h, 4);
  fit.lower = output(h, 8);
  TimeAxis axis;
  std::string message;
  const std::string interval = host::toUtf8(info.intervalName != nullptr ? info.intervalName : u"");
  const bool hasInterval = !interval.empty() && parseIntervalName(interval, axis.interval, message);
  host::DataColumn dates{"DATE",
                         hasInterval && axis.interval.domain == u's' ? host::ColumnKind::kDatetime
                         : hasInterval                               ? host::ColumnKind::kDate
                                                                     : host::ColumnKind::kNumeric,
                         {},
                         {}};
  for (int64_t i = 0; i < lead; ++i) {
    const int64_t d = info.startIndex + i;
    double date = static_cast<double>(i + 1);
    if (info.times != nullptr && d < info.timeCount) {
      date = info.times[d];
    } else if (info.times != nullptr && info.timeCount > 0 && hasInterval) {
      date = ivlIncrement(&axis.interval, info.times[info.timeCount - 1],
                          static_cast<double>(d - info.timeCount + 1));
    }
    dates.values.push_back(date);
  }
  fit.dates = dates.values;
  fit.actual.assign(fit.dates.size(), kRtMissing);
  fit.error.assign(fit.dates.size(), kRtMissing);
  if (info.times != nullptr) axis.dates = &dates;

  const int level = static_cast<int>(std::lround(100.0 * (1.0 - command.alpha)));
  TextTable table(fmt::format("Forecasts of {}", fit.name));
  table.addColumn("Date", Align::kLeft);
  for (std::string header : {std::string("Forecast"), std::string("Std Error"),
                             fmt::format("Lower {}%", level), fmt::format("Upper {}%", level)})
    table.addColumn(std::move(header));
  auto at = [](const std::vector<double>& v, size_t i) { return i < v.size() ? v[i] : kRtMissing; };
  for (size_t row = 0; row < fit.dates.size(); ++row)
    table.addRow({dateText(axis, fit.dates[row]), tableNumber(at(fit.predict, row)),
                  tableNumber(at(fit.standardError, row)), tableNumber(at(fit.lower, row)),
                  tableNumber(at(fit.upper, row))});
  table.print(stdout);
  if (!command.out.empty()) {
    if (std::string error = writeForecasts(command.out, {fit}, axis); !error.empty())
      return Failure{error};
  }
  return std::nullopt;
}

}  // namespace

// The score engine forecasts at most this many periods at once.
constexpr int64_t kLongestScoreLead = 65536;

void addScoreCommand(CLI::App& app, ScoreCommand& command) {
  command.verb = app.add_subcommand("score", "forecast from a stored score document");
  command.verb
      ->add_option("SCORE", command.score,
                   "the score document (a combination score on its own finds the scores it "
                   "names as NAME.xml beside it)")
      ->required();
  command.verb->add_option("DATA", command.data,
                           "a data set with the future values of the score's inputs");
  command.verb
      ->add_option("--lead", command.lead, "periods to forecast (default: the stored horizon)")
      ->check(countBetween(1, kLongestScoreLead));
  command.verb->add_option("--alpha", command.alpha, "the confidence limits are 1 - alpha")
      ->check(significanceLevel());
  command.verb->add_option("--input", command.inputs,
                           "an input to bind from DATA by name (repeatable; default: every "
                           "input DATA has a column for); its values replace those the "
                           "document stores, for the periods DATA has rows for");
  command.verb->add_option("--out", command.out, "write the forecasts to this CSV file");
}

int runScoreCommand(host::Host& host, const ScoreCommand& command) {
  // --out may replace neither the score document nor the data set.
  const host::NamedFile inputs[] = {{"the score document", command.score},
                                    {"the data set", command.data}};
  const host::NamedFile outputs[] = {{"--out", command.out}};
  std::string e = host::overwriteRefusal(inputs, outputs);
  // --out in a folder that does not exist (or the like) is refused before the forecast, in the
  // words its write would use after it.
  const host::NamedFile written[] = {{"the file", command.out}};
  if (e.empty()) e = host::unwritableRefusal(written);
  if (!e.empty()) {
    fmt::print(stderr, "ERROR: {}.\n", e);
    return 1;
  }
  if (auto failure = run(host, command)) {
    fmt::print(stderr, "ERROR: {}.\n", failure->message);
    return 1;
  }
  return 0;
}

}  // namespace cli
