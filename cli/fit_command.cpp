// `tidemark fit`: reads the specification and the data set, loads the engine the document's
// kind names, and runs one model object per series through its operation table: create, add
// the dependent and the inputs the spec's symbols name, set the window and the interval,
// prepare, estimate, forecast; then reads the results back for the tables and the files.
#include "cli/fit_command.h"

#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "cli/document_kind.h"
#include "cli/engine_model.h"
#include "cli/fit_report.h"
#include "cli/fit_results.h"
#include "cli/input_notes.h"
#include "cli/intermittent_notes.h"
#include "cli/outlier_inputs.h"
#include "cli/progress.h"
#include "engines/idm/idm_options.h"
#include "engines/ucm/component_item.h"
#include "engines/ucm/ucm_options.h"
#include "framework/model_option_codes.h"
#include "framework/operation_records_abi.h"
#include "host/output/output_file_clashes.h"
#include "host/platform/file_text.h"
#include "host/platform/message_catalogue.h"
#include "runtime/missing.h"
#include "spec/keyword_tables.h"

namespace cli {
namespace {

// The lead when neither --lead nor rows after the data give one.
constexpr int64_t kDefaultLead = 12;
// The statistics of fit over the span the model was fitted to.
constexpr int32_t kFitSpan = 1;
// The statistics of fit over the values held back from the fit (--back).
constexpr int32_t kHeldBackSpan = 3;
// The variable-table entry that gives the address of a row's variable name.
constexpr int32_t kVariableNameEntry = 2;

struct Failure {
  std::string message;
};

int fail(const std::string& message) {
  fmt::print(stderr, "ERROR: {}.\n", message);
  return 1;
}

std::optional<Failure> readText(const std::string& file, std::string& text) {
  if (auto why = host::readFileText(file, "the specification", text)) return Failure{*why};
  return std::nullopt;
}

// The engine of the document, or of --engine for the built-in specification.
std::optional<Failure> chooseEngine(host::Host& host, const FitCommand& command,
                                    const std::string& text, const EngineKind*& kind) {
  const EngineKind* named = nullptr;
  if (!command.engine.empty()) {
    named = engineByName(command.engine);
    if (named == nullptr)
      return Failure{
          fmt::format("there is no engine \"{}\" (arima, esm, idm or ucm)", command.engine)};
  }
  if (command.spec == "-") {
    if (named == nullptr)
      return Failure{"the built-in specification (SPEC -) needs --engine arima, esm, idm or ucm"};
    kind = named;
    return std::nullopt;
  }
  const int32_t documentKind = DocumentKinds(host.services()).of(text);
  const std::string root = host::toUtf8(specDocumentRootName(documentKind));
  // The roots are read as their letters or words: ARIMAXSpec, ESMSpec and IDMSpec begin with
  // a vowel sound, UCMSpec ("you") and ModelSelection do not.
  const std::string_view article =
      !root.empty() && std::string_view("AEIO").find(root.front()) != std::string_view::npos ? "an"
                                                                                             : "a";
  kind = engineByDocumentKind(documentKind);
  if (kind == nullptr) {
    if (root.empty())
      return Failure{fmt::format(
          "{} is not a model specification of an engine (ARIMAXSpec, ESMSpec, IDMSpec or "
          "UCMSpec)",
          command.spec)};
    return Failure{
        fmt::format("{} is {} {} document, not a model specification of an engine "
                    "(ARIMAXSpec, ESMSpec, IDMSpec or UCMSpec)",
                    command.spec, article, root)};
  }
  if (named != nullptr && named != kind)
    return Failure{fmt::format("{} is {} {} document, which the {} engine does not take",
                               command.spec, article, root, named->name)};
  return std::nullopt;
}

// The reason of a failure: the first error the engine or the object reported since the step
// began (the engine's own account comes first; the object's general status follows it).
std::string reason(MessageJournal& journal) {
  std::string error, warning;
  for (const JournalEntry& entry : journal.take()) {
    if (entry.text.empty()) continue;
    if (entry.severity >= kSeverityError && error.empty()) error = entry.text;
    if (entry.severity == kSeverityWarning && warning.empty()) warning = entry.text;
  }
  // An engine's warning says why the step failed where the step's error only says that it did.
  if (!error.empty() && !warning.empty()) return error + " (" + warning + ")";
  return error;
}

// The engine's warnings and notes of a step that succeeded, to standard error; of the notes
// only those of the engine's catalogue (the trace lines of the objects are left out). The
// general status warning is left out too when the step's own message says what it is about:
// an engine's warning, or the command's own sentence (`explained`).
void printWarnings(MessageJournal& journal, const std::string& series, bool explained = false) {
  const std::vector<JournalEntry> entries = journal.take();
  for (const JournalEntry& entry : entries)
    explained = explained || (entry.severity >= kSeverityWarning && !isStatusWarning(entry));
  for (const JournalEntry& entry : entries) {
    if (entry.severity >= kSeverityWarning && !(explained && isStatusWarning(entry)))
      fmt::print(stderr, "WARNING: {}: {}\n", series, entry.text);
    else if (entry.severity == kSeverityNote && entry.message != 0)
      fmt::print(stderr, "NOTE: {}: {}\n", series, entry.text);
  }
}

// Reading the specification: the names the reader skipped go to standard error as warnings
// about the file; a value it refused is the reason the file cannot be used (else the engine's
// account, as for any step).
std::string readerReport(MessageJournal& journal, const std::string& file) {
  std::string refused, error, warning;
  for (const JournalEntry& entry : journal.take()) {
    if (entry.text.empty()) continue;
    if (isSpecReaderMessage(entry) && entry.severity == kSeverityWarning) {
      fmt::print(stderr, "WARNING: {}: {}\n", file, entry.text);
    } else if (isSpecReaderMessage(entry) && entry.severity >= kSeverityError) {
      if (refused.empty()) refused = entry.text;
    } else if (entry.severity >= kSeverityError && error.empty()) {
      error = entry.text;
    } else if (entry.severity == kSeverityWarning && warning.empty()) {
      warning = entry.text;
    }
  }
  if (!refused.empty()) return refused;
  if (!error.empty() && !warning.empty()) return error + " (" + warning + ")";
  return error;
}

std::optional<Failure> stepFailure(const char* step, const std::string& series, int32_t status,
                                   MessageJournal& journal) {
  std::string why = reason(journal);
  if (why.empty()) {
    // The engine said nothing of its own: the status's own sentence says what went wrong.
    if (status >= -20 && status <= -1)
      why = host::toUtf8(
          host::catalogueFormat(kMoErrorMessageBase + 2u * static_cast<uint32_t>(-status - 1)));
    if (!why.empty() && why.back() == '.') why.pop_back();
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  }
  if (!why.empty()) return Failure{fmt::format("{} of {} failed: {}", step, series, why)};
  return Failure{fmt::format("{} of {} failed: the engine gave status {}", step, series, status)};
}

std::string nameText(const MoNameField& field, bool wide) {
  if (field.buffer == nullptr || field.length <= 0) return {};
  std::string text;
  if (wide) {
    text = host::toUtf8(std::u16string_view(static_cast<const char16_t*>(field.buffer),
                                            static_cast<size_t>(field.length)));
  } else {
    text.assign(static_cast<const char*>(field.buffer), static_cast<size_t>(field.length));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<EstimateRow> estimateRows(ModelObject* object) {
  std::vector<EstimateRow> rows;
  MoEstimateTable table{};
  if (object->operations->getEstimates(object, &table) != 0 || table.rows == nullptr) return rows;
  for (int32_t r = 0; r < table.count; ++r) {
    const MoNameRow& row = table.rows[r];
    EstimateRow out;
    out.variable = nameText(row.names[kMoNameVariable], true);
    out.component = nameText(row.names[kMoNameComponent], true);
    out.parameter = nameText(row.names[kMoNameParameter], true);
    out.model = nameText(row.names[kMoNameModel], true);
    out.compModel = out.model;
    out.modelVar = nameText(row.names[kMoNameSymbol], true);
    out.varType = nameText(row.names[kMoNameRole], true);
    out.transform = nameText(row.names[kMoNameTransform], true);
    // Engines that name their parameters by component alone leave the parameter name empty.
    if (out.parameter.empty()) out.parameter = out.component;
    out.factor = row.factor;
    out.lag = row.lag;
    out.shift = row.shift;
    out.estimate = row.values[kMoValueEstimate];
    out.standardError = row.values[kMoValueStandardError];
    out.tValue = row.values[kMoValueTValue];
    out.probability = row.values[kMoValueProbability];
    rows.push_back(std::move(out));
  }
  return rows;
}

// The model family code of an engine, as the model manager numbers its families.
int32_t modelKindOf(std::string_view engine) {
  if (engine == "VXGARNET") return 2;
  if (engine == "VXHOLLIN") return 3;
  if (engine == "VXSORREL") return 4;
  if (engine == "VXTAMBER") return 5;
  return 0;
}

std::string modelLabel(ModelObject* object) {
  MoSpecNameUnits label{};
  if (object->operations->getOption(object, kMoOptionSpecName, &label) != 0 || label.length <= 0)
    return {};
  std::string text =
      host::toUtf8(std::u16string_view(label.units, static_cast<size_t>(label.length)));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The method an intermittent demand model chose (its option 108), after the spec's label.
std::string intermittentMethod(ModelObject* object, const std::string& label) {
  IdmMethodChoice choice{};
  if (object->operations->getOption(object, kIdmOptionMethodChoice, &choice) != 0) return label;
  const char* method = choice.method == kIdmCroston ? "Croston's method"
                       : choice.method == kIdmAdem  ? "average demand (ADEM)"
                                                    : nullptr;
  if (method == nullptr) return label;
  return label.empty() ? method : fmt::format("{}: {}", label, method);
}

// The smoothed components the model object's cursor hands out, on the series' own scale, over
// the window rows (missing before the first row the model used): the members of a family are
// numbered (SEASON, SEASON2, ...), an input's effect carries the input's name. Then the
// smoothed signal, every component but the irregular, from the forecast record.
std::optional<Failure> readComponents(ModelObject* object, int64_t window, SeriesFit& fit) {
  MoResultCursor* cursor = nullptr;
  if (object->operations->openCursor(object, kUcmRowSmoothed, &cursor) != 0 || cursor == nullptr)
    return Failure{fmt::format("the model of {} gives no component series", fit.name)};
  auto place = [window](ComponentSeries& series, int64_t first, int64_t count, const double* values,
                        const double* errors) {
    series.values.assign(static_cast<size_t>(window), kRtMissing);
    series.standardErrors.assign(static_cast<size_t>(window), kRtMissing);
    for (int64_t t = 0; t < count; ++t) {
      const int64_t at = first + t;
      if (at < 0 || at >= window) continue;
      series.values[static_cast<size_t>(at)] = values[t];
      series.standardErrors[static_cast<size_t>(at)] = errors[t];
    }
  };
  UcmCursorRow item{};
  const MoVariableTableRow* row = nullptr;
  while (cursor->next(cursor, &row, &item) == 0) {
    ComponentSeries series;
    const int32_t kind = item.kind & kUcmRowKindMask;
    series.name = ucmRowName(item.kind);
    if (kind == kUcmRowInput && row != nullptr && row->variableName != nullptr)
      series.name = host::toUtf8(std::u16string_view(
          row->variableName->units,
          static_cast<size_t>(std::max<int16_t>(row->variableName->length, 0))));
    else if (kind >= kUcmRowSeason && kind <= kUcmRowCycle && item.member > 0)
      series.name += std::to_string(item.member + 1);
    place(series, item.first, item.count, item.values, item.standardErrors);
    fit.components.push_back(std::move(series));
  }
  cursor->release(cursor);
  UcmSeriesView signalView{};
  if (object->operations->getOption(object, kUcmOptionSignal, &signalView) == 0 &&
      signalView.count > 0) {
    ComponentSeries signal;
    signal.name = "SIGNAL";
    place(signal, signalView.first, signalView.count, signalView.values, signalView.standardErrors);
    fit.components.push_back(std::move(signal));
  }
  return std::nullopt;
}

// The significance tests of the components of a fitted UCM, named as in its parameter table:
// SEASON, or SEASON_1, SEASON_2, ... when there are several of a kind; a trigonometric season's
// harmonics follow it.
std::vector<ComponentTestRow> componentTests(ModelObject* object) {
  std::vector<ComponentTestRow> rows;
  // The count first, then the rows.
  UcmComponentTestTable table{};
  if (object->operations->getOption(object, kUcmOptionComponentTests, &table) != 0 ||
      table.count <= 0)
    return rows;
  std::vector<UcmComponentTestEntry> tests(static_cast<size_t>(table.count));
  table.capacity = table.count;
  table.rows = tests.data();
  if (object->operations->getOption(object, kUcmOptionComponentTests, &table) != 0 ||
      table.count != table.capacity)
    return rows;
  // Dummy, trigonometric and chosen-harmonic seasons are numbered together.
  auto family = [](int32_t kind) {
    return kind == kUcmSeriesHarmonicSeason ? int32_t{kUcmSeriesSeason} : kind;
  };
  auto base = [](int32_t kind) -> std::string {
    switch (kind) {
      case kUcmSeriesBlockSeason:
        return "BLOCKSEASON";
      default:
        return ucmComponentName(kind);
    }
  };
  std::vector<int32_t> counts(16, 0), seen(16, 0);
  for (const UcmComponentTestEntry& test : tests)
    ++counts[static_cast<size_t>(std::clamp(family(test.kind), 0, 15))];
  for (const UcmComponentTestEntry& test : tests) {
    const auto k = static_cast<size_t>(std::clamp(family(test.kind), 0, 15));
    ComponentTestRow row;
    row.component = base(test.kind);
    ++seen[k];
    if (counts[k] > 1) row.component += fmt::format("_{}", seen[k]);
    row.degreesOfFreedom = test.degreesOfFreedom;
    row.chiSquare = test.chiSquare;
    row.probability = test.pValue;
    rows.push_back(row);
    for (int32_t h = 0; h < test.harmonicCount; ++h) {
      ComponentTestRow harmonic = row;
      harmonic.harmonic = test.harmonicNumbers != nullptr ? test.harmonicNumbers[h] : h + 1;
      harmonic.degreesOfFreedom = test.harmonicDf[h];
      harmonic.chiSquare = test.harmonicStatistics[h];
      harmonic.probability = test.harmonicPValues[h];
      rows.push_back(harmonic);
    }
  }
  return rows;
}

// Everything one series needs that the data set and the command line give.
struct SeriesInput {
  std::string name;
  const std::vector<double>* values = nullptr;
  int64_t observations = 0;  // rows up to the last present value
  int64_t lead = 0;
};

std::optional<Failure> addVariable(ModelObject* object, int32_t role, const std::string& name,
                                   const double* values, int64_t count) {
  const std::u16string wide = host::toUtf16(name);
  MoVariable* variable = nullptr;
  int32_t status = object->operations->addVariable(object, role, wide.data(),
                                                   static_cast<int32_t>(wide.size()), &variable);
  if (status == 0) {
    MoDataWindow window{0, count, values};
    status = object->operations->setVariableData(object, variable, &window, 0);
  }
  if (status != 0)
    return Failure{fmt::format("the series {} could not be given to the model", name)};
  return std::nullopt;
}

template <typename T>
std::optional<Failure> setOption(ModelObject* object, int32_t code, const T& value,
                                 const char* what) {
  if (object->operations->setOption(object, code, &value) != 0)
    return Failure{fmt::format("the model does not take the {}", what)};
  return std::nullopt;
}

// With --input given, the spec's inputs must be among those series (names compare without
// regard to ASCII case, as columns do); without it every column may serve.
bool inputAllowed(const SeriesOptions& options, const std::string& symbol) {
  if (options.inputs.empty()) return true;
  return std::any_of(options.inputs.begin(), options.inputs.end(),
                     [&](const std::string& input) { return host::sameColumnName(input, symbol); });
}

// Whether the input has a value at some position of the fit where the series has one.
bool overlaps(const std::vector<double>& input, const std::vector<double>& series, int64_t fitEnd) {
  const int64_t end = std::min<int64_t>(
      {fitEnd, static_cast<int64_t>(input.size()), static_cast<int64_t>(series.size())});
  for (int64_t t = 0; t < end; ++t) {
    if (!rtIsMissing(input[static_cast<size_t>(t)]) && !rtIsMissing(series[static_cast<size_t>(t)]))
      return true;
  }
  return false;
}

// Whether the prepared model kept a variable of that name (the engine sets aside inputs it
// cannot use; the variable table lists the ones it bound).
bool isBound(ModelObject* object, const std::string& name) {
  int32_t rows = 0;
  if (object->operations->getOption(object, kMoOptionVariableTableRows, &rows) != 0) return true;
  for (int32_t row = 0; row < rows; ++row) {
    const MoCountedName* variable = nullptr;
    if (object->operations->getVariableTableEntry(object, row, kVariableNameEntry, &variable) !=
            0 ||
        variable == nullptr)
      continue;
    const std::string text = host::toUtf8(std::u16string_view(
        variable->units, static_cast<size_t>(std::max<int16_t>(variable->length, 0))));
    if (host::sameColumnName(text, name)) return true;
  }
  return false;
}

// Runs one series through a new model object and reads the results back.
std::optional<Failure> fitSeries(const FitCommand& command, const std::string& specText,
                                 EngineModule& engine, MessageJournal& journal,
                                 const host::DataSet& data, const TimeAxis& axis,
                                 const SeriesInput& series, SeriesFit& fit) {
  CreateSettings settings{};
  settings.seasonLength = axis.seasonLength;
  settings.reportStatuses = 1;
  settings.sink = journal.sink();
  settings.encoding = kEncodingUtf16;
  EngineInterfaceBlock* block = engine.block();
  ModelHandle model(command.spec == "-"
                        ? block->createFromSpec(engine.header(), nullptr, &settings)
                        : block->createFromText(engine.header(), kEncodingUtf8, specText.data(),
                                                static_cast<int64_t>(specText.size()), &settings));
  if (!model) {
    const std::string why = reason(journal);
    return Failure{fmt::format("the specification {} cannot be used{}{}", command.spec,
                               why.empty() ? "" : ": ", why)};
  }
  ModelObject* object = model.get();

  // The dependent, then every input symbol bound to the column of its name.
  if (auto failure = addVariable(object, kMoRoleDependent, series.name, series.values->data(),
                                 series.observations))
    return failure;
  const std::vector<SymbolInfo> symbols = modelSymbols(object);
  std::vector<InputColumn> inputs;
  // The columns of outlier inputs the data set does not have, made from their names over the
  // rows and the forecast after them.
  std::deque<std::vector<double>> outliers;
  const auto outlierLength = std::max<int64_t>(static_cast<int64_t>(series.values->size()),
                                               series.observations + series.lead);
  for (size_t s = 1; s < symbols.size(); ++s) {
    const SymbolInfo& symbol = symbols[s];
    if ((symbol.flags & kMoSymbolTrendCurve) != 0) continue;  // the engine makes its values
    const std::vector<double>* values = nullptr;
    std::optional<std::vector<double>> outlier;
    if (data.find(symbol.name) == nullptr) outlier = outlierInputColumn(symbol.name, outlierLength);
    if (outlier) {
      values = &outliers.emplace_back(std::move(*outlier));
    } else {
      if (!inputAllowed(command.series, symbol.name))
        return Failure{fmt::format("the specification's input {} is not among the --input series",
                                   symbol.name)};
      if (data.find(symbol.name) == nullptr)
        return Failure{fmt::format("the specification's input {} has no column in {}", symbol.name,
                                   command.data)};
      if (auto message = numericColumn(data, symbol.name, values)) return Failure{*message};
    }
    const int64_t fitted = series.observations - command.series.back - command.series.holdout;
    if (!overlaps(*values, *series.values, fitted > 0 ? fitted : series.observations))
      return Failure{
          fmt::format("the input {} has no value where the series {} has one, so it "
                      "cannot explain it",
                      symbol.name, series.name)};
    if (auto failure = addVariable(object, kMoRoleInput, symbol.name, values->data(),
                                   static_cast<int64_t>(values->size())))
      return failure;
    inputs.push_back({symbol.name, values});
  }

  const int64_t window = series.observations + series.lead;
  if (auto f = setOption(object, kMoOptionDependentEnd64, window, "window")) return f;
  if (auto f = setOption(object, kMoOptionLead64, series.lead, "lead")) return f;
  if (auto f = setOption(object, kMoOptionHeldOut64, command.series.holdout, "holdout")) return f;
  if (auto f = setOption(object, kMoOptionBack64, command.series.back, "back")) return f;
  if (auto f = setOption(object, kMoOptionSignificance, command.series.alpha, "alpha")) return f;
  // Without progress notifications the engine reports its own codes in words (with them, a
  // notification routine would decide).
  if (auto f = setOption(object, kMoOptionNotifyProgress, uint8_t{0}, "notification switch"))
    return f;
  const std::u16string interval = host::toUtf16(axis.intervalName);
  if (object->operations->setOption(object, kMoOptionIntervalName, interval.c_str()) != 0)
    return Failure{fmt::format("the model does not take the interval {}", axis.intervalName)};

  ModelOperationTable& operations = model.operations();
  journal.take();  // what creating and binding left
  const int32_t prepared = operations.prepare(object, 0);
  if (prepared < 0) return stepFailure("the preparation", series.name, prepared, journal);
  printWarnings(journal, series.name, prepared == 3);
  if (prepared == 3)
    fmt::print(stderr,
               "WARNING: {}: the holdout of {} is not shorter than the data; the whole series "
               "is fitted and nothing is held out\n",
               series.name, command.series.holdout);
  std::vector<InputColumn> bound;
  for (const InputColumn& input : inputs) {
    if (isBound(object, input.name)) {
      bound.push_back(input);
      continue;
    }
    fmt::print(stderr, "WARNING: {}: the input {} is left out of the model: {}\n", series.name,
               input.name,
               droppedInputReason(*input.values, *series.values, series.observations, axis));
  }
  if (int32_t status = operations.fit(object); status < 0)
    return stepFailure("the estimation", series.name, status, journal);
  printWarnings(journal, series.name);
  if (int32_t status = operations.forecast(object); status < 0)
    return stepFailure("the forecast", series.name, status, journal);
  printWarnings(journal, series.name);

  fit.name = series.name;
  fit.model = modelLabel(object);
  const bool intermittent = std::string_view(engine.header()->name) == "VXTAMBER";
  if (intermittent) fit.model = intermittentMethod(object, fit.model);
  fit.observations = series.observations;
  fit.heldBack = command.series.back;
  fit.predict = resultSeries(object, 0);
  // Result series 1 of the intermittent demand engine is its running balance of forecast
  // against demand; the error column is the actual value less the forecast, as for the others.
  fit.error = intermittent ? std::vector<double>{} : resultSeries(object, 1);
  fit.standardError = resultSeries(object, 2);
  fit.upper = resultSeries(object, 3);
  fit.lower = resultSeries(object, 4);
  fit.estimates = estimateRows(object);
  for (EstimateRow& row : fit.estimates) {
    row.label = fit.model;
    row.modelKind = modelKindOf(engine.header()->name);
  }
  fit.hasStatistics = operations.getFitStatistics(object, kFitSpan, 0, &fit.statistics) == 0;
  // The forecasts of the values held back, measured against them (the "FORECAST" region).
  if (command.series.back > 0)
    fit.hasHeldBackStatistics =
        operations.getFitStatistics(object, kHeldBackSpan, 0, &fit.heldBackStatistics) == 0;
  if (std::string_view(engine.header()->name) == "VXHOLLIN")
    fit.componentTests = componentTests(object);
  if (!command.components.empty()) {
    if (auto failure = readComponents(object, window, fit)) return failure;
  }
  for (int64_t row = 0; row < window; ++row) {
    fit.dates.push_back(rowDate(axis, row));
    fit.actual.push_back(row < series.observations ? (*series.values)[static_cast<size_t>(row)]
                                                   : kRtMissing);
    if (intermittent) {
      const double actual = fit.actual.back();
      const double predicted =
          static_cast<size_t>(row) < fit.predict.size() ? fit.predict[row] : kRtMissing;
      fit.error.push_back(rtIsMissing(actual) || rtIsMissing(predicted) ? kRtMissing
                                                                        : actual - predicted);
    }
  }
  for (const std::string& note : cutForecastsToInputs(fit, axis, bound))
    fmt::print(stderr, "WARNING: {}: {}\n", series.name, note);
  return std::nullopt;
}

// The dependent series of the fit: --var, else the column the spec's dependent symbol names;
// a spec that names no series (the built-in ones, and engines whose documents carry no symbols)
// fits every numeric column.
std::optional<Failure> chooseSeries(const FitCommand& command, const host::DataSet& data,
                                    const TimeAxis& axis, const std::string& dependentSymbol,
                                    std::vector<SeriesInput>& out) {
  std::vector<std::string> names = command.series.vars;
  if (names.empty()) {
    if (!dependentSymbol.empty() && data.find(dependentSymbol) != nullptr) {
      names.push_back(dependentSymbol);
    } else if (command.spec == "-" || dependentSymbol.empty()) {
      names = seriesNames(data, command.series, axis);
    } else {
      return Failure{
          fmt::format("the specification's series {} has no column in {}; name the "
                      "series with --var",
                      dependentSymbol, command.data)};
    }
  }
  if (names.empty())
    return Failure{
        fmt::format("{} holds no numeric series{}", command.data, whyNoNumericSeries(data))};
  for (const std::string& name : names) {
    SeriesInput series;
    if (auto message = numericColumn(data, name, series.values)) return Failure{*message};
    series.name = data.find(name)->name;
    const std::vector<double>& values = *series.values;
    while (series.observations < static_cast<int64_t>(values.size()) &&
           std::any_of(values.begin() + series.observations, values.end(),
                       [](double v) { return !rtIsMissing(v); }))
      ++series.observations;
    if (series.observations == 0)
      return Failure{fmt::format("the series {} has no values", series.name)};
    // The model sees the observations less the last BACK; the holdout comes before those.
    if (command.series.back >= series.observations)
      return Failure{fmt::format("the back of {} leaves none of the {} observations of {} to fit",
                                 command.series.back, series.observations, series.name)};
    const int64_t seen = series.observations - command.series.back;
    // Every engine is refused a holdout that leaves nothing to fit, as the back that does.
    if (command.series.holdout >= seen)
      return Failure{fmt::format(
          "the holdout of {} leaves none of the {} observations of {} to fit{}",
          command.series.holdout, seen, series.name,
          command.series.back > 0 ? fmt::format(" before the {} held back", command.series.back)
                                  : std::string())};
    const int64_t rowsAfter = static_cast<int64_t>(values.size()) - series.observations;
    series.lead = command.series.lead.value_or(rowsAfter > 0 ? rowsAfter : kDefaultLead);
    out.push_back(std::move(series));
  }
  return std::nullopt;
}

std::optional<Failure> run(host::Host& host, const FitCommand& command) {
  // No output may replace the specification, the data set or another output.
  const host::NamedFile inputs[] = {{"the specification", command.spec == "-" ? "" : command.spec},
                                    {"the data set", command.data}};
  const host::NamedFile outputs[] = {{"--out", command.out},
                                     {"--outest", command.outest},
                                     {"--outstat", command.outstat},
                                     {"--components", command.components},
                                     {"--html", command.html}};
  if (std::string e = host::overwriteRefusal(inputs, outputs); !e.empty()) return Failure{e};
  // An output in a folder that does not exist (or the like) is refused before the fit, in the
  // words its write would use after it.
  const host::NamedFile written[] = {{"the file", command.out},
                                     {"the file", command.outest},
                                     {"the file", command.outstat},
                                     {"the file", command.components},
                                     {"the HTML report", command.html}};
  if (std::string e = host::unwritableRefusal(written); !e.empty()) return Failure{e};
  std::string specText;
  if (command.spec != "-") {
    if (auto failure = readText(command.spec, specText)) return failure;
  }
  const EngineKind* kind = nullptr;
  if (auto failure = chooseEngine(host, command, specText, kind)) return failure;
  if (!command.components.empty() && kind->name != "ucm")
    return Failure{
        fmt::format("--components needs a model with components (a UCMSpec); the {} "
                    "engine has none",
                    kind->name)};

  host::DataSet data;
  if (host::DataSetResult read = host::readDataSetFile(command.data, data); !read.ok)
    return Failure{read.message};
  TimeAxis axis;
  if (auto message = readTimeAxis(data, command.series, axis)) return Failure{*message};

  MessageJournal journal(host.services());
  std::string error;
  EngineModule engine(host.services(), *kind, journal.sink(), error);
  if (!engine)
    return Failure{moduleNotLoaded("the " + std::string(kind->name) + " engine", kind->module,
                                   host.moduleDir())};

  // The spec's dependent symbol, from an object made for the purpose.
  std::string dependentSymbol;
  {
    CreateSettings settings{};
    settings.encoding = kEncodingUtf16;
    settings.sink = journal.sink();
    settings.reportStatuses = 1;
    ModelHandle probe(
        command.spec == "-"
            ? engine.block()->createFromSpec(engine.header(), nullptr, &settings)
            : engine.block()->createFromText(engine.header(), kEncodingUtf8, specText.data(),
                                             static_cast<int64_t>(specText.size()), &settings));
    const std::string why = readerReport(journal, command.spec);
    if (!probe)
      return Failure{fmt::format("the specification {} cannot be used{}{}", command.spec,
                                 why.empty() ? "" : ": ", why)};
    const std::vector<SymbolInfo> symbols = modelSymbols(probe.get());
    if (!symbols.empty()) dependentSymbol = symbols.front().name;
  }

  std::vector<SeriesInput> series;
  if (auto failure = chooseSeries(command, data, axis, dependentSymbol, series)) return failure;
  std::vector<SeriesFit> fits(series.size());
  Progress progress(
      ProgressSettings{"fit", command.quiet ? ProgressDisplay::kQuiet : ProgressDisplay::kAuto});
  progress.setTotal(static_cast<int64_t>(series.size()));
  for (size_t s = 0; s < series.size(); ++s) {
    progress.phase(series[s].name + ": fit");
    std::optional<Failure> failure =
        fitSeries(command, specText, engine, journal, data, axis, series[s], fits[s]);
    progress.pause();
    if (failure) return failure;
    progress.seriesDone();
    if (kind->name == "idm") noteIntermittentDemandSigns(fits[s]);
    printSeriesFit(fits[s], axis, command.series.alpha);
  }
  progress.phase("writing the files");
  if (std::string e = writeFitFiles(command.out, command.outest, command.outstat, fits, axis);
      !e.empty())
    return Failure{e};
  if (!command.components.empty()) {
    if (std::string e = writeComponents(command.components, fits, axis); !e.empty())
      return Failure{e};
  }
  if (!command.html.empty()) {
    const FitReportSource report{
        fmt::format("tidemark fit {} {}", command.spec == "-" ? kind->name : command.spec,
                    command.data),
        &fits, &axis, command.series.alpha};
    if (std::string e = writeFitReport(command.html, report); !e.empty()) return Failure{e};
  }
  return std::nullopt;
}

}  // namespace

void addFitCommand(CLI::App& app, FitCommand& command) {
  command.verb =
      app.add_subcommand("fit", "fit one model specification to the series of a data set");
  command.verb
      ->add_option("SPEC", command.spec,
                   "an ARIMAXSpec, ESMSpec, IDMSpec or UCMSpec document; - for the "
                   "engine's built-in specification (with --engine)")
      ->required();
  command.verb->add_option("DATA", command.data, "the data set (CSV with a header row)")
      ->required();
  command.verb->add_option("--engine", command.engine, "arima, esm, idm or ucm");
  addSeriesOptions(*command.verb, command.series);
  command.verb->add_option("--out", command.out, "write the forecasts to this CSV file");
  command.verb->add_option("--outest", command.outest,
                           "write the parameter estimates to this CSV file");
  command.verb->add_option("--outstat", command.outstat,
                           "write the statistics of fit to this CSV file");
  command.verb->add_option("--components", command.components,
                           "write the smoothed components (ucm) to this CSV file");
  command.verb->add_option("--html", command.html,
                           "write a report of each series (its plot with the forecasts, the "
                           "residuals' autocorrelations and the tables) to this HTML file");
  command.verb->add_flag("--quiet", command.quiet,
                         "no progress line on standard error (shown only on a terminal, once a "
                         "run has lasted two seconds)");
}

int runFitCommand(host::Host& host, const FitCommand& command) {
  if (auto failure = run(host, command)) return fail(failure->message);
  return 0;
}

}  // namespace cli
