// The model object: one model of one forecasting engine for one series. Its block holds the
// engine's object record (opened by the words below), the 32-word operation table through
// which the model manager and the diagnosis drive it, and the framework's private state.
// moCreate fills the table with the common defaults; each engine replaces the slots it
// implements and keeps its own record after the first five words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/create_settings.h"
#include "interval/time_interval.h"
#include "runtime/atomics.h"
#include "runtime/tracker_callback.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

// Records whose layouts belong to the variable store, the symbols and the snapshots; the
// table's operations refer to them by pointer.
struct MoVariable;
struct MoDataWindow;      // a window handed in: start, count, data
struct MoVariableWindow;  // a window asked for: count, start, data out
struct MoSymbolStore;
struct MoVariableStore;
struct MoSnapshotStore;
struct MoSnapshotResult;
struct MoVariableTableRow;
struct MoEstimateTable;  // operation_records_abi.h
struct FitStatistics;    // operation_records_abi.h

extern "C" {

struct ModelObject;
struct ModelPrivateState;

// One result series (numbered 0 to 4): three words filled by the engine, the third pointing to
// the doubles.
struct MoResultSeries {
  int64_t engineWord0;
  int64_t engineWord1;
  double* values;
};

// A window of a result series. With `data` set the window's values are copied there; with it
// null, `data` is pointed into the series. `count` is cut to the dependent end.
struct MoSeriesWindow {
  int64_t start;
  int64_t count;
  double* data;
};

// Longest name of a variable or symbol, in UTF-16 units.
inline constexpr int32_t kMoNameUnits = 32;

// A counted name as the framework hands its address out: a 16-bit length, then the units.
struct MoCountedName {
  int16_t length;
  char16_t units[kMoNameUnits];
};

// A parameter specification (operation word 17): a value the caller gives one parameter of a
// model, found by its names and its place (factor, lag, shift). The model manager fills the
// names upper-cased and trimmed; bytes it does not fill are zero.
struct ParameterSpec {
  MoCountedName variable;       // the series the parameter belongs to
  MoCountedName modelVariable;  // the model's name of that series
  MoCountedName reserved;
  MoCountedName transform;
  MoCountedName component;
  MoCountedName componentModel;
  MoCountedName parameter;  // "AR", "MA", "NUM", "DEN", "SCALE", "CONSTANT", ...
  int32_t factor;
  int32_t lag;
  int32_t shift;
  int32_t reserved2;
  double values[4];  // the value first; the engines that take bounds read them after it
};
struct MoParameterSpecNode {
  MoParameterSpecNode* next;
  ParameterSpec spec;
};

// A result cursor: opened by an engine, it keeps its object busy until released.
struct MoResultCursor {
  void* reserved0;
  void* reserved1;
  int32_t (*release)(MoResultCursor* cursor);  // word 2: moCursorRelease
  int32_t (*reset)(MoResultCursor* cursor);    // word 3: moCursorReset
  ModelObject* object;                         // word 4
  int64_t position;                            // word 5
  // word 6: the engine's step to the next item: the variable-table row the item belongs to and
  // the engine's item record. 0, or the end status 0x803FC064 past the last item.
  int32_t (*next)(MoResultCursor* cursor, const MoVariableTableRow** row, void* item);
};

// Visitor of the symbols (word 22).
typedef int32_t (*MoSymbolVisitor)(ModelObject* object, void* argument, void* record);
// Progress-notification routine (kMoOptionProgressRoutine): object, event code, argument,
// notification flag.
typedef int32_t (*MoProgressRoutine)(ModelObject* object, int32_t event, int64_t argument,
                                     int32_t flag);

// The operation table. Every operation takes the object first and gives a 32-bit status.
struct ModelOperationTable {
  void* reserved0;                                                                  // 0
  ModelPrivateState* state;                                                         // 1
  int32_t (*reset)(ModelObject* object);                                            // 2
  int32_t (*setOption)(ModelObject* object, int32_t code, const void* value);       // 3
  int32_t (*getOption)(ModelObject* object, int32_t code, void* result);            // 4
  int32_t (*addVariable)(ModelObject* object, int32_t roleFlags, const void* name,  // 5
                         int32_t length, MoVariable** out);
  int32_t (*setVariableData)(ModelObject* object, MoVariable* variable,  // 6
                             MoDataWindow* window, int32_t lockArgument);
  int32_t (*getRecordSize)(ModelObject* object, int64_t payload, int64_t* size);  // 7
  int32_t (*getVariableData)(ModelObject* object, MoVariable* variable,           // 8
                             MoVariableWindow* window);
  int32_t (*setVariableLength)(ModelObject* object, MoVariable* variable,  // 9
                               const int64_t* length);
  int32_t (*reserved10)(ModelObject* object);                                          // 10
  int32_t (*getVariableInfo)(ModelObject* object, MoVariable* variable, int32_t kind,  // 11
                             void* out);
  int32_t (*prepare)(ModelObject* object, int32_t runMode);                         // 12
  int32_t (*fit)(ModelObject* object);                                              // 13
  int32_t (*forecast)(ModelObject* object);                                         // 14
  int32_t (*getSeries)(ModelObject* object, int32_t number, MoResultSeries** out);  // 15
  int32_t (*getSeriesWindow)(ModelObject* object, int32_t number,                   // 16
                             MoSeriesWindow* window);
  int32_t (*addParameterSpec)(ModelObject* object, const ParameterSpec* spec);     // 17
  int32_t (*getEstimates)(ModelObject* object, MoEstimateTable* out);              // 18
  int32_t (*openCursor)(ModelObject* object, int32_t kind, MoResultCursor** out);  // 19
  int32_t (*declareSymbol)(ModelObject* object, int32_t flags, const void* name,   // 20
                           int32_t length);
  int32_t (*findSymbol)(ModelObject* object, const void* name, int32_t length,  // 21
                        MoVariable* variable);
  int32_t (*forEachSymbol)(ModelObject* object, MoSymbolVisitor visitor,  // 22
                           void* argument);
  int32_t (*getVariableAt)(ModelObject* object, int64_t sequence, MoVariable** out,  // 23
                           int32_t lockArgument);
  int32_t (*getVariableTableEntry)(ModelObject* object, int32_t row, int32_t kind,  // 24
                                   void* out);
  // Word 25: the statistics of fit over a span of the given kind; flags refine the span.
  int32_t (*getFitStatistics)(ModelObject* object, int32_t spanKind, int32_t flags,  // 25
                              FitStatistics* out);
  int32_t (*reserved26)(ModelObject* object);                         // 26
  int32_t (*reserved27)(ModelObject* object);                         // 27
  int32_t (*reserved28)(ModelObject* object);                         // 28
  int32_t (*reserved29)(ModelObject* object);                         // 29
  int32_t (*statusMessage)(ModelObject* object, int32_t status);      // 30
  int32_t (*snapshot)(ModelObject* object, MoSnapshotResult* result,  // 31
                      int64_t* position, int32_t lockArgument);
};

// The object record's first words; the engine's own fields follow.
struct ModelObject {
  uint64_t magic;                   // word 0: kExtensionMagic, upper half zero
  void* reserved1;                  // word 1
  MgrTrackedDestroy destroy;        // word 2: moDestroy, or the engine's (ending in moDestroy)
  ModelOperationTable* operations;  // word 3
  void* modelData;                  // word 4: the engine's model data
};

// The option values of a model object that the framework keeps, each under the option code of
// its name (dependentEnd under kMoOptionDependentEnd and kMoOptionDependentEnd64). moReset
// clears every field after the dependent end. kMoOptionParameterCount reads
// modelSpecParameters and kMoOptionSnapshot whether the snapshot store is open.
struct ModelOptionValues {
  int64_t dependentEnd;
  int64_t heldOut;
  int64_t back;
  int64_t lead;
  int64_t inputEnd;
  int64_t firstMinimum;
  int64_t secondMinimum;
  int32_t seasonLength;
  int32_t selectionStatistic;
  double significance;
  TimeInterval interval;  // kMoOptionIntervalDomain to kMoOptionIntervalWeekend
  int32_t resultRows;
  int32_t runStatus;
  int32_t fitCount;
  int32_t fitStart;
  int32_t engineCount;
  int64_t fitCount64;
  int64_t fitStart64;
  int64_t engineWord;
  void* timeValues;
  void* enginePointer;
  void* inputEndRequest;
  int16_t alignment;
  uint8_t notifyProgress;
  int32_t engineField;  // the engine field that starts at -1
  MoProgressRoutine progressRoutine;
};

// The framework's private state of a model object (zeroed at creation).
struct ModelPrivateState {
  char16_t name[32];
  int32_t nameLength;
  HostServices* host;
  ExtensionHeader* extension;
  HostPool* dataPool;           // "QMOData"
  int64_t trackerHandle;        // the tracker registration (0: none)
  int64_t trackerResult;        // the tracker's result word
  HostMessageSink* sink;        // the caller's sink or the own journal
  HostMessageSink* ownJournal;  // "QMOJnl"; null when the caller gave a sink
  MoVariableStore* variables;
  MoSymbolStore* symbols;
  HostTranscoder* toObjectEncoding;    // UTF-16 to the object's encoding, made on first use
  HostTranscoder* fromObjectEncoding;  // the object's encoding to UTF-16, made on first use
  RtTaggedWord symbolFreeze;
  RtTaggedWord busyCount;  // open result cursors
  HostLock* lock;          // null without one
  MoSnapshotStore* snapshots;
  CreateSettings settings;
  ModelOptionValues options;
  // The input counters: all inputs, those with flag 0x40, events (flag 0x10), the others; then
  // the number of inputs the engine dropped when it prepared the model (option 27 reads all five).
  int32_t inputCounters[5];
  int64_t largestLastIndex;  // over the inputs with data
  int64_t largestDataLength;
  int64_t smallestDataLength;
  int32_t messageCounter;  // +2 per report while reporting is on
  MoResultSeries series[5];
  MoVariable* dependent;
  int64_t dependentLength;  // without trailing missing values
  MoVariableTableRow* variableTable;
  int32_t variableTableRows;
  MoParameterSpecNode* parameterSpecs;
  MoParameterSpecNode* parameterSpecsLast;
  int64_t parameterSpecCount;
  MoParameterSpecNode* parameterSpecFree;  // unused nodes of the newest block
  int64_t parameterSpecFreeCount;
  void* modelSpec;
  int32_t modelSpecParameters;
  int32_t runMode;   // set by prepare
  int32_t encoding;  // default 62
  uint8_t prepared;
  uint8_t fitted;
  uint8_t resultsAvailable;
  uint8_t acceptsInputs;
  uint8_t limitBySecondMinimum;
};

inline constexpr int32_t kMoResultSeriesCount = 5;
// The word of the input counters (option 27) that holds the number of dropped inputs.
inline constexpr int32_t kMoDroppedInputsCounter = 4;

// Creates a model object of `objectSize` bytes of engine record (at least a ModelObject) from
// the extension's pool, with the default operations. Gives 0 with the object in *out, or a
// failure status (reported through the settings' sink when they ask for reporting), with
// nothing left allocated; -3 for a null or foreign extension, a null out or a size below a
// ModelObject.
int32_t moCreate(ExtensionHeader* extension, int64_t objectSize, const CreateSettings* settings,
                 ModelObject** out);

// Destroys the object and gives its block back to the extension pool. Gives 0; a null object
// is ignored. The three words are those a tracker cleanup passes; they are not used.
int32_t moDestroy(void* object, int64_t a = 0, int64_t b = 0, int64_t c = 0);

// Unregisters the object from its extension's tracker, unless the extension is closing (the
// tracker is then destroying the objects itself).
void moUntrack(ModelObject* object);

}  // extern "C"

// The private state and the operation table of an object made by moCreate.
inline ModelPrivateState* moState(ModelObject* object) {
  return object != nullptr && object->operations != nullptr ? object->operations->state : nullptr;
}

TM_PIN_SIZE(MoResultSeries, 24);
TM_PIN_OFFSET(MoCountedName, units, 2);
TM_PIN_SIZE(MoCountedName, 66);
TM_PIN_OFFSET(ParameterSpec, modelVariable, 66);
TM_PIN_OFFSET(ParameterSpec, transform, 198);
TM_PIN_OFFSET(ParameterSpec, component, 264);
TM_PIN_OFFSET(ParameterSpec, componentModel, 330);
TM_PIN_OFFSET(ParameterSpec, parameter, 396);
TM_PIN_OFFSET(ParameterSpec, factor, 464);
TM_PIN_OFFSET(ParameterSpec, lag, 468);
TM_PIN_OFFSET(ParameterSpec, shift, 472);
TM_PIN_OFFSET(ParameterSpec, values, 480);
TM_PIN_SIZE(ParameterSpec, 512);
TM_PIN_WORD(MoResultCursor, release, 2);
TM_PIN_WORD(MoResultCursor, reset, 3);
TM_PIN_WORD(MoResultCursor, next, 6);
TM_PIN_WORD(ModelObject, destroy, 2);
TM_PIN_WORD(ModelObject, operations, 3);
TM_PIN_WORD(ModelObject, modelData, 4);
TM_PIN_WORD(ModelOperationTable, state, 1);
TM_PIN_WORD(ModelOperationTable, reset, 2);
TM_PIN_WORD(ModelOperationTable, reserved10, 10);
TM_PIN_WORD(ModelOperationTable, prepare, 12);
TM_PIN_WORD(ModelOperationTable, getSeries, 15);
TM_PIN_WORD(ModelOperationTable, addParameterSpec, 17);
TM_PIN_WORD(ModelOperationTable, getVariableAt, 23);
TM_PIN_WORD(ModelOperationTable, getFitStatistics, 25);
TM_PIN_WORD(ModelOperationTable, statusMessage, 30);
TM_PIN_WORD(ModelOperationTable, snapshot, 31);
TM_PIN_SIZE(ModelOperationTable, 8 * 32);
