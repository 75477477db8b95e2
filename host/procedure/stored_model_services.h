// The host's side of the services of the state space procedure's stored-model, scoring, store
// and log paths (tidemark/host/procedure_services_abi.h). One ProcedureServices object per
// procedure step keeps what these services remember for the step: the module names it
// registered, whether its run is over, the log line being built by number printing and the
// parameter list handed to each compiler. Its services reach it while it is the thread's current
// one, as the output system's reach theirs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/output/output_system.h"
#include "tidemark/host/procedure_services_abi.h"

struct HostProgramSymbol;

namespace host {

class ProcedureServices {
 public:
  using LogLine = std::function<void(int32_t level, const std::string& text)>;
  // `table` is the step's ProcHost; `log` receives the lines of the step's log.
  ProcedureServices(ProcHost* table, LogLine log);
  ~ProcedureServices();  // ends the current log line, if any
  ProcedureServices(const ProcedureServices&) = delete;
  ProcedureServices& operator=(const ProcedureServices&) = delete;

  // Offers groups 0, 39 (with the attribute query of the step's data sets), 48 and 148 through the
  // output system's host vector, keeping the services of groups 0 and 39 that the output system
  // offers already.
  void offerTo(OutputSystem& output);

  // What the step registered and handed over (for the host and its tests).
  const std::string* moduleName(int32_t number) const;
  bool runOver() const { return runOver_; }
  const std::vector<HostProgramSymbol*>* collectedParameters(const HostCompiler* compiler) const;

  // Used by the services.
  static ProcedureServices* current();
  int32_t nameModule(int32_t number, const char* name, int32_t flag);
  int32_t stepFinish(ProcHost* table, int32_t code);
  void appendToLine(const std::string& text) { line_ += text; }
  int32_t endLine();
  void logLine(int32_t level, const std::string& text) { log_(level, text); }
  int32_t collect(HostSymbolList* list, int32_t* count, HostCompiler* compiler);
  int32_t queryAttribute(ProcDataSet* data, int32_t attribute, const int32_t* variables,
                         int32_t* values, int32_t count);

 private:
  ProcHost* table_;
  LogLine log_;
  ProcedureServices* previous_;
  std::map<int32_t, std::string> modules_;
  bool runOver_ = false;
  std::string line_;
  std::map<const HostCompiler*, std::vector<HostProgramSymbol*>> collected_;
  std::vector<void*> messages_, steps_, libraryNames_, compilerServices_;
};

}  // namespace host
