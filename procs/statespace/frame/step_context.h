// The state of one step of the state space procedure. The main routine holds one, zero-filled,
// for the whole step, and every routine of the procedure takes it first. Besides what ties the
// step to its host (the host, the compiler, the pools, the step status) it holds one record per
// stage of the step: the procedure options, the statements' declaration records, the BY group's
// data, the assembled model, the estimation run, the smoothing pass and the output objects. A
// routine that works on one stage only takes that record.
#pragma once

#include <cstdint>
#include <type_traits>

#include "procs/common/proc_interval.h"
#include "procs/statespace/frame/compiler_ref.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/frame/step_records.h"
#include "runtime/pool_array.h"
#include "tidemark/host/abi.h"

struct SparseRows;
struct FilterTotals;
struct SparsePairItem;  // the transition pair lists (statespace/sparse_rows.h)

namespace ssm {

// Records of the statements and of the model assembly that are defined with their own code.
struct SspStateDecl;
class SspEvaluationMemo;
class SspGradCheckSet;
struct SspTrendDecl;
struct SspCompDecl;
struct SspIrregDecl;
struct SspDeplagDecl;
struct SspDeplagIndex;
struct SspElementParm;
struct SspBlock;
struct SspModelDecl;
struct SspEvalDecl;
struct SspOutputDecl;

// The ID statement's interval: the descriptor and whether it names a usable interval.
struct SspIdInterval {
  procs::ProcInterval descriptor;
  bool valid;
};

// The procedure statement's options: optimizer and derivative choices, sparsity switches, the
// parameter and output data sets, printing and plot selections and the item store (read by
// sspParseProcOptions before any statement handler runs).
struct SspProcOptions {
  // Procedure statement options.
  bool noAnalysis;
  bool pirtOff;
  bool pirtOn;
  bool noEstCheck;
  bool useUtilFile;
  int32_t technique;
  int32_t maxIter;
  bool multiStart;
  int32_t msStop;
  int32_t msNumStarts;
  bool cov1Adjust;
  bool noSimpleSparse;
  bool fullZUpdate;
  bool noEffDer;
  bool adjoint;
  bool optionsRead;
  bool sparseZ;
  bool gradCheck;
  bool pathB;
  bool breakPeaks;
  bool marginalLik;

  // The data sets and output choices.
  SspDataSetSpec parmInData;  // INPARM$=
  bool parmInStart;
  SspDataSetSpec outStateData;  // OUTPUT OUTSTATE$=
  SspDataSetSpec outDeltaData;  // OUTPUT OUTDELTA$=
  SspDataSetSpec parmOutData;   // OUTPARM$=
  int32_t parmOutDetail;
  bool noPrint;
  bool printAll;
  bool stateInfo;
  bool plotAll;
  bool plotNone;
  bool plotResidStd;
  bool plotResidNormal;
  bool plotOutlierStd;
  bool plotOutlierNormal;
  bool plotMaxShock;
  bool plotUnpack;
  bool outStore;
  bool scoreInStore;
  int32_t outStoreCount;
  SspStoreRecord store;
};

// Whether the step runs on the stored-model path: VXCMP$ with a scoring store to read
// (INSTORE$=, the scoring run). Any other VXCMP$ run is the main path's fit, which writes the
// scoring store of OUTSTORE$= from its estimates and the gradient check tables of GRADCHECK$.
inline bool sspNeedsStoredPath(const SspProcOptions& options) {
  return options.pathB && options.scoreInStore;
}

// The declaration records of the statements (BY, ID, MODEL, PARMS, STATE, COMP, TREND, IRREG,
// DEPLAG, OUTPUT, EVAL, DBCHECK) as the statement handlers leave them.
struct SspStatementDecls {
  // BY and ID statements.
  int32_t copyVarCount;
  int32_t* copyVarNumbers;  // 1-based data-set variable numbers of the BY variables
  int32_t idCount;
  int32_t idVar;
  HostProgramSymbol* idSymbol;
  int32_t idContinuous;
  char idAlign;
  SspIdInterval idInterval;
  int16_t idFormatLength;
  char idFormatName[32];
  int16_t idFormatWidth;
  int16_t idFormatDecimals;
  int32_t idFormatInfo;
  double idMinSpacing;
  double idMaxSpacing;
  // The ID variable's label as the input data set gives it (blank-padded; length 0 without one).
  int16_t idLabelLength;
  char idLabel[256];

  // MODEL declarations.
  int32_t modelCount;
  int32_t regressionColumnCount;
  SspSymbolList responseSymbols;
  int32_t maxResponseNameWidth;
  int32_t maxResponseLabelWidth;
  SspSymbolList* modelTermLists;  // one per MODEL
  int32_t maxRegressorNameWidth;
  int32_t maxRegressorLabelWidth;
  SspModelDecl* modelDecls;

  // Parameters.
  SspSymbolList parmSymbols;  // PARMS parameters; count is the number of them
  double* parmSavedValues;

  // Component declarations.
  int32_t stateDeclCount;
  SspSymbolList stateNames;
  SspStateDecl* stateDecls;
  int32_t cycleBlockCount;
  int32_t compDeclCount;
  SspSymbolList compNames;
  SspCompDecl* compDecls;
  int32_t trendDeclCount;
  SspSymbolList trendNames;
  SspTrendDecl* trendDecls;
  int32_t irregDeclCount;
  int32_t irregUsedCount;
  SspSymbolList irregNames;
  SspIrregDecl* irregDecls;
  int32_t deplagDeclCount;
  int32_t deplagIndexedCount;
  SspSymbolList deplagNames;
  SspDeplagDecl* deplagDecls;
  SspDeplagIndex* deplagIndex;
  int32_t flowModelCount;
  int32_t stateFormResponseCount;
  int32_t lagFormResponseCount;

  // OUTPUT statement settings.
  bool maxShockOut;
  double breakMaxAlpha;
  int32_t breakMaxNum;
  double breakMaxPct;
  double aoAlpha;
  int32_t aoMaxNum;
  double aoMaxPct;
  bool pressOut;
  bool gcvOut;
  bool dofOut;
  bool checkBreakAny;
  bool pLikelihoodOut;

  // DBCHECK statement settings.
  bool dbCheck;
  int32_t dbMinT;
  int32_t dbMaxT;
  int32_t dbDerivative;
  int32_t likSurface;
  int32_t dbMode;
  int32_t dbMinParm;
  int32_t dbMaxParm;
  bool dplCheck;
  bool transCheck;
  bool arStabCheck;

  // EVAL and OUTPUT declarations, name widths.
  int32_t evalDeclCount;
  SspEvalDecl* evalDecls;
  SspOutputDecl* outputDecl;  // null without an OUTPUT statement
  int32_t maxCompNameLen;
  int32_t maxParmNameLen;
  int32_t maxVarNameLen;
};

// The input data set and the current BY group's data: the program's input variables, the
// loaded rows, the ID values and the BY variables' copies.
struct SspByGroupData {
  // Input data.
  SspDataSetSpec inputData;  // DATA=
  void* inputBinding;
  SspSymbolList inputVarList;
  SspSymbolList inputCharList;
  int32_t inputValueBytes;
  double* inputValues;
  bool idDelta;
  HostProgramSymbol* idDeltaSymbol;
  int32_t fsModelCount;
  int32_t nObs;
  int32_t loadedNumCount;
  double* loadedValues;
  int32_t fsIdCount;
  double* idValues;
  double* idDeltas;
  int32_t* timeStartObs;
  int32_t* fsModelArrayA;
  int32_t* fsModelArrayB;
  void* fsModelRecords;
  void* fsSetup;

  // The INPARM$= data set's binding and the two slots of its name and type columns.
  void* parmInBinding;
  double parmInName;
  double parmInType;
  // The BY variables' copies in the output data sets.
  void* copyVarInfo;
  void* copyVarRecords;
  char* copyVarText;
  double* copyVarNumeric;
  void* copyVarBinding;
  // The BY group being loaded: its first row in the input data set and its number of rows.
  int64_t byFirstRow;
  int64_t byRowCount;
  // The character variables the program reads (inputCharList): the bytes each takes, the byte
  // buffer the compiler reads their values from (inputTextBytes bytes, the list's widths in
  // order), and the BY group's text block, one row of inputTextBytes bytes per observation.
  int32_t* inputTextWidths;
  int32_t inputTextBytes;
  char* inputText;
  char* loadedText;
};

// The assembled model: parameter classes and derivative blocks, the state vector layout, the
// system matrices and the filter records they are handed to.
struct SspAssembledModel {
  // The procedure options the model assembly keeps a copy of, and its own first choices.
  bool unitInitialCov;
  bool modelNoSimpleSparse;
  bool modelProgramReady;
  bool modelSparseZ;

  // Parameters.
  int32_t parmBlockCount;
  int32_t elementParmCount;
  int32_t totalParmCount;
  double* elementValues;
  bool hasIrregParm;
  SspBlock* parmBlocks;
  SspElementParm* elementParms;
  bool obsEqDerivUsed;
  double** derivGradient;
  double** derivWork;
  bool modelNoEffDer;
  int32_t varianceParmCount;
  int32_t* varianceParms;
  double* varianceWork;
  double* adjPackedB;
  double* adjIrreg;
  double* adjSquare;
  double* adjVector;
  int32_t loadingParmCount;
  int32_t transParmCount;
  int32_t transElemCount;
  int32_t covParmCount;
  int32_t covElemCount;
  int32_t irregParmCount;
  int32_t irregElemCount;
  bool fixedCovDeriv;
  bool initCovDeriv;
  bool fixedTransDeriv;
  bool varyingCovDeriv;
  bool varyingTransDeriv;
  bool covTimeVarying;
  bool transTimeVarying;
  SspDerivMode derivMode;
  bool modelMarginalLik;
  bool modelAdjoint;
  bool modelFullZUpdate;
  bool observationConstant;
  bool observationConstantAll;
  bool stateConstant;

  // State vector layout and system matrices.
  int32_t stateDim;
  int32_t augDim;
  int32_t regAugCount;
  int32_t transNonzeroCount;
  int32_t baseStateDim;
  int32_t baseAugDim;
  int32_t responseStateRegCount;
  double* initialState;
  double* diffuseLoading;
  bool hasStateInputs;
  bool hasVaryingStateInputs;
  double* stateInput;
  int32_t loadedAugCount;
  bool hasLoadedAug;
  bool loadedAugDerivFlag;
  double* loadedAugMatrix;
  int32_t blockLoadedAugCount;
  double* respStateLoading;
  double* respStateAugLoading;
  int32_t derivNumber;
  SparseRows* transition;
  SparseRows* transitionTransposed;
  int32_t pairTotal;
  int32_t transitionPairCount;
  int32_t transposedPairCount;
  SparsePairItem* transitionPairs;
  SparsePairItem* transposedPairs;
  double* disturbanceCov;
  double* initialCov;
  double* adjPackedC;
  double* adjPackedD;
  void* obsWork;
  double* systemWork;
  // The last per-time-point rebuild, while nothing else has rewritten the system since: its gap
  // and whether it kept the transposed copy (builtSystemValid 0: none).
  bool builtSystemValid;
  bool builtSystemTranspose;
  double builtSystemGap;
  double* elementDerivCov;
  double* elementDerivCov2;
  SparseRows* elementDerivTransition;
  double* elementDerivLoading;
  void* filterSystem;
  void* filterData;
  void* filterWork;

  // The work area of the VARMA block routines (sspVarmaWorkDoubles of the largest).
  double* varmaWork;
};

// The estimation run of a BY group: the optimizer objects, the parameter vector, the gradient
// passes' work and the results the output tables read.
struct SspEstimationRun {
  // Optimizer objects of the run.
  void* optExtension;
  void* optInstance;
  void* optBridge;
  void* optServer;
  bool optLoaded;
  bool itHist;
  int32_t analyticDerivs;

  bool optExtra;
  void* runJournal;

  // Estimation on the main run path. The whole parameter vector holds the PARMS parameters
  // first (parmsParmCount), then the parameters the STATE and TREND components create
  // (componentParmCount, their values in elementValues); parmCount = totalParmCount.
  int32_t runStatus;
  int32_t stageStatus;
  bool setupOnly;  // evaluate at the given values: no optimization
  bool useAltOptimizer;
  bool useAdjoint;
  bool fullSensitivity;  // smoothed-disturbance parameters stay in the sensitivity rows
  bool adjointStorage;
  bool likelihoodVariant;
  bool needSmoothing;
  int32_t parmsParmCount;
  int32_t componentParmCount;
  int32_t parmCount;
  double* parmValue;    // parmCount: current values
  double* parmInitial;  // parmCount: starting values
  double* parmLower;    // parmCount: bounds (missing value when unbounded)
  double* parmUpper;
  uint8_t* parmUnits;  // parmCount: the power of the responses' unit each carries (kSspUnit*)
  // The variance unit that the P* of the diffuse states is in now (0: 1, as assembled).
  double diffuseStartUnit;
  bool noAdjointStorage;
  int32_t adjointStorageLevel;
  SspRunStage runStage;
  int32_t stageErrorCount;
  int32_t smoothGradCount;
  int32_t* smoothGradParms;  // parameters whose gradient comes from the smoothed disturbances
  double** rowWorkVectors;
  SspProgramRunMode programRunMode;
  int32_t missingNoteCount;
  bool missingChecked;
  // 1 while the optimizer searches: a trial point whose likelihood cannot be evaluated is one
  // the search backs away from, so its note is a warning (a failure at the start is an error
  // of its own).
  bool optimizerSearching;
  // While the optimizer fits the parameters: the evaluations it asks for go through this record
  // (optimization/evaluation_memo.h), which serves the repeats; null: each is made.
  SspEvaluationMemo* evaluationMemo;
  // While the optimizer fits the parameters under GRADCHECK$: where the gradient checks at the
  // start and at the solution go (optimization/gradient_check.h); null: none are made.
  SspGradCheckSet* gradChecks;
  // The filter passes made so far (sspFilterPass counts them): whether the records still hold
  // a given pass.
  int64_t filterPasses;
  bool anyActiveRow;
  int32_t currentTimeIndex;
  double* initialAccum;
  double* smoothGradAccum;
  double* stateRegression;  // stateDim x regAugCount, row-major
  // Results of the BY group's estimation, read by the output tables.
  double lastObjective;
  double* parmGradient;    // parmCount
  double* parmCovariance;  // packed, parmCount (parmCount + 1) / 2
  int32_t optimizerStatus;
  int32_t convergenceCode;
  int32_t iterationCount;
  int32_t functionCalls;
  int32_t gradientCalls;
  void* iterationList;  // the optimizer's iteration nodes, oldest first
  double optimizerSeconds;
  // The stored-model path's extra model storage (SspExtraStorage); no statement sets it today.
  bool extraStorage;
  const FilterTotals* filterTotals;  // totals of the BY group's last filter pass (likelihood)
  double* diffuseEstimates;          // augDim: the filter's estimates of the diffuse coefficients
  double* diffuseCovariance;         // packed augDim: their covariance
  // The BY group's filter binding (SspEngineBinding, filter_binding.h): callback tables, the data
  // layout, the run record and the workspace, made by sspEngineSetup from the BY-group pool.
  void* engineBinding;
  // parmCount: the log-likelihood derivatives the adjoint smoothing pass collects.
  double* adjointGradient;
  // The first failure of the current filter pass's per-time system build (the program run for
  // the time point, or sspSystemAtTime): the filter's set-time hook cannot return it, so
  // sspFilterPass reads it after the pass.
  int32_t timeStepStatus;
};

// The smoothing pass of the BY group and what it leaves for the output writers.
struct SspSmoothingResults {
  double* aoEstimate;        // obsRowCount x modelCount: leave-one-out residual r (smoothing pass)
  double* aoVariance;        // same layout: its variance w (smoothing pass)
  double* obsNoiseVariance;  // same layout: observation-noise variance of each value (filter)
  int32_t obsRowCount;       // time points of the three arrays above
  // programRunMode of the smoothing and output passes (programRunMode serves the estimation
  // passes).
  SspProgramRunMode outputProgramRunMode;
  // The smoothing pass of the BY group (sspSmoothingPass), from the BY-group pool. Per-value
  // arrays hold smoothValueCount values in time order; those of time point t start at
  // valueOffsets[t] (timePoints + 1 entries, the last one the count).
  int64_t smoothValueCount;
  int64_t* valueOffsets;
  double* predicted;      // one-step-ahead prediction of each value; missing in the diffuse phase
  double* predictedVar;   // its variance
  double* residual;       // observed value minus prediction (missing for a missing value)
  double* smoothedSignal;     // the smoothed signal of each value (component values)
  double* smoothedSignalVar;  // its variance
  double* irregEstimate;  // smoothed observation error (with an observation error in the model)
  double* irregVariance;  // its variance
  double* maxShockChiSq;  // at the first value of time t: the maximal-shock statistic of t
  // The time index at which the smoothing pass's filter left its diffuse phase (the last time
  // index when it never did).
  int32_t diffuseEndTime;
  // The smoothing pass's work area: 3 n(n+1)/2 + 2n doubles and n pivot characters (n the state
  // dimension) for the shock and break statistics; null when neither is requested.
  double* smoothingWork;
  char* smoothingPivots;
};

// The output objects of the step: the output manager binding, the open output groups and the
// output data sets.
struct SspOutputObjects {
  void* outputManager;
  void* outputRecord;
  void* templateStore;
  bool outputFlag1334;
  // The open output groups: DATA, Estimates, Diagnostics or Results, SUBGROUP.
  void* outputGroupSlots[4];
  // The output data sets of the step (SspOutputDataSets, dataset_table.h): made before
  // the BY groups run, committed when the run path ends, released with the step.
  void* outputDataSets;
};

struct SspContext {
  // How the procedure reaches its host and the compiler's operations (ProcHost word 39).
  ProcHost* host;
  const HostCompilerOps* compilerOps;
  int32_t status;
  int32_t byStatus;
  HostPool* stepPool;
  bool released;
  bool runFreed;
  ProcStatement* statements;  // the procedure statement; the others follow by `next`
  bool zeroSymbolDefined;
  HostProgramSymbol* zeroSymbol;
  HostPool* runPool;
  HostPool* byPool;
  HostCompiler* compiler;
  bool cmpInitFailed;
  int32_t cmpInitWord;
  int32_t cmpInitStatus;
  int32_t dataSetAttr9;
  bool runReleased;
  // The BY-group recovery point the host-error handler returns to: a trap frame of the host
  // (exception based), set by the BY-group drivers of the run paths.
  void* recoveryPoint;

  // One record per stage of the step, in the order the stages fill them.
  SspProcOptions options;
  SspStatementDecls decls;
  SspByGroupData data;
  SspAssembledModel model;
  SspEstimationRun estimation;
  SspSmoothingResults smoothing;
  SspOutputObjects output;
};

// Zero-filled bytes are a valid context: the main routine may take it from a host pool.
static_assert(std::is_trivially_default_constructible_v<SspContext> &&
              std::is_trivially_destructible_v<SspContext>);

// `count` zero-filled elements from the step pool; a pool that cannot give them ends the step
// (out of memory).
template <typename T>
T* sspStepArray(SspContext& context, int64_t count) {
  const int64_t bytes = sspCheckedBlockBytes(count, static_cast<int64_t>(sizeof(T)));
  T* block = bytes >= 0 ? rtPoolArray<T>(context.stepPool, count) : nullptr;
  if (block == nullptr) sspFailOutOfMemory(bytes >= 0 ? bytes : INT64_MAX);
  return block;
}

}  // namespace ssm
