// The ARIMA model object's shared pieces: its engine data, dropping derived results stage by
// stage, reporting library codes, declaring the spec's symbols and installing its operations.
#include "engines/arima/arima_object.h"

#include <algorithm>
#include <iterator>

#include "engines/arima/object_status.h"
#include "framework/engine_codes.h"
#include "framework/model_operations.h"
#include "framework/status_trace.h"
#include "framework/symbols.h"
#include "framework/variable_store.h"
#include "runtime/wide_text.h"

namespace {

// A pool that was never created is skipped, so a stage can be dropped when only some of the pools
// exist.
void emptyPool(HostPool* pool) {
  if (pool != nullptr) pool->empty(pool);
}

}  // namespace

// Recognizes an ARIMA object by the prepare entry in its operation table, so the cast of modelData
// relies on armInstallOperations having put armPrepare there.
ArimaObjectData* armObjectData(ModelObject* object) {
  if (object == nullptr || object->operations == nullptr ||
      object->operations->prepare != armPrepare) {
    return nullptr;
  }
  return static_cast<ArimaObjectData*>(object->modelData);
}

// Stages run from the newest results back and return once the requested one is done: kFit clears
// the forecast and the estimation but leaves prepared set. The object must be an ARIMA object,
// since its data is used without a test.
void armDropResults(ModelObject* object, ArimaStage from) {
  ArimaObjectData* data = armObjectData(object);
  ModelPrivateState* state = moState(object);
  // The forecast and the result series.
  emptyPool(data->pools.forecast);
  data->forecast = nullptr;
  data->resultLength = 0;
  // The series entries point at arrays in the forecast pool, which has just been emptied.
  std::fill(std::begin(state->series), std::end(state->series), MoResultSeries{});
  state->resultsAvailable = 0;
  if (from == ArimaStage::kForecast) return;
  // The estimation and everything computed from it.
  if (data->estimates.rows != nullptr) state->dataPool->free(state->dataPool, data->estimates.rows);
  // The rows come from the data pool, not a stage pool, so they are freed singly; clearing the
  // table keeps a second drop from freeing them again.
  data->estimates = MoEstimateTable{};
  emptyPool(data->pools.fit);
  data->startModel = data->fittedModel = nullptr;
  data->fitResult = nullptr;
  // Null here makes the next request build the components and the score state anew from the new
  // fit.
  data->components = nullptr;
  data->scoreState = nullptr;
  state->fitted = 0;
  if (from == ArimaStage::kFit) return;
  // What prepare built.
  emptyPool(data->pools.prepare);
  // The model may be the spec's own, which lives in the spec pool; then only the pointer goes and
  // the record survives for the next prepare.
  data->model = data->modelCopy = nullptr;
  data->series = ArimaSeriesInput{};
  data->fitSpan = FitSpan{};
  data->usableEnd = data->fitLength = data->leadingMissing = data->trailingMissing = 0;
  data->afterFit = 0;
  data->droppedInputs = 0;
  state->prepared = 0;
}

int32_t armNoteLibraryCode(ModelObject* object, int32_t code) {
  moNoteEngineCode(object, code, armCodeSeverity(code), armReportStatus);
  return armStatusToObject(code);
}

int32_t armDeclareSpecSymbols(ModelObject* object) {
  ArimaObjectData* data = armObjectData(object);
  SpecHeader* header = &data->spec->header;
  bool first = true;
  for (SpecSymbol* symbol = specFirstSymbol(header); symbol != nullptr;
       symbol = specNextSymbol(header, symbol)) {
    int32_t flags = 1;
    // The first symbol gets 1 whatever its roles; a later one with roles 0 gets 2, and one with
    // roles 4 gets 4.
    if (!first) flags = symbol->roles != 0 ? static_cast<int32_t>(symbol->roles) : 2;
    first = false;
    // The stored length is bounded before the name is read: 40 counts as 32, and -1 as 0.
    const auto length = static_cast<int32_t>(
        rtWideTrimLen(symbol->name, std::clamp<int32_t>(symbol->nameLength, 0, 32), kMoTrimBlanks));
    const int32_t status = moDeclareSymbol(object, flags, symbol->name, length);
    if (status != 0) return status;
  }
  // Reached only when every symbol was declared; after a failure the earlier symbols stay declared
  // and the pending bits keep their old value.
  data->pendingTrendCurves = header->predefinedBits;
  return 0;
}

void armInstallOperations(ModelOperationTable* table) {
  table->reset = armReset;
  table->setOption = armSetAttribute;
  table->getOption = armGetAttribute;
  table->prepare = armPrepare;
  table->fit = armEstimate;
  table->forecast = armForecast;
  // Word 15 keeps the framework's: the forecast points the result series at arrays that cover
  // the whole window.
  table->getSeriesWindow = armCopySeries;
  table->getEstimates = armParameterRows;
  table->openCursor = armOpenIterator;
  table->declareSymbol = moDeclareSymbolOp;
  table->findSymbol = moFindSymbol;
  table->forEachSymbol = armForEachSymbol;
  table->getFitStatistics = armFitStatistics;
}
