// The score of an unobserved-components model: a nested XMLIS document (content "UCMScore",
// source "ZEBENGINE") with the model's names, its inputs' symbols and future values, the whole
// component description as fitted, the transforms and differencing of the series, the past
// input values and the final filter state with its covariance, from which the score evaluator
// rebuilds the model and continues the filter. It is the XML item of the model's score group.
//
// Layout (groups in this order; every group is left after its items, so each lies where the
// list shows it; N inputs; a prefix with an index is the prefix and the decimal index, 0 first;
// the scalar items of uv_ucm and of its component records are the tables of
// engines/ucm/score_layout.h, which the score evaluator's reader walks as well):
//   modelInfo: depVar, modelName, modelLabel (String)
//   DSInfo: nSymbols INT = N + 1; symbols string[N + 1] (dependent first); nPredict INT = N;
//       useInput int[N] (1: the input's future values are in futureXData, 0: in the enclosing
//       document's controlVars), only with inputs
//   futureXData: lead INT; x<i> real[lead] for every input i with useInput 1
//   postAdjustData: postLength INT; with a positive length postOp int[] and post real[]
//   ucmScoreStorage:
//     nindep INT
//     ucmScoreInfo: m (state elements), d (augmented columns), invalidPrior (1 while the
//         diffuse part is unresolved at the end of the data), checkEst (1 when d > 0: the
//         block ends with the d-by-d projection), lastTimeIndex, stateInfoL INT;
//         finalStateInfo real[stateInfoL]: the engine's final-state block as it stands, the
//         state (m), its covariance (the lower triangle packed row by row, m (m + 1) / 2)
//         and, with d > 0, the augmentation that follows them
//     uv_ucm: the component description item by item (names as in the engine's pinned
//         UcmScoreComponents record, flags as INT 0 or 1): nindep, nx, nsplreg, nrand,
//         nrandGroupSize INT, randGroupSize int[]; inputInfo with groups X<i> (Random, variance,
//         noest, set, init_parm, splineType, nknotsGiven, degree, minInput, maxInput, nKnots,
//         knots); nfilt, extraDiffuse_est, extraDiffuse_for, syntaxPROFILE, PROFILE, noEstCheck,
//         useUtil, noSmooth; irregPresent and group Irregular (noest, set, init_parm,
//         checkBreak, variance, narfact, nmafact, p, sp, q, sq, noestar, noestsar, noestma,
//         noestsma, smult, groups arPoly/maPoly with nfilt and F<k> groups of df, dptr int[],
//         vptr real[]); levelPresent, Level; slopePresent, Slope (noest, set, init_parm,
//         checkBreak, variance); autoregPresent, Autoreg (variance, rho, checkBreak, noest_rho,
//         noest_variance, stationary, set_rho, set_variance, init_parm); deplagsPresent,
//         Deplags (noest, nfactor, maxdegree, init_parm, group filt as arPoly); ncycle, Cycle
//         with C<i> (order, variance, lambda, rho, checkBreak, noest_rho, noest_period,
//         noest_variance, stationary, set_rho, set_period, set_variance, init_parm); nseason,
//         Season with S<i> (type, slength, sindex, noest, set, init_parm, checkBreak,
//         variance); ntrseason, TrSeason with S<i> (slength, sindex, noest, set, init_parm,
//         checkBreak, variance, nharm, harm int[]); nbseason, BlockSeason with S<i> (type,
//         slength, offset, blocksize, noest, set, init_parm, checkBreak, variance);
//         nsplseason, SplineSeason with S<i> (slength, offset, degree, noest, set, init_parm,
//         variance, checkBreak, nGroups, knotSpace/K0 and knotGroups/K<g> of nknots and
//         knots int[]); nstsh, checkAO, checkSTBreak. A group is written only when its
//         count or presence flag is positive.
//     vTrans: yxTrans<k> for k = 0 (dependent) .. N: trnscode INT, trnsopt INT, trnsparm REAL
//     difLag (only with inputs and differencing records): XDif<i>: delay, ndif INT (negative
//         values written as 0), difList int[ndif] when ndif > 0
//     pastXData: xlengths int[N]; X<i>: pastXData real[] the input's past values
#pragma once

#include <cstdint>
#include <string_view>

#include "engines/ucm/ucm_options.h"
#include "manager/score_texts.h"
#include "tidemark/host/abi.h"

struct MgrUcmScoreInput {
  void* containerService = nullptr;
  HostPool* pool = nullptr;
  std::u16string_view dependentName, modelName, modelLabel;
  const std::u16string_view* symbols = nullptr;  // inputCount + 1
  int32_t inputCount = 0;
  const int32_t* inputFlags = nullptr;         // null without inputs
  const double* const* inputSeries = nullptr;  // indexed by time
  int64_t first = 0;
  int32_t lead = 0;
  MgrPostAdjustments post;
  // The engine's scoring snapshot (its pinned score record): the fitted components, the final
  // state block, the transforms, the inputs' differencing and their past values.
  const UcmScoreRecord* score = nullptr;
  int32_t lastTimeIndex = 0;  // the model time at which the forecast starts
};

// Statuses of mgrWriteUcmScore.
enum : int32_t {
  kUcmScoreNoMemory = -1,
  kUcmScoreFailed = -2,  // the store cannot be made or an item fails
  kUcmScoreNoSnapshot = -3,
};

// Writes the UCMScore document. 0 with the text (freed through the pool's word 4);
// kUcmScoreNoSnapshot without a snapshot; kUcmScoreFailed when the store cannot be made or an
// item fails; kUcmScoreNoMemory when memory runs out. On failure *text is null and *length 0.
int32_t mgrWriteUcmScore(const MgrUcmScoreInput& in, char16_t** text, int64_t* length);
