// The ARMA blocks of the stored-model path. Each series of an ARMA TREND keeps the statement's
// element record (orders, factors, differencing), which the run model copies without its work
// areas; laying those out again from the run's pool lets the stored-model system and
// derivative builders use the same element routines as the main path (sspArmaBlockIndex for
// the refresh at new parameter values, sspArmaElementBlock for the scaled variance pattern,
// sspArmaTransitionDerivative for the AR coefficients' derivative rows; arma_trend.h).
#pragma once

#include <cstdint>

struct HostPool;

namespace ssm {

struct SspModelPart;

// Lays out the work areas and derivative slots of every series of every ARMA TREND of the
// model (kind 109) from `pool`, which must live as long as the run, keeping the coefficients
// the series hold (sspArimaSeriesWork). The run model's copy of the statements does this for
// itself; a model read back from the scoring store needs it. 0, or kSspRunEvalNoMemory (-201)
// when the pool runs out (the series laid out before keep their areas).
int32_t sspRunArmaBlocksPrepare(SspModelPart& model, HostPool* pool);

}  // namespace ssm
