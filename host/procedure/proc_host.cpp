// The words of a step's ProcHost table and the state behind them.
#include "host/procedure/proc_host.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>

#include "host/platform/attention.h"
#include "host/procedure/compiler_service.h"
#include "host/data/data_set.h"
#include "host/platform/host_impl.h"
#include "host/optimizer/nloptions_bridge.h"
#include "host/output/output_file_clashes.h"
#include "host/optimizer/optimizer_server.h"
#include "host/data/sort_service.h"
#include "host/platform/system_options.h"
#include "host/data/valid_names.h"
#include "host/data/value_formats.h"
#include "host/data/variable_lists.h"
#include "runtime/missing.h"
#include "tidemark/host/host_store_abi.h"
#include "tidemark/host/step_services_abi.h"

struct ProcDataSet {
  host::DataSet data;
  std::string name;
  std::filesystem::path file;  // the member's file, which no output of the step may replace
  std::string label;           // from MEMBER.label, or empty
  // By variable: label and display format (from MEMBER.attrs.csv; date and datetime columns
  // default to DATE9. and DATETIME19.), and the bytes of a value.
  std::vector<std::string> labels, formats;
  std::vector<host::ValueFormat> parsedFormats;
  std::vector<uint8_t> hasFormat;
  std::vector<int32_t> lengths;
};

struct ProcOutputDataSet {
  std::string name;
  std::filesystem::path file;
  std::filesystem::path scratch;
  std::ofstream out;
  std::vector<ProcColumnDef> columns;
  std::vector<std::string> columnNames;
  std::vector<std::string> labels, formats;  // by column, empty when not defined
  bool open = false;
  bool committed = false;  // closed and put in place
};

namespace host {

ProcedureStep* stepOf(ProcHost* table) {
  return reinterpret_cast<ProcedureStep::Block*>(table)->owner;
}

namespace {

// The step's data sets as files: the inputs it opened, and the outputs it is writing and, with
// `committed`, those it has put in place (one closed without being kept wrote nothing), in the
// order they were opened.
std::vector<NamedFile> inputFiles(const std::vector<std::unique_ptr<ProcDataSet>>& inputs) {
  std::vector<NamedFile> files;
  for (const auto& input : inputs)
    files.push_back({"the input data set " + input->name, input->file});
  return files;
}

NamedFile outputFile(const std::string& name, const std::filesystem::path& file) {
  return {"the output data set " + name, file, "name another data set for the output"};
}

std::vector<NamedFile> outputFiles(const std::vector<std::unique_ptr<ProcOutputDataSet>>& outputs,
                                   bool committed) {
  std::vector<NamedFile> files;
  for (const auto& output : outputs)
    if (output->open || (committed && output->committed))
      files.push_back(outputFile(output->name, output->file));
  return files;
}

ColumnKind columnKindOf(int32_t kind) {
  switch (kind) {
    case kProcVarDate:
      return ColumnKind::kDate;
    case kProcVarDatetime:
      return ColumnKind::kDatetime;
    case kProcVarCharacter:
      return ColumnKind::kCharacter;
    default:
      return ColumnKind::kNumeric;
  }
}

std::string byValueText(const DataColumn& column, int64_t row) {
  if (column.kind == ColumnKind::kCharacter) return "\"" + column.texts[row] + "\"";
  return formatValue(column.values[row], column.kind);
}

}  // namespace

struct StepWords {
  static int32_t parseStatements(ProcHost* table, const ProcGrammar* grammar,
                                 ProcStatement** first) {
    return guardedWord<int32_t>(kProcStatusNoMemory, [&]() -> int32_t {
      ProcedureStep* step = stepOf(table);
      *first = nullptr;
      StatementParse parse = parseStep(*grammar, step->tokens_, step->arena_);
      for (const ProgramMessage& error : parse.errors)
        step->log(kProcError, error.line, error.column, error.text);
      *first = parse.first;
      return parse.errors.empty() && parse.first != nullptr ? 0 : kProcStatusStatementError;
    });
  }

  static void log(ProcHost* table, int32_t level, int32_t line, int32_t column, const char* text) {
    guardedWord<int>(0, [&] {
      stepOf(table)->log(level, line, column, text != nullptr ? text : "");
      return 0;
    });
  }

  static int32_t openDataSet(ProcHost* table, const ProcWord* name, ProcDataSet** out) {
    return guardedWord<int32_t>(kProcStatusNoMemory, [&]() -> int32_t {
      ProcedureStep* step = stepOf(table);
      *out = nullptr;
      std::filesystem::path file;
      std::string message;
      if (!step->env_.libraries->memberFile(name->text, false, file, message)) {
        step->log(kProcError, name->line, name->column, message);
        return kProcStatusNoInput;
      }
      // A member the step is writing cannot be read by it too.
      const NamedFile input[] = {{"the input data set " + std::string(name->text), file}};
      if (std::string clash = overwriteRefusal(input, outputFiles(step->outputs_, false));
          !clash.empty()) {
        step->log(kProcError, name->line, name->column, clash);
        return kProcStatusNoInput;
      }
      auto data = std::make_unique<ProcDataSet>();
      data->name = name->text;
      data->file = file;
      step->dataSetFiles_.push_back({"the input data set " + data->name, file});
      const DataSetResult read = readDataSetFile(file, data->data);
      if (!read.ok) {
        step->log(kProcError, name->line, name->column,
                  "the data set " + std::string(name->text) + " cannot be read: " + read.message);
        return kProcStatusNoInput;
      }
      // A column of numbers with one text among them ("inf", "1,5") is read as characters; the
      // step that needs it numeric then says it is a character variable, so the cell is named.
      for (const DataColumn& column : data->data.columns)
        if (const std::string why = firstTextAmongNumbers(column); !why.empty())
          step->log(kProcNote, name->line, name->column,
                    "the column " + column.name + " of " + std::string(name->text) +
                        " is read as characters, as " + why +
                        "; write a number or a missing value (.) there for a numeric column");
      // The data set's label: the first line of MEMBER.label beside the data, when there is one.
      std::filesystem::path labelFile = file;
      labelFile.replace_extension(".label");
      if (std::ifstream in(labelFile); in) {
        std::getline(in, data->label);
        while (!data->label.empty() && (data->label.back() == '\r' || data->label.back() == ' '))
          data->label.pop_back();
      }
      describeVariables(*step, file, *data);
      *out = data.get();
      step->dataSets_.push_back(std::move(data));
      return 0;
    });
  }

  // Labels and formats of the variables (MEMBER.attrs.csv beside the data, as committed output
  // data sets write it) and the bytes of each value. A format the host does not know is
  // reported and left out.
  static void describeVariables(ProcedureStep& step, const std::filesystem::path& file,
                                ProcDataSet& data) {
    const size_t count = data.data.columns.size();
    data.labels.assign(count, std::string());
    data.formats.assign(count, std::string());
    data.parsedFormats.assign(count, ValueFormat{});
    data.hasFormat.assign(count, 0);
    data.lengths.assign(count, 8);
    std::string error;
    auto setFormat = [&](size_t c, const std::string& text) {
      ValueFormat format;
      if (!parseValueFormat(text, format, error)) {
        step.log(kProcWarning, 0, 0,
                 "the format " + text + " of the variable " + data.data.columns[c].name + " of " +
                     data.name + " is not one the host knows (" + error +
                     "); the variable is shown without it");
        return;
      }
      data.formats[c] = valueFormatText(format);
      data.parsedFormats[c] = format;
      data.hasFormat[c] = 1;
    };
    for (size_t c = 0; c < count; ++c) {
      const DataColumn& column = data.data.columns[c];
      if (column.kind == ColumnKind::kCharacter) {
        size_t longest = 1;
        for (const std::string& text : column.texts) longest = std::max(longest, text.size());
        data.lengths[c] = static_cast<int32_t>(std::min<size_t>(longest, 32767));
      } else if (column.kind == ColumnKind::kDate) {
        setFormat(c, "DATE9.");
      } else if (column.kind == ColumnKind::kDatetime) {
        setFormat(c, "DATETIME19.");
      }
    }
    std::filesystem::path attrsFile = file;
    attrsFile.replace_extension(".attrs.csv");
    std::ifstream in(attrsFile, std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    DataSet attrs;
    if (!readDataSet(text.str(), attrs).ok) {
      step.log(kProcWarning, 0, 0,
               "the variable attributes " + attrsFile.filename().string() +
                   " cannot be read and are not used");
      return;
    }
    const DataColumn* names = attrs.find("NAME");
    const DataColumn* labels = attrs.find("LABEL");
    const DataColumn* formats = attrs.find("FORMAT");
    if (names == nullptr || names->kind != ColumnKind::kCharacter) return;
    for (int64_t r = 0; r < attrs.rowCount; ++r) {
      const auto c = static_cast<size_t>(findVariable(&data, names->texts[r].c_str()));
      if (c >= count) continue;
      if (labels != nullptr && labels->kind == ColumnKind::kCharacter)
        data.labels[c] = labels->texts[r];
      if (formats != nullptr && formats->kind == ColumnKind::kCharacter &&
          !formats->texts[r].empty())
        setFormat(c, formats->texts[r]);
    }
  }

  static int32_t variableInfo(ProcDataSet* data, int32_t variable, ProcVariableInfo* out) {
    if (data == nullptr || out == nullptr || variable < 0 ||
        variable >= static_cast<int32_t>(data->data.columns.size()))
      return 1;
    const auto c = static_cast<size_t>(variable);
    *out = ProcVariableInfo{};
    out->name = data->data.columns[c].name.c_str();
    out->label = data->labels[c].c_str();
    out->format = data->formats[c].c_str();
    out->kind = variableKind(data, variable);
    out->type = out->kind == kProcVarCharacter ? 2 : 1;
    out->length = data->lengths[c];
    if (data->hasFormat[c]) {
      out->formatWidth = data->parsedFormats[c].width;
      out->formatDecimals = data->parsedFormats[c].decimals;
    }
    return 0;
  }

  static int64_t formattedValue(ProcDataSet* data, int32_t variable, int64_t row, int32_t width,
                                char* buffer, int64_t capacity) {
    return guardedWord<int64_t>(-1, [&]() -> int64_t {
      if (data == nullptr || variable < 0 ||
          variable >= static_cast<int32_t>(data->data.columns.size()) || row < 0 ||
          row >= data->data.rowCount || buffer == nullptr)
        return -1;
      const auto c = static_cast<size_t>(variable);
      const DataColumn& column = data->data.columns[c];
      ValueFormat format;
      if (data->hasFormat[c]) {
        format = data->parsedFormats[c];
      } else if (column.kind == ColumnKind::kCharacter) {
        format.kind = FormatKind::kCharacter;
        format.width = data->lengths[c];
      }
      const auto r = static_cast<size_t>(row);
      const std::string field = column.kind == ColumnKind::kCharacter
                                    ? formatTextField(format, column.texts[r], width)
                                    : formatNumberField(format, column.values[r], width);
      if (static_cast<int64_t>(field.size()) > capacity) return -1;
      std::memcpy(buffer, field.data(), field.size());
      return static_cast<int64_t>(field.size());
    });
  }

  // Copies a text into a caller's buffer (cut, zero-terminated); the text's full length.
  static int64_t copyOut(const std::string& text, char* buffer, int64_t size) {
    if (buffer != nullptr && size > 0) {
      const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
      std::memcpy(buffer, text.data(), n);
      buffer[n] = '\0';
    }
    return static_cast<int64_t>(text.size());
  }

  static int32_t systemOptionNumber(ProcHost* table, const char* name, double* value) {
    return guardedWord<int32_t>(1, [&]() -> int32_t {
      if (name == nullptr) return 1;
      return host::systemOptionNumber(*stepOf(table)->env_.host, name, value);
    });
  }

  static int64_t systemOptionText(ProcHost* table, const char* name, char* buffer, int64_t size) {
    return guardedWord<int64_t>(-1, [&]() -> int64_t {
      const auto text =
          name != nullptr ? host::systemOptionText(*stepOf(table)->env_.host, name) : std::nullopt;
      return text ? copyOut(*text, buffer, size) : -1;
    });
  }

  static void normalizeName(ProcHost* table, char* name, int64_t length) {
    guardedWord<int>(0, [&] {
      if (name != nullptr && length > 0)
        normalizeNameField(name, static_cast<size_t>(length),
                           sessionNameRule(*stepOf(table)->env_.host));
      return 0;
    });
  }

  static int32_t macroVariableNumber(ProcHost* table, const char* name, double* value) {
    return guardedWord<int32_t>(kMacroAbsent, [&]() -> int32_t {
      if (name == nullptr) return kMacroAbsent;
      return host::macroVariableNumber(*stepOf(table)->env_.host, name, value);
    });
  }

  static int64_t macroVariableText(ProcHost* table, const char* name, char* buffer, int64_t size) {
    return guardedWord<int64_t>(-1, [&]() -> int64_t {
      const auto text =
          name != nullptr ? host::macroVariableText(*stepOf(table)->env_.host, name) : std::nullopt;
      return text ? copyOut(*text, buffer, size) : -1;
    });
  }

  static int32_t setMacroVariable(ProcHost* table, const char* name, const char* value) {
    return guardedWord<int32_t>(kProcStatusStatementError, [&]() -> int32_t {
      if (name == nullptr) return kProcStatusStatementError;
      return host::setMacroVariable(*stepOf(table)->env_.host, name, value != nullptr ? value : "")
                 ? 0
                 : kProcStatusStatementError;
    });
  }

  static int32_t openUtilityFile(ProcHost* table, HostUtilityFile** out) {
    return guardedWord<int32_t>(kProcStatusUtilityFailed, [&]() -> int32_t {
      if (out == nullptr) return kProcStatusUtilityFailed;
      ProcedureStep* step = stepOf(table);
      std::string error;
      *out = step->utilityFolder_.open(error);
      if (*out != nullptr) return 0;
      step->log(kProcError, 0, 0, error);
      return kProcStatusUtilityFailed;
    });
  }

  static int32_t expandVariableList(ProcHost* table, ProcDataSet* data, int32_t kind,
                                    const char* first, const char* second, int64_t maxCount,
                                    ProcNameList* out) {
    return guardedWord<int32_t>(kProcStatusNoMemory, [&]() -> int32_t {
      if (out == nullptr) return kProcStatusStatementError;
      ProcedureStep* step = stepOf(table);
      *out = ProcNameList{};
      VariableListRequest request;
      request.kind = static_cast<VariableListKind>(kind);
      request.first = first != nullptr ? first : "";
      request.second = second != nullptr ? second : "";
      if (maxCount > 0) request.maxCount = std::min<int64_t>(maxCount, INT32_MAX);
      const VariableListResult result =
          host::expandVariableList(data != nullptr ? &data->data : nullptr, request);
      if (!result.ok) {
        out->message = step->arena_.copy(result.message);
        return kProcStatusStatementError;
      }
      const size_t count = result.names.size();
      auto** names = step->arena_.make<const char*>(count);
      for (size_t i = 0; i < count; ++i) names[i] = step->arena_.copy(result.names[i]);
      if (data != nullptr) {
        auto* variables = step->arena_.make<int32_t>(count);
        std::copy(result.variables.begin(), result.variables.end(), variables);
        out->variables = variables;
      }
      out->count = static_cast<int32_t>(count);
      out->names = names;
      return 0;
    });
  }

  static int32_t runSortJob(ProcHost* table, const HostSortJob* job) {
    return guardedWord<int32_t>(kSortNoMemory, [&]() -> int32_t {
      if (job == nullptr) return kSortBadJob;
      return host::runSortJob(stepOf(table)->utilityFolder_, *job);
    });
  }

  static const char* dataSetLabel(ProcDataSet* data) {
    return data != nullptr ? data->label.c_str() : "";
  }

  static int32_t findVariable(ProcDataSet* data, const char* name) {
    for (size_t c = 0; c < data->data.columns.size(); ++c)
      if (sameColumnName(data->data.columns[c].name, name)) return static_cast<int32_t>(c);
    return -1;
  }
  static int32_t variableCount(ProcDataSet* data) {
    return static_cast<int32_t>(data->data.columns.size());
  }
  static const char* variableName(ProcDataSet* data, int32_t variable) {
    return data->data.columns.at(variable).name.c_str();
  }
  static int32_t variableKind(ProcDataSet* data, int32_t variable) {
    switch (data->data.columns.at(variable).kind) {
      case ColumnKind::kDate:
        return kProcVarDate;
      case ColumnKind::kDatetime:
        return kProcVarDatetime;
      case ColumnKind::kCharacter:
        return kProcVarCharacter;
      default:
        return kProcVarNumeric;
    }
  }
  static int64_t rowCount(ProcDataSet* data) { return data->data.rowCount; }
  static const double* numericColumn(ProcDataSet* data, int32_t variable) {
    const DataColumn& column = data->data.columns.at(variable);
    return column.kind == ColumnKind::kCharacter ? nullptr : column.values.data();
  }
  static const char* textValue(ProcDataSet* data, int32_t variable, int64_t row) {
    const DataColumn& column = data->data.columns.at(variable);
    return column.kind == ColumnKind::kCharacter ? column.texts.at(row).c_str() : nullptr;
  }

  static int32_t byGroups(ProcHost* table, ProcDataSet* data, const int32_t* variables,
                          const uint8_t* descending, int32_t count, int32_t notSorted,
                          ProcByGroups* out) {
    return guardedWord<int32_t>(kProcStatusNoMemory, [&]() -> int32_t {
      ProcedureStep* step = stepOf(table);
      std::vector<const DataColumn*> columns;
      for (int32_t v = 0; v < count; ++v) columns.push_back(&data->data.columns.at(variables[v]));
      // Compares row r with row r - 1 over the BY variables: <0, 0 or >0 in the wanted order.
      auto compareRows = [&](int64_t r, int32_t& at) {
        for (int32_t v = 0; v < count; ++v) {
          const DataColumn& column = *columns[v];
          int order = column.kind == ColumnKind::kCharacter
                          ? column.texts[r].compare(column.texts[r - 1])
                          : compareDataValues(column.values[r], column.values[r - 1]);
          if (descending != nullptr && descending[v]) order = -order;
          if (order != 0) {
            at = v;
            return order;
          }
        }
        return 0;
      };
      std::vector<int64_t> starts{0};
      for (int64_t r = 1; r < data->data.rowCount; ++r) {
        int32_t at = 0;
        const int order = compareRows(r, at);
        if (order == 0) continue;
        if (order < 0 && !notSorted) {
          const DataColumn& column = *columns[at];
          step->log(kProcError, 0, 0,
                    "the data set " + data->name +
                        " is not sorted by the BY variables: "
                        "observation " +
                        std::to_string(r + 1) + " (" + column.name + "=" + byValueText(column, r) +
                        ") follows observation " + std::to_string(r) + " (" + column.name + "=" +
                        byValueText(column, r - 1) +
                        "); sort the data set or add NOTSORTED to the BY statement");
          return kProcStatusStatementError;
        }
        starts.push_back(r);
      }
      if (data->data.rowCount == 0) starts.clear();
      starts.push_back(data->data.rowCount);
      step->groupStarts_.push_back(std::move(starts));
      out->count = static_cast<int64_t>(step->groupStarts_.back().size()) - 1;
      out->starts = step->groupStarts_.back().data();
      return 0;
    });
  }

  static int32_t createOutput(ProcHost* table, const ProcWord* name, const ProcColumnDef* columns,
                              int32_t count, int32_t temporary, ProcOutputDataSet** out) {
    return guardedWord<int32_t>(kProcStatusOutputFailed, [&]() -> int32_t {
      ProcedureStep* step = stepOf(table);
      *out = nullptr;
      std::filesystem::path file;
      std::string message;
      if (!step->env_.libraries->memberFile(name->text, true, file, message)) {
        step->log(kProcError, name->line, name->column, message);
        return kProcStatusOutputFailed;
      }
      std::error_code exists;
      if (temporary && std::filesystem::exists(file, exists)) return kProcStatusMemberExists;
      // Refused before anything is written: an output that would replace an input of the step
      // or another of its outputs (two of them would also share one scratch file).
      std::vector<NamedFile> outputs = outputFiles(step->outputs_, true);
      outputs.push_back(outputFile(name->text, file));
      if (std::string clash = overwriteRefusal(inputFiles(step->dataSets_), outputs);
          !clash.empty()) {
        step->log(kProcError, name->line, name->column, clash);
        return kProcStatusOutputFailed;
      }
      auto output = std::make_unique<ProcOutputDataSet>();
      output->name = name->text;
      output->file = file;
      output->scratch = file;
      output->scratch += ".partial-" + std::to_string(getpid());
      output->out.open(output->scratch, std::ios::binary | std::ios::trunc);
      if (!output->out) {
        step->log(kProcError, name->line, name->column,
                  "the output data set " + output->name + " cannot be written to " + file.string());
        return kProcStatusOutputFailed;
      }
      for (int32_t c = 0; c < count; ++c) {
        output->columnNames.emplace_back(columns[c].name);
        output->columns.push_back({output->columnNames.back().c_str(), columns[c].kind});
        if (c > 0) output->out << ',';
        writeCsvField(columns[c].name, output->out);
      }
      output->out << '\n';
      output->labels.assign(output->columns.size(), std::string());
      output->formats.assign(output->columns.size(), std::string());
      output->open = true;
      if (temporary) step->temporaries_.push_back(file);
      *out = output.get();
      step->outputs_.push_back(std::move(output));
      return 0;
    });
  }

  static int32_t defineVariables(ProcOutputDataSet* out, const int32_t* variables, int32_t count,
                                 const ProcVariableAttrs* attrs) {
    return guardedWord<int32_t>(kProcStatusOutputFailed, [&]() -> int32_t {
      if (out == nullptr || !out->open || count < 0 || (count > 0 && attrs == nullptr))
        return kProcStatusOutputFailed;
      const auto columns = static_cast<int64_t>(out->columns.size());
      for (int32_t i = 0; i < count; ++i) {
        const int64_t number = variables != nullptr ? std::abs(int64_t{variables[i]}) : i + 1;
        if (number < 1 || number > columns) return kProcStatusOutputFailed;
        const auto c = static_cast<size_t>(number - 1);
        if (attrs[i].label != nullptr) out->labels[c] = attrs[i].label;
        if (attrs[i].format != nullptr) out->formats[c] = attrs[i].format;
      }
      return 0;
    });
  }

  static int32_t putRow(ProcOutputDataSet* out, const double* numbers, const char* const* texts) {
    return guardedWord<int32_t>(kProcStatusOutputFailed, [&]() -> int32_t {
      if (!out->open) return kProcStatusOutputFailed;
      for (size_t c = 0; c < out->columns.size(); ++c) {
        if (c > 0) out->out << ',';
        if (out->columns[c].kind == kProcVarCharacter)
          writeCsvField(texts != nullptr && texts[c] != nullptr ? texts[c] : "", out->out);
        else
          out->out << formatValue(numbers[c], columnKindOf(out->columns[c].kind));
      }
      out->out << '\n';
      return out->out ? 0 : kProcStatusOutputFailed;
    });
  }

  static int32_t closeOutput(ProcHost* table, ProcOutputDataSet* out, int32_t commit) {
    return guardedWord<int32_t>(kProcStatusOutputFailed, [&]() -> int32_t {
      ProcedureStep* step = stepOf(table);
      return step->closeOne(*out, commit != 0);
    });
  }

  static void writeTable(ProcHost* table, const ProcTable* procTable) {
    guardedWord<int>(0, [&] {
      ProcedureStep* step = stepOf(table);
      step->showTable(copyTable(*procTable));
      return 0;
    });
  }

  static void endProcedure(ProcHost* table, int32_t status) {
    ProcedureStep* step = stepOf(table);
    step->ended_ = true;
    step->status_ = status;
    step->runCleanup();
  }

  static int32_t attachStepCleanup(ProcHost* table, void (*routine)(void*), void* context) {
    ProcedureStep* step = stepOf(table);
    if (routine == nullptr || step->cleanup_ != nullptr) return 1;
    step->cleanup_ = routine;
    step->cleanupContext_ = context;
    return 0;
  }

  static const char* getOption(ProcHost* table, const char* name, char* buffer, int64_t size) {
    return guardedWord<const char*>(nullptr, [&]() -> const char* {
      const auto value = stepOf(table)->env_.host->textSetting(toUtf16(name));
      if (!value || buffer == nullptr || size <= 0) return nullptr;
      const std::string text = toUtf8(*value);
      const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
      std::memcpy(buffer, text.data(), n);
      buffer[n] = '\0';
      return buffer;
    });
  }

  // Allowed values are listed, comma-separated, in the setting PROC.<PURPOSE> (for example
  // PROC.GRIDHOST=node1,node2); a value is allowed only when it is listed exactly.
  static int32_t configuredServer(ProcHost* table, const char* purpose, const char* value) {
    return guardedWord<int32_t>(0, [&]() -> int32_t {
      if (purpose == nullptr || value == nullptr || *value == '\0') return 0;
      const auto list =
          stepOf(table)->env_.host->textSetting(toUtf16(std::string("PROC.") + purpose));
      if (!list) return 0;
      std::stringstream items(toUtf8(*list));
      std::string item;
      while (std::getline(items, item, ','))
        if (item == value) return 1;
      return 0;
    });
  }

  static int32_t graphicsEnabled(ProcHost* table) { return stepOf(table)->env_.graphics ? 1 : 0; }

  static int32_t attentionRequested(ProcHost*) { return host::attentionRequested() ? 1 : 0; }

  static void setByGroup(ProcHost* table, const char* text) {
    guardedWord<int>(0, [&] {
      stepOf(table)->byGroup_ = text != nullptr ? text : "";
      return 0;
    });
  }

  static void reportGroups(ProcHost* table, int64_t groups, int64_t analysed) {
    ProcedureStep* step = stepOf(table);
    step->groupsRead_ = groups;
    step->groupsAnalysed_ = analysed;
  }

  // Bridges are the host's own (no library is opened for them); a name is 1 to 16 lower-case
  // letters and digits.
  static int32_t loadBridge(ProcHost* table, const char* name, void** handle) {
    return loadBridgeOf(table, name, 1, handle);
  }

  static int32_t loadInterfaceBridge(ProcHost* table, const char* name, int32_t major,
                                     int32_t minor, void** handle, int32_t) {
    if (major != kOptimizerBridgeInterface || minor < 0) {
      if (handle != nullptr) *handle = nullptr;
      return kProcStatusLoadFailed;
    }
    return loadBridgeOf(table, name, major, handle);
  }

  // Interface 1 is the NLOPTIONS reader of `qorcedar`; interface 3 the optimizer server and
  // the printing service. A bridge is loaded once per step in each interface.
  static int32_t loadBridgeOf(ProcHost* table, const char* name, int32_t interface, void** handle) {
    return guardedWord<int32_t>(kProcStatusLoadFailed, [&]() -> int32_t {
      ProcedureStep* step = stepOf(table);
      if (handle != nullptr) *handle = nullptr;
      const std::string wanted = name != nullptr ? name : "";
      bool valid = !wanted.empty() && wanted.size() <= 16;
      for (char c : wanted) valid = valid && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
      void* entry = !valid           ? nullptr
                    : interface == 1 ? hostBridgeEntry(wanted)
                                     : hostServerBridgeEntry(wanted);
      if (entry == nullptr || handle == nullptr) return kProcStatusLoadFailed;
      const std::string key = interface == 1 ? wanted : wanted + "/" + std::to_string(interface);
      for (const auto& loaded : step->bridges_)
        if (loaded->name == key) {
          step->log(kProcError, 0, 0, "Server is already loaded: you only load once.");
          return kProcStatusLoadFailed;
        }
      step->bridges_.push_back(
          std::make_unique<ProcedureStep::LoadedBridge>(ProcedureStep::LoadedBridge{key, entry}));
      *handle = step->bridges_.back().get();
      return 0;
    });
  }

  static int32_t findBridgeEntry(ProcHost* table, void* handle, void** entry) {
    if (entry != nullptr) *entry = nullptr;
    if (handle == nullptr || entry == nullptr) return kProcStatusLoadFailed;
    for (const auto& loaded : stepOf(table)->bridges_)
      if (loaded.get() == handle) {
        *entry = loaded->entry;
        return 0;
      }
    return kProcStatusLoadFailed;
  }
};

namespace {

// The labels and formats of a committed data set's variables, as MEMBER.attrs.csv beside it
// (NAME,LABEL,FORMAT, one row per variable that has either); an older file of the member that
// no longer applies is removed. False when the file cannot be written.
bool writeVariableAttrs(const ProcOutputDataSet& out) {
  std::filesystem::path file = out.file;
  file.replace_extension(".attrs.csv");
  std::error_code ec;
  bool any = false;
  for (size_t c = 0; c < out.columns.size(); ++c)
    any = any || !out.labels[c].empty() || !out.formats[c].empty();
  if (!any) {
    std::filesystem::remove(file, ec);
    return true;
  }
  std::ofstream attrs(file, std::ios::binary | std::ios::trunc);
  attrs << "NAME,LABEL,FORMAT\n";
  for (size_t c = 0; c < out.columns.size(); ++c) {
    if (out.labels[c].empty() && out.formats[c].empty()) continue;
    writeCsvField(out.columnNames[c], attrs);
    attrs << ',';
    writeCsvField(out.labels[c], attrs);
    attrs << ',';
    writeCsvField(out.formats[c], attrs);
    attrs << '\n';
  }
  attrs.close();
  return attrs.good();
}

}  // namespace

int32_t ProcedureStep::closeOne(ProcOutputDataSet& out, bool commit) {
  if (!out.open) return 0;
  out.open = false;
  out.out.close();
  std::error_code ec;
  if (commit && out.out.good()) {
    std::filesystem::rename(out.scratch, out.file, ec);
    out.committed = !ec;
    if (out.committed) dataSetFiles_.push_back({"the output data set " + out.name, out.file});
    if (!ec && !writeVariableAttrs(out)) {
      log(kProcError, 0, 0, "the variable labels of " + out.name + " could not be written");
      return kProcStatusOutputFailed;
    }
    if (!ec) return 0;
    log(kProcError, 0, 0,
        "the output data set " + out.name + " could not be put in place: " + ec.message());
  }
  std::filesystem::remove(out.scratch, ec);
  return commit ? kProcStatusOutputFailed : 0;
}

ProcedureStep::ProcedureStep(StepEnvironment environment, std::vector<Token> tokens)
    : env_(environment), tokens_(std::move(tokens)) {
  block_.owner = this;
  ProcHost& t = block_.table;
  t.parseStatements = StepWords::parseStatements;
  t.log = StepWords::log;
  t.openDataSet = StepWords::openDataSet;
  t.findVariable = StepWords::findVariable;
  t.dataSetLabel = StepWords::dataSetLabel;
  t.defineVariables = StepWords::defineVariables;
  t.variableCount = StepWords::variableCount;
  t.variableName = StepWords::variableName;
  t.variableKind = StepWords::variableKind;
  t.rowCount = StepWords::rowCount;
  t.numericColumn = StepWords::numericColumn;
  t.textValue = StepWords::textValue;
  t.byGroups = StepWords::byGroups;
  t.createOutput = StepWords::createOutput;
  t.putRow = StepWords::putRow;
  t.closeOutput = StepWords::closeOutput;
  t.writeTable = StepWords::writeTable;
  t.endProcedure = StepWords::endProcedure;
  t.attachStepCleanup = StepWords::attachStepCleanup;
  t.getOption = StepWords::getOption;
  t.configuredServer = StepWords::configuredServer;
  t.graphicsEnabled = StepWords::graphicsEnabled;
  t.attentionRequested = StepWords::attentionRequested;
  t.reportGroups = StepWords::reportGroups;
  t.setByGroup = StepWords::setByGroup;
  t.loadBridge = StepWords::loadBridge;
  t.findBridgeEntry = StepWords::findBridgeEntry;
  t.loadInterfaceBridge = StepWords::loadInterfaceBridge;
  t.systemOptionNumber = StepWords::systemOptionNumber;
  t.systemOptionText = StepWords::systemOptionText;
  t.normalizeName = StepWords::normalizeName;
  t.macroVariableNumber = StepWords::macroVariableNumber;
  t.macroVariableText = StepWords::macroVariableText;
  t.setMacroVariable = StepWords::setMacroVariable;
  t.openUtilityFile = StepWords::openUtilityFile;
  t.runSortJob = StepWords::runSortJob;
  t.variableInfo = StepWords::variableInfo;
  t.expandVariableList = StepWords::expandVariableList;
  t.compilerOps = [](ProcHost*) { return hostCompilerOps(); };
  t.formattedValue = StepWords::formattedValue;
  t.services = env_.host != nullptr ? env_.host->services() : nullptr;
  // Tables and graphs of the output-object protocol go where writeTable's tables go.
  OutputSinks sinks;
  sinks.table = [this](ReportTable table) { showTable(std::move(table)); };
  sinks.heading = [this](int32_t level, const std::string& text) {
    if (env_.listing != nullptr) writeListingHeading(level, text, *env_.listing);
    if (env_.report != nullptr) env_.report->addHeading(level, text);
  };
  sinks.groupHeading = [this](int32_t level, const std::string& text, bool listing, bool report) {
    if (listing && env_.listing != nullptr) writeListingHeading(level, text, *env_.listing);
    if (report && env_.report != nullptr) env_.report->addHeading(level, text);
  };
  sinks.figure = [this](const std::string& title, std::string svg) {
    if (env_.report != nullptr && env_.graphics)
      env_.report->addFigure(title, std::move(svg), byGroup_);
  };
  sinks.log = [this](int32_t level, const std::string& text) {
    log(level == 0 ? kProcNote : level == 1 ? kProcWarning : kProcError, 0, 0, text);
  };
  sinks.plotData = env_.plotData;
  sinks.graphs = env_.report != nullptr && env_.graphics;
  output_ = std::make_unique<OutputSystem>(std::move(sinks));
  outputScope_ = std::make_unique<OutputSystem::Scope>(output_.get());
  output_->offerGroup(kSvcGroupStore, hostStoreGroupTable());
  storeScope_ = std::make_unique<HostStoreScope>(env_.libraries);
  services_ =
      std::make_unique<ProcedureServices>(&t, [this](int32_t level, const std::string& text) {
        log(level == 0 ? kProcNote : level == 1 ? kProcWarning : kProcError, 0, 0, text);
      });
  services_->offerTo(*output_);
  t.hostVector = output_->hostVector();
  t.outputContext = output_->stepContext();
}

void ProcedureStep::showTable(ReportTable table) {
  // A table written outside the output-object protocol also fills the open output group.
  if (output_ != nullptr) output_->printWaitingHeadings();
  table.programTitle = env_.title;
  table.byGroup = byGroup_;
  if (env_.listing != nullptr) writeListingTable(table, *env_.listing);
  if (env_.report != nullptr) env_.report->add(std::move(table));
}

ProcedureStep::~ProcedureStep() {
  for (auto& output : outputs_) closeOne(*output, false);
  std::error_code ec;
  for (const auto& file : temporaries_) std::filesystem::remove(file, ec);
}

StatementParse ProcedureStep::parseWithProgram(const ProcGrammar& grammar,
                                               std::vector<Token>& programTokens) {
  StatementParse parse = parseStep(grammar, tokens_, arena_, &programTokens);
  for (const ProgramMessage& error : parse.errors)
    log(kProcError, error.line, error.column, error.text);
  return parse;
}

void ProcedureStep::runCleanup() {
  // Once: the routine is forgotten before it runs.
  void (*routine)(void*) = cleanup_;
  cleanup_ = nullptr;
  if (routine != nullptr)
    guardedWord<int32_t>(0, [&] {
      routine(cleanupContext_);
      return 0;
    });
}

void ProcedureStep::log(int32_t level, int32_t line, int32_t column, const std::string& text) {
  if (level == kProcError) ++errors_;
  if (env_.log == nullptr) return;
  std::ostream& out = *env_.log;
  out << (level == kProcError ? "ERROR: " : level == kProcWarning ? "WARNING: " : "NOTE: ");
  if (line > 0) out << "line " << line << ", column " << column << ": ";
  out << text << '\n';
}

}  // namespace host
