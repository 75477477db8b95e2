// The procedure's message texts, keyed by their numbers; {0}, {1} stand for the arguments.
#include <map>
#include <string_view>

#include "procs/common/proc_runtime.h"
#include "procs/common/procedure_frame.h"
#include "procs/ucm/ucm_context.h"

namespace ucm {
namespace {

const std::map<int32_t, const char*>& catalogue() {
  static const std::map<int32_t, const char*> texts = {
      // Labels of components and parameters ({0}: the component's number).
      {3, "Irregular"},
      {4, "Level"},
      {5, "Slope"},
      {6, "Season_{0}"},
      {7, "Cycle_{0}"},
      {9, "Error Variance"},
      {10, "Damping Factor"},
      {11, "Period"},
      {12, "Frequency"},
      // The type and status texts of the estimates data set.
      {15, "Fixed"},
      {16, "Estimated"},
      {17, "Frequency Scale"},
      {521, "0 Converged"},
      {522, "1 Warning"},
      {523, "2 Failed"},
      {23, "AutoReg"},
      {24, "DepLag"},
      {25, "Phi_{0}"},
      {26, "Season"},
      {27, "Cycle"},
      {28, "BlockSeason_{0}"},
      {29, "BlockSeason"},
      {30, "Coefficient"},
      {31, "SplineSeason_{0}"},
      {32, "SplineSeason"},
      {33, "Spline_{0}"},
      {34, "AR_{0}"},
      {35, "SAR_{0}"},
      {36, "MA_{0}"},
      {37, "SMA_{0}"},
      {38, "Denominator_{0}"},
      {39, "SeasonalDenominator_{0}"},
      {5313, "Profiled Scale"},
      {302, "a regressor has a missing or invalid value inside the estimation or forecast span"},
      {303, "the forecast lead is cut to {0} because the regressors have no values beyond"},
      {305, "the dependent series has no usable observations"},
      {306, "the ID variable is missing at observation {0}"},
      {307, "the ID values at observation {0} are not one interval apart"},
      {308, "the ID values are not increasing: observation {1} does not follow observation {0}"},
      {309, "the BY group has too many observations"},
      {310, "the ID values are a day or more apart at {0}: INTERVAL= names a time-of-day interval"},
      {401, "PROC UCM needs an input data set: give DATA="},
      {403, "NOPRINT and PRINTALL cannot be given together"},
      {404, "PLOTS=NONE and PLOTS=ALL cannot be given together"},
      {405, "PLOTS=NONE: no plots are made"},
      {406, "plots were asked for but graphics output is not available"},
      {411, "a MODEL statement is required"},
      {413, "the MODEL statement names no dependent variable"},
      {414, "the dependent variable {0} cannot also be a regressor"},
      {415, "the variable {1} cannot be both an analysis variable and a {0} variable"},
      {416, "the variable {0} is already an analysis variable"},
      {417, "the variable {0} is already an analysis variable"},
      {418, "KNOTS= is ignored because NKNOTS= is given"},
      {419, "the knots must lie between 2 and the season length less 1"},
      {420, "OFFSET= cannot exceed LENGTH="},
      {421, "a variable is named twice in the {0} statement"},
      {423, "the {0} list does not have as many values as {1}: the list is ignored"},
      {424, "the irregular component is fixed at variance 0 and is left out of the model"},
      {430, "the SPLINEREG statement needs KNOTS= or NKNOTS="},
      {441, "a SLOPE statement needs a LEVEL statement"},
      {451, "the season LENGTH= must be at least 2"},
      {452, "two SEASON statements have the same LENGTH={0}"},
      {453, "some harmonics listed were not kept (outside 1 to the largest harmonic, or repeated)"},
      {454, "no harmonic of the season is left"},
      {455, "the spline season needs a LENGTH= of at least 2"},
      {461, "the cycle PERIOD= must be greater than 2"},
      {464, "two CYCLE statements have the same period"},
      {466, "a cycle ORDER= above 1 is used"},
      {471, "NBLOCKS= must be at least 2"},
      {472, "OFFSET= cannot exceed BLOCKSIZE="},
      {473, "BLOCKSIZE= below 2"},
      {474, "two BLOCKSEASON statements have NBLOCKS={0} and BLOCKSIZE={1}"},
      {481, "the AUTOREG RHO= must be below 1"},
      {482, "the AUTOREG RHO= must be at least -1"},
      {491, "the DEPLAG lags were rounded, sorted, and lags below 1 or repeated dropped"},
      {492, "there are more PHI= values than dependent lags: the extra values are ignored"},
      {493, "there are fewer PHI= values than dependent lags"},
      {494, "the DEPLAG statement needs LAGS="},
      {601, "the {0} variance cannot be negative"},
      {602, "only one {0} statement is allowed"},
      {603, "the {0} statement fixes {1} without giving its value"},
      {605, "the model has no component with a variance to estimate or a positive variance"},
      {606, "the {0} starting values of the IRREGULAR component are not stationary"},
      {607, "the {0} starting values of a transfer-function input are not stationary"},
      {609, "DENVAL= must have DEN= values"},
      {610, "SDENVAL= must have SDEN= values"},
      {611, "with DEN= and SDEN= both DENVAL= and SDENVAL= are needed, or neither"},
      {620, "PRINT=NONE and PRINT=ALL of the ESTIMATE statement cannot be given together"},
      {621, "PLOT=NONE and PLOT=ALL of the ESTIMATE statement cannot be given together"},
      {622,
       "the marginal likelihood and its criteria are shown beside the diffuse likelihood, "
       "which the estimates maximize"},
      {623, "a model with TF inputs is estimated with the diffuse likelihood"},
      {624,
       "the transfer function of {0} has a denominator (DEN= or SDEN=), which cannot be "
       "combined with a DEPLAG statement"},
      {630, "PRINT=NONE and PRINT=ALL of the FORECAST statement cannot be given together"},
      {631, "PLOT=NONE and PLOT=ALL of the FORECAST statement cannot be given together"},
      {632, "bootstrap prediction limits are asked for"},
      {640, "the spline season needs KNOTS="},
      {650, "the INPARM= data set {0} cannot be opened"},
      {651, "the INPARM= data set {0} has no numeric variable {1}"},
      {652, "the INPARM= data set has {0} observations, but NPARM= gives {1}"},
      {653, "the INPARM= data set has no usable Parameter value at observation {0}"},
      {654,
       "the number of start values in the INPARM= data set differs from the number of "
       "estimated parameters"},
      {655, "a start value of the INPARM= data set lies outside the range of its parameter"},
      {656,
       "the BY variable {1} of the INPARM= data set {0} is not of the same kind (numeric "
       "or character) as in the DATA= data set"},
      {657,
       "the INPARM= data set has no observations for the BY group {0}; the estimation "
       "starts from the default values"},
      {801, "not enough memory for the {0}"},
      {850, "not enough memory for the forecasts"},
      {901,
       "the covariance matrix of the parameter estimates is singular: the standard errors of "
       "some parameters are not available"},
      {903, "the model has no parameters to estimate and none given"},
      {904, "the estimation span has too few observations for the model"},
      {905, "the starting values of the dependent lags could not be computed"},
      {906, "a cycle has no usable frequency: its period must lie above 2"},
      {907,
       "the lags of the model need {0} observations before the first one they explain, but the "
       "BY group has {1} usable observations"},
      {908, "the optimization did not converge: the estimates are those of its last step"},
      {911, "the dependent series cannot be modelled (constant, or too few values)"},
      {1012, "the computation extension {0} could not be {1}"},
      {5005, "the estimation failed (status {0})"},
      {5008, "the estimation ended with an internal failure"},
      {5011, "the computation extension stopped the estimation after a fatal error of its own"},
      {5012, "a fatal error (trap {0}) stopped the estimation; the BY group ends without results"},
      {5013, "a fatal error (trap {0}) stopped the forecasts; the BY group ends without them"},
      {5015,
       "the fatal error may come from the dependent lags: fix their coefficients with the "
       "DEPLAG statement's NOEST option or give other starting values"},
      {7316,
       "the bootstrap of the component variances failed (status {0}); the analytic variances are "
       "shown"},
      {7320, "the grid nodes asked for are not available ({0}); the bootstrap runs in process"},
      {7321, "the bootstrap runs on a grid of {0} processes ({1})"},
      {7322,
       "NODES={0} asks for more node processes than this machine runs (at most {1}: four "
       "per processor)"},
      {909, "the estimation span has no observations (SKIPFIRST= and BACK= leave none)"},
      {910, "the forecast span has no observations (SKIPFIRST= and BACK= leave none)"},
  };
  return texts;
}

}  // namespace

const char* ucpCatalogueText(int32_t group, int32_t number) {
  if (group != kUcpMessageGroup) return nullptr;
  const auto it = catalogue().find(number);
  return it != catalogue().end() ? it->second : nullptr;
}

namespace {

// The message text with {k} replaced by argument k.
std::string substitute(std::string_view format, const std::vector<std::string>& arguments) {
  std::string text;
  for (size_t at = 0; at < format.size(); ++at) {
    if (format[at] == '{' && at + 2 < format.size() && format[at + 2] == '}') {
      const size_t k = static_cast<size_t>(format[at + 1] - '0');
      if (k < arguments.size()) text.append(arguments[k]);
      at += 2;
      continue;
    }
    text.push_back(format[at]);
  }
  return text;
}

}  // namespace

std::string ucpMessageText(int32_t number, const std::vector<std::string>& arguments) {
  const auto it = catalogue().find(number);
  return substitute(it != catalogue().end() ? it->second : "message {0}", arguments);
}

void ucpMessage(UcpContext& context, int32_t level, int32_t number,
                const std::vector<std::string>& arguments, int32_t line, int32_t column) {
  // The text comes through the step's message cache (a copy in its arena), as every message
  // of the step does; "????" stands for a text the catalogue does not have.
  const char* cached =
      context.runtime != nullptr
          ? static_cast<const char*>(procs::zmsgsav(*context.runtime, kUcpMessageGroup, number))
          : nullptr;
  const std::string text =
      cached != nullptr ? substitute(cached, arguments) : ucpMessageText(number, arguments);
  if (context.host != nullptr && context.host->log != nullptr)
    context.host->log(context.host, level, line, column, text.c_str());
}

void ucpEndStep(UcpContext& context, int32_t status) {
  context.status = std::max(context.status, status);
  throw procs::ProcStepEnd{context.status};
}

}  // namespace ucm
