// The run model of the stored-model and scoring paths: the model as the statements gave it,
// every name re-bound to a symbol of the program executor, with the run's pools, extension
// objects, parameter arrays, engine records and the current BY group's scoring-store header.
// One record per run, owned by the run driver; everything it points to comes from its pools.
// The scoring store writes it field by field (counted arrays, names by symbol name), never as
// a memory image, so nothing here is laid out for storage.
#pragma once

#include <cstdint>

#include "procs/common/proc_interval.h"
#include "procs/statespace/frame/step_records.h"
#include "procs/statespace/model/builtin_parms.h"
#include "procs/statespace/statements/component_records.h"
#include "tidemark/host/kinbex_abi.h"
#include "tidemark/host/optimizer_abi.h"
#include "tidemark/host/procedure_services_abi.h"

struct HostPool;
struct SparseRows;
struct FilterSystem;
struct FilterData;
struct FilterRun;

namespace ssm {

// The current BY group's scoring-store header (window, parameters, filter state); its record
// types belong to the scoring store's BY-group stream.
struct SspByScoreHeader;
// The item records and value arrays of the final and scoring runs.
struct SspRunItemModel;
// The per-time results of the final and scoring runs (run_pass_results.h).
struct SspRunResults;
// The observation side of the current BY group (run_observations.h).
struct SspRunObservations;

using SspExeSymbol = KinbexSymbol;
using SspExeList = KinbexSymbolList;

// Run statuses of the stored-model and scoring paths.
inline constexpr int32_t kSspRunSetupFailed = 1016;
// A scoring step whose statements describe another model than the store holds (said already).
inline constexpr int32_t kSspRunModelMismatch = 1018;
// Status words of the run model's evaluation errors.
inline constexpr int32_t kSspRunEvalNoMemory = -201;
inline constexpr int32_t kSspRunEvalDataError = -1;

// A counted name of the ID description.
struct SspCountedName {
  int16_t length;
  char text[32];
};
struct SspCountedLabel {
  int16_t length;
  char text[256];
};

// The ID variable and its interval, format and spacing limits, as the ID statement gave them.
struct SspIdInfo {
  int32_t variable;  // 1-based data-set variable number; 0 without an ID variable
  SspCountedName name;
  SspExeSymbol* symbol;
  SspCountedLabel label;
  int32_t continuous;
  char align;
  procs::ProcInterval interval;
  int32_t intervalValid;
  int16_t formatLength;
  char formatName[32];
  int16_t formatWidth;
  int16_t formatDecimals;
  int32_t formatInfo;
  double minSpacing;
  double maxSpacing;
};

// A covariance or matrix specification of a STATE block with its symbols re-bound.
struct SspMatrixSpec {
  int32_t rank;
  int32_t order;
  uint8_t asFactor;
  int32_t form;  // kSspFormFull, kSspFormIdentity, kSspFormDiagonal (or kSspFormNone)
  int32_t elementCount;
  SspExeList symbols;
  int32_t valuesFixed;
  int32_t freeElements;
  int32_t firstElementParameter;
  double* values;
  double* factor;
};

// The VARMA specification of a STATE of type 6; it holds no names, so its orders, patterns and
// arrays are copied as they are (arrays into the parse pool).
struct SspArmaSpec {
  SspVarmaSpec spec;
};

// One STATE statement.
struct SspElement {
  SspExeSymbol* name;
  int32_t kindCode;
  int32_t seriesCount;
  int32_t width;
  int32_t diffuseCount;
  SspMatrixSpec transition;  // T: form, symbols (tSymbols), fixed values
  SspExeList transitionSparseSymbols;
  int32_t listedTransitionCount;
  int32_t* listedTransitionPositions[4];
  SspMatrixSpec cov;
  SspMatrixSpec cov1;
  int32_t kind;  // SspStateKind
  int32_t continuousTime;
  int32_t dampingIsOne;
  SspExeSymbol* rhoSymbol;
  double rhoValue;  // missing when not given
  int32_t rhoFixed;
  int32_t rhoParm;  // the built-in parameter of the damping, -1 when it has none
  SspExeSymbol* periodSymbol;
  double periodValue;
  int32_t periodFixed;
  int32_t periodParm;
  int32_t seasonLength;
  int32_t harmonicCount;
  int32_t highestHarmonic;
  int32_t* harmonics;
  SspMatrixSpec slopeCov;
  SspArmaSpec* arma;  // null unless kind 6
  int32_t a0Count;
  SspExeList a0Symbols;
  double* a0Values;
  int32_t a1Count;
  int32_t a1LoadingCount;
  SspExeList a1Symbols;
  double* a1Loading;
  int32_t wColumns;
  uint8_t wGeneral, wIdentity, wDiagonal, wGiven;
  int32_t wCount;
  SspExeList wSymbols;
  double* wValues;
  int32_t sinputCount;
  SspExeList sinputSymbols;
  double* sinputValues;
  int32_t sinputFixed;
  int32_t noStateElements;
  int32_t regressionForm;
  int32_t transitionConstant;
  int32_t covariancesConstant;
  int32_t used;
  int32_t excluded;
  int32_t firstStateIndex;
  int32_t firstAugmentationColumn;
  // Unused words that keep the element's image in the stored model record at its size.
  int32_t reservedWord;
  void* reservedPointer;
  int32_t print[8];  // T, COV, CORR, COV1, CORR1, AR, MA, break detail
  int32_t checkBreaks, checkOverall, checkElementwise;
};

// One COMP statement.
struct SspCompItem {
  SspExeSymbol* name;
  SspExeSymbol* stateSymbol;
  int32_t blockIndex;
  int32_t element;  // 1-based; 0 the whole block
  int32_t isTrend;
  int32_t coefficientCount;
  SspExeList coefficientSymbols;
  double* coefficientValues;
  int32_t coefficientsConstant;
  int32_t coefficientsParameterFree;  // no coefficient depends on a parameter
  int32_t blockWidth;
  int32_t used;
  int32_t printSmooth, printFilter;
};

// One series of an ARIMA-type TREND: it holds no names, so its orders, polynomials, differencing
// terms (sspOrderTerms) and work areas are those of the statement's record, copied into the
// parse pool.
struct SspArimaSeries {
  SspTrendArmaTerm term;
};

// One TREND statement; its four parameter slots each hold a fixed value or a symbol.
struct SspTrendParmSlot {
  SspExeSymbol* symbol;
  double value;  // the first value; missing when not given
  int32_t fixed;
  // Where value i lives once bound (a parameter's slot or the symbol's value); null: `value`.
  double* values;
  int32_t firstParm;
};
struct SspTrend {
  SspExeSymbol* name;
  int32_t kind;  // SspTrendKind, 101 to 109
  SspTrendParmSlot variance, slopeVariance, damping, period;
  SspTrendParmSlot initialVariance, secondInitialVariance;
  int32_t symbolSwitch;  // any slot holds a symbol
  int32_t shared;        // one value per slot for all series
  int32_t allDiffuse;
  int32_t initialVarianceGiven;  // P* gets the initial variances; no diffuse units
  int32_t order;
  int32_t diffuse;
  int32_t noDiffuse;
  SspArimaSeries* series;  // one per series (kind 109)
  SspExeList crossSymbols;
  int32_t seriesCount;
  int32_t match;
  int32_t width, diffuseCount, used;
  int32_t firstStateIndex, firstAugmentationColumn;
  int32_t print[8];
  int32_t checkBreaks, checkOverall, checkElementwise;
  // What the system builder may leave alone, as the model assembly found it: the transition,
  // the covariances do not change with time; the transition, the disturbance covariance, the
  // initial covariance depend on no parameter. All 0 (rewrite everything) unless set.
  int32_t transitionConstant, covariancesConstant;
  int32_t transitionKnown, allFixed, variancesFixed;
};

// The ARMA term of a TREND's first series (kind 109), kept in its series records; null without.
inline const SspTrendArmaTerm* sspFirstArmaTerm(const SspTrend& trend) {
  return trend.series != nullptr ? &trend.series[0].term : nullptr;
}

// One IRREG statement.
struct SspIrregular {
  SspExeSymbol* name;
  int32_t used;
  SspExeSymbol* varianceSymbol;
  double varianceValue;  // missing when not given
  int32_t varianceFixed;
  int32_t varianceConstant;
  int32_t elementCount;
  // The named parameters its variance depends on and their derivative slots (the dependency
  // analysis fills them).
  int32_t parmCount;
  int32_t* parms;
  int32_t* parmSlots;
  int32_t printSmooth;
};

// One DEPLAG statement.
struct SspDeplagItem {
  SspExeSymbol* name;
  SspExeSymbol* response;
  SspExeList laggedVariables;
  int32_t* lagCounts;              // [g]
  int32_t** lagLists;              // [g], ascending
  SspExeList* coefficientSymbols;  // [g]
  double** coefficientValues;      // [g]
  int32_t* valuesGiven;            // [g]
  int32_t* largestLag;             // [g]
  int32_t* estimated;              // [g]
  int32_t failed;                  // a field of the stored model record; always 0
  int32_t responseIndex;
  int32_t* laggedResponseIndices;  // [g]
};

// The lag structure of the DEPLAG terms, per pair of responses [r * n + q].
struct SspLagTable {
  int32_t n;
  int32_t* takesPart;
  SspExeSymbol** deplagName;
  int32_t* firstLagState;
  int32_t* largestLagUsed;
  int32_t* lagCount;
  int32_t* largestLag;
  int32_t* valuesGiven;
  int32_t* estimated;
  int32_t* symbolsGiven;
  int32_t* estimatedCount;
  int32_t** lagLists;
  int32_t** lagStateIndices;
  double** coefficientValues;
  SspExeSymbol*** coefficientSymbols;
  int32_t* lagTermCount;
  int32_t* firstParm;  // per pair: the first lag coefficient's parameter (written by the layout)
};

// One EVAL statement: four term groups, each a count, coefficients, symbols and indices.
struct SspEvalTerms {
  int32_t count;
  double* coefficients;
  SspExeList symbols;
  int32_t* index;
};
struct SspEvalItem {
  SspExeSymbol* name;
  int32_t regressionOnly;
  int32_t printSmooth, printFilter;
  SspEvalTerms all, regression, comp, trend;
};

// One MODEL response, linked by name to the component records it lists.
struct SspResponse {
  SspExeSymbol* name;
  char label[256];  // blank-padded
  int32_t labelLength;
  SspExeList terms;  // every name right of "="
  SspExeList regressionVariables;
  int32_t printFilter, printSmooth, printAo;
  int32_t distribute, accumulate;
  SspExeSymbol* startVariable;
  int32_t compCount;
  SspCompItem** comps;
  int32_t trendCount;
  SspTrend** trends;
  int32_t irregCount;
  SspIrregular** irregs;
  int32_t deplagCount;
  SspDeplagItem** deplags;
  int32_t responseStateIndex;
  int32_t responseLagStateIndex;
};

// An entry record of a covariance or response family: the positions of one owner's
// specification that depend on the parameter, with their derivative slots.
struct SspDependentEntry {
  int32_t firstState;
  int32_t ownerKind;  // 0 STATE element, 1 trend, 2 irregular
  int32_t ownerIndex;
  int32_t count;
  int32_t* positions;  // element index within the owner's specification
  int32_t* slots;
  int32_t extraSymbol;  // -1 until set
};

// The cycle blocks that depend on a parameter.
struct SspCycleDependence {
  int32_t block;
  int32_t damping;  // its damping symbol depends on the parameter
  int32_t period;   // its period symbol does
  // The two symbols' positions among the transition family's derivatives (-1: none).
  int32_t dampingSlot;
  int32_t periodSlot;
};

// One family of dependent symbols and the derivative the executor prepared for it.
struct SspDerivativeFamily {
  int32_t count;
  SspExeList symbols;                // the dependent symbols, in slot order
  KinbexDerivativeRequest* request;  // null when the family is empty
};

// The derivative record of one named parameter.
struct SspNamedParm {
  int32_t responseCount;
  SspExeSymbol* parameter;
  int32_t index;
  // Transition family: the programmed entries of T that depend on the parameter (general
  // blocks' T) as (row, column, slot), and the TREND items whose damping or rate enters the
  // transition and depends on it, each with its value's slot.
  SspDerivativeFamily transition;
  int32_t* transitionRows;
  int32_t* transitionColumns;
  int32_t* transitionSlots;
  int32_t transitionEntryCount;  // the entries of the three arrays above
  int32_t rateTrendCount;
  int32_t* rateTrends;
  int32_t* rateTrendSlots;
  // DEPLAG lag coefficients given by program symbols, also in the transition family: per entry
  // the pair's cell (i * n + j of the lag table), the lag's place in the pair's list and the
  // slot. Their rows and columns are the lag states, which the layout places later.
  int32_t deplagEntryCount;
  int32_t* deplagCells;
  int32_t* deplagLags;
  int32_t* deplagSlots;
  uint8_t* transitionBlocks;  // one flag per STATE block
  // Covariance families: entry records per owner with dependent positions.
  SspDerivativeFamily cov1;
  int32_t cov1EntryCount;
  SspDependentEntry* cov1Entries;
  SspDerivativeFamily cov2;
  int32_t cov2EntryCount;
  SspDependentEntry* cov2Entries;
  SspDerivativeFamily cov3;
  int32_t cov3EntryCount;
  SspDependentEntry* cov3Entries;
  // IRREG family: per dependent item its index and slot.
  SspDerivativeFamily irreg;
  int32_t* irregItems;
  int32_t* irregSlots;
  // Response-element family: per response a count, element positions and slots.
  SspDerivativeFamily response;
  int32_t* responseCounts;
  int32_t** responsePositions;
  int32_t** responseSlots;
  // Cycle blocks that depend on the parameter.
  int32_t cycleCount;
  SspCycleDependence* cycles;
  int32_t active;
};

// A parameter the statements create (a variance, a damping, a coefficient): its class, owner,
// role and place as both run paths record them (model/builtin_parms.h), and the run's marks.
struct SspBuiltinParm {
  SspBuiltinParmPlace place;
  int32_t derivativeSwitch;
  int32_t active;
};

// The extra storage of a model part, allocated from the parse pool when its switch is on (a
// the state dimension): four packed symmetric arrays of a(a+1)/2 doubles, one double per IRREG
// statement, an a x a array and an a-vector.
struct SspExtraStorage {
  double* packed[4];
  double* perIrregular;
  double* square;
  double* vector;
};

struct SspModelPart {
  int32_t responseCount;
  SspExeList responseSymbols;
  SspExeList* responseElementLists;  // one per response
  SspResponse* responses;
  SspExeList extraSymbols;

  // Parameters: the named ones first. One block of 4n doubles holds values, lower bounds,
  // upper bounds and starting values.
  int32_t namedParmCount;
  int32_t unnamedParmCount;
  int32_t parmCount;
  SspExeList namedParmSymbols;
  double* parmValues;
  double* parmLower;
  double* parmUpper;
  double* parmStart;
  double* parmWork;
  double* parmPacked;  // n(n+1)/2
  uint8_t* parmFlags;
  uint8_t* parmUnits;  // the power of the responses' unit each parameter carries (kSspUnit*)
  // The variance unit that the P* of the diffuse states is in now (0: 1, as laid out).
  double diffuseStartUnit;
  SspNamedParm* namedParmRecords;
  SspBuiltinParm* unnamedParmRecords;
  int32_t clearedParmCount;
  int32_t* clearedParms;

  // Model switches copied from the procedure context.
  SspDerivMode derivMode;
  int32_t derivModeCount;
  int32_t crossDerivative;
  int32_t irregDependence;  // some IRREG variance depends on a named parameter
  int32_t irregResponseCount;
  int32_t responseDerivative;  // some named parameter reaches a response element
  void* reservedPointers[2];   // unused: they keep the record's image in the store at its size
  int32_t adjointDisabledCopy;
  int32_t groupSwitch;
  int32_t extraStorage;
  SspExtraStorage extra;
  int32_t checkMode;
  double rangeBounds[2];
  int32_t deplagCheckCounts[2];  // fields of the stored model record; always 0

  // Statement records.
  int32_t stateCount;
  SspExeList stateNames;
  SspElement* stateRecords;
  int32_t cycleCount;  // state blocks of type 4
  int32_t compCount;
  SspExeList compNames;
  SspCompItem* compRecords;
  int32_t trendCount;
  SspExeList trendNames;
  SspTrend* trendRecords;
  int32_t irregCount;
  SspExeList irregNames;
  SspIrregular* irregRecords;
  int32_t deplagCount;
  SspExeList deplagNames;
  SspDeplagItem* deplagRecords;
  SspLagTable* deplagStructure;

  // Dimensions.
  int32_t stateDim;
  int32_t augmentedDim;
  int32_t regressionColumnCount;
  int32_t baseStateDim;
  int32_t baseAugDim;

  FilterSystem* filterSystem;
  FilterData* filterData;
  FilterRun* filterRun;

  int32_t groupStage;  // 0 data and elements, 1 estimation, 2 outputs
  int32_t groupSubStage;
  // Per BY group, cleared at its start: [0] the missing-value counter, [1] whether the check for
  // missing model values has run.
  int32_t groupCounters[2];
};

// The data of the current BY group.
struct SspRunData {
  int32_t responseCount;
  int32_t rowWidth;
  int32_t rowCount;
  double* rows;
  int32_t idVariable;  // nonzero when time values exist
  double* timeValues;
  // Per row: its spacing from the previous row's time. The data block lays it out after
  // timeValues, zero-filled; the time-ID checks fill it (and allocate it when null).
  double* spacings;
  int32_t* rowIndex;
  int32_t* missingCounts;
  int32_t* inducedMissingCounts;
  double* seriesSummary;  // 8 doubles per response
  // Time layout: the common gap or per-time gaps, and block widths per time point.
  int32_t timeCount;
  double commonGap;
  double* gaps;  // null: every gap is commonGap
  int32_t commonBlockWidth;
  int32_t* blockWidths;  // null: every block is commonBlockWidth wide
};

struct SspRunModel {
  HostPool* byPool;     // "SSMBYPOOL": emptied at the end of every BY group
  HostPool* parsePool;  // "SSMPARSEPOOL": lives for the run
  int32_t programStatus;
  int32_t engineStatus;
  int32_t procOptions[19];
  int32_t adjointDisabled;
  int32_t byVarCount;
  int32_t* byVars;
  SspIdInfo idInfo;
  SspModelPart model;

  // The program's input: data variables in row order, then the spacing symbol.
  SspExeList inputVars;
  int32_t inputBufferSize;  // bytes
  double* inputBuffer;
  int32_t idDeltaUsed;
  SspExeSymbol* idDeltaSymbol;
  double* parmBuffer;  // the named parameters' values, in list order
  int32_t smoothing;

  SspRunData data;

  // Extensions and objects of the run.
  void* optimizerExt;
  void* optimizer;
  int32_t optimizerLive;
  // The context's request for full per-parameter sensitivity records; the driver derives the
  // model part's groupSwitch from it in every BY group, a scoring run clears it.
  int32_t perGroupOption;
  HostProgramHolder programHolder;  // the host compiler's holder of the saved program
  KinbexExtension* executor;
  KinbexProgram* program;
  void* journal;
  int32_t derivativeId;

  int32_t evalCount;
  SspEvalItem* evalRecords;

  // Evaluation errors found by the engine: status word, message number, element name.
  int32_t evalStatus;
  int32_t evalMessage;
  SspExeSymbol* evalElement;

  SspByScoreHeader* byHeader;
  SspRunItemModel* itemValues;
  SspRunResults* results;
  SspRunObservations* observations;
};

}  // namespace ssm
