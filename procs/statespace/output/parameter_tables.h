// The parameter estimates of the state space procedure after a maximum likelihood estimation:
// the regression tables first, then NamedParameterEstimates (the PARMS parameters) and
// ParameterEstimates (the parameters the STATE, TREND, IRREG and DEPLAG declarations create,
// labelled by component, kind of parameter and element).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/parameter_table_writer.h"

namespace ssm {

struct SspVarmaSpec;
struct SspTrendArmaTerm;

// One group of a STATE item's parameters: `count` free elements of `form` from position `first`
// (count 0: no rows), and the RANK=, NCOL= or ORDER= columns that the option gives (0: none).
struct SspParmGroup {
  int32_t form = 0;
  int32_t count = 0;
  int32_t first = 0;
  int32_t columns = 0;
};

// What ParameterEstimates shows of the items that create parameters, as each run path reads its
// records: only the parameters that are estimated, at their positions in the path's parameter
// source (-1: none).
struct SspComponentParmItems {
  struct State {
    std::string name;
    int32_t width = 0;        // the block's width
    int32_t seriesCount = 0;  // the series of a special kind (cycle, season, local linear)
    bool general = false;     // a block of given matrices: transition and COV1 parameters
    int32_t rho = -1, period = -1;        // a cycle's damping and period
    const SspVarmaSpec* varma = nullptr;  // a VARMA block
    SspParmGroup transition, cov1, cov, slopeCov;
  };
  struct Trend {
    std::string name;
    std::vector<std::string> crossNames;  // the cross-section text of each series
    int32_t kind = 0, order = 0;
    int32_t series = 1;  // the series with parameters of their own (1 when they share them)
    // By SspTrendSlot: the first of the slot's `series` parameters.
    int32_t first[5] = {-1, -1, -1, -1, -1};
    std::vector<const SspTrendArmaTerm*> armaTerms;  // the ARMA kind: each series' term
  };
  struct Irregular {
    std::string name;
    int32_t position = -1;
  };
  struct DependentLag {
    std::string component, response;
    int32_t lag = 0;
    int32_t position = -1;
  };
  std::vector<State> states;
  std::vector<Trend> trends;
  std::vector<Irregular> irregulars;
  std::vector<DependentLag> lags;
};

// The rows of ParameterEstimates in table order (STATE items, TREND items, IRREG items,
// dependent lags) for both run paths; `source` holds the values the VARMA and ARMA trend
// coefficient rows are formed from.
std::vector<SspParmRow> sspComponentParmRowsOf(const SspComponentParmItems& items,
                                               const SspParmSource& source);

// The rows from the declarations and the positions the assembly gave their parameters
// (counted from the first component parameter).
std::vector<SspParmRow> sspComponentParmRows(const SspContext& context);

// What the two parameter tables show, as each run path fills it: the named parameters' names
// (their estimates values[i], their variances the diagonal of the packed covariance of all
// parameters), and the component parameters' rows over their source with the table's size hint
// (the writer shows no table without rows). A run path may keep the covariance in
// `ownedCovariance`.
struct SspParameterView {
  std::vector<std::string> names;
  const double* values = nullptr;
  const double* covariance = nullptr;
  int32_t componentCount = 0;
  std::vector<SspParmRow> rows;
  SspParmSource source;
  std::vector<double> ownedCovariance;
};
// The main path's view from the estimates and their packed covariance; the VARMA blocks'
// matrices are first rebuilt at the estimates, which their rows show.
SspParameterView sspParameterViewOf(SspContext& context);
// NamedParameterEstimates and ParameterEstimates of both run paths. Returns 0 (a refused output
// operation ends the step); nothing under the no-print option.
int32_t sspWriteParameterTables(SspContext& context, const SspParameterView& view);

// The main path's stage: the regression tables, then the two parameter tables. Returns 0;
// nothing under the no-print option.
int32_t sspTabParameterEstimates(SspContext& context);

}  // namespace ssm
