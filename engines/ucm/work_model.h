// The state-space work model of the unobserved components engine: one per estimation, fit,
// forecast or score evaluation, built from the component description and allocated from the
// run's pool. This header holds the parts the parameter machinery reads today: the parameter
// vectors and their transforms, the disturbance covariance, the irregular's ARMA part with its
// derivative store, and the ARMA blocks whose coefficients enter through partial
// autocorrelations. The set-up from the component description fills it.
#pragma once

#include <cstdint>

#include "engines/ucm/param_transform.h"
#include "statespace/arma_moments.h"

// What a free parameter is, in the numbering of the parameter vector.
struct ParamDescriptor {
  int32_t kind;   // 0 irregular variance, 1 level variance, ... 11 irregular ARMA coefficient
  int32_t role;   // 0 moves only Q, 1 only T, 2 both
  int32_t group;  // component or group it belongs to
  int32_t index;  // position within the group
};

// The derivative store of an ARMA part: the output tables of ssnArmaBlockMoments and its
// scratch records, laid out once by ucmAllocArmaDerivativeStore. Entries follow the block's
// output order (the variance when it is free, then the coefficients of the free nonseasonal
// AR, seasonal AR, MA and seasonal MA factors); every block is packed of the part's order r.
struct ArmaDerivativeStore {
  int32_t entryCount;
  int32_t lagEntryCount;
  int32_t packedSize;
  double** covDerivs;         // dQ block per entry
  double** initDerivs;        // dP* block per entry
  double** transitionDerivs;  // r companion-coefficient derivatives per entry
  double** lagCovDerivs;      // per distinct lag of the expanded polynomials (scratch)
  double** lagInitDerivs;
  // Per free part, one vector per partial autocorrelation: the derivatives of the part's
  // coefficients with respect to it (the Jacobian rows the gradient is assembled with).
  double** arCoefDerivs;
  double** seasonalArCoefDerivs;
  double** maCoefDerivs;
  double** seasonalMaCoefDerivs;
  FactorPolynomial lagWork;
  FactorPolynomial lagFactorWork;
  int64_t workDoubles;  // the workspace ssnArmaBlockFromModel needs
};

// The irregular. With ARMA terms it is carried in the state as an ARMA block of order r at
// stateIndex. Its factors are kept by position, index 0 the nonseasonal and index 1 the
// seasonal factor; a part that is absent has no terms, and a model with only a seasonal factor
// has an empty nonseasonal one in front of it (an empty factor is the polynomial 1).
struct UcmIrregular {
  int32_t present;
  int32_t varianceFree;  // the variance is one of the optimizer's parameters
  int32_t carried;       // carried in the state (ARMA terms or dependent lags)
  int32_t stateIndex;
  int32_t armaDimension;  // r; 0 without ARMA terms
  double variance;
  int32_t arFactorCount;  // 0, 1 (nonseasonal only) or 2
  int32_t maFactorCount;
  FactorPolynomial arFactors[2];
  FactorPolynomial maFactors[2];
  // Free parts and the index of each one's first partial autocorrelation in the parameter
  // vector (their coefficients are carried as partial autocorrelations).
  uint8_t arFree;
  uint8_t seasonalArFree;
  uint8_t maFree;
  uint8_t seasonalMaFree;
  int32_t arIndex;
  int32_t seasonalArIndex;
  int32_t maIndex;
  int32_t seasonalMaIndex;
  int32_t freeParameterCount;  // the variance (when free) and the free coefficients
  ArmaDerivativeStore derivatives;
};

// An autoregressive block of the model, (1 - sum a_j B^j)(1 - sum A_k B^(s k)), whose
// coefficients, when free, are carried as partial autocorrelations of each factor.
struct UcmArmaBlock {
  int32_t arOrder;          // p
  int32_t seasonalArOrder;  // P
  int32_t season;           // s
  uint8_t free;
  int32_t factorCount;
  int32_t stationary;
  // The nonseasonal factor (when p > 0), then the seasonal one (when P > 0).
  FactorPolynomial* factors;
  int32_t arIndex;  // first partial autocorrelation of each factor in the parameter vector
  int32_t seasonalArIndex;
};

struct WorkModel {
  int32_t paramCount;  // free parameters: the optimizer's vector
  double* freeParams;
  double* modelParams;  // the same parameters on the model scale
  ParamDescriptor* paramInfo;
  ParamTransform* paramTransforms;  // zero records for coefficients carried as partial
                                    // autocorrelations
  int32_t stateDim;
  double* disturbanceCov;  // packed stateDim
  UcmIrregular irregular;
  int32_t armaBlockCount;
  UcmArmaBlock* armaBlocks;
};
