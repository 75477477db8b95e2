// The step's design and its levelization over the input data set: the design effects of every
// MODEL and HETERO statement in one design, the levelization context bound to the host (rows,
// formats, settings, column names, constructed effects), and the parameter list's view of it.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "procs/limdep/design/effect_table.h"
#include "procs/limdep/levelization/constructed_pass.h"
#include "procs/limdep/levelization/levelize_context.h"
#include "procs/limdep/levelization/data_set_source.h"
#include "procs/limdep/model/constraint_rows.h"
#include "procs/limdep/model/model_setup.h"
#include "procs/limdep/model/parameter_list.h"
#include "procs/limdep/model/random_setup.h"
#include "tidemark/host/step_services_abi.h"

namespace limdep {

struct ProcedureContext;

// Gives the levelized design of the set-up model (the levelization pass); 0 or its status.
struct ModelDesignSource {
  void* context = nullptr;
  int32_t (*levelize)(void* context, ProcedureContext& procedure, const ModelSetup& setup,
                      ParameterDesign* design) = nullptr;
};

// A response of the model as the data reading sees it: its data-set variable and, for a
// discrete response, its CLASS-table index (its level is its value).
struct RunResponse {
  int32_t variableNumber = 0;
  int32_t classIndex = -1;
};

// The CLASS variables' display formats, loaded once from the host's format service so that a
// value is formatted from itself and not from the current row: the threaded levelization's
// workers format values of rows the reading thread has passed. Read only once loaded, so the
// workers share it.
struct LevelFormats {
  LevelFormats() = default;
  ~LevelFormats();
  LevelFormats(const LevelFormats&) = delete;
  LevelFormats& operator=(const LevelFormats&) = delete;
  HostFormatService* service = nullptr;
  std::unordered_map<int32_t, HostLoadedFormat*> byVariable;  // by data-set number
};

struct StepDesign {
  StepDesign() = default;
  ~StepDesign();
  StepDesign(const StepDesign&) = delete;
  StepDesign& operator=(const StepDesign&) = delete;

  ProcedureContext* context = nullptr;
  HostPool* pool = nullptr;  // level lists, coding matrices and names; the step's
  DesignVariableSource variables{};
  // The design as the statements built it (the BY groups' template) and the levelized one.
  DesignRowSpec templateDesign;
  DesignRowSpec design;
  DesignRowSpec groupDesign;  // a BY group's own levelization
  LevelizeHostRows rows;
  LevelizeContext levelize;
  LevelizeConstructed constructed;
  std::unique_ptr<ConstructedMessageSink> constructedMessages;
  std::vector<int32_t> classNumbers, continuousNumbers;
  // Per MODEL statement and per HETERO statement: its design effects in statement order.
  std::vector<std::vector<int32_t>> modelEffects, heteroEffects;
  std::vector<RunResponse> responses;  // in the set-up's response order
  std::vector<int32_t> limitVariables;
  std::unique_ptr<LevelFormats> formats;  // null: CLASS values are formatted by row
  bool levelized = false;
};

// The levelization of the step's design as the model preparation's design source: builds the
// design from the step's effects, levelizes the whole data set and fills `design`. 0, or 1
// after a message.
ModelDesignSource ldvStepDesignSource(StepDesign* step);

}  // namespace limdep
