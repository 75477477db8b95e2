// The numbering of the built-in parameters, as both run paths lay a model out: the parameters
// that the STATE, TREND, IRREG and DEPLAG statements create for the values they leave free (a
// covariance option's elements, a general block's transition coefficients, a cycle's damping and
// period, a VARMA block's coefficients, a TREND's variances, damping and ARMA coefficients, an
// irregular's variance, the DEPLAG coefficients). The order in which they are met decides the
// parameter vector's order (which INPARM$ row sets which parameter, each GRADCHECK$ index; the
// estimates tables list the parameters by their owners' options, a general block's COV1 before
// its COV); each parameter's record names its owner, the matrix of the owner it enters and its
// place there. The paths keep the records and the values in stores of their own; each gives
// the rules below its store and a view of the statement record the parameters belong to.
#pragma once

#include <cstdint>

#include "procs/statespace/model/kind_rows.h"
#include "procs/statespace/model/lag_states.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {

enum SspOwnerKind : int32_t {
  kSspOwnerState = 0,
  kSspOwnerTrend = 1,
  kSspOwnerIrreg = 2,
  kSspOwnerDeplag = 3,
};

// Roles of STATE owners.
inline constexpr int32_t kSspRoleTransition = 0;  // general T element, CYCLE damping or period
inline constexpr int32_t kSspRoleDisturbanceCov = 1;
inline constexpr int32_t kSspRoleInitialCov = 2;
inline constexpr int32_t kSspRoleVarmaAr = 4;
inline constexpr int32_t kSspRoleVarmaMa = 5;
// Roles of TREND owners.
inline constexpr int32_t kSspRoleTrendVariance = 0;
inline constexpr int32_t kSspRoleTrendSlopeVariance = 1;
inline constexpr int32_t kSspRoleTrendDamping = 2;
inline constexpr int32_t kSspRoleTrendArma = 3;
inline constexpr int32_t kSspRoleTrendFourth = 4;
inline constexpr int32_t kSspRoleTrendFifth = 5;

// One built-in parameter as both paths record it. Its place, by owner and role:
//   a covariance element (STATE, roles 1 and 2): its row and column, state indices;
//   a general block's transition coefficient (STATE, role 0): its entry of T;
//   a cycle's damping and period (STATE, role 0): the cycle's first state, column 0;
//   a VARMA coefficient (STATE, roles 4 and 5): row the block's first AR state, column its
//     index (row-major on a full side, the series on a diagonal one);
//   a TREND value (roles 0 to 2, 4, 5): row the series it belongs to (0 when the trend's value is
//     one for all series), column 0; an ARMA coefficient (role 3): row its series, column its
//     position among the series' coefficients;
//   an irregular's variance (IRREG, owner the irregular): row its state when it is carried in
//     the state, else -1; column 0;
//   a DEPLAG coefficient (DEPLAG, owner the response whose equation holds it): its entry of T.
struct SspBuiltinParmPlace {
  int32_t parmClass;  // 0 no transition element, 1 transition only, 2 transition and covariance
  int32_t ownerKind;  // SspOwnerKind
  int32_t owner;
  int32_t role;
  int32_t row;
  int32_t column;
};

// A path's store of the parameters: the number the next one gets, where its value lives (null:
// nowhere yet), and the record of a new one (false: no room; the numbering stops there).
struct SspBuiltinParmStore {
  void* user;
  int32_t (*next)(void* user);
  double* (*values)(void* user);
  bool (*add)(void* user, const SspBuiltinParmPlace& place);
};

// The fields of a path's record of a covariance option or a transition description that the
// numbering writes: its values (the parameters' values from the first, when it has none yet)
// and its first parameter's number.
struct SspParmSlots {
  double** values;
  int32_t* firstParm;
};

// A STATE block's covariance option (COV, SLOPECOV, COV1) of block `owner` whose states start at
// `first`, role kSspRoleDisturbanceCov or kSspRoleInitialCov: `count` free elements of form
// `form` over a factor of `columns` columns (the full form's RANK=, or COV1's ORDER=; the
// option's order when not given), at the places sspForEachFreeCovElement visits. Nothing when it
// has no free elements or already holds values. False when the store had no room.
struct SspCovOptionParms {
  int32_t form;
  int32_t count;
  int32_t columns;
  int32_t owner;
  int32_t first;
  int32_t role;
  SspParmSlots slots;
};
bool sspNumberCovOption(const SspBuiltinParmStore& store, const SspCovOptionParms& option);

// A general block's transition description of form `form` on `width` states from `first`, with
// `count` free coefficients: one parameter each, in the description's order (row-major for the
// full form, the diagonal otherwise). Nothing when it already holds values. False when the store
// had no room.
struct SspTransitionParms {
  int32_t form;
  int32_t width;
  int32_t count;
  int32_t owner;
  int32_t first;
  SspParmSlots slots;
};
bool sspNumberGeneralTransition(const SspBuiltinParmStore& store, const SspTransitionParms& t);

// A cycle's damping (class 2) and then its period (class 1), each when it is free; their numbers
// into *damping and *period (left alone when not free), and, where given, the store's value
// places into *dampingValue and *periodValue. False when the store had no room.
struct SspCycleParms {
  int32_t owner;
  int32_t first;
  bool dampingFree;
  bool periodFree;
  int32_t* damping;
  int32_t* period;
  double** dampingValue;  // may be null
  double** periodValue;   // may be null
};
bool sspNumberCycleParms(const SspBuiltinParmStore& store, const SspCycleParms& cycle);

// A VARMA block `owner` of w series at state b: its rows into `rows` and its coefficients'
// parameters (sspLayVarmaBlock, model/varma_layout.h), the first one's number into *firstParm.
// False when the store had no room.
bool sspNumberVarmaBlock(const SspBuiltinParmStore& store, SspVarmaSpec& spec, int32_t owner,
                         int32_t b, int32_t w, const SspTransitionRowSink& rows,
                         int32_t* firstParm);

// The estimated DEPLAG coefficients in the order sspForEachFreeLag visits them, each pair's
// first number into lags.firstParm. False when the store had no room.
bool sspNumberFreeLags(const SspBuiltinParmStore& store, const SspLagStates& lags);

// The variance of irregular `owner` when it is estimated (at `state` when carried in the state,
// else -1): its number, or -1 when the store had no room.
int32_t sspNumberIrregularVariance(const SspBuiltinParmStore& store, int32_t owner, int32_t state);

// A TREND's parameters: its value groups by model/fill_trend.h (sspNumberTrendGroups), beside
// their order; an ARIMA-type trend's coefficients after them by model/arma_trend.h
// (sspNumberArmaTrendCoefficients), each with the record of the coefficient at `position` of
// series j, of class parmClass.
inline bool sspTrendArmaParm(const SspBuiltinParmStore& store, int32_t owner, int32_t j,
                             int32_t position, int32_t parmClass) {
  return store.add(store.user, {parmClass, kSspOwnerTrend, owner, kSspRoleTrendArma, j, position});
}

}  // namespace ssm
