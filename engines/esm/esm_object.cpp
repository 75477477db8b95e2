// The smoothing model object's shared pieces: its engine data, dropping derived results stage
// by stage, reporting engine codes, the model names and installing its operations.
#include "engines/esm/esm_object.h"

#include <algorithm>
#include <iterator>

#include "engines/esm/object_status.h"
#include "engines/esm/seasonal_smoothing.h"
#include "framework/engine_codes.h"
#include "framework/symbols.h"

namespace {

void emptyPool(HostPool* pool) {
  if (pool != nullptr) pool->empty(pool);
}

// Progress events of the engine codes: out of memory, and everything else.
constexpr int32_t kEventNoMemory = 4;
constexpr int32_t kEventCode = 3;

}  // namespace

EsmObjectData* esmObjectData(ModelObject* object) {
  if (object == nullptr || object->operations == nullptr ||
      object->operations->prepare != esmPrepare) {
    return nullptr;
  }
  return static_cast<EsmObjectData*>(object->modelData);
}

void esmDropResults(ModelObject* object, EsmStage from) {
  EsmObjectData* data = esmObjectData(object);
  ModelPrivateState* state = moState(object);
  // The results.
  // The weight rows: rebuilt on request from the latest run.
  if (data->rows.rows != nullptr) state->dataPool->free(state->dataPool, data->rows.rows);
  data->rows = MoEstimateTable{};
  emptyPool(data->pools.forecast);
  data->result = ForecastResult{};
  std::fill(std::begin(state->series), std::end(state->series), MoResultSeries{});
  state->resultsAvailable = 0;
  state->options.engineCount = 0;
  if (from == EsmStage::kForecast) return;
  // The fit: the state goes back to its start weights when it is prepared again, so only the
  // flag goes here.
  state->fitted = 0;
  if (from == EsmStage::kFit) return;
  // What prepare built.
  emptyPool(data->pools.prepare);
  data->state = nullptr;
  data->dependent = data->transformed = nullptr;
  data->fitSeries = nullptr;
  data->dependentCount = data->seriesCount = data->usedCount = data->fitCount = data->leadCount = 0;
  data->first = data->trailing = data->holdoutStart = data->windowEnd = 0;
  data->modelCode = data->transformCode = data->transformOption = 0;
  data->transformParameter = 0.0;
  state->prepared = 0;
}

void esmNoteEngineCode(ModelObject* object, int32_t code) {
  moNoteEngineCode(object, code, code == kEsmNoMemory ? kEventNoMemory : kEventCode,
                   esmReportStatus);
}

int32_t esmDeclareDependent(ModelObject* object) {
  constexpr int32_t kDependentKind = 1;
  return moDeclareSymbol(object, kDependentKind, u"Y", 1);
}

const char16_t* esmModelName(int32_t modelCode) {
  switch (modelCode) {
    case kEsmSimple:
      return u"SIMPLE";
    case kEsmLinear:
      return u"LINEAR";
    case kEsmDampTrend:
      return u"DAMPTREND";
    case kEsmDouble:
      return u"DOUBLE";
    case kEsmSeasonal:
      return u"SEASONAL";
    case kEsmAddWinters:
      return u"ADDWINTERS";
    case kEsmWinters:
      return u"WINTERS";
    case kEsmMultSeasonal:
      return u"MULTSEASONAL";
    default:
      return u"";
  }
}

MoDataSlot esmActualSlot(const EsmObjectData& data) {
  MoDataSlot slot{};
  slot.length = data.dependent != nullptr ? data.dependentCount : 0;
  slot.data = data.dependent;
  return slot;
}

void esmInstallOperations(ModelOperationTable* table) {
  table->reset = esmReset;
  table->setOption = esmSetAttribute;
  table->getOption = esmGetAttribute;
  table->prepare = esmPrepare;
  table->fit = esmEstimate;
  table->forecast = esmForecast;
  // Word 15 keeps the framework's: the forecast points the result series at arrays that cover
  // the whole window, with missing values before the first used observation.
  table->getSeriesWindow = esmCopySeries;
  table->addParameterSpec = esmSetValues;
  table->getEstimates = esmParameterRows;
  table->openCursor = esmOpenIterator;
  table->getFitStatistics = esmFitStatistics;
}
