// The host output system of one procedure step: output objects (the step's root, managers,
// tables, plot data objects, groups, factoids) driven by numbered operations, the host vector
// of output services that procedures reach through thunks, and the turning of finished tables
// into listing tables and report tables, and of graphs into SVG figures of the report.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/output/graph_templates.h"
#include "host/output/listing_report.h"
#include "tidemark/host/output_abi.h"

namespace host {

// Where finished output goes.
struct OutputSinks {
  std::function<void(ReportTable)> table;                       // listing and report
  // Each table published as a data set (not a plot data object): it stays out of the listing.
  std::function<void(ReportTable)> dataSet;
  std::function<void(const std::string&, std::string)> figure;  // title, SVG
  std::function<void(int32_t level, const std::string&)> log;   // notes of the step
  // Headings of the output: level 1 the procedure's opening text, level 2 an output group.
  std::function<void(int32_t level, const std::string&)> heading;
  // A group's heading where its content goes, when set (else `heading` takes it): to the
  // listing, to the report or both. A graph is drawn in the report only, so a group of graphs
  // heads none of the listing's text, where it would stand alone.
  std::function<void(int32_t level, const std::string&, bool listing, bool report)> groupHeading;
  // Each output group as it opens, with its label (its heading waits for its first content).
  std::function<void(const std::string&)> groupOpened;
  std::function<void(const PlotData&)> plotData;  // each plot data object when it is complete
  bool graphs = false;  // the step's graphs are drawn (a manager's attribute 1334)
};

struct OutputTable;

class OutputSystem {
 public:
  explicit OutputSystem(OutputSinks sinks);
  ~OutputSystem();
  OutputSystem(const OutputSystem&) = delete;
  OutputSystem& operator=(const OutputSystem&) = delete;

  // The host vector of the output services. Its services reach this system while it is the
  // current one of the thread (`Scope`).
  HostVector* hostVector() { return &vector_; }
  // Offers a further service group's slot table through the host vector.
  void offerGroup(int group, void* const* table) {
    if (group >= 0 && group < static_cast<int>(groupTables_.size()))
      groupTables_[group] = const_cast<void**>(table);
  }
  // The step's output context, as hostOutputInit takes it.
  void* stepContext() { return this; }

  class Scope {
   public:
    explicit Scope(OutputSystem* system);
    ~Scope();

   private:
    OutputSystem* previous_;
  };

  // Used by the services and the object handlers.
  OutputTextObject* makeText(std::string text);
  void* newObject(int kind);
  void releaseObject(void* object);
  void emitTable(OutputTable& table);
  void emitPlotData(const PlotData& data) {
    if (sinks_.plotData) sinks_.plotData(data);
  }
  void emitGraph(const std::string& templateName, const GraphRequest& request);
  void log(int32_t level, const std::string& text);
  // The title of the next equation object, when it comes before any other table: the note
  // that introduces it.
  void setEquationTitle(std::string text) { equationTitle_ = std::move(text); }
  void heading(int32_t level, const std::string& text) {
    if (sinks_.heading) sinks_.heading(level, text);
  }
  // An output group's heading waits for the group's first content (a table, a factoid, a
  // matrix or a graph): a group that is released without any prints none. Open groups nest: the
  // first content prints every waiting heading, outermost first.
  void openGroupHeading(const void* group, std::string text);
  void closeGroupHeading(const void* group);
  // `graph`: the content is a graph, shown in the report only; the headings still wait for the
  // listing's first content.
  void printWaitingHeadings(bool graph = false);
  static OutputSystem* current();

  // The template store service's object (made on first use, owned here), and whether a step
  // bound the host's templates to its tables through it.
  void* templateStore();
  void bindTemplates() { templatesBound_ = true; }
  bool templatesBound() const { return templatesBound_; }
  bool drawsGraphs() const { return sinks_.graphs; }

  int64_t tableCount() const { return tables_; }
  int64_t graphCount() const { return graphs_; }

 private:
  OutputSinks sinks_;
  std::vector<void*> groupTables_;
  std::vector<uint8_t> used_;
  HostVector vector_{};
  std::deque<std::string> texts_;
  std::list<std::unique_ptr<OutputObject, void (*)(OutputObject*)>> objects_;
  int64_t tables_ = 0, graphs_ = 0;
  struct WaitingHeading {
    const void* group;
    std::string text;
    bool inListing, inReport;  // printed there already
  };
  std::vector<WaitingHeading> waitingHeadings_;
  std::string equationTitle_;
  void* templateStore_ = nullptr;
  bool templatesBound_ = false;
};

// The text of a text object made by the services.
const std::string& outputText(const OutputTextObject* text);

// The message texts of the procedures' groups. A text's "{k}" stands for argument k.
struct OutputCatalogEntry {
  int32_t number;
  const char* text;
};

// Every entry of a message group, sorted by number; empty for a group the host has no texts of.
std::span<const OutputCatalogEntry> outputCatalogEntries(int32_t group);

// The text of message (group, number) with its "{k}" still in it, or null when there is none.
const char* outputCatalogFormat(int32_t group, int32_t number);

// The text of message (group, number) with `argument` in place of its "{0}" (a null argument and
// any further "{k}" give nothing); "Message group/number" when there is no such message.
std::string outputCatalogText(int32_t group, int32_t number, const char* argument);

}  // namespace host
