// Least-squares quantities of a design matrix X and responses Y, read from the data through the
// design rows: the cross products of [X Y], their Cholesky factor, the swept cross products with
// the regression coefficients and residual SSCP, raw and model SSCP, and linear hypotheses. A
// cache per context computes each quantity at most once and lets the services share results.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "procs/limdep/design/row_spec.h"
#include "procs/limdep/levels/level_messages.h"

// Cache request codes.
enum : int32_t {
  kDesignCrossProducts = 0,
  kDesignSwept = 1,
  kDesignCoefficients = 2,
  kDesignClearCache = 3,
  kDesignCholesky = 4,
  kDesignInverseCholesky = 5,
  kDesignResidualSscp = 6,
  kDesignRawSscp = 7,
  kDesignModelSscp = 8,
  kDesignHypothesis = 9,
  kDesignStoreResult = 10,
  kDesignSweepRecord = 12,
};

// Bits of DesignServiceBlock::flags.
enum : uint8_t {
  kDesignSweepInPlace = 0x01,  // the sweep reuses the cross products' storage
  kDesignToleranceFloor = 0x02,
};

// Packed cross products larger than this many bytes end the step (1012).
inline constexpr double kDesignPackedByteLimit = 2104533974.06;
inline constexpr double kDesignPivotTolerance = 1.110223024625157e-9;
inline constexpr int32_t kDesignStatusTooLarge = 1012;

// What the sweep leaves: w x w dependency matrix (row-major; a swept pivot has 1 on the
// diagonal, an unswept one, in its column, its row's entries to earlier columns above its
// tolerance), swept flags (1 swept) and the threshold.
struct SweepRecord {
  const DesignRowSpec* design = nullptr;
  std::vector<double> dependency;
  std::vector<int32_t> swept;
  double threshold = 1e-8;
};

// A linear hypothesis L b: rows x (design columns) doubles, row after row.
struct HypothesisRequest {
  int32_t rows = 0;
  const double* matrix = nullptr;
};

// f = the responses asked for, k = the hypothesis rows.
struct HypothesisResult {
  std::vector<double> sscp;  // packed f x f
  int32_t rank = 0;
  int32_t size = 0;
  std::vector<double> estimates;  // f x k
  std::vector<double> variance;   // packed (f k); its first k (k + 1) / 2 are L G L'
};

struct DesignServiceContext;

// The numeric kernels the services use: the host's sweep of one pivot of a packed symmetric
// matrix of the given order (when the magnitude of the pivot's diagonal exceeds the magnitude of
// the tolerance it sweeps and gives 1, else it gives 0 with the matrix unchanged; after sweeping
// every design pivot the design block holds minus the generalized inverse of X'X, the
// response-by-design block the coefficients and the response block the residual SSCP), and the
// Cholesky row step (row k of a packed matrix whose earlier rows are factored, in place; the
// diagonal is sqrt(s) when the residual s exceeds t, else 0; gives s), and the inverse of the
// leading rows of a packed lower-triangular factor in place (work: at least `rows` doubles; a row
// whose diagonal has magnitude at most t gets zeros below it in its column and is not inverted).
struct DesignKernels {
  int32_t (*sweepPivot)(double* packed, int32_t order, int32_t pivot, double tolerance) = nullptr;
  double (*choleskyRow)(int32_t row, double* packed, double tolerance) = nullptr;
  void (*invertLowerTriangle)(double* packed, int32_t rows, double* work,
                              double tolerance) = nullptr;
};

// The six services as the block hands them to their consumers.
struct DesignServiceHandles {
  double* (*crossProducts)(DesignServiceContext*) = nullptr;
  double* (*cholesky)(DesignServiceContext*) = nullptr;
  double* (*coefficients)(DesignServiceContext*) = nullptr;
  double* (*residualSscp)(DesignServiceContext*) = nullptr;
  double* (*rawSscp)(DesignServiceContext*) = nullptr;
  HypothesisResult* (*hypothesis)(DesignServiceContext*, const HypothesisRequest&, int32_t,
                                  const char*) = nullptr;
};

// The design services' block of the levelization context.
struct DesignServiceBlock {
  std::vector<double> responseValues;
  int32_t responseCount = 0;
  std::vector<int32_t> columnMap;  // empty: every column at its own position; negative: left out
  int32_t designOrder = 0;
  void* valuesArgument = nullptr;
  void* weightArgument = nullptr;
  uint8_t flags = 0;
  double toleranceFloor = 0;
  double weightThreshold = 0;
  // Fill the responses / the weight of the current observation; 0 skips it.
  int32_t (*valuesRoutine)(DesignServiceContext* context, double* responses,
                           void* argument) = nullptr;
  int32_t (*weightRoutine)(DesignServiceContext* context, double* weight, void* argument) = nullptr;
  DesignServiceHandles handles;
};

// The part of the levelization context the services use.
struct DesignServiceContext {
  DesignRowContext* rows = nullptr;  // design, current levels and values, cells
  DesignServiceBlock services;
  DesignKernels kernels;
  const LevelMessageSink* messages = nullptr;
  void* stepContext = nullptr;
  void (*endStep)(void* stepContext, int32_t status) = nullptr;
  // Observations: back to the first, and the next one (its levels, values and cells set in the
  // row context); next gives 0 after the last.
  void* observationArgument = nullptr;
  void (*rewind)(void* argument) = nullptr;
  int32_t (*nextObservation)(void* argument) = nullptr;
  // The observation evaluation: fills the current observation's responses or weight (either may
  // be null) and gives its status bits (1, 2, 4 and 32 refuse the observation).
  void* evaluateArgument = nullptr;
  int32_t (*evaluate)(void* argument, double* responses, double* weight) = nullptr;
  int64_t observationsUsed = 0;
  int32_t status = 0;  // 1012 after a matrix too large

  struct Entry {
    int32_t code;
    std::vector<double> values;
    std::unique_ptr<SweepRecord> sweep;
    void* external = nullptr;  // filed by code 10
  };
  std::list<Entry> cache;
  std::list<HypothesisResult> hypotheses;
};

// Stores the six services in the block's handles (the levelization pass does so after every
// pass).
void effRegisterDesignServices(DesignServiceBlock* block);

// The values and weight routines the pass installs: evaluate the current observation for its
// responses / its weight; 1 when its status has none of the bits 1, 2, 4 and 32, else 0.
int32_t effServiceGetResponses(DesignServiceContext* context, double* responses, void* argument);
int32_t effServiceGetWeight(DesignServiceContext* context, double* weight, void* argument);

// The cached result of a request code (see the enum); null when it cannot be obtained. For code 2
// `position` is the response row (0 when negative); for code 9 `argument` is the
// HypothesisRequest and `position` the response index (negative: all); for code 10 `argument` is
// filed under the code given in `position`.
void* effGetCachedResult(DesignServiceContext* context, int32_t code, int64_t position,
                         const void* argument, const char* letters);

// The services (each reads what it needs through the cache).
double* effServiceCrossProducts(DesignServiceContext* context);
double* effServiceCholesky(DesignServiceContext* context);
double* effServiceCoefficients(DesignServiceContext* context);
double* effServiceResidualSscp(DesignServiceContext* context);
double* effServiceRawSscp(DesignServiceContext* context);
// Letters: 'd' rank, 's' hypothesis SSCP, 'e' estimates, 'v' variance.
HypothesisResult* effServiceHypothesis(DesignServiceContext* context,
                                       const HypothesisRequest& request, int32_t response,
                                       const char* letters);
