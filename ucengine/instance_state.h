// The private records of the computation extension: the extension's data (its pool and the
// list of live instances) and an instance's state (the runner, the optimizer, the pools, the
// current BY group's model, series and results, and the work area of the engine runs).
#pragma once

#include <cstdint>

#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/forecast_driver.h"
#include "engines/ucm/state_space_build.h"
#include "tidemark/host/optimizer_abi.h"
#include "tidemark/host/task_runner_abi.h"
#include "ucengine/pelt_abi.h"
#include "ucengine/thread_group.h"

struct UvcChunk;

struct UvcListNode {
  int32_t number;
  UvcInstance* instance;
  UvcListNode* next;
};

struct UvcExtensionData {
  void* startData;
  HostPool* pool;  // "VXPELT Pool": the header, this record and the list nodes
  int32_t instancesMade;
  int32_t instancesLive;
  UvcListNode* instances;  // newest first
};

// The engine's view of one BY group: its description, the fit and forecast spans with their
// design rows, and the latest estimates and forecasts.
struct UvcWorkArea {
  UcmDescription* description;
  UcmSpan fitSpan;
  UcmSpan forecastSpan;
  UcmEstimates estimates;
  UcmForecast forecast;
  int32_t estimated;
  int32_t forecasted;
};

struct UvcInstanceState {
  HostPool* instancePool;  // "VXPELT Instance Pool": the table, this state, the work area
  UvcExtension* extension;
  int32_t number;
  TaskRunnerService* runnerService;
  TaskRunner* runner;
  int32_t gridRunner;  // the runner came through the grid binding
  const uv_ucm* model;
  const UvcSeriesData* series;
  UvcGroupResults* results;
  UvcBootstrapResult* bootstrapResult;  // the last threaded bootstrap's merged result
  UvcRunOptions* options;
  HostPool* runPool;
  UvcWorkArea* workArea;
  HostPool* dataPool;    // "DATAP": the description, spans and estimates of a group
  HostPool* filterPool;  // "FILTP": the forecasts of a group
  int32_t optimizerOptionsGiven;
  OptimizerOptions* optimizerOptions;
  int32_t tableFlag;
  int32_t seed;
  int32_t replications;
  int32_t optimizerPresent;
  OptimizerService* optimizerService;
  OptimizerObject* optimizer;
  int32_t phase;  // 0 new, 1 initialised, 3 data distributed, 4 grid bootstrap collected
  UvcThreadGroupHandle threadGroup;
  int32_t workerCount;
  void* nodeContext;
  // The chunks of the last bootstrap on the runner's path: the master's own share runs here,
  // the nodes' results are read into the others before the merge.
  UvcChunk* chunks;
  int32_t chunkCount;
};
