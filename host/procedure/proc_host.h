// The ProcHost of one procedure step: the statement parser over the step's tokens, data sets
// read from library folders with their BY groups, output data sets written to a scratch file
// and named only when committed, tables to the listing and the report, and the step's log.
// Whatever the step leaves open is closed (uncommitted) when the step ends.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "host/data/item_store_folders.h"
#include "host/data/library_folders.h"
#include "host/output/output_file_clashes.h"
#include "host/output/output_system.h"
#include "host/output/listing_report.h"
#include "host/procedure/stored_model_services.h"
#include "host/compiler/program_text.h"
#include "host/procedure/statement_parser.h"
#include "host/data/utility_files.h"
#include "tidemark/host/procedure_abi.h"

namespace host {

class HostImpl;

struct StepEnvironment {
  HostImpl* host = nullptr;
  Libraries* libraries = nullptr;
  Report* report = nullptr;
  std::ostream* listing = nullptr;
  std::ostream* log = nullptr;
  std::string title;      // the program's TITLE, shown above every table of the step
  bool graphics = false;  // graphs are drawn (an HTML report is written)
  std::function<void(const PlotData&)> plotData = nullptr;  // each completed plot data object
};

class ProcedureStep {
 public:
  ProcedureStep(StepEnvironment environment, std::vector<Token> tokens);
  ~ProcedureStep();  // closes what is open, deletes temporary members
  ProcedureStep(const ProcedureStep&) = delete;
  ProcedureStep& operator=(const ProcedureStep&) = delete;

  ProcHost* table() { return &block_.table; }
  bool ended() const { return ended_; }
  int32_t status() const { return status_; }
  int32_t errorCount() const { return errors_; }
  // The BY groups the step read and analysed, as it reported them (-1: not reported).
  int64_t groupsRead() const { return groupsRead_; }
  int64_t groupsAnalysed() const { return groupsAnalysed_; }
  void log(int32_t level, int32_t line, int32_t column, const std::string& text);
  // Closes an output data set: committed, its scratch file takes the member's name; otherwise
  // the scratch file is removed and no partial data set is left behind.
  int32_t closeOne(ProcOutputDataSet& out, bool commit);
  // The data sets the step read and those it put in place, as files: the listing and the
  // report, put in place when the run ends, may replace none of them.
  const std::vector<NamedFile>& dataSetFiles() const { return dataSetFiles_; }
  // Runs the step's registered cleanup, if any, once.
  void runCleanup();
  // Parses the step's statements with the grammar as word 3 does, handing every programming
  // statement's tokens to `programTokens` (parseStep); errors are logged with their places.
  StatementParse parseWithProgram(const ProcGrammar& grammar, std::vector<Token>& programTokens);

  struct Block {
    ProcHost table;
    ProcedureStep* owner;
  };

 private:
  friend struct StepWords;
  // A table to the listing and the report, under the program's title and the BY group's line.
  void showTable(ReportTable table);
  Block block_{};
  StepEnvironment env_;
  std::unique_ptr<OutputSystem> output_;
  std::unique_ptr<OutputSystem::Scope> outputScope_;
  std::unique_ptr<HostStoreScope> storeScope_;
  std::unique_ptr<ProcedureServices> services_;
  std::vector<Token> tokens_;
  StatementArena arena_;
  std::vector<std::unique_ptr<ProcDataSet>> dataSets_;
  std::vector<NamedFile> dataSetFiles_;
  std::vector<std::unique_ptr<ProcOutputDataSet>> outputs_;
  std::vector<std::filesystem::path> temporaries_;
  std::vector<std::vector<int64_t>> groupStarts_;
  struct LoadedBridge {
    std::string name;
    void* entry = nullptr;
  };
  std::vector<std::unique_ptr<LoadedBridge>> bridges_;  // loaded at most once per step
  bool ended_ = false;
  int32_t status_ = 0;
  void (*cleanup_)(void*) = nullptr;  // registered by the step, run when it ends
  void* cleanupContext_ = nullptr;
  int32_t errors_ = 0;
  int64_t groupsRead_ = -1, groupsAnalysed_ = -1;
  std::string byGroup_;  // the BY group whose output is being written (word 40), or empty
  // Utility files of the step: the folder and every file still in it go with the step.
  UtilityFolder utilityFolder_;
};

// The step behind a ProcHost table that a ProcedureStep made.
ProcedureStep* stepOf(ProcHost* table);

}  // namespace host
