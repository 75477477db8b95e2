// `tidemark diagnose`: the outside procedure that drives the diagnosis engine. The data set's
// columns are served to the session through a variable provider (the series first, then its
// inputs); everything goes through the module's exported tables.
#include "cli/diagnose_command.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "cli/engine_model.h"
#include "cli/record_tables.h"
#include "cli/text_table.h"
#include "diagnose/diag_abi.h"
#include "host/output/output_file_clashes.h"
#include "host/platform/file_text.h"
#include "runtime/missing.h"
#include "runtime/processors.h"
#include "tidemark/host/service_loading.h"

namespace cli {
namespace {

struct Failure {
  std::string message;
};

// The span a long series is identified on. The diagnosis chooses model forms (orders,
// components, transform, season) by tests whose standard errors fall like 1/sqrt(n): at 50,000
// observations an autocorrelation's is 0.0045, so a longer span changes no decision about an
// effect of practical size, while the tests and trial fits cost time in proportion to n and
// more (the components' template search grows faster than n). A series of more than 100,000
// observations is therefore identified on its most recent 50,000 (those its forecasts depend
// on most), and the models chosen are then estimated on all of it. Series of up to 100,000
// observations are identified on all of them, as before. The log transform is then tested only
// when the whole series is positive: the span alone may call for one that the series cannot take.
constexpr int64_t kIdentificationThreshold = 100000;
constexpr int64_t kIdentificationSpan = 50000;

// The columns a session reads: variable 0 the series (kind 1), then the inputs (kind 2).
class ColumnProvider {
 public:
  void add(const std::string& name, const std::vector<double>& values, int32_t kind) {
    Column column;
    column.name = host::toUtf16(name);
    column.values = &values;
    column.record.kind = kind;
    columns_.push_back(std::move(column));
  }
  // Fills the records once the columns no longer move.
  const DiagVariableProvider* provider() {
    for (Column& c : columns_) {
      DiagVariableRecord& r = c.record;
      r.name = c.name.data();
      r.nameLength = static_cast<int32_t>(c.name.size());
      r.values = c.values->data();
      r.count = static_cast<int64_t>(c.values->size());
      r.first = -1;
      r.last = -1;
      for (int64_t i = 0; i < r.count; ++i)
        if (!rtIsMissing(r.values[i])) {
          if (r.first < 0) r.first = i;
          r.last = i;
        }
      r.hasData = r.first >= 0 ? 1 : 0;
      if (r.kind == 1 && r.first >= 0 && r.last - r.first + 1 > kIdentificationThreshold) {
        const bool nonPositive = std::any_of(r.values + r.first, r.values + r.last + 1,
                                             [](double v) { return !rtIsMissing(v) && v <= 0.0; });
        spanned_ = {r.last - r.first + 1, kIdentificationSpan, nonPositive};
        r.first = r.last - kIdentificationSpan + 1;
      }
    }
    provider_.context = this;
    provider_.count = [](const DiagVariableProvider* p) {
      return static_cast<int32_t>(static_cast<ColumnProvider*>(p->context)->columns_.size());
    };
    provider_.variable = [](const DiagVariableProvider* p,
                            int32_t index) -> const DiagVariableRecord* {
      auto& columns = static_cast<ColumnProvider*>(p->context)->columns_;
      if (index < 0 || index >= static_cast<int32_t>(columns.size())) return nullptr;
      return &columns[static_cast<size_t>(index)].record;
    };
    return &provider_;
  }
  // The series' observations and the most recent ones it is identified on, when they differ
  // (after provider()).
  struct Span {
    int64_t observations = 0;
    int64_t identified = 0;
    // A value at or below zero anywhere in the series: no log transform can be fitted to it,
    // whatever the identified span holds, so the transform test does not run.
    bool nonPositive = false;
  };
  const std::optional<Span>& identificationSpan() const { return spanned_; }

 private:
  struct Column {
    std::u16string name;
    const std::vector<double>* values = nullptr;
    DiagVariableRecord record{};
  };
  std::vector<Column> columns_;
  DiagVariableProvider provider_{};
  std::optional<Span> spanned_;
};

struct FamilyName {
  int32_t bit;
  const char* name;
  const char* file;
};
constexpr FamilyName kFamilies[] = {{kDgFamilyIdm, "intermittent demand", "idm"},
                                    {kDgFamilyEsm, "exponential smoothing", "esm"},
                                    {kDgFamilyArima, "ARIMA", "arima"},
                                    {kDgFamilyArimax, "ARIMA with regressors", "arimax"},
                                    {kDgFamilyUcm, "unobserved components", "ucm"}};

std::string familyName(int32_t bit) {
  for (const FamilyName& f : kFamilies)
    if (f.bit == bit) return f.name;
  return "none";
}

std::string nameText(const DiagCountedName& name) {
  const int32_t length = std::clamp<int32_t>(name.length, 0, 32);
  return host::toUtf8(std::u16string_view(name.units, static_cast<size_t>(length)));
}

// A module's table as text. Its "date" column holds dates in the series' own unit (the time
// IDs the session was given), so it is written as the series' dates are.
void printTable(const NamedRecordTable* table, const std::string& title, const TimeAxis& axis,
                std::FILE* out) {
  if (table == nullptr || table->rowCount == 0) return;
  RecordTables tables;
  tables.add(*table);
  const std::string name = host::toUtf8(std::u16string_view(table->name, table->nameLength));
  const host::DataSet* data = tables.find(name);
  if (data == nullptr) return;
  TextTable text(title);
  for (const host::DataColumn& column : data->columns)
    text.addColumn(column.name,
                   column.kind == host::ColumnKind::kCharacter ? Align::kLeft : Align::kRight);
  for (int64_t row = 0; row < data->rowCount; ++row) {
    std::vector<std::string> cells;
    for (const host::DataColumn& column : data->columns) {
      const auto r = static_cast<size_t>(row);
      if (column.kind == host::ColumnKind::kCharacter)
        cells.push_back(column.texts[r]);
      else if (column.name == "date" && axis.dates != nullptr && !rtIsMissing(column.values[r]))
        cells.push_back(dateText(axis, column.values[r]));
      else
        cells.push_back(tableNumber(column.values[r]));
    }
    text.addRow(std::move(cells));
  }
  text.print(out);
}

// Only letters, digits and underscores reach a file name.
std::string fileStem(const std::string& name) {
  std::string stem;
  for (char c : name)
    stem += (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') ? c : '_';
  return stem.empty() ? "series" : stem;
}

// The seasonal flag of a family's chosen model (the fifth character of its model code): 1 for
// a seasonal model, 0 for a model without a season, -1 when the family has no model or the
// code leaves it open.
int32_t chosenModelSeasonal(const DiagSessionOps& ops, DiagSession* session,
                            const DiagSummary& summary, int32_t family) {
  if ((summary.familyBitsWithModel & family) == 0) return -1;
  DiagModelInfo info{};
  if (ops.modelInfo(session, family, &info) != 0) return -1;
  return info.modelCode[4] == '2' ? 1 : info.modelCode[4] == '1' ? 0 : -1;
}

// The summary's seasonality: the season length only when the diagnosis found a season. The
// smoothing family picks among seasonal models only when its seasonality test finds one, and
// the components family keeps a season only when its own test does, so their chosen models
// carry the finding. Without either (an intermittent series), the season was not tested.
std::string seasonalityText(const DiagSessionOps& ops, DiagSession* session,
                            const DiagSummary& summary) {
  if (summary.seasonality <= 1) return "none";
  int32_t seasonal = chosenModelSeasonal(ops, session, summary, kDgFamilyEsm);
  if (seasonal < 0) seasonal = chosenModelSeasonal(ops, session, summary, kDgFamilyUcm);
  if (seasonal == 1) return fmt::format("{}", summary.seasonality);
  if (seasonal == 0) return fmt::format("none (no season of length {} found)", summary.seasonality);
  return fmt::format("season length {}, not tested", summary.seasonality);
}

struct Session {
  DiagSession* session = nullptr;
  ~Session() {
    if (session != nullptr) session->destroy(session, 0, 0, 0);
  }
};

// The engine's warnings and errors to `err` (standard error), and the first error's text. When
// the diagnosis failed, that first error is not printed here: the failure's own ERROR line
// carries it, so that it is said once. An error of a diagnosis that went on to its end (a family
// that failed while the others gave models) is shown as a warning: ERROR lines are for failures
// of the command, which exit non-zero.
std::string firstMessage(MessageJournal& journal, std::FILE* err, bool failed = true) {
  std::string text;
  for (const JournalEntry& entry : journal.take())
    if (entry.severity >= kSeverityWarning && !entry.text.empty()) {
      const bool error = entry.severity >= kSeverityError;
      if (failed && error && text.empty()) {
        text = entry.text;
        continue;
      }
      fmt::print(err, "{}: {}\n", failed && error ? "ERROR" : "WARNING", entry.text);
      if (text.empty() && error) text = entry.text;
    }
  return text;
}

// A failed session operation in words, for when the diagnosis journalled no message of its own.
std::string diagnosisFailure(int32_t status) {
  switch (status) {
    case kDgNoMemory:
      return "the memory ran out; diagnose fewer or shorter series at a time";
    case kDgBadArgument:
      return "an option of the command is not one the diagnosis takes";
    case kDgTrapped:
      return "an arithmetic error stopped it; check the series for extreme values";
    case kDgFailed:
      return "no model family could be fitted to the series; check that it has enough "
             "non-missing values and that they vary";
    case kDgNotPrepared:
      return "the series could not be prepared; check that it has enough non-missing values";
    default:
      return fmt::format("it stopped with the internal status {}", status);
  }
}

// Diagnoses the series `var`, the values of the data set's `column`; prints its tables when
// `print` is set; writes the chosen models into command.specs, adding each file's stem to
// `written` when given.
std::optional<Failure> diagnoseSeries(const DiagnoseCommand& command, ExtensionHeader* extension,
                                      MessageJournal& journal, const host::DataSet& data,
                                      const TimeAxis& axis, const std::string& var,
                                      const std::string& column, bool print,
                                      std::vector<std::string>* written) {
  ColumnProvider columns;
  const std::vector<double>* values = nullptr;
  if (auto message = numericColumn(data, column, values)) return Failure{*message};
  columns.add(var, *values, 1);
  for (const std::string& input : command.series.inputs) {
    const std::vector<double>* inputValues = nullptr;
    if (auto message = numericColumn(data, input, inputValues)) return Failure{*message};
    columns.add(input, *inputValues, 2);
  }
  const std::u16string seriesName = host::toUtf16(var);
  DiagSessionSettings settings{};
  settings.seriesName = seriesName.data();
  settings.seriesNameLength = static_cast<int32_t>(std::min<size_t>(seriesName.size(), 32));
  settings.journal = journal.sink();
  settings.variables = columns.provider();
  if (const auto& span = columns.identificationSpan()) {
    if (command.progress != nullptr) command.progress->pause();
    fmt::print(command.streams.out,
               "NOTE: {} has {} observations: its models are identified on the most recent {}{}.\n",
               var, span->observations, span->identified,
               command.documents != nullptr ? " and estimated on all of them" : "");
    if (command.progress != nullptr) command.progress->phase(var + ": diagnosis");
  }
  settings.variableIndex = 0;
  settings.interval = axis.dates != nullptr ? &axis.interval : nullptr;
  if (axis.dates != nullptr) {
    settings.timeIds = axis.dates->values.data();
    settings.timeIds2 = axis.dates->values.data();
    settings.observationCount = data.rowCount;
  }
  settings.seasonality = std::max(1, axis.seasonLength);
  settings.back = command.series.back;
  settings.holdoutCount = command.series.holdout > 0 ? command.series.holdout : -1;
  settings.holdoutFraction = kRtMissing;
  settings.criterionCode = 3;  // RMSE
  settings.significance = command.series.alpha;
  settings.shortSeriesLimit = std::max(6, 2 * settings.seasonality);
  settings.minimumCycles = 2;
  // One thread is the calling one: the families then run inline, one after the other, instead
  // of on a pool of two (the smallest the session makes) that would compete with the caller's
  // own workers when several series are diagnosed at once.
  settings.threadLimit = command.threads == 1  ? 0
                         : command.threads > 0 ? command.threads
                                               : rtAvailableProcessors();
  settings.tableLevel = command.tableLevel;
  settings.diagnoseEsm = settings.diagnoseIdm = settings.diagnoseArima = settings.diagnoseUcm = 1;
  settings.createLock = 1;
  // The unit-root tests (simple and seasonal) and the transform test run; the other blocks keep
  // the engine's defaults.
  DiagUnitRootOptions unitRoot{};
  unitRoot.testKind = 1;
  unitRoot.maximumD = 2;
  unitRoot.lagLimit = 12;
  unitRoot.significance = command.series.alpha;
  DiagTransformOptions transform{};
  transform.transformKind = 10;  // AUTO: the test decides between no transform and the log
  transform.forecastOption = 2;
  transform.parameter = kRtMissing;
  transform.significance = kRtMissing;
  if (const auto& span = columns.identificationSpan(); span && span->nonPositive)
    transform.transformKind = 0;
  settings.optionBlocks[0] = &unitRoot;
  settings.optionBlocks[1] = &transform;
  // No UCM component asked for: the family chooses irregular, level, slope and the season (or
  // cycles) by its own tests, at the command's level (the block's level is 0 unless set).
  DiagUcmOptions ucm{};
  const double ucmLevel = command.series.alpha;
  std::memcpy(&ucm.value0, &ucmLevel, sizeof(ucmLevel));
  settings.optionBlocks[5] = &ucm;
  // With inputs, both ARIMA families run: the ARIMA model with the inputs selected on it, and
  // the regression on the inputs with ARIMA errors. The other ARIMA options keep their defaults.
  DiagArimaOptions arima{};
  arima.pMax = arima.qMax = 5;
  arima.seasonalPMax = arima.seasonalQMax = 2;
  arima.identificationSignificance = 0.05;
  arima.outlierMode = 2;
  arima.maxOutliers = 2;
  arima.outlierSignificance = 0.05;
  arima.maxOutlierFraction = 0.02;
  arima.arimaMode = 3;
  if (!command.series.inputs.empty()) settings.optionBlocks[4] = &arima;

  auto* block = static_cast<DiagInterfaceBlock*>(extension->interfaceBlock);
  Session session{block->openSession(extension, &settings, journal.sink(), nullptr)};
  if (session.session == nullptr) {
    const std::string why = firstMessage(journal, command.streams.err);
    return Failure{
        fmt::format("the diagnosis of {} could not start{}{}", var, why.empty() ? "" : ": ", why)};
  }
  DiagSessionOps* ops = session.session->ops;
  const int32_t prepared = ops->prepare(session.session);
  int32_t diagnosed = prepared;
  if (prepared >= 0) diagnosed = ops->diagnose(session.session);
  if (command.progress != nullptr) command.progress->pause();
  const std::string why = firstMessage(journal, command.streams.err, prepared < 0 || diagnosed < 0);
  if (prepared < 0 || diagnosed < 0)
    return Failure{
        fmt::format("the diagnosis of {} failed: {}", var,
                    why.empty() ? diagnosisFailure(prepared < 0 ? prepared : diagnosed) : why)};
  const DiagSummary& summary = *ops->summary;

  if (print) {
    std::FILE* out = command.streams.out;
    fmt::print(out, "\nDiagnosis of {}\n", var);
    TextTable overview("Summary");
    overview.addColumn("Item", Align::kLeft);
    overview.addColumn("Value", Align::kLeft);
    overview.addRow({"Observations used", fmt::format("{}", summary.last - summary.first + 1)});
    overview.addRow({"Holdout", fmt::format("{}", summary.holdout)});
    overview.addRow({"Seasonality", seasonalityText(*ops, session.session, summary)});
    overview.addRow({"Median demand interval", tableNumber(summary.intermittency)});
    overview.addRow({"Best family", familyName(summary.bestFamily)});
    overview.addRow({"Best criterion (RMSE)", tableNumber(summary.bestCriterion)});
    overview.print(out);

    TextTable models("Chosen models");
    for (const char* header : {"Family", "Model", "Code", "RMSE"})
      models.addColumn(header, Align::kLeft);
    for (const FamilyName& f : kFamilies) {
      if ((summary.familyBitsWithModel & f.bit) == 0) continue;
      DiagModelInfo info{};
      ops->modelInfo(session.session, f.bit, &info);
      DiagCountedName name{};
      ops->familyInfo(session.session, f.bit, 8, &name);
      models.addRow({f.name, nameText(name),
                     std::string(info.modelCode, strnlen(info.modelCode, 18)),
                     tableNumber(info.criterion)});
    }
    models.print(out);

    for (int32_t id = kDgResultTransform; id <= kDgResultRegarJointTest; ++id) {
      const NamedRecordTable* table = nullptr;
      ops->getResult(session.session, id, &table, sizeof table);
      if (table != nullptr)
        printTable(table, host::toUtf8(std::u16string_view(table->name, table->nameLength)), axis,
                   out);
    }
    for (const FamilyName& f : kFamilies) {
      if ((summary.familyBitsTried & f.bit) == 0) continue;
      // Every table the family filled, once: kind 5 (the main table) repeats one of the others.
      std::vector<const NamedRecordTable*> printed;
      for (int32_t kind = 0; kind <= 7; ++kind) {
        const NamedRecordTable* table = nullptr;
        if (ops->familyInfo(session.session, f.bit, kind, &table) != 0 || table == nullptr ||
            std::find(printed.begin(), printed.end(), table) != printed.end())
          continue;
        printed.push_back(table);
        printTable(table, host::toUtf8(std::u16string_view(table->name, table->nameLength)), axis,
                   out);
      }
    }
  }
  if (!command.specs.empty() || command.documents != nullptr) {
    std::error_code error;
    if (command.documents == nullptr && !std::filesystem::exists(command.specs, error)) {
      std::filesystem::create_directories(command.specs, error);
      if (!error)
        fmt::print(command.streams.err,
                   "NOTE: the folder {} of --specs did not exist; it was made.\n", command.specs);
    }
    for (const FamilyName& f : kFamilies) {
      if ((summary.familyBitsWithModel & f.bit) == 0) continue;
      DiagCountedName specName{};
      specName.length = static_cast<int16_t>(settings.seriesNameLength);
      std::copy_n(seriesName.data(), specName.length, specName.units);
      char16_t* text = nullptr;
      int32_t length = 0;
      if (ops->modelSpecXml(session.session, f.bit, &specName, nullptr, &text, &length) != 0 ||
          text == nullptr)
        continue;
      const std::string stem = fileStem(var).substr(0, 24) + "_" + f.file;
      if (command.documents != nullptr) {
        (*command.documents)[stem] =
            host::toUtf8(std::u16string_view(text, static_cast<size_t>(length)));
        if (written != nullptr) written->push_back(stem);
        continue;
      }
      const std::filesystem::path file = std::filesystem::path(command.specs) / (stem + ".xml");
      const host::NamedFile inputs[] = {{"the data set", command.data}};
      const host::NamedFile outputs[] = {{"the specification " + file.string() + " of --specs",
                                          file, "give --specs another folder"}};
      if (std::string e = host::overwriteRefusal(inputs, outputs); !e.empty()) return Failure{e};
      std::ofstream out(file, std::ios::binary);
      out << host::toUtf8(std::u16string_view(text, static_cast<size_t>(length)));
      if (!out)
        return Failure{fmt::format("the specification {} cannot be written{}", file.string(),
                                   host::unwritableReason(file))};
      if (print) fmt::print(command.streams.out, "Wrote {}\n", file.string());
      if (written != nullptr) written->push_back(stem);
    }
  }
  return std::nullopt;
}

struct Extension {
  ExtensionHeader* header = nullptr;
  ~Extension() {
    if (header != nullptr && header->destroy != nullptr) header->destroy(header);
  }
};

// Loads the diagnosis engine into `extension`.
std::optional<Failure> loadEngine(host::Host& host, MessageJournal& journal, Extension& extension) {
  extension.header = hostLoadService<ExtensionHeader>(host.services(), u"vxmorel", journal.sink());
  if (extension.header == nullptr || extension.header->interfaceBlock == nullptr) {
    journal.take();  // the loader's own words; the sentence below names the folder
    return Failure{moduleNotLoaded("the diagnosis engine", "vxmorel", host.moduleDir())};
  }
  return std::nullopt;
}

bool isInput(const SeriesOptions& series, const std::string& var) {
  return std::find(series.inputs.begin(), series.inputs.end(), var) != series.inputs.end();
}

std::optional<Failure> run(host::Host& host, const DiagnoseCommand& command, bool print,
                           std::vector<std::string>* written) {
  host::DataSet data;
  if (host::DataSetResult read = host::readDataSetFile(command.data, data); !read.ok)
    return Failure{read.message};
  TimeAxis axis;
  if (auto message = readTimeAxis(data, command.series, axis)) return Failure{*message};
  host.setInteger(u"host.cpucount", rtAvailableProcessors());
  MessageJournal journal(host.services());
  Extension extension;
  if (auto failure = loadEngine(host, journal, extension)) return failure;
  std::vector<std::string> names;
  for (const std::string& var : seriesNames(data, command.series, axis))
    if (!isInput(command.series, var)) names.push_back(var);
  std::optional<Progress> own;
  Progress* progress = command.progress;
  if (progress == nullptr) {
    own.emplace(ProgressSettings{"diagnose",
                                 command.quiet ? ProgressDisplay::kQuiet : ProgressDisplay::kAuto});
    progress = &*own;
    progress->setTotal(static_cast<int64_t>(names.size()));
  }
  DiagnoseCommand reported = command;
  reported.progress = progress;
  for (const std::string& var : names) {
    progress->phase(var + ": diagnosis");
    if (auto failure = diagnoseSeries(reported, extension.header, journal, data, axis, var, var,
                                      print, written))
      return failure;
    if (command.progress == nullptr) progress->seriesDone();
  }
  if (names.empty())
    return Failure{fmt::format("{} holds no numeric series to diagnose{}", command.data,
                               whyNoNumericSeries(data))};
  return std::nullopt;
}

}  // namespace

void addDiagnoseCommand(CLI::App& app, DiagnoseCommand& command) {
  command.verb = app.add_subcommand(
      "diagnose", "choose a model of each family for the series of a data set automatically");
  command.verb->add_option("DATA", command.data, "the data set (CSV with a header row)")
      ->required();
  addSeriesOptions(*command.verb, command.series);
  command.verb->add_option("--specs", command.specs,
                           "write each chosen model as an XML specification into this folder");
  command.verb->add_option("--threads", command.threads, "worker threads (0: the processors)")
      ->check(CLI::Range(0, 256));
  command.verb
      ->add_option("--tables", command.tableLevel,
                   "1: the result tables; 2: also the details of the tests")
      ->check(CLI::Range(1, 2));
  command.verb->add_flag("--quiet", command.quiet,
                         "no progress line on standard error (shown only on a terminal, once a "
                         "run has lasted two seconds)");
}

int64_t selectionHoldout(int64_t observations, int32_t seasonLength) {
  // The last season (six periods without one), but the candidates' fits keep at least twelve
  // observations. On short series a fixed holdout of six left too little to fit: a 14-value
  // series was judged on 8, where twice-differenced models cannot be fitted at all and the
  // trend of what remains is not the series' trend. Measured on 44 short annual series
  // (bench/holdout_rule_measure.py), keeping twelve gave the smallest geometric mean of the
  // chosen models' MASE among the shares and floors tried; comparing by an information
  // criterion without holdout did as well on the data's own units, but its choices changed
  // when the data were rescaled (the families' criteria count different observations).
  const int64_t season = seasonLength > 1 ? seasonLength : 6;
  if (observations < 0) return season;
  return std::clamp<int64_t>(observations - kSelectionFitFloor, 0, season);
}

std::optional<std::string> diagnoseIntoSelection(host::Host& host, const DiagnosisSeries& series,
                                                 const SeriesOptions& options, int32_t threads,
                                                 DiagnosedSelection& out, Progress* progress,
                                                 const ReportStreams& streams) {
  DiagnoseCommand command;
  command.progress = progress;
  command.data = series.dataFile;
  command.series = options;
  command.threads = threads;
  command.documents = &out.documents;
  command.tableLevel = 1;
  command.streams = streams;
  // The series is the data set's column, diagnosed on the rows it is given (a BY group's own).
  const host::DataSet& data = *series.data;
  if (isInput(options, series.column))
    return fmt::format("{} holds no numeric series to diagnose{}", series.dataFile,
                       whyNoNumericSeries(data));
  const std::vector<double>* values = nullptr;
  if (auto message = numericColumn(data, series.column, values)) return *message;
  host.setInteger(u"host.cpucount", rtAvailableProcessors());
  MessageJournal journal(host.services());
  Extension extension;
  if (auto failure = loadEngine(host, journal, extension)) return failure->message;
  if (progress != nullptr) progress->phase(series.name + ": diagnosis");
  std::vector<std::string> written;
  if (auto failure = diagnoseSeries(command, extension.header, journal, data, *series.axis,
                                    series.name, series.column, false, &written))
    return failure->message;
  if (written.empty()) return std::string("the diagnosis chose no model for any series");
  // The candidates in a fixed order: the families in the diagnosis' order (intermittent
  // demand, smoothing, ARIMA, ARIMA with regressors, components).
  std::vector<std::string>& candidates = out.candidates;
  candidates.clear();
  for (const std::string& stem : written)
    if (std::find(candidates.begin(), candidates.end(), stem) == candidates.end())
      candidates.push_back(stem);
  // The candidates are compared on their forecasts of a holdout at the end, each fitted to the
  // observations before it.
  const int64_t observations =
      std::count_if(values->begin(), values->end(), [](double v) { return !rtIsMissing(v); });
  const int64_t holdout = options.holdout > 0
                              ? options.holdout
                              : selectionHoldout(observations, series.axis->seasonLength);
  std::string& list = out.list;
  list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModelSelection>\n";
  for (const std::string& stem : candidates)
    list += fmt::format("  <ModelSpec file=\"{}\"/>\n", stem);
  list += fmt::format(
      "  <Holdout absolute=\"{}\"/>\n  <Criterion name=\"RMSE\"/>\n</ModelSelection>\n", holdout);
  return std::nullopt;
}

int runDiagnoseCommand(host::Host& host, const DiagnoseCommand& command) {
  std::error_code ec;
  if (!command.specs.empty() && std::filesystem::exists(command.specs, ec) &&
      !std::filesystem::is_directory(command.specs, ec)) {
    fmt::print(stderr,
               "ERROR: --specs names the file {}, not a folder; give --specs a folder (one that "
               "does not exist yet is made).\n",
               command.specs);
    return 1;
  }
  // A --specs folder that could not be made or written into is refused before the diagnosis.
  if (std::string e = host::unwritableFolderRefusal({"--specs", command.specs}); !e.empty()) {
    fmt::print(stderr, "ERROR: {}.\n", e);
    return 1;
  }
  if (auto failure = run(host, command, true, nullptr)) {
    fmt::print(stderr, "ERROR: {}.\n", failure->message);
    return 1;
  }
  return 0;
}

}  // namespace cli
