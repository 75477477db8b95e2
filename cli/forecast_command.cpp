// `tidemark forecast`: the outside procedure that drives the model manager. The selection list
// and the documents it names are served to a spec node from the list's folder (names are
// checked before any path is formed); series are handed out to one session per worker thread
// and their results gathered in series order, so the output does not depend on the threads.
// Without a list each series is diagnosed and run by itself, and the workers take whole series,
// diagnosis and manager together.
#include "cli/forecast_command.h"

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include <unistd.h>

#include "cli/diagnose_command.h"
#include "cli/document_kind.h"
#include "cli/engine_model.h"
#include "cli/fit_report.h"
#include "cli/fit_results.h"
#include "cli/given_estimates.h"
#include "cli/input_notes.h"
#include "cli/intermittent_notes.h"
#include "cli/outlier_inputs.h"
#include "cli/record_tables.h"
#include "cli/score_files.h"
#include "cli/series_outcome.h"
#include "cli/text_table.h"
#include "host/platform/file_text.h"
#include "host/output/output_file_clashes.h"
#include "host/platform/xml_parser.h"
#include "manager/manager_abi.h"
#include "manager/output_rows.h"  // the row layouts only
#include "runtime/missing.h"
#include "runtime/processors.h"
#include "runtime/worker_threads.h"
#include "spec/keyword_tables.h"
#include "spec/spec_node.h"
#include "spec/spec_service.h"
#include "tidemark/host/service_loading.h"
#include "tidemark/host/task_abi.h"

namespace cli {
namespace {

constexpr int64_t kDefaultLead = 12;

struct Failure {
  std::string message;
};

// ---- The documents of the selection list ----

bool validDocumentName(std::u16string_view name) {
  if (name.empty() || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
  });
}

// Serves the documents a selection list names: NAME.xml files of a folder, or texts kept in
// memory under their names.
class DocumentFolder {
 public:
  DocumentFolder(std::filesystem::path folder, const DocumentKinds& kinds)
      : folder_(std::move(folder)), kinds_(kinds) {}
  DocumentFolder(const std::map<std::string, std::string>& documents, const DocumentKinds& kinds)
      : documents_(&documents), kinds_(kinds) {}
  SpecLoader* loader() { return &loader_; }
  const std::vector<std::string>& unreadable() const { return unreadable_; }
  // The members asked for that have no document file in the folder.
  const std::vector<std::string>& absent() const { return absent_; }
  // The document files served from the folder: inputs that no output may replace.
  std::vector<std::filesystem::path> filesRead() const {
    std::lock_guard guard(mutex_);
    return filesRead_;
  }

  // The text of a document file, or nothing.
  static std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  static int32_t serve(void* context, const char16_t* name, int64_t length, int32_t,
                       uint64_t* typeCode, const void** text, int64_t* textLength,
                       uint64_t* loaderValue) {
    auto* self = static_cast<DocumentFolder*>(context);
    *text = nullptr;
    const std::u16string_view wide(name, static_cast<size_t>(std::max<int64_t>(length, 0)));
    const std::string narrow = host::toUtf8(wide);
    if (!validDocumentName(wide)) {  // not found: no path is formed from it
      self->noteAbsent(narrow);
      return 0;
    }
    std::string lower = narrow, upper = narrow;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::optional<std::string> content;
    for (const std::string& candidate : {narrow, lower, upper}) {
      content = self->find(candidate);
      if (content) break;
    }
    if (!content) {
      self->noteAbsent(narrow);
      return 0;
    }
    const uint64_t code = specLoaderTypeCode(self->kinds_.of(*content));
    if (code == 0) {
      std::lock_guard guard(self->mutex_);
      self->unreadable_.push_back(narrow);
      return 0;
    }
    std::lock_guard guard(self->mutex_);
    const std::u16string& kept = self->texts_.emplace_back(host::toUtf16(*content));
    *typeCode = code;
    *text = kept.data();
    *textLength = static_cast<int64_t>(kept.size());
    *loaderValue = self->texts_.size();
    return 0;
  }

  std::optional<std::string> find(const std::string& name) {
    if (documents_ == nullptr) {
      const std::filesystem::path file = folder_ / (name + ".xml");
      std::optional<std::string> text = readFile(file);
      if (text) {
        std::lock_guard guard(mutex_);
        filesRead_.push_back(file);
      }
      return text;
    }
    const auto it = documents_->find(name);
    if (it == documents_->end()) return std::nullopt;
    return it->second;
  }

  void noteAbsent(const std::string& name) {
    std::lock_guard guard(mutex_);
    absent_.push_back(name);
  }

  std::filesystem::path folder_;
  const std::map<std::string, std::string>* documents_ = nullptr;
  DocumentKinds kinds_;
  SpecLoader loader_{serve};
  std::deque<std::u16string> texts_;
  std::vector<std::string> unreadable_;
  std::vector<std::string> absent_;
  std::vector<std::filesystem::path> filesRead_;
  mutable std::mutex mutex_;
};

// ---- Modules ----

struct Extension {
  ExtensionHeader* header = nullptr;
  ~Extension() {
    if (header != nullptr && header->destroy != nullptr) header->destroy(header);
  }
};

ExtensionHeader* loadModule(HostServices* host, std::u16string_view name, HostMessageSink* sink) {
  auto* header = hostLoadService<ExtensionHeader>(host, name, sink);
  if (header != nullptr && header->interfaceBlock == nullptr) {
    if (header->destroy != nullptr) header->destroy(header);
    return nullptr;
  }
  return header;
}

// Where a document is not well-formed XML, the parser's entry (the line, column and fault)
// comes before the reader's own sentence, which names the document: the sentence is given with
// the parser's entry after it.
std::string firstError(MessageJournal& journal) {
  std::string first, notWellFormed;
  for (const JournalEntry& entry : journal.take()) {
    if (entry.severity < kSeverityError || entry.text.empty()) continue;
    std::string& kept = static_cast<uint32_t>(entry.message) == host::kXmlMessageNotWellFormed
                            ? notWellFormed
                            : first;
    if (kept.empty()) kept = entry.text;
  }
  if (first.empty() || notWellFormed.empty()) return first.empty() ? notWellFormed : first;
  const auto withoutStop = [](std::string text) {
    if (text.back() == '.') text.pop_back();
    return text;
  };
  return withoutStop(first) + " (" + withoutStop(notWellFormed) + ")";
}

// ---- One series ----

struct SeriesInput {
  std::string name;
  std::string column;  // its column in `data` (the name, or a part of it with --by)
  const std::vector<double>* values = nullptr;
  const TimeAxis* axis = nullptr;
  const host::DataSet* data = nullptr;                 // where the models' input series are found
  const std::vector<std::string>* controls = nullptr;  // the --control columns
};

// The numeric columns of the series' data set (its BY group), as the models' input series;
// those named by --control are control variables. An outlier input of a diagnosed model that
// the data set has no column of is made from its name, over `length` rows (the series' rows
// and the forecast after them).
struct InputColumns {
  MgrSeriesStore store{this, find, role};
  const host::DataSet* data = nullptr;
  const std::vector<std::string>* controls = nullptr;
  int64_t length = 0;
  mutable std::mutex mutex;  // the candidates of a series may be fitted on several threads
  mutable std::deque<std::pair<std::string, std::vector<double>>> outliers;

  const std::vector<double>* outlierColumn(const std::string& name) const {
    std::lock_guard lock(mutex);
    for (const auto& [made, values] : outliers)
      if (made == name) return &values;
    std::optional<std::vector<double>> column = outlierInputColumn(name, length);
    if (!column) return nullptr;
    return &outliers.emplace_back(name, std::move(*column)).second;
  }

  static int32_t role(void* context, const char16_t* name, int32_t length) {
    const auto* self = static_cast<const InputColumns*>(context);
    if (self->controls == nullptr || length <= 0) return kMgrRoleData;
    const std::string column = host::toUtf8(std::u16string_view(name, size_t(length)));
    for (const std::string& control : *self->controls)
      if (host::sameColumnName(control, column)) return kMgrRoleControl;
    return kMgrRoleData;
  }

  static int32_t find(void* context, const char16_t* name, int32_t length, const double** values,
                      int64_t* count) {
    const auto* self = static_cast<const InputColumns*>(context);
    if (self->data == nullptr || length <= 0) return 1;
    const std::string text = host::toUtf8(std::u16string_view(name, static_cast<size_t>(length)));
    const host::DataColumn* column = self->data->find(text);
    if (column == nullptr) {
      const std::vector<double>* outlier = self->outlierColumn(text);
      if (outlier == nullptr) return 1;
      *values = outlier->data();
      *count = static_cast<int64_t>(outlier->size());
      return 0;
    }
    if (column->kind == host::ColumnKind::kCharacter) return 1;
    *values = column->values.data();
    *count = static_cast<int64_t>(column->values.size());
    return 0;
  }
};

// The rows of one BY group (the whole data set without --by) with their own time axis.
struct Group {
  std::string label;
  host::DataSet data;
  TimeAxis axis;
};

// A group's name: its value of the BY column, a date or datetime as the data set writes it (not
// its day or second number).
std::string byValueText(const host::DataColumn& column, size_t row) {
  if (column.kind == host::ColumnKind::kCharacter) return column.texts[row];
  const double v = column.values[row];
  if (column.kind != host::ColumnKind::kNumeric) return host::formatValue(v, column.kind);
  if (rtIsMissing(v)) return ".";
  return fmt::format("{}", v);
}

// Splits the rows by the values of the BY column, groups in order of first appearance.
std::optional<Failure> splitGroups(const host::DataSet& data, const std::string& by,
                                   std::deque<Group>& groups) {
  const host::DataColumn* key = data.find(by);
  if (key == nullptr) return Failure{fmt::format("the data set has no column {}", by)};
  std::map<std::string, size_t> index;
  for (int64_t r = 0; r < data.rowCount; ++r) {
    const std::string label = byValueText(*key, static_cast<size_t>(r));
    auto [it, added] = index.emplace(label, groups.size());
    if (added) {
      Group& g = groups.emplace_back();
      g.label = label;
      for (const host::DataColumn& c : data.columns)
        g.data.columns.push_back({c.name, c.kind, {}, {}});
    }
    Group& g = groups[it->second];
    for (size_t c = 0; c < data.columns.size(); ++c) {
      const host::DataColumn& from = data.columns[c];
      host::DataColumn& to = g.data.columns[c];
      if (from.kind == host::ColumnKind::kCharacter)
        to.texts.push_back(from.texts[static_cast<size_t>(r)]);
      else
        to.values.push_back(from.values[static_cast<size_t>(r)]);
    }
    ++g.data.rowCount;
  }
  return std::nullopt;
}

struct SeriesResult {
  SeriesFit fit;
  std::string chosen;
  bool intermittentModel = false;  // the chosen model is an intermittent demand model
  int32_t runStatus = 0;
  int32_t code = 0;
  RecordTables tables;
  std::vector<std::string> messages;
  ScoreCapture score;
  int32_t scoreStatus = 0;
};

struct TableMarks {
  int32_t counts[32] = {};
};

// The tables a session fills per series (OUTTIME is the session's, gathered at the end).
constexpr int32_t kSeriesTables[] = {kMgrResultOutest,
                                     kMgrResultOutsum,
                                     kMgrResultOutstat,
                                     kMgrResultOutstatSelect,
                                     kMgrResultOutModelInfo,
                                     kMgrResultModelSelect,
                                     kMgrResultCandidateEstimates,
                                     kMgrResultEstimates,
                                     kMgrResultIdmSelect,
                                     kMgrResultIdmModelSelect,
                                     kMgrResultOutlog};

NamedRecordTable* tableOf(MgrSession* session, int32_t id) {
  void* table = nullptr;
  if (session->block->getResult(session, id, &table) != 0) return nullptr;
  return static_cast<NamedRecordTable*>(table);
}

void collectRows(MgrSession* session, TableMarks& marks, RecordTables& out) {
  for (int32_t id : kSeriesTables) {
    NamedRecordTable* table = tableOf(session, id);
    if (table == nullptr) continue;
    out.add(*table, marks.counts[id]);
    marks.counts[id] = table->rowCount;
  }
}

std::string text8(std::u16string_view text) {
  std::string out = host::toUtf8(text);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void runSeries(MgrSession* session, const SeriesInput& series, int64_t lead, bool score,
               TableMarks& marks, MessageJournal* journal, SeriesResult& result) {
  InputColumns inputs;
  inputs.data = series.data;
  inputs.controls = series.controls;
  inputs.length = static_cast<int64_t>(series.values->size()) + std::max<int64_t>(lead, 0);
  const TimeAxis& axis = *series.axis;
  const std::u16string name = host::toUtf16(series.name);
  const MgrSeries input{name.data(), static_cast<int32_t>(name.size()), 0, series.values->data(),
                        static_cast<int64_t>(series.values->size())};
  MgrSessionBlock& b = *session->block;
  b.setSeries(session, &input);
  b.setOption(session, kMgrValueSeriesStore, &inputs.store);
  b.prepare(session);
  result.runStatus = b.run(session);
  result.code = b.view->statusCode;
  if (b.selected->name != nullptr && b.view->outcomeKind == kMgrKindModel) {
    result.chosen =
        text8(std::u16string_view(b.selected->name, static_cast<size_t>(b.selected->nameLength)));
    result.intermittentModel = b.selected->nodeType == kMgrNodeIdm;
  }
  SeriesFit& fit = result.fit;
  fit.name = series.name;
  fit.model = result.chosen;
  int64_t observations = 0;
  for (int64_t t = 0; t < static_cast<int64_t>(series.values->size()); ++t)
    if (!rtIsMissing((*series.values)[static_cast<size_t>(t)])) observations = t + 1;
  // The rows of data end where the session's spans say when a model forecast the series: an
  // intermittent series runs to the end of its time axis, its empty last rows included.
  if (!result.chosen.empty()) observations = std::max<int64_t>(observations, b.spans[2]);
  fit.observations = observations;
  const int64_t usable = b.spans[3];
  // The values held back (BACK) were forecast too: the forecast rows start after the usable end.
  fit.heldBack = std::clamp<int64_t>(observations - usable, 0, observations);
  int64_t window = std::max<int64_t>(usable + lead, 0);
  int64_t first = 0, count = 0;
  const auto fetch = [&] {
    for (auto* v :
         {&fit.actual, &fit.predict, &fit.error, &fit.lower, &fit.upper, &fit.standardError})
      v->assign(static_cast<size_t>(window), kRtMissing);
    b.getSeriesArrays(session, window, fit.actual.data(), fit.predict.data(), fit.error.data(),
                      fit.lower.data(), fit.upper.data(), fit.standardError.data(), &first, &count);
  };
  fetch();
  // A model whose forecasts run past the session's spans (an intermittent-demand model forecasts
  // from the end of the time axis) is fetched whole.
  if (first + count > window) {
    window = first + count;
    fetch();
  }
  for (int64_t row = 0; row < window; ++row) fit.dates.push_back(rowDate(axis, row));
  collectRows(session, marks, result.tables);
  if (score && !result.chosen.empty()) {
    result.score.documentName = name.substr(0, 32);
    result.scoreStatus =
        b.writeScore(session, const_cast<MgrScoreSink*>(&captureSink()), &result.score);
  }
  // The score document reads the adjusting series too.
  b.setOption(session, kMgrValueSeriesStore, nullptr);
  // The chosen model's estimates (or the single row of a series without a model) and its
  // statistics of fit, for the printed tables and files. Run modes that hold given values
  // leave OUTEST empty; the estimates table then shows the values the model was run with.
  const host::DataSet* est = result.tables.find("OUTEST");
  if (est == nullptr || est->rowCount == 0) {
    if (const host::DataSet* held = result.tables.find("Estimates")) est = held;
  }
  if (est != nullptr) {
    const auto text = [&](const char* name, size_t r) {
      const host::DataColumn* c = est->find(name);
      return c != nullptr && r < c->texts.size() ? c->texts[r] : std::string();
    };
    const auto number = [&](const char* name, size_t r) {
      const host::DataColumn* c = est->find(name);
      return c != nullptr && r < c->values.size() ? c->values[r] : kRtMissing;
    };
    const auto whole = [&](const char* name, size_t r) {
      const double v = number(name, r);
      return rtIsMissing(v) ? 0 : static_cast<int32_t>(v);
    };
    for (size_t r = 0; r < static_cast<size_t>(est->rowCount); ++r) {
      EstimateRow row;
      row.model = text("_MODEL_", r);
      row.component = text("Component", r);
      row.parameter = text("Parameter", r);
      row.selection = text("Selection", r);
      row.modelVar = text("ModelVar", r);
      row.variable = text("Variable", r);
      row.varType = text("VarType", r);
      row.transform = text("Transform", r);
      row.compModel = text("CompModel", r);
      row.label = text("Label", r);
      row.factor = whole("Factor", r);
      row.lag = whole("Lag", r);
      row.shift = whole("Shift", r);
      row.estimate = number("Estimate", r);
      row.standardError = number("StdErr", r);
      row.tValue = number("TValue", r);
      row.probability = number("PValue", r);
      row.status = number("Status", r);
      row.modelKind = whole("ModelKind", r);
      fit.estimates.push_back(std::move(row));
    }
  }
  if (NamedRecordTable* stats = tableOf(session, kMgrResultOutstat); stats != nullptr) {
    // This series' rows: "FIT" over the fit span and "FORECAST" over the values held back.
    struct Regions {
      const std::u16string* series;
      SeriesFit* fit;
    } regions{&name, &fit};
    rtTableForEach(
        stats,
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          auto& r = *static_cast<Regions*>(argument);
          const auto& row = *static_cast<const OutstatRow*>(record);
          const std::u16string_view series(
              row.series.units, static_cast<size_t>(std::clamp<int16_t>(row.series.length, 0, 32)));
          if (series != std::u16string_view(*r.series).substr(0, 32)) return kRtVisitUnchanged;
          const std::u16string_view region(
              row.region, static_cast<size_t>(std::clamp(row.regionLength, 0, 16)));
          // A row of statistics that could not be computed (the manager warned of them) is
          // left zero-filled, no observation counted: shown and written as missing instead.
          const bool computed = row.fit.nobs > 0 || row.fit.nobsSpan > 0;
          if (region == u"FIT") {
            r.fit->statistics = row.fit;
            r.fit->hasStatistics = computed;
          } else if (region == u"FORECAST") {
            r.fit->heldBackStatistics = row.fit;
            r.fit->hasHeldBackStatistics = computed;
          }
          return kRtVisitUnchanged;
        },
        &regions);
  }
  if (journal != nullptr) result.messages = explainedWarnings(journal->take());
  // The chosen model forecasts only as far as its input series reach: the rows after its last
  // forecast go, and the inputs that end early are named.
  if (!result.chosen.empty()) {
    std::vector<InputColumn> columns;
    for (const EstimateRow& row : fit.estimates) {
      if (row.varType != "INPUT" || row.variable.empty()) continue;
      const host::DataColumn* column = series.data->find(row.variable);
      if (column == nullptr || column->kind == host::ColumnKind::kCharacter) continue;
      if (std::none_of(columns.begin(), columns.end(),
                       [&](const InputColumn& c) { return c.name == column->name; }))
        columns.push_back({column->name, &column->values});
    }
    for (const std::string& note : cutForecastsToInputs(fit, axis, columns))
      result.messages.push_back(fmt::format("{}: {}", series.name, note));
  }
}

void printSelection(const SeriesResult& result, std::FILE* out) {
  const host::DataSet* rows = result.tables.find("ModelSelect");
  if (rows == nullptr || rows->rowCount == 0) return;
  TextTable table(fmt::format("Model selection for {}", result.fit.name));
  table.addColumn("Model", Align::kLeft);
  table.addColumn("Label", Align::kLeft);
  table.addColumn("Criterion");
  table.addColumn("Selected", Align::kLeft);
  for (int64_t r = 0; r < rows->rowCount; ++r) {
    const auto i = static_cast<size_t>(r);
    // A candidate without a value shows why: the series test that ruled it out, or its failure.
    const double value = rows->columns[4].values[i];
    const std::string& note = rows->columns[8].texts[i];
    table.addRow({rows->columns[2].texts[i], rows->columns[7].texts[i],
                  rtIsMissing(value) && !note.empty() ? note : tableNumber(value),
                  rows->columns[5].values[i] == 1.0 ? "YES" : "NO"});
  }
  table.print(out);
}

// Each session numbers the models of its estimates tables through the series it ran; the
// series are spread over the sessions by worker, so the numbers are made to run over the
// models in series order instead, whatever the number of workers.
void numberModelsInOrder(RecordTables& tables) {
  for (const char* name : {"Estimates", "CandidateEstimates"}) {
    host::DataSet* data = tables.find(name);
    if (data == nullptr) continue;
    const host::DataColumn* series = data->find("_NAME_");
    host::DataColumn* number = nullptr;
    for (host::DataColumn& column : data->columns)
      if (column.name == "ModelNumber") number = &column;
    if (series == nullptr || number == nullptr) continue;
    double next = -1, previous = 0;
    for (size_t r = 0; r < number->values.size(); ++r) {
      const double given = number->values[r];
      const bool same = r > 0 && series->texts[r] == series->texts[r - 1] && given == previous;
      if (!same) ++next;
      previous = given;
      number->values[r] = next;
    }
  }
}

// The status-log text of the series' outcome: its own last row in OUTLOG, "OK" without one.
std::string outcomeText(const SeriesResult& result) {
  const host::DataSet* log = result.tables.find("OUTLOG");
  std::string text = "OK";
  if (log == nullptr || result.code == 0) return text;
  for (int64_t r = 0; r < log->rowCount; ++r) {
    const auto i = static_cast<size_t>(r);
    if (log->columns[1].texts[i] == result.fit.name) text = log->columns[3].texts[i];
  }
  return text;
}

// The adjustments of the command line as the manager's list: pre-adjustments, then
// post-adjustments, each OPERATION=COLUMN.
struct AdjustmentList {
  std::deque<MgrAdjustment> entries;
  MgrAdjustments description{};
};

std::optional<Failure> readAdjustments(const ForecastCommand& command, const host::DataSet& data,
                                       AdjustmentList& out) {
  static const std::pair<const char*, int32_t> kOperations[] = {
      {"add", kMgrAdjustAdd},           {"subtract", kMgrAdjustSubtract},
      {"multiply", kMgrAdjustMultiply}, {"divide", kMgrAdjustDivide},
      {"min", kMgrAdjustMinimum},       {"max", kMgrAdjustMaximum}};
  MgrAdjustment* previous = nullptr;
  MgrAdjustment* previousPost = nullptr;
  for (const bool post : {false, true}) {
    for (const std::string& text : post ? command.postAdjust : command.preAdjust) {
      const size_t equals = text.find('=');
      const std::string operation = text.substr(0, equals);
      const std::string column = equals == std::string::npos ? "" : text.substr(equals + 1);
      int32_t code = 0;
      for (const auto& [name, value] : kOperations)
        if (operation == name) code = value;
      const std::u16string wide = host::toUtf16(column);
      if (code == 0 || column.empty() || wide.size() > 32)
        return Failure{fmt::format(
            "the adjustment \"{}\" is not OPERATION=COLUMN with an operation of add, subtract, "
            "multiply, divide, min or max",
            text)};
      const std::vector<double>* values = nullptr;
      if (auto message = numericColumn(data, column, values))
        return Failure{fmt::format("--{}-adjust {}: {}", post ? "post" : "pre", text, *message)};
      MgrAdjustment& entry = out.entries.emplace_back();
      (post ? entry.postOperation : entry.preOperation) = code;
      entry.variableLength = static_cast<int16_t>(wide.size());
      std::copy(wide.begin(), wide.end(), entry.variable);
      if (previous != nullptr) previous->next = &entry;
      previous = &entry;
      if (!post) continue;
      if (previousPost != nullptr) previousPost->nextPost = &entry;
      if (out.description.firstPost == nullptr) out.description.firstPost = &entry;
      previousPost = &entry;
    }
  }
  out.description.first = out.entries.empty() ? nullptr : &out.entries.front();
  out.description.count = static_cast<int32_t>(out.entries.size());
  out.description.preCount = static_cast<int32_t>(command.preAdjust.size());
  out.description.postCount = static_cast<int32_t>(command.postAdjust.size());
  return std::nullopt;
}

// The statistic code of a keyword, in any case (the selection statistics of fit); 0 for none.
int32_t criterionCode(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return specStatisticCode(host::toUtf16(name), 0);
}

// Runs work(0) .. work(count - 1) at the same time, each on a thread of the host's pool. Without
// that many threads, what could not be queued runs on the calling thread, one after the other.
template <class Work>
void runOnWorkers(HostServices* services, int32_t count, const Work& work, HostMessageSink* sink) {
  struct Task {
    const Work* work;
    int32_t index;
  };
  const HostTaskEntry entry = [](TaskRecord* record, void*) {
    const auto* task = reinterpret_cast<const Task*>(record);
    (*task->work)(task->index);
  };
  std::vector<Task> tasks(static_cast<size_t>(count));
  RtWorkerThreads threads;
  const bool started = rtWorkersStart(threads, services, count, sink) == 0;
  for (int32_t i = 0; i < count; ++i) {
    tasks[static_cast<size_t>(i)] = {&work, i};
    if (!started || rtWorkersSubmit(threads, entry, &tasks[static_cast<size_t>(i)]) != 0) work(i);
  }
  rtWorkersJoin(threads);
}

// The series of the data set: one per numeric column of each BY group (the whole data set
// without --by), each with its group's time axis.
struct ForecastSeries {
  std::deque<Group> groups;  // a deque: the series point into their groups
  std::vector<SeriesInput> series;
  const TimeAxis& axis() const { return groups.front().axis; }
};

// Selects, fits and forecasts `series` (some of the input's) in one run of the manager, their
// candidates those of the selection list or, without one, those the diagnosis of the one
// series chooses.
std::optional<Failure> runSeriesSet(host::Host& host, const ForecastCommand& command,
                                    const ForecastSeries& input,
                                    const std::vector<SeriesInput>& series,
                                    SeriesPart* part = nullptr);
// The same for series that the back leaves something of each.
std::optional<Failure> runSeriesSetOf(host::Host& host, const ForecastCommand& command,
                                      const ForecastSeries& input,
                                      const std::vector<SeriesInput>& series, SeriesPart* part);

// The HTML report of --html, from the fits of every series in the data set's order once they
// are all back, so that it is the same for any number of workers and processes.
std::optional<Failure> writeReport(const ForecastCommand& command,
                                   const std::vector<SeriesFit>& fits, const TimeAxis& axis) {
  if (command.html.empty()) return std::nullopt;
  const FitReportSource report{fmt::format("tidemark forecast {}", command.data), &fits, &axis,
                               command.series.alpha};
  if (std::string e = writeFitReport(command.html, report); !e.empty()) return Failure{e};
  return std::nullopt;
}

// Refuses outputs that would replace an input of the run (the data set, the selection list and
// the documents read beside it, --inest) or one another, before anything is written. The score
// files of several series and the files of --tables are named once the series and the tables
// are known, and checked again then.
std::optional<Failure> refuseOverwrites(const ForecastCommand& command,
                                        const std::vector<std::filesystem::path>& documents = {},
                                        const std::vector<std::filesystem::path>& scores = {},
                                        const std::vector<std::filesystem::path>& tables = {}) {
  std::vector<host::NamedFile> inputs = {{"the data set", command.data},
                                         {"the selection list", command.select},
                                         {"the file of --inest", command.inest}};
  for (const std::filesystem::path& document : documents)
    inputs.push_back(
        {"the specification " + document.filename().string() + " of the list", document});
  std::vector<host::NamedFile> outputs = {{"--out", command.out},
                                          {"--outest", command.outest},
                                          {"--outstat", command.outstat},
                                          {"--score", command.score},
                                          {"--html", command.html}};
  for (const std::filesystem::path& score : scores)
    if (score != command.score)
      outputs.push_back(
          {"the score file " + score.string() + " of --score", score, "give --score another file"});
  for (const std::filesystem::path& table : tables)
    outputs.push_back({"the table file " + table.string() + " of --tables", table,
                       "give --tables another folder"});
  if (std::string e = host::overwriteRefusal(inputs, outputs); !e.empty()) return Failure{e};
  std::error_code ec;
  if (!command.tables.empty() && std::filesystem::exists(command.tables, ec) &&
      !std::filesystem::is_directory(command.tables, ec))
    return Failure{fmt::format(
        "--tables names the file {}, not a folder; give --tables a folder (one that does not "
        "exist yet is made)",
        command.tables)};
  return std::nullopt;
}

// Refuses, before the data set is read, an output that names a folder or lies in a folder that
// does not exist, is a file or takes no writing: it would be found only once every series was
// forecast. A folder may still vanish meanwhile, so each write checks again. The nodes of a grid
// run write nothing and ask none of this.
std::optional<Failure> refuseUnwritable(const ForecastCommand& command) {
  const host::NamedFile outputs[] = {{"the file", command.out},
                                     {"the file", command.outest},
                                     {"the file", command.outstat},
                                     {"the score file", command.score},
                                     {"the HTML report", command.html}};
  std::string e = host::unwritableRefusal(outputs);
  if (e.empty()) e = host::unwritableFolderRefusal({"--tables", command.tables});
  if (!e.empty()) return Failure{e};
  return std::nullopt;
}

std::optional<Failure> readForecastSeries(const ForecastCommand& command, ForecastSeries& out) {
  host::DataSet data;
  if (host::DataSetResult read = host::readDataSetFile(command.data, data); !read.ok)
    return Failure{read.message};
  std::deque<Group>& groups = out.groups;
  if (command.by.empty()) {
    groups.push_back({"", std::move(data), {}});
  } else if (auto failure = splitGroups(data, command.by, groups)) {
    return failure;
  }
  // A --control name that is no numeric column would make no model's input a control
  // variable, and the score documents would silently lack the values it was meant to store.
  for (const std::string& control : command.controls) {
    const std::vector<double>* values = nullptr;
    if (auto message = numericColumn(groups.front().data, control, values))
      return Failure{fmt::format("--control {}: {}", control, *message)};
  }
  for (Group& g : groups) {
    if (auto message = readTimeAxis(g.data, command.series, g.axis)) {
      if (g.label.empty()) return Failure{*message};
      return Failure{fmt::format("in the group {} = {}: {}", command.by, g.label, *message)};
    }
    if (g.axis.intervalName != groups.front().axis.intervalName)
      return Failure{fmt::format("the group {} = {} has {} dates, the first group {} dates",
                                 command.by, g.label, g.axis.intervalName,
                                 groups.front().axis.intervalName)};
    std::vector<std::string> names = seriesNames(g.data, command.series, g.axis);
    std::erase_if(names, [&](const std::string& n) {
      return !command.by.empty() && host::sameColumnName(n, command.by);
    });
    for (const std::string& name : names) {
      SeriesInput input;
      if (auto message = numericColumn(g.data, name, input.values)) return Failure{*message};
      const std::string column = g.data.find(name)->name;
      input.name = g.label.empty() ? column : names.size() == 1 ? g.label : g.label + "_" + column;
      input.column = column;
      input.axis = &g.axis;
      input.data = &g.data;
      input.controls = &command.controls;
      out.series.push_back(std::move(input));
    }
  }
  if (out.series.empty())
    return Failure{fmt::format("{} holds no numeric series{}", command.data,
                               whyNoNumericSeries(groups.front().data))};
  return std::nullopt;
}

// The module's tables and the sessions' timings into the --tables folder.
std::optional<Failure> writeTableFiles(const std::string& folder, const RecordTables& tables,
                                       const RecordTables& timings) {
  std::error_code ec;
  const bool made = !std::filesystem::exists(folder, ec);
  if (std::string e = tables.write(folder); !e.empty()) return Failure{e};
  if (made)
    fmt::print(stderr, "NOTE: the folder {} of --tables did not exist; it was made.\n", folder);
  if (std::string e = timings.write(folder); !e.empty()) return Failure{e};
  return std::nullopt;
}

// Prints what the series of a run wrote into their own buffers, in the data set's order: a
// series' text goes out once it and every series before it are done, whatever order the
// workers finish them in; its standard output first, then its warnings and errors.
class OrderedReport {
 public:
  OrderedReport(size_t count, Progress* progress) : texts_(count), progress_(progress) {}

  void done(size_t index, CapturedStreams::Text text) {
    std::lock_guard guard(mutex_);
    texts_[index] = std::move(text);
    bool printed = false;
    while (next_ < texts_.size() && texts_[next_]) {
      if (!printed) progress_->pause();
      printed = true;
      const CapturedStreams::Text& t = *texts_[next_];
      std::fwrite(t.out.data(), 1, t.out.size(), stdout);
      std::fflush(stdout);
      std::fwrite(t.err.data(), 1, t.err.size(), stderr);
      std::fflush(stderr);
      texts_[next_].reset();
      ++next_;
    }
    if (printed) progress_->phase("");
  }

 private:
  std::mutex mutex_;
  std::vector<std::optional<CapturedStreams::Text>> texts_;
  size_t next_ = 0;
  Progress* progress_;
};

// The series of this process: all of them in one process; under mpirun with K processes,
// process k takes the series k, k + K, ... (the share of each is fixed, so every process knows
// which series any other ran).
int32_t processOf(size_t series, const GridShare* share) {
  return share == nullptr ? 0 : static_cast<int32_t>(series % static_cast<size_t>(share->processes));
}

// A folder of this process' own (mode 0700, a name no other process can take first) for the
// score documents of the series a process other than 0 runs: it sends their text to process 0
// and writes no file of its own. Removed with what it holds when the share is done.
class NodeScoreFolder {
 public:
  NodeScoreFolder() {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "tidemark-score-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  }
  ~NodeScoreFolder() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  NodeScoreFolder(const NodeScoreFolder&) = delete;
  NodeScoreFolder& operator=(const NodeScoreFolder&) = delete;
  bool ok() const { return !folder_.empty(); }
  std::filesystem::path file(size_t series) const {
    return folder_ / fmt::format("score-{}.xml", series);
  }

 private:
  std::filesystem::path folder_;
};

// Takes what a process other than 0 sent for its series (its outcomes, or why it could not run
// them) into `outcomes`; a series of its share it did not return fails, naming the process.
void receiveNodeOutcomes(const ForecastCommand& command, const std::vector<std::string>& names,
                         int32_t node, std::vector<SeriesOutcome>& outcomes) {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> indices;
  std::string reason;
  if (command.share->receiveFrom(node, bytes) != 0)
    reason = "its results could not be received";
  else if (!decodeSeriesOutcomes(bytes, outcomes, indices, reason))
    reason = "its results could not be read";
  for (size_t i = 0; i < names.size(); ++i) {
    if (processOf(i, command.share) != node ||
        std::find(indices.begin(), indices.end(), i) != indices.end())
      continue;
    const std::string why = fmt::format("process {} of the launch did not run it ({})", node,
                                        reason.empty() ? "no result came back" : reason);
    outcomes[i] = SeriesOutcome{};
    outcomes[i].out = fmt::format("Series {}\n\n", names[i]);
    outcomes[i].err = fmt::format("ERROR: {}: {}.\n", names[i], why);
    outcomes[i].failure = why;
  }
}

// Without a selection list each series is diagnosed and forecast by itself, so that it is
// judged among its own candidates only. The series are spread over the workers: a worker takes
// the next series, diagnoses it, selects, fits and forecasts its model, and keeps its results;
// the series' printed text goes out in the data set's order and the forecasts, estimates and
// statistics of all the series go into one file each, told apart by _NAME_, so nothing
// depends on the number of workers. Score documents are one per series. Under mpirun the
// processes share the series the same way: the others send theirs to process 0, which prints
// and writes everything, so nothing depends on the number of processes either.
std::optional<Failure> runEachSeriesAlone(host::Host& host, const ForecastCommand& command,
                                          const ForecastSeries& input) {
  std::vector<std::string> names;
  for (const SeriesInput& s : input.series) names.push_back(s.name);
  std::vector<std::filesystem::path> scores;
  if (!command.score.empty()) {
    scores = scoreFiles(command.score, names);
    if (auto failure = refuseOverwrites(command, {}, scores)) return failure;
  }
  const int32_t process = command.share == nullptr ? 0 : command.share->process;
  std::optional<NodeScoreFolder> nodeScores;
  if (process != 0 && !command.score.empty()) {
    nodeScores.emplace();
    if (!nodeScores->ok())
      return Failure{"a private folder for the score documents cannot be made in the temporary "
                     "folder"};
  }
  std::vector<size_t> mine;
  for (size_t i = 0; i < names.size(); ++i)
    if (processOf(i, command.share) == process) mine.push_back(i);
  // Without --threads the processes of a launch on one machine share its processors.
  const int32_t onHost = command.share == nullptr ? 1 : std::max(command.share->processesOnHost, 1);
  const int32_t threads = command.threads > 0 ? command.threads
                                              : std::max(1, rtAvailableProcessors() / onHost);
  const int32_t workers =
      std::clamp<int32_t>(threads, 1, std::max<int32_t>(1, static_cast<int32_t>(mine.size())));
  // A series' own diagnosis and candidates run on the threads the workers leave (none when
  // there are at least as many series as threads: they then run inline on their worker).
  const int32_t threadsPerSeries = std::max<int32_t>(1, threads / workers);
  std::vector<SeriesOutcome> outcomes(names.size());
  OrderedReport report(names.size(), command.progress);
  std::atomic<size_t> next = 0;
  const auto work = [&](int32_t) {
    // Each series prints into buffers of its own, which go out in the data set's order. With
    // one worker the progress line follows the series' phases; several workers tell it only
    // that a series is done.
    Progress quiet(ProgressSettings{"forecast", ProgressDisplay::kQuiet});
    for (size_t k = next++; k < mine.size(); k = next++) {
      const size_t i = mine[k];
      ForecastCommand one = command;
      one.out.clear();
      one.outest.clear();
      one.outstat.clear();
      one.tables.clear();
      one.html.clear();
      one.score = command.score.empty() ? ""
                  : process == 0        ? scores[i].string()
                                        : nodeScores->file(i).string();
      one.threads = threadsPerSeries;
      if (workers > 1) one.progress = &quiet;
      CapturedStreams captured;
      // Without memory for the buffers the series prints straight out.
      if (captured.ok()) one.streams = captured.streams();
      if (workers == 1) one.progress->phase(names[i]);
      fmt::print(one.streams.out, "Series {}\n\n", names[i]);
      SeriesOutcome& outcome = outcomes[i];
      if (auto failure = runSeriesSet(host, one, input, {input.series[i]}, &outcome.part)) {
        outcome.failure = failure->message;
        fmt::print(one.streams.err, "ERROR: {}: {}.\n", names[i], failure->message);
      }
      if (process != 0 && !one.score.empty()) {
        std::error_code ec;
        std::string document;
        if (std::filesystem::exists(one.score, ec) &&
            !host::readFileText(one.score, "the score document", document))
          outcome.score = std::move(document);
        std::filesystem::remove(one.score, ec);
      }
      command.progress->seriesDone();
      CapturedStreams::Text text = captured.text();
      if (process == 0) {
        report.done(i, std::move(text));
      } else {
        outcome.out = std::move(text.out);
        outcome.err = std::move(text.err);
      }
    }
  };
  if (workers == 1 || mine.size() <= 1) {
    work(0);
  } else {
    MessageJournal journal(host.services());
    runOnWorkers(host.services(), workers, work, journal.sink());
  }
  if (process != 0) {
    const std::vector<uint64_t> indices(mine.begin(), mine.end());
    command.share->sent = true;
    if (command.share->sendToProcess0(encodeSeriesOutcomes(indices, outcomes, "")) != 0)
      return Failure{"this process could not send its results to process 0 of the launch"};
    return std::nullopt;
  }
  if (command.share != nullptr) {
    for (int32_t node = 1; node < command.share->processes; ++node)
      receiveNodeOutcomes(command, names, node, outcomes);
    for (size_t i = 0; i < names.size(); ++i) {
      if (processOf(i, command.share) == 0) continue;
      SeriesOutcome& o = outcomes[i];
      if (o.score && !scores.empty())
        if (std::string e = writeScoreBytes(scores[i], *o.score); !e.empty()) {
          o.failure = e;
          o.err += fmt::format("ERROR: {}: {}.\n", names[i], e);
        }
      report.done(i, CapturedStreams::Text{std::move(o.out), std::move(o.err)});
    }
  }
  command.progress->pause();

  std::optional<Failure> first;
  std::vector<SeriesFit> fits;
  RecordTables tables, timings;
  bool anyModelled = false;
  for (size_t i = 0; i < names.size(); ++i) {
    SeriesPart& part = outcomes[i].part;
    if (outcomes[i].failure && !first)
      first = Failure{fmt::format("the series {} failed", names[i])};
    anyModelled = anyModelled || part.modelled;
    for (SeriesFit& fit : part.fits) fits.push_back(std::move(fit));
    tables.append(part.tables);
    timings.append(part.timings);
    part = SeriesPart{};
  }
  if (!command.tables.empty()) {
    std::vector<std::filesystem::path> tableFiles = tables.files(command.tables);
    for (std::filesystem::path& file : timings.files(command.tables))
      tableFiles.push_back(std::move(file));
    if (auto failure = refuseOverwrites(command, {}, {}, tableFiles)) return failure;
  }
  // The tables of all the series go into one file each, their rows told apart by _NAME_.
  if (!command.tables.empty()) {
    numberModelsInOrder(tables);
    if (auto failure = writeTableFiles(command.tables, tables, timings)) return failure;
  }
  if (!fits.empty()) {
    if (std::string e =
            writeFitFiles(command.out, command.outest, command.outstat, fits, input.axis());
        !e.empty())
      return Failure{e};
    if (auto failure = writeReport(command, fits, input.axis())) return failure;
  }
  if (!first && !anyModelled)
    return Failure{fmt::format("no model could be fitted to any series of {}", command.data)};
  return first;
}

// The name the diagnosed selection list goes by in messages and as the spec node's name.
constexpr std::string_view kDiagnosedListName = "diagnosed";

// Without --select: the models the diagnosis chooses for the series (on its own rows, a BY
// group's) and their selection list, kept in memory.
std::optional<Failure> diagnoseIntoSelectionList(host::Host& host, const ForecastCommand& command,
                                                 const SeriesInput& series,
                                                 DiagnosedSelection& diagnosed) {
  DiagnosisSeries one;
  one.data = series.data;
  one.axis = series.axis;
  one.name = series.name;
  one.column = series.column;
  one.dataFile = command.data;
  if (auto failure = diagnoseIntoSelection(host, one, command.series, command.threads, diagnosed,
                                           command.progress, command.streams))
    return Failure{*failure};
  std::FILE* out = command.streams.out;
  fmt::print(out, "Candidates chosen by the diagnosis of each series:");
  for (const std::string& candidate : diagnosed.candidates) fmt::print(out, " {}", candidate);
  fmt::print(out, "\n");
  return std::nullopt;
}

// The selection list: its file, its text and the folder that serves the documents it names.
struct SelectionList {
  std::filesystem::path file;
  std::string text;
  std::optional<DocumentFolder> folder;
};

// The spec node the list is loaded into: destroyed before the spec service that made it and
// the folder it reads from.
struct ListNode {
  SpecNode* node = nullptr;
  ~ListNode() {
    if (node != nullptr) node->destroy(node);
  }
};

// The list of --select, or the diagnosed one when `diagnosed` is given (its documents then
// come from memory).
std::optional<Failure> readSelectionList(HostServices* services, const std::string& select,
                                         const DiagnosedSelection* diagnosed, SelectionList& list) {
  list.file = select;
  const DocumentKinds kinds(services);
  if (diagnosed != nullptr) {
    list.text = diagnosed->list;
    list.folder.emplace(diagnosed->documents, kinds);
    return std::nullopt;
  }
  if (auto why = host::readFileText(list.file, "the selection list", list.text))
    return Failure{*why};
  const int32_t kind = kinds.of(list.text);
  if (kind != kSpecKindModelSelection && kind != kSpecKindModelCombination)
    return Failure{fmt::format(
        "{} is not a selection list (a ModelSelection or ModelCombination document)", select)};
  list.folder.emplace(list.file.has_parent_path() ? list.file.parent_path() : ".", kinds);
  return std::nullopt;
}

// Loads the list into a strict spec node of the spec service and resolves its members; a
// holdout of the command line replaces the list's own, and what the readers skipped is named.
std::optional<Failure> loadSelectionList(ExtensionHeader* specService,
                                         const ForecastCommand& command, const std::string& select,
                                         int32_t seasonLength, MessageJournal& journal,
                                         SelectionList& list, ListNode& made) {
  DocumentFolder& folder = *list.folder;
  std::u16string listName = host::toUtf16(list.file.stem().string());
  if (listName.size() > 32) listName.resize(32);
  SpecNodeSettings nodeSettings{};
  nodeSettings.name = listName.data();
  nodeSettings.nameLength = static_cast<int32_t>(listName.size());
  nodeSettings.loader = folder.loader();
  nodeSettings.loaderContext = &folder;
  nodeSettings.flags = kSpecNodeStrict | kSpecNodeCycleIsError;
  nodeSettings.seasonLength = seasonLength;
  nodeSettings.journal = journal.sink();
  auto* specBlock = static_cast<SpecInterfaceBlock*>(specService->interfaceBlock);
  made.node = specBlock->createStandaloneNode(specService, &nodeSettings, journal.sink());
  SpecNode* node = made.node;
  if (node == nullptr) return Failure{"the selection list's spec node could not be made"};
  const std::u16string wideList = host::toUtf16(list.text);
  const int32_t loaded =
      node->table->loadNamedText(node, listName.data(), static_cast<int64_t>(listName.size()),
                                 wideList.data(), static_cast<int64_t>(wideList.size()));
  if (loaded < 0 || node->table->view->missingCount > 0) {
    std::string why = firstError(journal);
    if (why.empty() && !folder.absent().empty())
      why = fmt::format("its member {} has no document {}.xml beside the list",
                        folder.absent().front(), folder.absent().front());
    if (why.empty() && !folder.unreadable().empty())
      why = fmt::format("its member {} is not a model specification", folder.unreadable().front());
    if (why.empty()) why = fmt::format("status {}", loaded);
    return Failure{fmt::format("the selection list {} cannot be used: {}", select, why)};
  }
  if (node->table->resolve(node) < 0) {
    const std::string why = firstError(journal);
    return Failure{
        fmt::format("the members of {} cannot be read{}{}", select, why.empty() ? "" : ": ", why)};
  }
  // A holdout given on the command line holds over the list's own (a count or a share).
  if (ModelSelection* root = node->table->view->rootList;
      root != nullptr && command.holdoutOption != nullptr && command.holdoutOption->count() > 0) {
    root->holdoutCount = static_cast<int32_t>(
        std::min<int64_t>(command.series.holdout, std::numeric_limits<int32_t>::max()));
    root->holdoutPercent = -1.0;
  }
  // What the readers skipped in the list and its members: named, and the forecast goes on.
  for (const JournalEntry& entry : journal.take()) {
    if (isSpecReaderMessage(entry) && entry.severity == kSeverityWarning)
      fmt::print(command.streams.err, "WARNING: {}: {}\n", select, entry.text);
  }
  return std::nullopt;
}

// The manager's options of the command: every table asked for, the score document when wanted.
MgrOptions managerOptions(const ForecastCommand& command, int32_t criterion, int64_t lead) {
  MgrOptions options{};
  options.runMode = command.runMode;
  options.back = command.series.back;
  options.lead = lead;
  options.significance = command.series.alpha;
  options.holdoutPercent = kRtMissing;
  options.intermittencyThreshold = kRtMissing;
  options.seasonalityLevel = kRtMissing;
  options.intermittencyBase = kRtMissing;
  options.holdout = command.series.holdout > 0 ? command.series.holdout : -1;
  options.criterion = criterion;
  options.force = criterion > 0 ? 1 : 0;
  options.trailingZeroLimit = INT64_MAX;
  options.trailingZeroPercent = 100.0;
  options.minimumObservations = 1;
  options.trendMinimum = 1;
  options.wantOutest = options.wantOutsum = options.wantOutstat = options.wantOutstatSelect = 1;
  options.wantOutModelInfo = options.wantModelSelect = options.wantEstimates = 1;
  options.wantCandidateEstimates = options.wantOutlog = 1;
  options.wantScore = command.score.empty() ? 0 : 1;
  return options;
}

// The sessions, one per worker, each with its own journal; closed when the run ends.
struct Sessions {
  std::vector<MgrSession*> sessions;
  std::vector<std::unique_ptr<MessageJournal>> journals;
  ~Sessions() {
    for (MgrSession* s : sessions) s->close(s, 0, 0, 0);
  }
};

// Opens `workers` sessions with the settings given; worker w reads the first date of its
// series from firstDates[w]. The values of --inest are set on each.
std::optional<Failure> openSessions(HostServices* services, ExtensionHeader* manager,
                                    MgrCreateSettings& settings, std::vector<double>& firstDates,
                                    GivenEstimates* given, MessageJournal& journal, Sessions& out) {
  auto* managerBlock = static_cast<MgrInterfaceBlock*>(manager->interfaceBlock);
  for (size_t w = 0; w < firstDates.size(); ++w) {
    out.journals.push_back(std::make_unique<MessageJournal>(services));
    settings.journal = out.journals.back()->sink();
    settings.firstDate = &firstDates[w];
    MgrSession* session = managerBlock->openSession(manager, &settings, journal.sink());
    if (session == nullptr) {
      const std::string why = firstError(journal);
      return Failure{fmt::format("the model manager could not open a session{}{}",
                                 why.empty() ? "" : ": ", why)};
    }
    out.sessions.push_back(session);
    if (given != nullptr)
      session->block->setOption(session, kMgrValueParameterStore, &given->store);
  }
  return std::nullopt;
}

// The thread pool a single series' candidates run on; released once the series has run.
struct CandidatePool {
  ThreadPoolService* service = nullptr;
  HostThreadPool* pool = nullptr;

  void attach(HostServices* services, MgrSession* session, int32_t threads, HostMessageSink* sink) {
    service = hostLoadService<ThreadPoolService>(services, kHostThreadPoolService, sink);
    if (service != nullptr) pool = service->createPool(service, threads, sink);
    if (pool != nullptr) session->block->setOption(session, kMgrValueThreadPool, pool);
  }
  void release() {
    if (pool != nullptr) pool->release(pool);
    if (service != nullptr) service->release(service);
    pool = nullptr;
    service = nullptr;
  }
};

// Prints each series' warnings, and for a few series their selection and fit, then the table of
// the chosen models; gathers the module's tables and the fits in series order.
void reportResults(const ForecastCommand& command, const std::vector<SeriesInput>& series,
                   std::vector<SeriesResult>& results, RecordTables& tables,
                   std::vector<SeriesFit>& fits, std::vector<std::string>& outcomes) {
  const bool detailed = series.size() <= 10;
  TextTable summary("Chosen models");
  summary.addColumn("Series", Align::kLeft);
  summary.addColumn("Model", Align::kLeft);
  summary.addColumn("Status");
  summary.addColumn("Outcome", Align::kLeft);
  for (size_t i = 0; i < results.size(); ++i) {
    SeriesResult& r = results[i];
    for (const std::string& m : r.messages) fmt::print(command.streams.err, "WARNING: {}\n", m);
    if (r.intermittentModel) noteIntermittentDemandSigns(r.fit, command.streams.err);
    if (detailed) {
      printSelection(r, command.streams.out);
      if (!r.chosen.empty())
        printSeriesFit(r.fit, *series[i].axis, command.series.alpha, command.streams.out);
    }
    outcomes.push_back(outcomeText(r));
    summary.addRow({r.fit.name, r.chosen.empty() ? "(none)" : r.chosen, std::to_string(r.code),
                    outcomes.back()});
    tables.append(r.tables);
    fits.push_back(std::move(r.fit));
  }
  summary.print(command.streams.out);
  numberModelsInOrder(tables);
}

// One score document per series; a series without one is a warning.
std::optional<Failure> writeScoreDocuments(const ForecastCommand& command,
                                           const std::vector<SeriesInput>& series,
                                           const std::vector<SeriesResult>& results) {
  std::vector<std::string> names;
  for (const SeriesInput& input : series) names.push_back(input.name);
  const std::vector<std::filesystem::path> files = scoreFiles(command.score, names);
  for (size_t i = 0; i < results.size(); ++i) {
    const SeriesResult& r = results[i];
    if (r.score.text.empty()) {
      fmt::print(command.streams.err, "WARNING: no score document for the series {} (status {}).\n",
                 names[i], r.chosen.empty() ? 0 : r.scoreStatus);
      continue;
    }
    if (std::string e = writeScoreFile(files[i], r.score.text); !e.empty()) return Failure{e};
  }
  return std::nullopt;
}

// A series is forecast when a model was chosen for it or it has a default forecast.
bool anySeriesForecast(const std::vector<SeriesResult>& results,
                       const std::vector<SeriesFit>& fits) {
  for (size_t i = 0; i < results.size(); ++i)
    if (!results[i].chosen.empty() || std::any_of(fits[i].predict.begin(), fits[i].predict.end(),
                                                  [](double v) { return !rtIsMissing(v); }))
      return true;
  return false;
}

// The data set read once; each series diagnosed and forecast by itself without a selection
// list, all of them together with one.
std::optional<Failure> run(host::Host& host, const ForecastCommand& command) {
  ForecastSeries input;
  if (auto failure = readForecastSeries(command, input)) return failure;
  command.progress->setTotal(static_cast<int64_t>(input.series.size()));
  if (!command.criterion.empty() && criterionCode(command.criterion) == 0)
    return Failure{fmt::format("there is no selection statistic \"{}\"", command.criterion)};
  if (command.select.empty() && input.series.size() > 1)
    return runEachSeriesAlone(host, command, input);
  // One series, or a selection list over them all (one run of the manager): under mpirun
  // process 0 runs it alone and the others wait for nothing.
  if (command.share != nullptr && command.share->process != 0) {
    command.share->sent = true;
    return std::nullopt;
  }
  return runSeriesSet(host, command, input, input.series);
}

// Why --back leaves nothing of the series to fit, in fit's words; nothing when it leaves some
// (or the series has no value at all: that series ends with its default forecast, as without
// a back).
std::optional<std::string> backRefusal(const SeriesInput& series, int64_t back) {
  const std::vector<double>& values = *series.values;
  int64_t observations = static_cast<int64_t>(values.size());
  while (observations > 0 && rtIsMissing(values[static_cast<size_t>(observations - 1)]))
    --observations;
  if (back <= 0 || observations == 0 || back < observations) return std::nullopt;
  return fmt::format("the back of {} leaves none of the {} observations of {} to fit", back,
                     observations, series.name);
}

// The series set less those the back leaves nothing of: one series alone fails with its
// reason before anything is computed; among several each such series is named in an ERROR,
// the others are forecast and written as usual, and the run fails naming the first, as it does
// when a series of several fails when it is run alone.
std::optional<Failure> runSeriesSet(host::Host& host, const ForecastCommand& command,
                                    const ForecastSeries& input,
                                    const std::vector<SeriesInput>& series, SeriesPart* part) {
  std::vector<SeriesInput> kept;
  std::optional<Failure> first;
  for (const SeriesInput& one : series) {
    std::optional<std::string> why = backRefusal(one, command.series.back);
    if (!why) {
      kept.push_back(one);
      continue;
    }
    if (series.size() == 1) return Failure{*why};
    fmt::print(command.streams.err, "ERROR: {}: {}.\n", one.name, *why);
    if (part == nullptr) command.progress->seriesDone();
    if (!first) first = Failure{fmt::format("the series {} failed", one.name)};
  }
  if (!first) return runSeriesSetOf(host, command, input, series, part);
  if (!kept.empty())
    if (auto failure = runSeriesSetOf(host, command, input, kept, part)) return failure;
  return first;
}

std::optional<Failure> runSeriesSetOf(host::Host& host, const ForecastCommand& command,
                                      const ForecastSeries& input,
                                      const std::vector<SeriesInput>& series, SeriesPart* part) {
  const TimeAxis& axis = input.axis();
  const int32_t criterion = command.criterion.empty() ? 0 : criterionCode(command.criterion);
  // The adjustments' columns are checked before the diagnosis, which takes a while.
  AdjustmentList adjustments;
  if (auto failure = readAdjustments(command, input.groups.front().data, adjustments))
    return failure;

  // The selection list and the documents beside it: without --select, the models the
  // diagnosis chooses for the series, kept in memory.
  std::string select = command.select;
  std::optional<DiagnosedSelection> diagnosed;
  if (select.empty()) {
    diagnosed.emplace();
    if (auto failure = diagnoseIntoSelectionList(host, command, series.front(), *diagnosed))
      return failure;
    select = kDiagnosedListName;
  }
  SelectionList list;
  if (auto failure =
          readSelectionList(host.services(), select, diagnosed ? &*diagnosed : nullptr, list))
    return failure;

  HostServices* services = host.services();
  MessageJournal journal(services);
  Extension specService{loadModule(services, u"vxlumen", journal.sink())};
  if (specService.header == nullptr)
    return Failure{moduleNotLoaded("the spec service", "vxlumen", host.moduleDir())};
  Extension manager{loadModule(services, u"vxcalder", journal.sink())};
  if (manager.header == nullptr)
    return Failure{moduleNotLoaded("the model manager", "vxcalder", host.moduleDir())};
  ListNode node;
  if (auto failure = loadSelectionList(specService.header, command, select, axis.seasonLength,
                                       journal, list, node))
    return failure;

  // The sessions: one per worker.
  const int32_t processors = rtAvailableProcessors();
  const int32_t threads = command.threads > 0 ? command.threads : processors;
  const int32_t workers = std::clamp<int32_t>(threads, 1, static_cast<int32_t>(series.size()));
  const int64_t lead = command.series.lead.value_or(kDefaultLead);
  const MgrOptions options = managerOptions(command, criterion, lead);
  const std::u16string intervalName = host::toUtf16(axis.intervalName);
  // Each session reads the first date of its series through settings.firstDate, when it writes
  // the time values of a score document: a worker sets its own to the first date of the series
  // it runs next, since the BY groups start at different dates.
  const auto firstDateOf = [](const TimeAxis& a) {
    return a.dates != nullptr && !a.dates->values.empty() ? a.dates->values[0] : 0.0;
  };
  std::vector<double> firstDates(static_cast<size_t>(workers), firstDateOf(axis));
  MgrCreateSettings settings{};
  settings.options = &options;
  settings.provider = node.node;
  settings.intervalName = intervalName.empty() ? nullptr : intervalName.data();
  settings.intervalNameLength = static_cast<int32_t>(intervalName.size());
  settings.cycleLength = axis.seasonLength;
  settings.endDate = kRtMissing;
  settings.baseDate = kRtMissing;
  // The time axis: the rows of the data set. BY groups have axes of their own lengths, and each
  // series is then its own group's axis (the manager's default without a length).
  if (input.groups.size() == 1)
    settings.axisLength = static_cast<int64_t>(input.groups.front().data.rowCount);
  if (adjustments.description.count > 0) settings.adjustments = &adjustments.description;

  GivenEstimates given;
  if (!command.inest.empty()) {
    if (std::string e = readGivenEstimates(command.inest, given); !e.empty()) return Failure{e};
  }
  Sessions open;
  if (auto failure = openSessions(services, manager.header, settings, firstDates,
                                  command.inest.empty() ? nullptr : &given, journal, open))
    return failure;
  const std::vector<MgrSession*>& sessions = open.sessions;
  // One series alone: its candidates run in parallel on the thread pool instead.
  CandidatePool pool;
  if (series.size() == 1 && threads > 1)
    pool.attach(services, sessions[0], threads, journal.sink());

  std::vector<SeriesResult> results(series.size());
  command.progress->phase(series.size() == 1 ? series[0].name + ": model selection"
                                             : std::string("model selection"));
  auto work = [&](int32_t w) {
    TableMarks marks;
    for (size_t i = static_cast<size_t>(w); i < series.size(); i += static_cast<size_t>(workers)) {
      firstDates[static_cast<size_t>(w)] = firstDateOf(*series[i].axis);
      runSeries(sessions[static_cast<size_t>(w)], series[i], lead, !command.score.empty(), marks,
                open.journals[static_cast<size_t>(w)].get(), results[i]);
      if (part == nullptr) command.progress->seriesDone();
    }
  };
  if (workers == 1) {
    work(0);
  } else {
    runOnWorkers(services, workers, work, journal.sink());
  }
  pool.release();
  command.progress->pause();

  // Results in series order.
  RecordTables tables;
  std::vector<SeriesFit> fits;
  std::vector<std::string> outcomes;
  reportResults(command, series, results, tables, fits, outcomes);
  RecordTables timings;
  for (MgrSession* s : sessions)
    if (NamedRecordTable* t = tableOf(s, kMgrResultOuttime)) timings.add(*t);
  // Every file the run writes, checked against its inputs before the first is written.
  {
    std::vector<std::string> names;
    for (const SeriesInput& s : series) names.push_back(s.name);
    std::vector<std::filesystem::path> tableFiles;
    if (!command.tables.empty()) {
      tableFiles = tables.files(command.tables);
      for (std::filesystem::path& file : timings.files(command.tables))
        tableFiles.push_back(std::move(file));
    }
    if (auto failure = refuseOverwrites(command, list.folder->filesRead(),
                                        command.score.empty() ? std::vector<std::filesystem::path>{}
                                                              : scoreFiles(command.score, names),
                                        tableFiles))
      return failure;
  }
  if (std::string e = writeFitFiles(command.out, command.outest, command.outstat, fits, axis);
      !e.empty())
    return Failure{e};
  if (!command.score.empty()) {
    if (auto failure = writeScoreDocuments(command, series, results)) return failure;
  }
  if (!command.tables.empty()) {
    if (auto failure = writeTableFiles(command.tables, tables, timings)) return failure;
  }
  if (auto failure = writeReport(command, fits, axis)) return failure;
  const bool anyForecast = anySeriesForecast(results, fits);
  if (part != nullptr) {
    // A series of several: one without a forecast is a warning, the run over them all decides.
    part->modelled = anyForecast;
    part->fits = std::move(fits);
    part->tables = std::move(tables);
    part->timings = std::move(timings);
    return std::nullopt;
  }
  // Nothing forecast is a failure, not a success with empty files.
  if (!anyForecast) {
    if (results.size() == 1)
      return Failure{fmt::format("no model could be fitted to the series {} ({})", series[0].name,
                                 outcomes[0])};
    return Failure{fmt::format("no model could be fitted to any series of {}", command.data)};
  }
  return std::nullopt;
}

}  // namespace

void addForecastCommand(CLI::App& app, ForecastCommand& command) {
  command.verb = app.add_subcommand(
      "forecast", "select, fit and forecast a model for every series of a data set");
  command.verb->add_option("DATA", command.data, "the data set (CSV with a header row)")
      ->required();
  command.verb->add_option(
      "--select", command.select,
      "the selection list (a ModelSelection document; the specifications it names "
      "are read from its folder as NAME.xml); without one, the models the "
      "diagnosis chooses for each series");
  addSeriesOptions(*command.verb, command.series);
  command.holdoutOption = command.verb->get_option("--holdout");
  command.verb->add_option("--by", command.by,
                           "a column whose values group the rows: one series per group and "
                           "variable (a long data set)");
  command.verb->add_option("--criterion", command.criterion,
                           "the selection statistic (RMSE, MAPE, AIC, ...) instead of the list's");
  command.verb->add_option("--out", command.out, "write the forecasts to this CSV file");
  command.verb->add_option("--outest", command.outest,
                           "write the chosen models' estimates to this CSV file");
  command.verb->add_option("--outstat", command.outstat,
                           "write the chosen models' statistics of fit to this CSV file");
  command.verb->add_option("--tables", command.tables,
                           "write every table the sessions filled to DIR/NAME.csv");
  command.verb->add_option("--html", command.html,
                           "write a report of each series (its plot with the forecasts, the "
                           "residuals' autocorrelations and the tables) to this HTML file");
  command.verb->add_option("--pre-adjust", command.preAdjust,
                           "OPERATION=COLUMN: adjust each series by a column of the data set "
                           "before the models see it (add, subtract, multiply, divide, min, max)");
  command.verb->add_option("--post-adjust", command.postAdjust,
                           "OPERATION=COLUMN: adjust the forecasts, their standard errors and "
                           "limits by a column afterwards (e.g. add back what --pre-adjust took)");
  command.verb->add_option("--control", command.controls,
                           "a column whose future values score documents store once, as a "
                           "control variable, for every model that takes it as an input "
                           "(repeatable)");
  command.verb->add_option("--score", command.score,
                           "write each series' score document to this file (several series: "
                           "one file each beside it, the series name in its file name)");
  command.verb
      ->add_option("--run-mode", command.runMode,
                   "1 select a model (default), 2 fit and forecast the list's one model, "
                   "3 re-estimate it from the --inest values, 4 forecast with the "
                   "--inest values held, 5 select without retries")
      ->check(CLI::Range(1, 5));
  command.verb->add_option("--inest", command.inest,
                           "the parameter values of run modes 3 and 4: a CSV file in the layout "
                           "--outest writes (_NAME_, _MODEL_, Component, Parameter, Factor, "
                           "Lag, Shift, Estimate)");
  command.verb->add_option("--threads", command.threads, "worker threads (default: processors)")
      ->check(CLI::Range(1, 1024));
  command.verb->add_flag("--quiet", command.quiet,
                         "no progress line on standard error (shown only on a terminal, once a "
                         "run has lasted two seconds)");
}

int runForecastOnGridNode(host::Host& host, ForecastCommand& command) {
  // Process 0 prints every series' text and every message: this process prints nothing.
  std::fflush(stdout);
  std::fflush(stderr);
  if (std::freopen("/dev/null", "w", stdout) == nullptr ||
      std::freopen("/dev/null", "w", stderr) == nullptr)
    return 1;
  command.quiet = true;
  std::optional<Failure> failure = refuseOverwrites(command);
  Progress progress(ProgressSettings{"forecast", ProgressDisplay::kQuiet});
  ForecastCommand reported = command;
  reported.progress = &progress;
  if (!failure) failure = run(host, reported);
  // Process 0 waits for this process' series: tell it why there are none.
  if (command.share != nullptr && !command.share->sent) {
    command.share->sent = true;
    const std::string why = failure ? failure->message : "it ended before it ran its series";
    command.share->sendToProcess0(encodeSeriesOutcomes({}, {}, why));
  }
  return failure ? 1 : 0;
}

int runForecastCommand(host::Host& host, const ForecastCommand& command) {
  std::optional<Failure> failure = refuseOverwrites(command);
  if (!failure) failure = refuseUnwritable(command);
  Progress progress(ProgressSettings{
      "forecast", command.quiet ? ProgressDisplay::kQuiet : ProgressDisplay::kAuto});
  ForecastCommand reported = command;
  reported.progress = &progress;
  if (!failure) failure = run(host, reported);
  progress.pause();
  if (failure) {
    fmt::print(stderr, "ERROR: {}.\n", failure->message);
    return 1;
  }
  return 0;
}

}  // namespace cli
