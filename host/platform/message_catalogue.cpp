// The host's message catalogue: our own English text for each message identifier that the
// modules report, kept as one constexpr table sorted by identifier (looked up by binary
// search). Each text is a format for formatUtf16; the comment above each block names the
// arguments its messages take, in order. A name is passed as (length, UTF-16 text): "%.*s".
#include "host/platform/message_catalogue.h"

#include <algorithm>
#include <iterator>

#include "host/platform/text_format.h"
#include "tidemark/host/abi.h"

namespace host {
namespace {

// clang-format off
constexpr CatalogueEntry kCatalogue[] = {
    // Host statuses. No arguments.
    {0x803FC002u, u"Out of memory, or a host service could not be obtained."},
    {0x803FC003u, u"An element or value is of the wrong type, or is outside the element that must enclose it."},
    {0x803FC004u, u"The request was not handled here."},
    {0x803FC006u, u"The wait timed out."},
    {0x803FC009u, u"The request is not valid: an unknown name, a malformed document or a missing context."},
    {0x803FC010u, u"The formatted text does not fit its buffer."},
    {0x803FC064u, u"The parse was ended early by a handler."},
    {0x803FC0C9u, u"The text was cut to fit its buffer."},
    // XML parser service: (line, column as long long, the parser's reason as UTF-16 text);
    // (the encoding code as long long).
    {0x803FC0E0u, u"The XML text is not well-formed: line %lld, column %lld: %s."},
    {0x803FC0E1u, u"The XML parser cannot read text in encoding %lld."},
    {0x803FC264u, u"The named value holds a value of another type."},
    {0x803FC26Au, u"The named value does not exist."},
    {0x803FC32Bu, u"No language service is available."},
    // Custom-interval service statuses. No arguments.
    {0x803FC3A1u, u"No folder of custom interval tables is set (setting INTERVALS)."},
    {0x803FC3A2u, u"The custom interval has no table in the interval-table folder."},
    {0x803FC3A3u, u"The custom interval table cannot be read: a row or value is malformed."},
    {0x803FC3A4u, u"The rows of the custom interval table are not in ascending order."},
    {0x803FC3A5u, u"The rows of the custom interval table overlap."},
    {0x803FC3A6u, u"A custom interval name has 1 to 32 letters, digits or underscores."},
    {0x803FE807u, u"Some characters could not be converted and were replaced."},

    // Model object statuses: error -n is 0x833FD001 + 2(n-1), warning n is 0x833FD1F5 + 2(n-1).
    // The plain form takes no arguments; the form one above takes the object's name.
    {0x833FD001u, u"Out of memory, or the host could not provide an object."},
    {0x833FD002u, u"Model %.*s: out of memory, or the host could not provide an object."},
    {0x833FD003u, u"The model object's lock could not be taken."},
    {0x833FD004u, u"Model %.*s: the object's lock could not be taken."},
    {0x833FD005u, u"An argument is not valid (code, name length, index or window)."},
    {0x833FD006u, u"Model %.*s: an argument is not valid (code, name length, index or window)."},
    {0x833FD007u, u"The operation is not allowed in the model's present state."},
    {0x833FD008u, u"Model %.*s: the operation is not allowed in the model's present state."},
    {0x833FD009u, u"The model is busy: a result cursor is open."},
    {0x833FD00Au, u"Model %.*s is busy: a result cursor is open."},
    {0x833FD00Bu, u"The model engine failed (status -6)."},
    {0x833FD00Cu, u"Model %.*s: the engine failed (status -6)."},
    {0x833FD00Du, u"The data cannot be used for this model."},
    {0x833FD00Eu, u"Model %.*s: the data cannot be used for this model."},
    {0x833FD00Fu, u"The model engine failed (status -8)."},
    {0x833FD010u, u"Model %.*s: the engine failed (status -8)."},
    {0x833FD011u, u"A numerical failure occurred in the model engine."},
    {0x833FD012u, u"Model %.*s: a numerical failure occurred in the engine."},
    {0x833FD013u, u"The forecast failed."},
    {0x833FD014u, u"Model %.*s: the forecast failed."},
    {0x833FD015u, u"A needed service or extension is not available."},
    {0x833FD016u, u"Model %.*s: a needed service or extension is not available."},
    {0x833FD017u, u"The symbol store refused a new symbol."},
    {0x833FD018u, u"Model %.*s: the symbol store refused a new symbol."},
    {0x833FD019u, u"The symbol was not found in the model specification."},
    {0x833FD01Au, u"Model %.*s: the symbol was not found in the model specification."},
    {0x833FD01Bu, u"The specification is of the wrong kind for this engine."},
    {0x833FD01Cu, u"Model %.*s: the specification is of the wrong kind for this engine."},
    {0x833FD01Du, u"A parameter value is not valid."},
    {0x833FD01Eu, u"Model %.*s: a parameter value is not valid."},
    {0x833FD01Fu, u"An arithmetic exception or a host abort ended the operation."},
    {0x833FD021u, u"The model specification text could not be parsed."},
    {0x833FD022u, u"Model %.*s: the specification text could not be parsed."},
    {0x833FD023u, u"Too few non-missing values for the model."},
    {0x833FD024u, u"Model %.*s: too few non-missing values."},
    {0x833FD025u, u"Too few non-missing values for the model's second requirement."},
    {0x833FD026u, u"Model %.*s: too few non-missing values for its second requirement."},
    {0x833FD027u, u"The model snapshot failed."},
    {0x833FD028u, u"Model %.*s: the snapshot failed."},
    {0x833FD029u, u"The stored estimates give no value for %.*s, which the %.*s model needs."},
    {0x833FD02Au, u"The stored estimate of %.*s lies outside the values it may take in the %.*s model."},
    {0x833FD1F5u, u"The model engine issued warning 1."},
    {0x833FD1F6u, u"Model %.*s: the engine issued warning 1."},
    {0x833FD1F7u, u"The model engine issued warning 2."},
    {0x833FD1F8u, u"Model %.*s: the engine issued warning 2."},
    {0x833FD1F9u, u"The model engine issued warning 3."},
    {0x833FD1FAu, u"Model %.*s: the engine issued warning 3."},
    {0x833FD1FBu, u"The model engine issued warning 4."},
    {0x833FD1FCu, u"Model %.*s: the engine issued warning 4."},
    {0x833FD1FDu, u"The model engine issued warning 5."},
    {0x833FD1FEu, u"Model %.*s: the engine issued warning 5."},

    // Intermittent demand engine. Each pair: the plain form without arguments, then the form
    // with a name (series or model). Specification statuses first, then the general message
    // that follows them (0x833FD827/8).
    {0x833FD801u, u"The intermittent demand method is not valid."},
    {0x833FD802u, u"The intermittent demand method of %.*s is not valid."},
    {0x833FD803u, u"The model of the demand intervals is not valid."},
    {0x833FD804u, u"The model of the demand intervals of %.*s is not valid."},
    {0x833FD805u, u"The model of the demand sizes is not valid."},
    {0x833FD806u, u"The model of the demand sizes of %.*s is not valid."},
    {0x833FD807u, u"The model of the average demand is not valid."},
    {0x833FD808u, u"The model of the average demand of %.*s is not valid."},
    {0x833FD809u, u"The intermittent demand specification is not valid (status -5)."},
    {0x833FD80Au, u"The intermittent demand specification of %.*s is not valid (status -5)."},
    {0x833FD80Bu, u"The transform of the demand intervals is not valid."},
    {0x833FD80Cu, u"The transform of the demand intervals of %.*s is not valid."},
    {0x833FD80Du, u"The transform of the demand sizes is not valid."},
    {0x833FD80Eu, u"The transform of the demand sizes of %.*s is not valid."},
    {0x833FD80Fu, u"The transform of the average demand is not valid."},
    {0x833FD810u, u"The transform of the average demand of %.*s is not valid."},
    {0x833FD811u, u"The intermittent demand specification is not valid (status -10)."},
    {0x833FD812u, u"The intermittent demand specification of %.*s is not valid (status -10)."},
    {0x833FD813u, u"The transform parameter of the demand intervals is missing."},
    {0x833FD814u, u"The transform parameter of the demand intervals of %.*s is missing."},
    {0x833FD815u, u"The transform parameter of the demand sizes or the average demand is missing."},
    {0x833FD816u, u"The transform parameter of the demand sizes or the average demand of %.*s is missing."},
    {0x833FD817u, u"The intermittent demand specification is not valid (status -13)."},
    {0x833FD818u, u"The intermittent demand specification of %.*s is not valid (status -13)."},
    {0x833FD819u, u"The intermittent demand specification is not valid (status -20)."},
    {0x833FD81Au, u"The intermittent demand specification of %.*s is not valid (status -20)."},
    {0x833FD81Bu, u"A smoothing weight or its bounds for the demand intervals are not valid."},
    {0x833FD81Cu, u"A smoothing weight or its bounds for the demand intervals of %.*s are not valid."},
    {0x833FD81Du, u"A smoothing weight or its bounds for the demand sizes are not valid."},
    {0x833FD81Eu, u"A smoothing weight or its bounds for the demand sizes of %.*s are not valid."},
    {0x833FD81Fu, u"A smoothing weight or its bounds for the average demand are not valid."},
    {0x833FD820u, u"A smoothing weight or its bounds for the average demand of %.*s are not valid."},
    {0x833FD821u, u"The forecast bounds of the intermittent demand specification are not valid."},
    {0x833FD822u, u"The forecast bounds of the intermittent demand specification of %.*s are not valid."},
    {0x833FD823u, u"The discretization of the intermittent demand specification is not valid."},
    {0x833FD824u, u"The discretization of the intermittent demand specification of %.*s is not valid."},
    {0x833FD825u, u"The intermittent demand specification is not valid."},
    {0x833FD826u, u"The intermittent demand specification of %.*s is not valid."},
    {0x833FD827u, u"The intermittent demand specification was rejected."},
    {0x833FD828u, u"The intermittent demand specification of %.*s was rejected."},
    // Demand analysis of a series: plain, then with a name.
    {0x833FD829u, u"Out of memory while analysing the demands."},
    {0x833FD82Au, u"Out of memory while analysing the demands of %.*s."},
    {0x833FD82Bu, u"The season length could not be found for the time interval."},
    {0x833FD82Cu, u"The season length could not be found for the time interval of %.*s."},
    {0x833FD82Du, u"The time values are missing or decreasing, or could not be aligned."},
    {0x833FD82Eu, u"The time values of %.*s are missing or decreasing, or could not be aligned."},
    {0x833FD82Fu, u"The series has no non-missing value."},
    {0x833FD830u, u"Series %.*s has no non-missing value."},
    {0x833FD831u, u"The series has a demand too large to be analysed."},
    {0x833FD832u, u"Series %.*s has a demand too large to be analysed."},
    {0x833FD833u, u"The series has no demands: no value differs from the base."},
    {0x833FD834u, u"Series %.*s has no demands: no value differs from the base."},
    {0x833FD835u, u"Every demand of the series lies in the BACK= range."},
    {0x833FD836u, u"Every demand of series %.*s lies in the BACK= range."},
    {0x833FD837u, u"The series has a negative demand."},
    {0x833FD838u, u"Series %.*s has a negative demand."},
    {0x833FD839u, u"The demand series could not be transformed."},
    {0x833FD83Au, u"The demand series %.*s could not be transformed."},
    // Fitting and forecasting: plain, then with a name.
    {0x833FD83Fu, u"Out of memory in the intermittent demand model."},
    {0x833FD840u, u"Out of memory in the intermittent demand model of %.*s."},
    {0x833FD841u, u"The intermittent demand model has no demand series."},
    {0x833FD842u, u"The intermittent demand model of %.*s has no demand series."},
    {0x833FD843u, u"The series has no demands."},
    {0x833FD844u, u"Series %.*s has no demands."},
    {0x833FD845u, u"The series has no demands in the fit range."},
    {0x833FD846u, u"Series %.*s has no demands in the fit range."},
    {0x833FD847u, u"The intermittent demand model has no specification."},
    {0x833FD848u, u"The intermittent demand model of %.*s has no specification."},
    {0x833FD849u, u"The selection criterion could not be computed."},
    {0x833FD84Au, u"The selection criterion could not be computed for %.*s."},
    {0x833FD84Bu, u"The selection criterion could not be computed for the demand intervals."},
    {0x833FD84Cu, u"The selection criterion could not be computed for the demand intervals of %.*s."},
    {0x833FD84Du, u"The selection criterion could not be computed for the demand sizes."},
    {0x833FD84Eu, u"The selection criterion could not be computed for the demand sizes of %.*s."},
    {0x833FD84Fu, u"The selection criterion could not be computed for the average demand."},
    {0x833FD850u, u"The selection criterion could not be computed for the average demand of %.*s."},
    {0x833FD851u, u"No candidate intermittent demand model could be fitted."},
    {0x833FD852u, u"No candidate intermittent demand model could be fitted to %.*s."},
    {0x833FD853u, u"No candidate model could be fitted to the demand intervals."},
    {0x833FD854u, u"No candidate model could be fitted to the demand intervals of %.*s."},
    {0x833FD855u, u"No candidate model could be fitted to the demand sizes."},
    {0x833FD856u, u"No candidate model could be fitted to the demand sizes of %.*s."},
    {0x833FD857u, u"No candidate model could be fitted to the average demand."},
    {0x833FD858u, u"No candidate model could be fitted to the average demand of %.*s."},
    {0x833FD859u, u"The starting values of the smoothing model could not be computed."},
    {0x833FD85Au, u"The starting values of the smoothing model could not be computed for %.*s."},
    {0x833FD85Bu, u"The starting values could not be computed for the demand intervals."},
    {0x833FD85Cu, u"The starting values could not be computed for the demand intervals of %.*s."},
    {0x833FD85Du, u"The starting values could not be computed for the demand sizes."},
    {0x833FD85Eu, u"The starting values could not be computed for the demand sizes of %.*s."},
    {0x833FD85Fu, u"The starting values could not be computed for the average demand."},
    {0x833FD860u, u"The starting values could not be computed for the average demand of %.*s."},
    {0x833FD861u, u"Too few demands for the smoothing model, or its fit failed."},
    {0x833FD862u, u"Too few demands for the smoothing model of %.*s, or its fit failed."},
    {0x833FD863u, u"Too few demand intervals for their model, or its fit failed."},
    {0x833FD864u, u"Too few demand intervals of %.*s for their model, or its fit failed."},
    {0x833FD865u, u"Too few demand sizes for their model, or its fit failed."},
    {0x833FD866u, u"Too few demand sizes of %.*s for their model, or its fit failed."},
    {0x833FD867u, u"Too few average demand values for their model, or its fit failed."},
    {0x833FD868u, u"Too few average demand values of %.*s for their model, or its fit failed."},
    {0x833FD869u, u"The smoothing forecast failed."},
    {0x833FD86Au, u"The smoothing forecast of %.*s failed."},
    {0x833FD86Bu, u"The forecast of the demand intervals failed."},
    {0x833FD86Cu, u"The forecast of the demand intervals of %.*s failed."},
    {0x833FD86Du, u"The forecast of the demand sizes failed."},
    {0x833FD86Eu, u"The forecast of the demand sizes of %.*s failed."},
    {0x833FD86Fu, u"The forecast of the average demand failed."},
    {0x833FD870u, u"The forecast of the average demand of %.*s failed."},
    {0x833FD871u, u"The forecasts could not be transformed back."},
    {0x833FD872u, u"The forecasts of %.*s could not be transformed back."},
    {0x833FD873u, u"The forecasts of the demand intervals could not be transformed back."},
    {0x833FD874u, u"The forecasts of the demand intervals of %.*s could not be transformed back."},
    {0x833FD875u, u"The forecasts of the demand sizes could not be transformed back."},
    {0x833FD876u, u"The forecasts of the demand sizes of %.*s could not be transformed back."},
    {0x833FD877u, u"The forecasts of the average demand could not be transformed back."},
    {0x833FD878u, u"The forecasts of the average demand of %.*s could not be transformed back."},
    {0x833FD879u, u"The series has no values in the fit range."},
    {0x833FD87Au, u"Series %.*s has no values in the fit range."},
    {0x833FD87Bu, u"The statistics of fit could not be computed."},
    {0x833FD87Cu, u"The statistics of fit of %.*s could not be computed."},
    {0x833FD87Du, u"The statistics of fit over the holdout sample could not be computed."},
    {0x833FD87Eu, u"The statistics of fit of %.*s over the holdout sample could not be computed."},
    {0x833FD87Fu, u"The intermittent demand model reported an unexpected status."},
    {0x833FD880u, u"The intermittent demand model of %.*s reported an unexpected status."},

    // Exponential smoothing engine: codes of the smoothing library, reported under the
    // dependent series' name; 0x833FE801 takes the code before the name.
    {0x833FE801u, u"The exponential smoothing engine reported code %d for %.*s."},
    {0x833FE802u, u"Too few usable observations of %.*s for the smoothing model, or the model cannot be set up for them (check that each ESMParameter's lower bound lies below its upper bound)."},
    {0x833FE803u, u"The smoothing model cannot be set up for %.*s: its data or season length do not allow it."},
    {0x833FE804u, u"The multiplicative Winters model needs positive values, and %.*s has values at or near zero."},
    {0x833FE805u, u"No admissible starting weights were found for the smoothing model of %.*s."},
    {0x833FE806u, u"The smoothing recursions of %.*s diverged."},
    {0x833FE807u, u"The transform of %.*s failed: some values lie outside its domain."},
    {0x833FE808u, u"Out of memory in the exponential smoothing engine while working on %.*s."},
    {0x833FE80Bu, u"The derivatives of the smoothing model of %.*s could not be computed."},
    // Exponential smoothing model labels (model object attribute 105). No arguments.
    {0x833FE80Cu, u"Simple exponential smoothing"},
    {0x833FE80Du, u"Linear (Holt) exponential smoothing"},
    {0x833FE80Eu, u"Damped trend exponential smoothing"},
    {0x833FE80Fu, u"Double (Brown) exponential smoothing"},
    {0x833FE810u, u"Additive seasonal exponential smoothing"},
    {0x833FE811u, u"Additive Winters smoothing"},
    {0x833FE812u, u"Multiplicative Winters smoothing"},
    {0x833FE813u, u"Multiplicative seasonal exponential smoothing"},
    {0x833FE814u, u"Best exponential smoothing model"},
    {0x833FE815u, u"Best non-seasonal exponential smoothing model"},
    {0x833FE816u, u"Best seasonal exponential smoothing model"},
    {0x833FE818u, u"Log"},
    {0x833FE819u, u"Square root"},
    {0x833FE81Au, u"Logistic"},
    {0x833FE81Bu, u"Box-Cox"},

    // ARIMA engine: codes of the ARIMA library, reported under the dependent series' name.
    // 0x833FF001 takes the code before the name; 0x833FF007, 0x833FF008 and 0x833FF011 to
    // 0x833FF014 keep their places in the numbering of the codes.
    {0x833FF001u, u"The ARIMA engine reported code %d for %.*s."},
    {0x833FF002u, u"The ARIMA model of %.*s was estimated outside the stationary and invertible region."},
    {0x833FF003u, u"The covariance of the ARIMA estimates of %.*s is singular: some standard errors are not available."},
    {0x833FF004u, u"The ARIMA estimation of %.*s stopped at the damping limit without improving the fit."},
    {0x833FF005u, u"The ARIMA estimation of %.*s did not converge."},
    {0x833FF006u, u"Out of memory in the ARIMA engine while working on %.*s."},
    {0x833FF009u, u"Too few usable observations to fit the ARIMA model of %.*s."},
    {0x833FF00Au, u"A series of the ARIMA model of %.*s has no variance."},
    {0x833FF00Bu, u"The data of %.*s cannot be used for its ARIMA model."},
    {0x833FF00Cu, u"The autocorrelations of %.*s cannot be made positive definite for the starting values."},
    {0x833FF00Du, u"An input of the ARIMA model of %.*s has missing values where its transfer function needs them."},
    {0x833FF00Eu, u"Values of %.*s lie outside the domain of the model's transform."},
    {0x833FF00Fu, u"The starting values of the ARIMA model of %.*s could not be computed."},
    {0x833FF010u, u"The ARIMA fit of %.*s failed: the model is not stationary, or a recursion overflowed."},
    {0x833FF011u, u"An input of the ARIMA model of %.*s does not overlap the dependent series."},
    {0x833FF012u, u"An input of the ARIMA model of %.*s could not be passed through its transfer function."},
    {0x833FF013u, u"The ARIMA forecast of %.*s failed."},
    {0x833FF014u, u"The ARIMA forecast of %.*s failed in its recursions."},
    // The forecasts' reach, also reported by the smoothing engine: (name length, name, leads
    // transformed back, leads forecast).
    {0x833FF015u, u"The forecasts of %.*s reach lead %d of %d: beyond it the forecast or its standard error is too large to be transformed back to the scale of the series, and is left missing."},
    // Unobserved components engine: codes of the UCM library, reported under the dependent
    // series' name; 0x833FF801 takes the code before the name.
    {0x833FF801u, u"The unobserved components engine stopped with code %d for %.*s: codes 354 to 356 mean that the estimation did not converge (iteration limit, rounding, line search) and the estimates may not be the maximum likelihood ones; codes 380 to 387 mean that the model cannot be built from its description (a length, order, cycle, autoregression, spline, lag list, start value or transfer function that does not fit the series): check the components of the specification."},
    {0x833FF802u, u"Too few usable observations of %.*s for the components of the model."},
    {0x833FF803u, u"The observations of %.*s do not fit the model's time span."},
    {0x833FF804u, u"The time values of %.*s cannot be used by the model."},
    {0x833FF805u, u"The series %.*s is too short for the model's inputs."},
    {0x833FF806u, u"An input of the model of %.*s is missing or out of range inside the fit span."},
    {0x833FF807u, u"Values of %.*s lie outside the domain of its transform."},
    {0x833FF808u, u"The forecasts of %.*s could not be taken back through the transform."},
    {0x833FF809u, u"The forecasts of %.*s could not be taken back through the transform: the inverse failed."},
    {0x833FF80Au, u"A component of the model of %.*s is not usable."},
    {0x833FF80Bu, u"A parameter value of the model of %.*s is not usable."},
    {0x833FF80Cu, u"An input of the model of %.*s is not usable."},
    {0x833FF80Du, u"A season of the model of %.*s takes its length from the series, and the series has none (its interval, yearly for example, has no seasons of two periods or more); give the season a length or leave it out of the model."},
    {0x833FF80Eu, u"The estimation of the model of %.*s failed."},
    {0x833FF80Fu, u"The start values of the model of %.*s could not be computed."},
    {0x833FF810u, u"The series %.*s cannot be modelled: it is constant, has too few values, or lies exactly on the model's trend, seasons and regressors (its likelihood has no maximum)."},
    {0x833FF811u, u"The start values of the model of %.*s could not be computed: the regression is collinear."},
    {0x833FF812u, u"The start values of the dependent lags of the model of %.*s could not be computed."},
    {0x833FF813u, u"The cycle of the model of %.*s has no frequency to start from."},
    {0x833FF814u, u"The covariance of the estimates of the model of %.*s is rank deficient; some standard errors are not available."},
    {0x833FF815u, u"The model of %.*s has more diffuse elements than usable observations."},
    {0x833FF816u, u"The profiled scale of the model of %.*s is not positive."},
    {0x833FF817u, u"The knots of a spline season of the model of %.*s do not lie strictly inside the season."},
    {0x833FF818u, u"A spline of the model of %.*s asks for knots at quantiles of data it does not have."},
    {0x833FF819u, u"The %.*s variance of the model of %.*s is estimated on its lower bound 0, where the search converged; it has no t test."},
    {0x833FF81Au, u"The input %.*s of the model of %.*s is a combination of the model's level, slope, seasons or cycles and the inputs before it: the data do not identify its coefficient, which is not estimated; leave the input out."},

    // Grid work of the unobserved-components computation extension. No arguments.
    {0x843FE809u, u"The job on the grid node was interrupted."},
    {0x843FE80Bu, u"The exchange between the grid's processes failed."},

    // Specification service. Statuses -1 to -11: the node's name (empty for the service).
    {0x857FF001u, u"Specification service: out of memory (node %.*s)."},
    {0x857FF002u, u"Specification service: the lock could not be taken, or the name was registered meanwhile (node %.*s)."},
    {0x857FF003u, u"Specification service: an argument is not valid (node %.*s)."},
    {0x857FF004u, u"Specification service: the slot is in use, the state does not allow it, or the list was already resolved (node %.*s)."},
    {0x857FF005u, u"Specification service: a list name is registered twice (node %.*s)."},
    {0x857FF006u, u"Specification service: the loader callback failed (node %.*s)."},
    {0x857FF007u, u"Specification service: the lists refer to each other in a cycle (node %.*s)."},
    {0x857FF008u, u"Specification service: the entry filter failed, or a filtered list keeps more than one member (node %.*s)."},
    {0x857FF009u, u"Specification service: a text could not be converted, classified or read (node %.*s)."},
    {0x857FF00Au, u"Specification service: a copied entry could not be registered (node %.*s)."},
    {0x857FF00Bu, u"Specification service: a specification was not found (node %.*s)."},
    // Loading and resolving lists: member name, list name.
    {0x857FF00Cu, u"Specification %.*s of list %.*s was not found and is dropped."},
    // Member name.
    {0x857FF00Du, u"Specification %.*s could not be read."},
    // Member name, list name.
    {0x857FF00Eu, u"Specification %.*s of list %.*s could not be registered."},
    // Entry name, parent name.
    {0x857FF00Fu, u"List %.*s is referenced by %.*s while it is being loaded: the lists form a cycle."},
    // Member name, event name.
    {0x857FF010u, u"Specification %.*s already has a symbol named %.*s; the predefined event is not added."},
    // Reading a specification document: document kind, attribute, element, value, the accepted
    // keywords; document kind, element; document kind, attribute, element; document kind,
    // attribute, element, value, what the value must be.
    {0x857FF011u, u"%.*s: the %.*s attribute of %.*s is \"%.*s\", which is not one of %.*s."},
    {0x857FF012u, u"%.*s: the element %.*s is not one this document knows and is skipped."},
    {0x857FF013u, u"%.*s: %.*s is not an attribute of %.*s and is ignored."},
    {0x857FF014u, u"%.*s: the %.*s attribute of %.*s is \"%.*s\", which is not %.*s."},

    // Model manager session statuses -1 to -9: the series name (or the session label).
    {0x857FF801u, u"Out of memory while processing %.*s."},
    {0x857FF802u, u"The forecasting session lock could not be taken while processing %.*s."},
    {0x857FF803u, u"An argument is not valid while processing %.*s."},
    {0x857FF804u, u"The operation is not available while processing %.*s: the session is busy."},
    {0x857FF805u, u"A forecasting engine failed while processing %.*s."},
    {0x857FF806u, u"An arithmetic exception occurred while processing %.*s."},
    {0x857FF807u, u"Processing %.*s failed (status -7)."},
    {0x857FF808u, u"Processing %.*s failed (status -8)."},
    {0x857FF809u, u"Processing %.*s failed."},
    // Manager statuses: dependent variable name, series name.
    {0x857FF80Au, u"Out of memory, or a lock could not be taken, while forecasting %.*s for series %.*s."},
    {0x857FF80Bu, u"No model is available for %.*s in series %.*s."},
    {0x857FF80Du, u"A forecasting engine failed for %.*s in series %.*s."},
    {0x857FF80Eu, u"No model could be fitted or forecast for %.*s in series %.*s."},
    {0x857FF80Fu, u"A model list used without selection holds more than one model for %.*s in series %.*s."},
    {0x857FF810u, u"The model selection list for %.*s in series %.*s is empty."},
    {0x857FF811u, u"A model symbol was not found for %.*s in series %.*s."},
    {0x857FF812u, u"A specification of the wrong kind was given for %.*s in series %.*s."},
    {0x857FF813u, u"Out of memory or resources while forecasting %.*s for series %.*s."},
    {0x857FF814u, u"An output row could not be added while forecasting %.*s for series %.*s."},
    {0x857FF815u, u"An internal error occurred while forecasting %.*s for series %.*s."},
    {0x857FF816u, u"A forecasting engine extension could not be loaded for %.*s in series %.*s."},
    {0x857FF817u, u"An arithmetic exception occurred in a forecasting task for %.*s in series %.*s."},
    {0x857FF818u, u"Forecasting %.*s for series %.*s failed."},
    // Model name, series name.
    {0x857FF8C8u, u"Model %.*s was not fitted to series %.*s."},
    // Series name.
    {0x857FF8CBu, u"Series %.*s has no usable observations; no model is fitted."},
    {0x857FF8CCu, u"No model could be selected for series %.*s."},
    {0x857FF8CDu, u"No model of the selection list could be fitted to series %.*s; the default model list is used."},
    {0x857FF8CEu, u"No model was selected for series %.*s; the selection is tried again with other settings."},
    {0x857FF8CFu, u"No model was selected for series %.*s; the selection is tried again with further settings."},
    {0x857FF8D1u, u"An arithmetic exception occurred for series %.*s; the default model list is tried."},
    {0x857FF8D2u, u"An arithmetic exception occurred for series %.*s; no forecasts are produced."},
    {0x857FF8D3u, u"An arithmetic exception occurred for series %.*s; the forecasts repeat the last value."},
    {0x857FF8D4u, u"No model was selected for series %.*s; the selection is tried again."},
    {0x857FF8D5u, u"Series %.*s ends in a run of zeros; the forecasts are zero."},
    // Table name.
    {0x857FF8D6u, u"The table %.*s could not be written."},
    // Holdout length (int), series name.
    {0x857FF8D7u, u"The holdout of %d observations leaves none to fit in series %.*s; the models are compared over the fit span."},
    // Series name.
    {0x857FF8D8u, u"The BACK= value leaves no usable observations in series %.*s and is ignored."},
    // BACK value (int), series name.
    {0x857FF8D9u, u"The BACK= value %d leaves no usable observations in series %.*s."},
    // Dependent variable name, series name.
    {0x857FF8DBu, u"The model selection for %.*s in series %.*s is not a selection list."},
    // Series name.
    {0x857FF8DCu, u"The forecasts of series %.*s are the series mean."},
    // Dependent variable name, series name.
    {0x857FF8DDu, u"No model selection was given for %.*s in series %.*s."},
    // Model name, series name (ARIMA fits and forecasts).
    {0x857FF92Cu, u"Model %.*s: the transformation of series %.*s failed."},
    {0x857FF92Du, u"Model %.*s: an input of series %.*s has embedded missing values."},
    {0x857FF92Eu, u"Model %.*s: series %.*s has too few observations."},
    {0x857FF92Fu, u"Model %.*s: series %.*s has too little variation."},
    {0x857FF930u, u"Model %.*s: the estimates did not converge for series %.*s."},
    {0x857FF931u, u"Model %.*s is unstable for series %.*s."},
    {0x857FF932u, u"Model %.*s: the Hessian is singular for series %.*s."},
    {0x857FF933u, u"Model %.*s: the optimisation met a ridge for series %.*s."},
    // Dependent variable name, series name.
    {0x857FF934u, u"The model selection list for %.*s in series %.*s is empty."},
    // Model name, series name.
    {0x857FF935u, u"Model %.*s is seasonal but series %.*s has no seasonal cycle; the model is skipped."},
    {0x857FF936u, u"Model %.*s: the sample correlations of series %.*s could not be computed."},
    {0x857FF937u, u"Model %.*s: filtering failed for series %.*s."},
    {0x857FF938u, u"Model %.*s: outlier detection failed for series %.*s."},
    {0x857FF939u, u"Model %.*s: the preliminary estimates failed for series %.*s."},
    {0x857FF940u, u"Model %.*s: the stored estimates could not be used for series %.*s; the model is fitted."},
    {0x857FF941u, u"Model %.*s: the given parameter specifications could not be used for series %.*s; the model is fitted."},
    // Combination name, series name.
    {0x857FF942u, u"Combination %.*s: the given parameter specifications could not be used for series %.*s; the weights are estimated."},
    // Model name, series name.
    {0x857FF943u, u"Model %.*s: the given parameter specifications could not be used for series %.*s; the model is fitted."},
    {0x857FF944u, u"Model %.*s: the given parameter specifications could not be used for series %.*s; the model is fitted."},
    // Model name, series name, prediction series name.
    {0x857FF994u, u"Model %.*s for series %.*s: the predictions in %.*s do not reach the forecast horizon."},
    // Series name looked for, model name, series name.
    {0x857FF997u, u"The series %.*s named by model %.*s was not found for series %.*s."},
    // Model name, series name.
    {0x857FF998u, u"Model %.*s: the predictions for series %.*s cannot be used."},
    // No arguments.
    {0x857FF9F5u, u"A list inside a model selection list has entries that cannot be used."},
    // Model name, series name.
    {0x857FFA58u, u"Model %.*s: the transformation of series %.*s failed; the model is skipped."},
    // Series name, model name.
    {0x857FFA59u, u"Series %.*s: the forecast of model %.*s could not take the engine's lock."},
    {0x857FFA5Au, u"Series %.*s: the data cannot be forecast with model %.*s."},
    {0x857FFA5Bu, u"Series %.*s: the forecast of model %.*s failed."},
    // Model name, series name (UCM fits and forecasts).
    {0x857FFABCu, u"Model %.*s: a numerical failure occurred fitting series %.*s."},
    {0x857FFABDu, u"Model %.*s could not be estimated for series %.*s."},
    {0x857FFABEu, u"Model %.*s: the forecast of series %.*s failed: the transformation failed."},
    {0x857FFABFu, u"Model %.*s: the forecast of series %.*s failed: an input has embedded missing values."},
    {0x857FFAC0u, u"Model %.*s: the forecast of series %.*s failed: too few observations."},
    {0x857FFAC2u, u"Model %.*s: the inputs of series %.*s are collinear."},
    {0x857FFAC3u, u"Model %.*s: series %.*s has too few observations."},
    {0x857FFAC4u, u"Model %.*s: the fit of series %.*s ended with a warning."},
    {0x857FFAC5u, u"Model %.*s: the likelihood of series %.*s was computed with a warning."},
    // Stored series name.
    {0x857FFB22u, u"The stored series %.*s was not found."},
    // Model name, symbol name, series name.
    {0x857FFB23u, u"Model %.*s: input %.*s was not found for series %.*s."},
    // Model name, series name.
    {0x857FFB24u, u"Model %.*s: the given parameter values are not valid for series %.*s."},
    // Input series name, model name.
    {0x857FFB26u, u"The series %.*s needed by model %.*s could not be read."},
    // Model name, series name.
    {0x857FFB27u, u"Model %.*s: the given parameter estimates could not be used for series %.*s; the model is fitted."},
    // Symbol name, model name.
    {0x857FFB29u, u"The variable %.*s was refused by model %.*s."},
    // Series name, source name, combination name.
    {0x857FFB2Au, u"Series %.*s: source %.*s is dropped from combination %.*s: its intermittent demand base differs."},
    // Combination name, series name.
    {0x857FFB2Bu, u"Combination %.*s for series %.*s has intermittent sources; the weights are averaged."},
    {0x857FFB2Cu, u"Combination %.*s for series %.*s has intermittent sources; no encompassing test is done."},
    {0x857FFB2Du, u"Combination %.*s for series %.*s has intermittent sources; the standard errors use the diagonal method."},
    // Input name, model name.
    {0x857FFB2Eu, u"The input %.*s of model %.*s could not be read."},
    // Labels of models, methods and parameters: no arguments. Parameter labels fit in 32 units.
    {0x857FFBE9u, u"Simple exponential smoothing"},
    {0x857FFBEAu, u"Linear (Holt) Exponential Smoothing"},
    {0x857FFBEBu, u"Damped trend exponential smoothing"},
    {0x857FFBECu, u"Double (Brown) Exponential Smoothing"},
    {0x857FFBEDu, u"Additive seasonal exponential smoothing"},
    {0x857FFBEEu, u"Winters Method (Additive)"},
    {0x857FFBEFu, u"Multiplicative Winters smoothing"},
    {0x857FFBF0u, u"Multiplicative Seasonal Exponential Smoothing"},
    {0x857FFBFCu, u"Best exponential smoothing model"},
    {0x857FFBFDu, u"Best non-seasonal exponential smoothing model"},
    {0x857FFBFEu, u"Best seasonal exponential smoothing model"},
    {0x857FFC06u, u"Croston's Method"},
    {0x857FFC07u, u"Croston's Method"},
    {0x857FFC08u, u"Average Demand"},
    {0x857FFC1Au, u"Best Intermittent Demand Method"},
    {0x857FFC24u, u"External Forecast, Perfectly Autocorrelated Errors"},
    {0x857FFC25u, u"External Forecast, White Noise Errors"},
    {0x857FFC26u, u"External Forecast, Autoregressive Errors"},
    {0x857FFC27u, u"External Forecast, Autocorrelated Errors"},
    {0x857FFC28u, u"External Forecast"},
    {0x857FFC4Bu, u"Exponential Smoothing"},
    {0x857FFC4Du, u"Level Weight"},
    {0x857FFC4Eu, u"Level/Trend Weight"},
    {0x857FFC4Fu, u"Trend Weight"},
    {0x857FFC50u, u"Damping Weight"},
    {0x857FFC51u, u"Season Weight"},
    {0x857FFC60u, u"Interval Level Weight"},
    {0x857FFC61u, u"Interval Trend Weight"},
    {0x857FFC62u, u"Interval Damping Weight"},
    {0x857FFC63u, u"Interval Level/Trend Weight"},
    {0x857FFC6Au, u"Size Level Weight"},
    {0x857FFC6Bu, u"Size Trend Weight"},
    {0x857FFC6Cu, u"Size Damping Weight"},
    {0x857FFC6Du, u"Size Level/Trend Weight"},
    {0x857FFC74u, u"Average Demand Level Weight"},
    {0x857FFC75u, u"Average Demand Trend Weight"},
    {0x857FFC76u, u"Average Demand Damping Weight"},
    {0x857FFC77u, u"Average Level/Trend Weight"},
    {0x857FFC7Eu, u"Error Standard Deviation"},
    {0x857FFC7Fu, u"Error Model Parameter 1"},
    {0x857FFC80u, u"Error Model Parameter 2"},
    {0x857FFDDDu, u"Log"},
    {0x857FFDDEu, u"Square root"},
    {0x857FFDDFu, u"Logistic"},
    {0x857FFDE0u, u"Box-Cox"},
    {0x857FFE3Fu, u"Transformed"},

    // Automatic diagnosis: session statuses (the series name), then the run messages (the
    // table or test where one is named, then the series variable's name).
    {0x85BFC801u, u"The diagnosis of %.*s ran out of memory."},
    {0x85BFC802u, u"The diagnosis session of %.*s could not take its lock."},
    {0x85BFC803u, u"The diagnosis session of %.*s was given a bad argument: a variable provider that resolves the series is required."},
    {0x85BFC804u, u"The diagnosis session of %.*s refused the request in its current state."},
    {0x85BFC805u, u"The diagnosis of %.*s could not load the optimization service."},
    {0x85BFC806u, u"The holdout of %.*s is not shorter than the series; no holdout is used."},
    {0x85BFC807u, u"A row of the %.*s table of %.*s could not be added."},
    {0x85BFC808u, u"A unit-root test of %.*s gave no statistics."},
    {0x85BFC822u, u"No observations of %.*s are left to diagnose."},
    {0x85BFC823u, u"The time IDs of %.*s do not cover the series."},
    {0x85BFC824u, u"%.*s has too few observations for the BACK option."},
    {0x85BFC825u, u"%.*s is constant (or zero) over its span."},
    {0x85BFC826u, u"Every value of %.*s is missing."},
    {0x85BFC827u, u"A diagnosis task of %.*s stopped on an arithmetic exception; the diagnosis ends."},
    {0x85BFC828u, u"The diagnosis of %.*s stopped on an arithmetic exception or a failed task."},
    {0x85BFC829u, u"The diagnosis of %.*s failed."},

    // Score evaluator statuses. No arguments.
    {0x88BFF801u, u"Score evaluator: out of memory."},
    {0x88BFF802u, u"Score evaluator: the document's content is inconsistent."},
    {0x88BFF803u, u"Score evaluator: an argument is out of range."},
    {0x88BFF804u, u"Score evaluator: the operation does not fit the evaluator's state."},
    {0x88BFF805u, u"Score evaluator: a resource could not be created."},
    {0x88BFF806u, u"Score evaluator: an arithmetic exception occurred while the document was read."},
    {0x88BFF80Au, u"Score evaluator: the document or a source is of no kind that can be scored."},
    {0x88BFF80Bu, u"Score evaluator: the source resolver failed."},
    {0x88BFF80Cu, u"Score evaluator: an item of the item store could not be read."},
    {0x88BFF80Du, u"Score evaluator: unknown option code."},
    {0x88BFF80Eu, u"Score evaluator: no symbol of that name."},
    {0x88BFF80Fu, u"Score evaluator: the stored forecast score could not be read."},
    {0x88BFF810u, u"Score evaluator: the ARIMAX score could not be read, or it holds no model."},
    {0x88BFF811u, u"Score evaluator: the ARIMA(X) computation failed."},
    {0x88BFF812u, u"Score evaluator: the combination score could not be read."},
    {0x88BFF813u, u"Score evaluator: the combination failed, or its sources do not match."},
    {0x88BFF814u, u"Score evaluator: the UCM score could not be read."},
    {0x88BFF815u, u"Score evaluator: the UCM computation failed."},
    {0x88BFF816u, u"Score evaluator: a node lists inputs without their values."},

    // Random-number generators. Statuses without arguments, then messages whose arguments are
    // listed: seed and stream values are doubles, seeds, streams and limits unsigned 64-bit,
    // method names UTF-16 (zero-terminated), method texts 8-bit (zero-terminated).
    {0x8C7FE80Bu, u"The random-number method is unknown; MTHYBRID is used."},
    {0x8C7FE80Cu, u"The processor has no RDRAND instruction; MTHYBRID is used."},
    {0x8C7FE80Du, u"A seed was given to a random-number method that takes none."},
    {0x8C7FE80Fu, u"A stream was given to a random-number method that has none."},
    {0x8C7FE810u, u"The stream number is not valid for the random-number method."},
    // Seed value, method name.
    {0x8C7FE817u, u"The seed %.17g is ignored: method %s takes no seed."},
    // Seed value, largest seed, method name, seed, seed.
    {0x8C7FE818u, u"The seed %.17g cannot be used as given (the largest seed is %llu); method %s uses the seed %llu (0x%llX)."},
    // Seed value, cap, result.
    {0x8C7FE819u, u"The seed %.17g with the largest seed %.17g gave %.17g, outside the range from 1 to the largest seed."},
    // Stream value, method name.
    {0x8C7FE81Au, u"The stream %.17g is ignored: method %s has no streams."},
    // Stream value, largest stream, method name.
    {0x8C7FE81Bu, u"The stream %.17g is not valid: it must be an integer from 0 to %llu for method %s."},
    // Stream, limit, method name.
    {0x8C7FE81Cu, u"The stream %llu exceeds the limit %llu of method %s."},
    // No arguments.
    {0x8C7FE81Du, u"The RDRAND instruction failed repeatedly; a zero word is used in place of a hardware value."},
    // Method text.
    {0x8C7FE828u, u"Random numbers: %hs."},
    // Method text, seed, seed.
    {0x8C7FE829u, u"Random numbers: %hs, seed %llu (0x%llX)."},
    // Method text, seed, seed, stream, stream.
    {0x8C7FE82Au, u"Random numbers: %hs, seed %llu (0x%llX), stream %llu (0x%llX)."},
    // Description.
    {0x8C7FE851u, u"Random-number method registered: %hs."},
    // Short name, state size (int).
    {0x8C7FE852u, u"Random-number method %hs uses %d bytes of state."},
    // Text length, text, name length, name, smallest and largest value (64-bit).
    {0x8C7FE8C8u, u"The value \"%.*s\" of setting %.*s is not an integer from %lld to %lld."},
    // Value length, value, name length, name.
    {0x8C7FE8C9u, u"The value \"%.*s\" of setting %.*s is not one of its words; the default is used."},
    // Name length, name.
    {0x8C7FE8CAu, u"The message limit of setting %.*s has been reached; further messages are not shown."},
};
// clang-format on

constexpr bool sortedById() {
  // Starts at 1 because each step looks back at entry i - 1, so index 0 is the first predecessor
  // and the last pass compares the final two entries. std::size takes the count from the array
  // type, so a row added to the table is checked without a number to update here. Checking
  // neighbours is enough: if every adjacent pair ascends strictly, the whole table does.
  for (size_t i = 1; i < std::size(kCatalogue); ++i) {
    // Equality is rejected together with descent, because two rows with one identifier would leave
    // the second unreachable: the lookup stops at the first. For the neighbours 0x803FC006 and
    // 0x803FC009 the test 6 >= 9 on the last digits is false and the loop goes on; with the two
    // rows exchanged, or with 0x803FC006 entered twice, it is true and the function returns false.
    if (kCatalogue[i - 1].id >= kCatalogue[i].id) return false;
  }
  // Reached only when no pair failed, which means that the identifiers are strictly ascending as
  // unsigned 32-bit numbers. The texts play no part in the result: a format whose conversions
  // disagree with the arguments its callers pass goes through this check unnoticed.
  return true;
}
// Turns the order that the binary search in catalogueFormat depends on into a build condition, at
// no cost at run time. Without it a misplaced row would compile, and searches could pass over it
// and report a known message as a bare number. When adding rows, count in hexadecimal: 0x857FF93A
// belongs between 0x857FF939 and 0x857FF940, and 0x833FD010 comes directly after 0x833FD00F. The
// identifiers may have gaps, so nothing has to be filled in to keep the table valid.
static_assert(sortedById(), "the catalogue must be sorted by identifier, without duplicates");

// Bridges a call with ordinary arguments to formatUtf16, which takes a va_list. Both message
// functions need this for an identifier without a text: they then format the identifier itself, a
// value that is not in the list their caller gave them. The format is a char16_t string, whose
// conversions the compiler does not compare with the arguments, so whoever adds a call has to
// match them by hand. The status and the length come from formatUtf16 unchanged.
int32_t formatFallback(char16_t* buffer, int64_t capacity, int64_t* lengthOut,
                       const char16_t* format, ...) {
  // This list is separate from the one that the message functions receive. It covers just the
  // arguments after format in this call, so reading it leaves the caller's own list where it was.
  va_list args;
  // va_start must name the last parameter before the ellipsis. If a parameter is ever added after
  // format, this line has to name the new one, or the arguments are read from the wrong place.
  va_start(args, format);
  // The result is kept in a variable and not returned at once, because va_end still has to run in
  // this function before it is left. Only a pointer to the format is at hand here, so 0 goes in
  // the place where the catalogue paths pass the text's size; the format therefore has to be
  // zero-terminated, as the u"" literals given by both callers are.
  const int32_t status = formatUtf16(format, 0, buffer, capacity, lengthOut, args);
  // Every va_start needs its va_end in the same function, and formatUtf16 does not take over that
  // duty by being handed the list. An early return put between the two would break the pairing.
  va_end(args);
  return status;
}

}  // namespace

// Gives a read-only view over the table itself, not a copy. The table is a constexpr array at
// namespace scope, so the view and the entries it reaches stay valid for the whole run, and nobody
// has to free them. Walking the span visits the identifiers in strictly ascending order without
// duplicates, which the static_assert above guarantees; a caller may rely on that, for example to
// search or merge the entries.
std::span<const CatalogueEntry> catalogueEntries() { return kCatalogue; }

// Finds the raw format of one identifier by exact match and returns an empty view when there is
// none. It does not settle for a neighbour: where a plain form and a named form have successive
// identifiers, the caller has to ask for the one whose arguments it passes. The parameter is
// unsigned, so a status held as int32_t converts modulo 2 to the 32nd: -2143305726 becomes
// 0x803FC002 and finds the out-of-memory text. The returned text refers to static data and may be
// kept, but its conversions are still unfilled.
std::u16string_view catalogueFormat(uint32_t messageId) {
  // Kept in a variable because it has two uses: it closes the range that is searched, and it is
  // the value lower_bound returns when every identifier in the table is smaller than the one asked
  // for.
  const auto* end = std::end(kCatalogue);
  // lower_bound returns the first entry whose identifier is not less than messageId, in about ten
  // comparisons for a table of this size. The lambda takes the entry first and the plain number
  // second, since that is the order in which lower_bound calls its comparison; upper_bound calls
  // it the other way round, so the lambda cannot be carried over to it unchanged. The comparison
  // must agree with the ascending order that sortedById checks, or the halving steps go the wrong
  // way.
  const auto* found =
      std::lower_bound(std::begin(kCatalogue), end, messageId,
                       [](const CatalogueEntry& entry, uint32_t id) { return entry.id < id; });
  // Landing on an entry does not yet mean a match. For 0x833FD020, which has no row, the search
  // stops at 0x833FD021, the identifiers differ and the result is empty; without the second test
  // the caller would get the text of another message, possibly with conversions for arguments it
  // never passed. For an identifier above the last row, 0x8C7FE8CA, found equals end. That test
  // has to come first, because end points past the array and must not be dereferenced.
  if (found == end || found->id != messageId) return {};
  // The view covers the text held for this row, so its size is known and the message functions can
  // pass it on without measuring it. It is not empty as long as each row has a text. That matters
  // because both message functions read an empty view as an unknown identifier: a row added with
  // no text would be reported by its number.
  return found->format;
}

// Writes a message into a buffer of the caller. The capacity counts char16_t units and not bytes,
// as the call with a 32-unit array in formatCatalogueMessageToString shows. The arguments must
// match the row's conversions in number, type and order, since nothing here can check them:
// 0x833FE801 takes the code before the name, so 12, 5, u"Sales" gives "The exponential smoothing
// engine reported code 12 for Sales." Even for a row without arguments, args must be a list that
// va_start or va_copy has set up.
int32_t formatCatalogueMessage(uint32_t messageId, char16_t* buffer, int64_t capacity,
                               int64_t* lengthOut, va_list args) {
  // The lookup comes before any use of args, because the format alone tells what the list holds.
  // Until a format is found, nothing can be read from the list, as neither the number nor the
  // types of its arguments are known.
  const std::u16string_view format = catalogueFormat(messageId);
  // Tests for an identifier that is not in the catalogue. It also keeps a default-constructed view
  // from the call below: the data pointer of such a view is null and its size is 0, the same 0
  // that formatFallback passes along with a real text.
  if (format.empty()) {
    // The caller still gets something it can show and look up. The conversion pads to eight
    // hexadecimal digits, so 0x833FD020 gives "Message 0x833FD020" and 0x1F gives "Message
    // 0x0000001F". The arguments in args are left out of the text and the list stays unread. The
    // status is that of formatting this substitute, so it does not tell the caller that the
    // identifier was unknown; a caller that has to know can ask catalogueFormat and test for an
    // empty result.
    return formatFallback(buffer, capacity, lengthOut, u"Message 0x%08X", messageId);
  }
  // The size goes along with the pointer, so the extent of the format does not depend on finding a
  // terminator. The cast changes the unsigned size to the signed type of the parameter and loses
  // nothing, as the texts are far shorter than its range. As an example, 0x833FD00A with the
  // arguments 5 and u"Sales" gives "Model Sales is busy: a result cursor is open." Once the
  // formatter has read from args, the caller may only call va_end on its list; to format the same
  // arguments again it needs a va_copy made beforehand.
  return formatUtf16(format.data(), static_cast<int64_t>(format.size()), buffer, capacity,
                     lengthOut, args);
}

// Does the same lookup as formatCatalogueMessage, but delivers the text in a string, so the caller
// need not guess a capacity for messages that range from a single word to several lines. The same
// rules hold for args: it has to match the row's conversions, and it cannot be read a second time
// after the call. The status is handed back in both branches, and the text in out should be judged
// together with it.
int32_t formatCatalogueMessageToString(uint32_t messageId, std::u16string& out, va_list args) {
  // Both message functions go through catalogueFormat, so an identifier is known to both or to
  // neither, and a new row takes effect in the two of them at once.
  const std::u16string_view format = catalogueFormat(messageId);
  // The branch has to be separate here because formatUtf16ToString, like formatUtf16, takes a
  // va_list, and the only list at hand holds the caller's arguments and not the identifier. The
  // number is therefore formatted through formatFallback, which writes to a plain buffer, and is
  // copied into the string afterwards.
  if (format.empty()) {
    // The substitute text has a fixed length, so a small local array is enough. "Message " takes 8
    // units, "0x" takes 2 and the digits take 8, because a 32-bit value never needs more than the
    // eight that the padding asks for; with the terminator that makes 19 of the 32 units. A longer
    // wording in the call below has to be counted against this size again.
    char16_t number[32];
    // The 32 is the number of units in the array above, and the two must be changed together. The
    // length pointer is null because the length is not needed: the assignment that follows finds
    // the end of the text by itself. The identifier is a uint32_t, which arrives through the
    // ellipsis as the unsigned int that the X conversion reads.
    const int32_t status = formatFallback(number, 32, nullptr, u"Message 0x%08X", messageId);
    // assign replaces what out held before, so a string that is used again for several messages
    // does not collect them. It reads up to the first zero unit, which means that it relies on the
    // formatter having ended the text with one. The units are copied, so out does not depend on
    // the local array after the return.
    out.assign(number);
    // Taken from formatFallback before the copy and returned as it was. As in the buffer version,
    // it describes how the substitute was formatted, not whether the identifier exists in the
    // catalogue.
    return status;
  }
  // The known text needs no array in between, as the formatter writes to the string itself and the
  // length of a name passed in args does not have to be planned for here. Pointer and size come
  // from the same view and describe one row's text; the row is static data, so it outlasts the
  // call whatever happens to out.
  return formatUtf16ToString(format.data(), static_cast<int64_t>(format.size()), out, args);
}

}  // namespace host
