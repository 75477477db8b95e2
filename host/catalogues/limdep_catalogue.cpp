// The texts of message sets 688 (the limited dependent variable procedure), 720 (its
// restriction items), 129 (its grammar hooks), 172 (its level lists and codings) and 174 (its
// effect language and constructed effects). "{0}", "{1}" stand for the message's
// arguments in order. Each table is sorted by number.
#include <cstdint>
#include <span>

#include "host/output/output_system.h"

namespace host {
namespace {

// This text takes no arguments. Its number is unique only within its set: 54 in set 174 is the
// message about a levelization thread stopped on trap code 13, so a message has to be asked for by
// set and number together. The table also shows that a set of one entry is still kept as an array,
// which lets the lookup function return it in the same way as the large ones.
constexpr OutputCatalogEntry kGroup129[] = {
    {54, "The procedure's statement parser hooks could not be set up."},
};

// Argument positions are a contract with the code that issues a message, and the text may use them
// in another order. In 2407 and 2408 {0} is the regressor and {1} the response; 2408 adds the
// level as {2}, though it is printed before {1}. Some arguments are words that must fit the
// sentence: 3960 needs "lower" or "upper" for {1}, and 3969 needs {2} with its article, such as "a
// production", and a word such as "negative" for {3}. Renumbering a placeholder here without
// changing its callers puts the right values in the wrong places.
constexpr OutputCatalogEntry kGroup688[] = {
    {1, "The DRAV Procedure"},
    {33, "Label"},
    {36, "Only one response is allowed with a logistic discrete response."},
    {41, "The option {0} is not fully supported here; its effect may differ from what it asks."},
    {43, "The predictive plots are not drawn for an aggregated posterior sample."},
    {44, "The convergence diagnostics are not computed for an aggregated posterior sample."},
    {45, "The value of {0} is too large; it must be at most {1}."},
    {134, "A parameter is bounded more than once on the same side; the tighter bound is used."},
    {135,
     "A lower bound exceeds the upper bound of the same parameter; the model is not estimated."},
    {161, "Start of the Halton Sequences"},
    {360, "Trust Region"},
    {361, "Newton-Raphson Ridge"},
    {362, "Newton-Raphson"},
    {366, "Double Dogleg"},
    {367, "Hybrid Quasi-Newton"},
    {368, "Quasi-Newton"},
    {369, "Dual Quasi-Newton"},
    {370, "Conjugate Gradient"},
    {371, "Nelder-Mead Simplex"},
    {372, "Nelder-Mead Simplex (variant)"},
    {374, "Newton-Raphson with Line Search"},
    {380,
     "{0} regression parameters are collinear with others in the group; they are left out of "
     "the fit."},
    {381,
     "The standard errors of the restriction multipliers are approximate; the restrictions "
     "are active at the solution."},
    {382, "Restriction Note"},
    {522, "The regressors are linearly dependent; these relations hold among them:"},
    {616, "Test"},
    {622, "Second Step Model Fit Summary"},
    {623, "First Step Model Fit Summary"},
    {650, "Test Results"},
    {651, "Wald"},
    {652, "L.R."},
    {653, "L.M."},
    {654,
     "The restricted fit of the test {0} did not converge; its statistics may not be reliable."},
    {655,
     "A restriction of the test {0} is not active at the restricted solution; the test is not "
     "computed."},
    {656,
     "The Hessian of the restricted fit of the test {0} is singular; the test is not computed."},
    {744, "Only one response may have the FRONTIER option."},
    {745, "The FRONTIER option is meant for one MODEL statement with one dependent variable."},
    {746, "A stochastic frontier model allows one response and no HETERO statement."},
    {747, "TE1 and TE2 need a model of one stochastic frontier response; they are not written."},
    {2001, "Only the last NLOPTIONS statement is used; the others are ignored."},
    {2002, "The OUTPUT statement names no OUT= data set; no output data set is written."},
    {2003, "No input data set is given: the DATA= option is required."},
    {2004, "No MODEL statement is given; a MODEL statement is required."},
    {2005, "Only one OUTPUT statement is allowed."},
    {2006, "Out of memory: {0} bytes could not be allocated."},
    {2008, "Dependent variable {0} is named more than once."},
    {2009, "The variable {0} is not on the input data set."},
    {2010, "The optimizer could not be loaded; the model cannot be estimated."},
    {2012, "Unknown ENDOGENOUS variable {0}: it is not on the input data set."},
    {2013, "The ENDOGENOUS variable {0} is not a dependent variable of a MODEL statement."},
    {2015, "The CLASS variable {0} is a dependent variable that is not DISCRETE."},
    {2016, "The character variable {0} can only be a DISCRETE dependent variable."},
    {2017,
     "Already typed, the dependent variable {0} keeps its type; this ENDOGENOUS statement is "
     "ignored for it."},
    {2018, "The discrete dependent variable {0} has fewer than two levels."},
    {2019,
     "Censored value {1} of {0} lies outside its limits {2} and {3}; it is set to the nearer "
     "limit."},
    {2020, "More censored values lie outside their limits; they are no longer reported."},
    {2021,
     "The BY group has {0} usable observations, fewer than the model's parameters; the group is "
     "skipped."},
    {2022, "For {0} the lower limit {1} is above the upper limit {2}; the two are exchanged."},
    {2023, "Equal lower and upper limits are given for {0}."},
    {2025, "A MODEL statement names no dependent variable."},
    {2026,
     "The total analysis weight of the group's usable observations is {0}; no model can be fit."},
    {2027, "A HETERO statement names no dependent variable."},
    {2028, "The HETERO variable {0} is not a dependent variable of a MODEL statement."},
    {2030,
     "The variable name {1} ({0} characters) of the {2} data set {3} is too long; it is cut to "
     "{5} ({4} characters)."},
    {2031, "The label of {0} in the {1} data set {2} is cut to {3} characters."},
    {2032, "The intercept cannot be Box-Cox transformed."},
    {2033, "The Box-Cox power name {0} is already the name of a variable of the model."},
    {2034, "Unknown Box-Cox variable {0}: it is not a variable of the model; it is ignored."},
    {2035, "Missing from its MODEL statement, the Box-Cox variable {0} is ignored."},
    {2036,
     "Not continuous, the dependent variable {0} cannot be Box-Cox transformed; it is ignored."},
    {2037, "Classification effects cannot be Box-Cox transformed: {0} is ignored."},
    {2038,
     "The Box-Cox transformed variable {0} has the value {1}, which is not positive; its "
     "transformation is dropped."},
    {2039, "More Box-Cox transformed values are not positive; they are no longer reported."},
    {2040,
     "Truncated value {1} of {0} lies outside its limits (lower {2}, upper {3}); the "
     "observation is not used."},
    {2041, "More truncated values lie outside their limits; they are no longer reported."},
    {2042,
     "Inverted limits for {0}: the upper limit {3} is not above the lower limit {2}; the "
     "observation is not used."},
    {2043,
     "More observations have an upper limit not above the lower limit; they are no longer "
     "reported."},
    {2044, "The LIMITLOG= value {0} is below the smallest positive number; 1E-10 is used."},
    {2045, "The LIMITLOG= value {0} is above 1E-5; 1E-10 is used."},
    {2046, "The SELECT option is given more than once for {0}."},
    {2047, "The type of the dependent variable {0} is given more than once; the first is used."},
    {2048, "The selection variable {0} of {1} is not a dependent variable."},
    {2049, "Unknown selection variable {0} of {1}: it is not on the input data set."},
    {2050, "All SELECT options must name the same selection variable: {0} and {1} differ."},
    {2051, "A sample selection model allows one dependent variable besides the selected ones."},
    {2054, "The starting value of {0} is changed to {1}."},
    {2056, "No used observation selects the outcome {0} in this group."},
    {2057, "The parameter name {0} is defined more than once."},
    {2058,
     "No observations were read from the input data set, or fewer than the model's parameters: "
     "{0} usable."},
    {2059, "The value {0} is out of range; the default {1} is used."},
    {2060,
     "The starting correlations do not form a positive definite matrix; they are shrunk toward "
     "zero until they do."},
    {2061, "The optimization problem is not defined; the estimation ends."},
    {2062, "The convergence criterion is satisfied."},
    {2063,
     "The optimization stopped at the iteration limit after {0} iterations; the estimates have not "
     "converged."},
    {2064,
     "The optimization could find no step that improves the likelihood; the estimates may not be "
     "at the maximum."},
    {2065, "The optimization did not converge; the estimates are those of its last iteration."},
    {2066,
     "The optimization stopped at the time limit MAXTIME={0} seconds after {1} iterations; the "
     "estimates have not converged, and their covariance is not computed once the limit has "
     "passed."},
    {2067, "The power {0} already transforms {1}; the power {2} is not used for {3}."},
    {2068, "No unique name could be found for {0} in the {1} data set {2}; it is not written."},
    {2069, "The dependent variable {0} is also one of its model's effects."},
    {2074,
     "The estimated correlations do not form a positive definite matrix; the estimates and "
     "their standard errors are not reliable."},
    {2075, "Self-selection: the dependent variable {0} cannot select on itself."},
    {2076,
     "A scale of the model is held at its lower limit by a penalty that is a material part of "
     "the log likelihood at the solution; the estimates may not be reliable."},
    {2077,
     "A penalty that keeps parameters of the model in their admissible range is a material part "
     "of the log likelihood at the solution; the estimates may not be reliable."},
    {2078, "The likelihood cannot be computed at the starting values; the estimation ends."},
    {2079, "The SQUARE option has no effect with LINK=EXP."},
    {2080,
     "Inverse Mills ratios are computed only for censored, truncated and two-category "
     "responses."},
    {2081, "LINK=LINEAR needs the constant: NOCONST is not allowed with it."},
    {2082, "The level {1} of the selection variable {0} has no used observation."},
    {2083,
     "The bound given for {0} lies outside the range its kind of parameter allows; the model is "
     "not estimated."},
    {2084, "Sums of the used observations' {0} come to {1}; the group cannot be analysed."},
    {2085, "Observations with a negative frequency or weight were not used."},
    {2087, "The variable selection failed; the BY group is not analysed further."},
    {2088, "DIRECTION= differs between the MODEL statements; the last value is used."},
    {2089, "CRITER= differs between the MODEL statements; the last value is used."},
    {2090, "MAXSTEPS= differs between the MODEL statements; the last value is used."},
    {2091, "LSTOP= differs between the MODEL statements; the last value is used."},
    {2092, "RETAIN( ) keeps {0} in every candidate model."},
    {2093, "The variable selection kept no parameter; the BY group is not estimated."},
    {2094, "LINK=LINEAR with SQUARE needs the constant: NOCONST is not allowed with it."},
    {2097, "RETAIN( ) names {0}, which is no parameter of the model; it is ignored."},
    {2098, "RETAIN( ) names {0}, which does not take part in the fit; it is ignored."},
    {2099, "RETAIN( ) names {0} more than once; it is kept once."},
    {2100, "Variable selection is not available for models with Box-Cox transformations."},
    {2101,
     "Variable selection (SELECTVAR) is not available with BOUNDS, RESTRICT or TEST statements."},
    {2200, "The HECKIT option needs two MODEL statements; only one is given."},
    {2201, "The HECKIT option needs two MODEL statements; more than two are given."},
    {2202, "The HECKIT option needs a MODEL statement with the SELECT option."},
    {2203, "The HECKIT option allows only one MODEL statement with the SELECT option."},
    {2204, "SECONDSTAGE=OLS needs a continuous outcome; {0} is not."},
    {2205, "The HECKIT option does not allow a logistic selection equation."},
    {2206, "Box-Cox transformations are not available with the HECKIT option."},
    {2207, "With the HECKIT option the selection variable {0} must be DISCRETE with two levels."},
    {2208, "HETERO statements are ignored with the HECKIT option."},
    {2209, "With the HECKIT option the SELECT option takes one condition; {0} are given."},
    {2210,
     "RESTRICT, BOUNDS and TEST statements of the outcome {0} do not apply to a least-squares "
     "second stage; they are ignored."},
    {2211, "SECONDSTAGE=MLE needs an outcome that is not DISCRETE or FRONTIER; {0} is."},
    {2212, "The SELECTVAR option is not available with the HECKIT option."},
    {2250, "The ENDOTEST variable {0} is not a response of the model."},
    {2252, "The endogeneity test is not available for sample selection models; it is not done."},
    {2253,
     "Every regressor of the equation of {0} is also a regressor of {1}: the endogeneity test "
     "has no instrument."},
    {2255,
     "ENDOTEST is given more than once for {0}; give one ENDOTEST list with all its variables."},
    {2256, "The endogenous variable {0} is not a regressor of the tested equation."},
    {2257,
     "A residual coefficient of the endogeneity test of {0} cannot be estimated; the test is "
     "skipped."},
    {2258,
     "RESTRICT, BOUNDS and TEST statements are not used by the fits of the endogeneity test."},
    {2259,
     "RESTRICT, BOUNDS and TEST statements are not used by the fits of the over-identification "
     "test."},
    {2260, "The endogenous variable {0} is a CLASS variable."},
    {2261, "The specification test of {0} is not done."},
    {2265, "OVERID is given more than once for {0}; give one OVERID list with all its names."},
    {2266, "The OVERID name {0} does not start with a response of the model."},
    {2267,
     "The OVERID name {0}.{1} must pair an endogenous regressor of the tested equation with a "
     "regressor of that variable's own equation."},
    {2268, "The instrument {0} is a regressor of the tested equation {1}; it cannot be tested."},
    {2269,
     "The over-identification test is not available for sample selection models; it is not done."},
    {2270,
     "A BOUNDS item has parameters on both sides of its relation; one side must be a constant."},
    {2271, "The ENDOGENOUS statements could not be read consistently."},
    {2272,
     "The effect {0} has more than one variable; its variables enter the list of regressors one "
     "by one."},
    {2280, "Random parameters need a model with one equation."},
    {2281, "Random parameters are not available with a HETERO statement."},
    {2282, "Random parameters are not available with a FREQ statement."},
    {2283, "Random parameters are not available with a WEIGHT statement."},
    {2286, "Only one RANDOM statement is allowed."},
    {2287,
     "The RANDOM statement has no SUBJECT= variable; the model is estimated without random "
     "parameters."},
    {2288, "The PRIME= value {0} is not a prime number; the default primes are used."},
    {2289,
     "The prediction plots and the profile likelihood are not available for a model with random "
     "parameters; no plots are drawn."},
    {2290, "Random parameters are not available with variable selection (SELECTVAR)."},
    {2291, "Gauss-Hermite quadrature (METHOD=HERMITE) allows only one random effect."},
    {2292, "The random effect {0} is not a regressor of the model."},
    {2293,
     "The number of PRIME= values differs from the number of random effects; the default primes "
     "are used."},
    {2300, "Parameter Estimates"},
    {2301, "Discrete Response Profile of {0}"},
    {2302, "Summary Statistics of Continuous Responses"},
    {2303, "Model Fit Summary"},
    {2304, "Number of Observations"},
    {2305, "Log Likelihood"},
    {2306, "Maximum Absolute Gradient"},
    {2307, "Number of Iterations"},
    {2309, "AIC"},
    {2310, "Schwarz Criterion"},
    {2312, "Likelihood Ratio (R)"},
    {2313, "Upper Bound of R (U)"},
    {2314, "Aldrich-Nelson"},
    {2315, "Cragg-Uhler 1"},
    {2316, "Cragg-Uhler 2"},
    {2317, "Estrella"},
    {2318, "Adjusted Estrella"},
    {2319, "McFadden's LRI"},
    {2320, "Veall-Zimmermann"},
    {2321, "McKelvey-Zavoina"},
    {2322, "2 * (LogL - LogL0)"},
    {2323, "- 2 * LogL0"},
    {2324, "R / (R + N)"},
    {2325, "1 - exp(-R/N)"},
    {2326, "(1-exp(-R/N)) / (1-exp(-U/N))"},
    {2327, "1 - (1-R/U)^(U/N)"},
    {2328, "1 - ((LogL-K)/LogL0)^(-2/N*LogL0)"},
    {2329, "R / U"},
    {2330, "(R * (U+N)) / (U * (R+N))"},
    {2331, "Number of Endogenous Variables"},
    {2332, "0 Converged"},
    {2333, "1 No Progress"},
    {2334, "2 Limit Hit"},
    {2335, "3 Failed"},
    {2337, "Endogenous Variable"},
    {2338, "Number of Observations Used Otherwise"},
    {2339, "Random Number Seed"},
    {2340, "Number of Draws"},
    {2341, "Goodness-of-Fit Measures"},
    {2342, "Class Level Information"},
    {2343, "Box-Cox Transformations"},
    {2344, "Convergence Status"},
    {2345, "Optimization Details"},
    {2346, "Sigma"},
    {2347, "Lambda"},
    {2348, "Optimization Method"},
    {2349, "Integration Method"},
    {2350, "Subject Variable"},
    {2351, "Simulation"},
    {2352, "Halton Draws"},
    {2353, "Gauss-Hermite Quadrature"},
    {2354, "Number of Quadrature Points"},
    {2355, "Number of Halton Draws"},
    {2356, "Random Parameters Model Summary"},
    {2357, "Random Effects"},
    {2358, "Covariance Parameter Estimates of the Random Parameters"},
    {2400, "Type of Statistics"},
    {2401, "Parameter Name"},
    {2402, "Predicted Value of {0}"},
    {2403, "Residual of {0}"},
    {2404, "Linear Predictor of {0}"},
    {2405, "Probability of the Observed Level of {0}"},
    {2406, "Error Standard Deviation of {0}"},
    {2407, "Marginal Effect of {0} on {1}"},
    {2408, "Marginal Effect of {0} on the Probability of Level {2} of {1}"},
    {2409, "Convergence Status of the Estimation"},
    {2410, "Inverse Mills Ratio of {0}"},
    {2411, "Expected Value of {0}"},
    {2412, "Conditional Expected Value of {0}"},
    {2413, "Probability of Level {1} of {0}"},
    {2414, "Technical Efficiency (E[exp(-u) | e])"},
    {2415, "Technical Efficiency (exp(-E[u | e]))"},
    {3200,
     "Starting values were computed from the total analysis weight {0}; {1} regression "
     "parameters are left out as collinear."},
    {3201,
     "The constant of the variance model of {0} is collinear with its other terms; it is left "
     "out."},
    {3300, "The optimizer is not loaded; the model cannot be estimated."},
    {3301, "The NLOPTIONS options could not be applied: {0}"},
    {3302, "The optimization problem could not be set up: {0}"},
    {3401, "The {1} statement needs '=' between the dependent variables and the effects."},
    {3402, "\"{0}\" is not a variable name; the {1} statement needs one here."},
    {3403, "The {1} statement names no dependent variable."},
    {3404, "The {1} statement needs '~' between the dependent variable and the effects."},
    {3406, "An internal error occurred in the procedure: {0}."},
    {3407,
     "The EFFECT statement's kind {0} is not one of MULTIMEMBER, COLLECTION, SPLINE, "
     "POLYNOMIAL or LAG."},
    {3408, "The EFFECT statement has no option {0}."},
    {3409, "The EFFECT statement option {0} does not apply to a {1} effect."},
    {3410, "The value of the EFFECT statement option {0} is not valid."},
    {3411, "The EFFECT statement option {0} does not take the value given."},
    {3412,
     "The SELECT option of {0} cannot be read: it takes conditions such as (variable = value)."},
    {3413, "\"{0}\" is not expected in a limit option; LB= and UB= are."},
    {3440,
     "At {0} of the {1} points of the profile likelihood the likelihood cannot be computed; "
     "those points show its floor value instead."},
    {3450, "The output data set {0} cannot be created."},
    {3451, "A row of the output data set {0} could not be written."},
    {3452, "An output data set of the step could not be committed."},
    {3500,
     "The inverse Mills ratio of {0} is collinear with the outcome's regressors; the two-step "
     "estimates cannot be formed."},
    {3601,
     "The Monte Carlo integration extension or its random stream could not be set up; the "
     "model of three or more correlated equations is not estimated."},
    {3650, "The SUBJECT variable {0} of the RANDOM statement is not in the input data set."},
    {3651,
     "Random parameters are not available for the response {0}: its model must be a discrete, "
     "censored, truncated, regular normal or stochastic frontier response."},
    {3652, "The draws of the random parameters could not be made."},
    {3653, "QPOINTS={0} asks for more quadrature points than the {1} the fit can use."},
    {3654,
     "The model's {0} parameters over the group's {1} observations need at least {2} of memory "
     "for the fit, more than the {3} free for this process: use fewer CLASS levels or effects."},
    {3655,
     "NDRAW={0} draws of the {1} random parameters for each of the {2} subjects need at least {3} "
     "of memory, more than the {4} free for this process: give a smaller NDRAW=."},
    {3656,
     "Every subject of SUBJECT={0} has one observation: a random intercept cannot be told apart "
     "from the error, so the model is not estimated; give a SUBJECT= variable whose subjects have "
     "several observations."},
    {3657,
     "The fit's log likelihood exceeds that of the model without random parameters by only {0}: "
     "the maximum lies at or next to the boundary where the random parameters' variances are "
     "zero, so the data give no evidence that they vary between subjects, and the standard "
     "errors of the covariance estimates do not hold there."},
    {3900,
     "{1} observations of {0} were read for a model of {2} parameters, {3} of them free in the "
     "group; estimation is not available yet, so the group ends here."},
    {3901,
     "The model statements hold {0} effects; the EFFECT statements give {1} constructed "
     "effects."},
    {3902,
     "{1} observations of {0} were read for a model of {2} parameters, {3} of them free in the "
     "group."},
    {3903, "The response {0} has two levels: a binary {1} model is estimated for it."},
    {3904,
     "The response {0} has {1} levels, more than two: an ordered {2} model is estimated for it, "
     "with a threshold between each two neighbouring levels."},
    {3950,
     "The covariance matrix of the estimates could not be computed; the estimates are listed "
     "without standard errors."},
    {3951,
     "The fitted probabilities of {0} are 0 or 1 for every observation: the data are separated, "
     "the maximum likelihood estimates do not exist and their standard errors mean nothing."},
    {3960,
     "Every used observation of {0} is censored at its {1} limit, so the data do not locate "
     "its distribution: the likelihood has no maximum and the model is not estimated."},
    {3961,
     "The regressors fit {0} exactly (its residuals are 0 to rounding, as for a constant "
     "response): the scale of its errors is 0, the likelihood has no maximum and the model is "
     "not estimated."},
    {3962,
     "The fitted probabilities of {0} are numerically 0 or 1 for {1} of the {2} used "
     "observations: the data may be quasi-separated, and then the coefficients that separate "
     "them have no finite estimate and their standard errors mean nothing."},
    {3963,
     "Observations not used because a regressor or response value exceeds 1.34E152 in "
     "magnitude, where its square overflows: {0} of the {1} read."},
    {3964, "Values of {0} below its lower limit {2}, taken as censored at that limit: {1}."},
    {3965, "Values of {0} above its upper limit {2}, taken as censored at that limit: {1}."},
    {3966,
     "The fitted means of {0} all lie beyond its truncation limit, and the log likelihood keeps "
     "rising towards {1} (the exponential distributions from the limit; {2} at the estimates) "
     "as the coefficients and the scale grow: the maximum likelihood estimates do not exist and "
     "their standard errors mean nothing."},
    {3967,
     "At the estimates the probabilities of some observations lie below LIMITLOG= ({0}), where "
     "-log P continues linearly: the log likelihood {1} listed is not the model's, which is {2} "
     "or lower there, and the search stopped where those probabilities vanish, not at a maximum. "
     "The estimates and their standard errors mean nothing; other starting values (INIT) may "
     "reach the maximum."},
    {3968,
     "The observations of {0} are separated by its levels: a combination of the regressors "
     "(and thresholds) orders them by level without overlap, ties at a boundary aside, so the "
     "likelihood keeps rising as those coefficients grow and has no maximum. The estimates are "
     "where the search stopped, not maximum likelihood estimates, and their standard errors "
     "mean nothing."},
    {3969,
     "The least squares residuals of {0} have the skewness {1}, where the inefficiency of {2} "
     "frontier makes it {3}: they are skewed the wrong way, the data show no inefficiency, and "
     "the least squares fit, with the inefficiency term's scale at 0, is a maximum of the "
     "likelihood."},
    {3985,
     "The correlations held by RESTRICT or BOUNDS ({0}) do not form a positive definite matrix, "
     "so the likelihood cannot be computed at any point of the fit; hold them at values that "
     "form a valid correlation matrix, or let some of them be estimated."},
    {3986,
     "The log likelihood at the end of the optimization, {0}, is not a value the model's "
     "likelihood can take (the parameters lie where it cannot be computed); no estimates are "
     "given. Check the starting values and the RESTRICT and BOUNDS statements."},
    {7004, "Forward Selection"},
    {7005, "Backward Elimination"},
    {8000, "Only one BAYES statement is allowed."},
    {8001, "The starting value {1} of {0} lies below its prior's support; {2} is used."},
    {8002, "The starting value {1} of {0} lies above its prior's support; {2} is used."},
    {8003, "The posterior sampling begins."},
    {8004, "The posterior sampling is complete."},
    {8005, "Drawing the Bayesian plots."},
    {8006, "The Bayesian plots are drawn."},
    {8007, "The posterior summaries and diagnostics are being computed."},
    {8008, "The posterior summaries and diagnostics are complete."},
    {8010, "Bayesian estimation cannot be combined with a {0} statement."},
    {8011, "Bayesian estimation cannot sample the random parameters of a {0} statement."},
    {8012,
     "NMC={0} with THIN={1} keeps {2} draws of the {3} sampled parameters in each of {4} chains, "
     "which need at least {5} of memory, more than the {6} free for this process: give a "
     "smaller NMC= or a larger THIN=."},
    {8013, "{0} threads were requested but {2} processors are available; {1} threads are used."},
    {8014, "The PRIOR statement names {0}, which is no parameter of the model; it is ignored."},
    {8016,
     "Bayesian estimation needs a joint likelihood and cannot follow the two-step HECKIT "
     "estimation; remove HECKIT from the PROC statement to sample the selection model, or the "
     "BAYES statement."},
    {8020, "Prior Distributions"},
    {8021, "Gamma"},
    {8022, "Inverse Gamma"},
    {8023, "Normal"},
    {8024, "Beta"},
    {8025, "Uniform"},
    {8026, "t"},
    {8027, "Square Root Gamma"},
    {8028, "Square Root Inverse Gamma"},
    {8030, "MAXTUNE={0} is below MINTUNE={1}; MAXTUNE={1} is used."},
    {8031, "Standard Error"},
    {8032, "Log Marginal Likelihood"},
    {8033, "Estimate"},
    {8034, "Marginal Likelihood"},
    {8040, "More than one PROPCOV= method is given; TRUREG is used."},
    {8041, "More than one PROPCOV= method is given; NEWRAP is used."},
    {8042, "More than one PROPCOV= method is given; NRRIDG is used."},
    {8043, "More than one PROPCOV= method is given; DBLDOG is used."},
    {8044, "More than one PROPCOV= method is given; QUANEW is used."},
    {8045, "More than one PROPCOV= method is given; CONGRA is used."},
    {8046, "More than one PROPCOV= method is given; NMSIMP is used."},
    {8047, "The lower bound of the prior of the scale {0} is raised to {1}."},
    {8048, "The upper bound of the prior of the scale {0} must be positive."},
    {8049, "The settings {0} exclude each other."},
    {8052,
     "The prior sample or its predictive statistics could not be computed; they are left "
     "out."},
    {8053,
     "The truncated normal inefficiency of the frontier could not be drawn positive in 100 "
     "tries; the predictive statistics are not computed."},
    {8054, "The posterior predictive statistics could not be computed."},
    {8055, "The upper bound of the prior of the correlation {0} is lowered to 0.99999999999."},
    {8056, "The lower bound of the prior of the correlation {0} is raised to -0.99999999999."},
    {8057, "The shapes of the beta prior of {0} must be positive."},
    {8058, "The autocorrelation lag {0} is below 1."},
    {8059,
     "The data column of the heteroscedasticity parameter {0} has mean zero; it keeps the "
     "default normal prior."},
    {8061, "Bayesian estimation is not available for this model; the group is not sampled."},
    {8062, "The sample data set {0} could not be created."},
    {8063, "The sample of this group has other columns than the data set {0}; it is not written."},
    {8064, "The sample data set {0} could not be written completely."},
    {8065,
     "The prior density grids of this BY group are not written to {0}: the posterior "
     "quantiles that bound them could not be computed."},
    {8074, "Predictive Distribution of the Observations"},
    {8075, "Simulated Observation"},
    {8076, "Prior and Posterior Predictive Levels"},
    {8077, "Parameter"},
    {8079, "Marginal Effects for {0}"},
    {8080, "Regressor"},
    {8081, "Probabilities of Every Level of {0}"},
    {8082, "Inverse Mills Ratios for {0}"},
    {8083, "Expected Values of {0}"},
    {8084, "Error Standard Deviations for {0}"},
    {8085, "Conditional Expected Values of {0}"},
    {8086, "Predicted Values of {0}"},
    {8087, "Residuals of {0}"},
    {8088, "Linear Predictors for {0}"},
    {8089, "Technical Efficiencies (TE1) for {0}"},
    {8090, "Technical Efficiencies (TE2) for {0}"},
    {8091, "Probabilities of the Observed Level of {0}"},
    {8092, "The variance of the normal prior of {0} must be positive."},
    {8093, "The degrees of freedom of the t prior of {0} must be positive."},
    {8098, "The lower bound of the prior of the threshold {0} is raised to 0."},
    {8099, "The upper bound of the prior of the threshold {0} must be positive."},
    {8100, "The prior of the threshold {0} lies wholly below that of the preceding {1}."},
    {8101, "The threshold {0} must start above the preceding {1}."},
    {8102, "Prior Predictive Levels"},
    {8103, "Posterior Predictive Levels"},
    {8104, "Predicted Level"},
    {8105, "The scale of the gamma prior of {0} must be positive."},
    {8106, "The scale of the inverse gamma prior of {0} must be positive."},
    {8107, "The shape of the gamma prior of {0} must be positive."},
    {8108, "The shape of the inverse gamma prior of {0} must be positive."},
    {8110, "Predicted Value Plots"},
    {8111, "Linear Predictor Plots"},
    {8112, "Error Standard Deviation Plots"},
    {8113, "Residual Plots"},
    {8114, "Probability Plots"},
    {8115, "Inverse Mills Ratio Plots"},
    {8116, "Plots of the Probabilities of Every Level"},
    {8117, "Marginal Effect Plots"},
    {8118, "Conditional Expected Value Plots"},
    {8119, "Expected Value Plots"},
    {8120, "Technical Efficiency (TE1) Plots"},
    {8121, "Technical Efficiency (TE2) Plots"},
    {8122, "Profile Likelihood"},
    {8123, "Predictive Distribution by Observation Number"},
    {8124, "Predictive Distribution against the Regressors, Pass {0}"},
    {8125, "Profile Likelihood Plots"},
    {8126, "Prior and Posterior Summary Plots"},
    {8127, "Predictive Plots"},
    {8128, "Maximum Likelihood Plots"},
    {8129, "Panel {0}"},
    {8130, "Bayesian Plots"},
    {8131, "Prior Predictive Distribution by Observation Number"},
    {8132, "Posterior Predictive Distribution by Observation Number"},
    {8133, "Prior and Posterior Predictive Distributions by Observation Number"},
    {8134, "Prior Predictive Plots"},
    {8135, "Posterior Predictive Plots"},
    {8136, "Predicted Value Plot of {0}"},
    {8137, "Linear Predictor Plot of {0}"},
    {8138, "Error Standard Deviation Plot by {0}"},
    {8139, "Residual Plot by {0}"},
    {8140, "Probability Plot of {0}"},
    {8141, "Inverse Mills Ratio Plot by {0}"},
    {8142, "Level Probability Plot of {0}"},
    {8143, "Marginal Effect Plot of {0}"},
    {8144, "Conditional Expected Value Plot of {0}"},
    {8145, "Expected Value Plot of {0}"},
    {8146, "Technical Efficiency (TE1) Plot by {0}"},
    {8147, "Technical Efficiency (TE2) Plot by {0}"},
    {8148, "Profile Likelihood of {0}"},
};

// Messages of the maximum-likelihood plots.
constexpr OutputCatalogEntry kGroup887[] = {
    {2185,
     "The profile likelihood is not computed: parameter {0} has no estimate or no standard "
     "error."},
};

// The general group: the headings of the estimates' covariance and correlation matrices and the
// labels of a least-squares fit summary.
constexpr OutputCatalogEntry kGroup0[] = {
    {19, "Covariance of Parameter Estimates"},
    {20, "Correlation of Parameter Estimates"},
    {46, "SSE"},
    {47, "DFE"},
    {48, "MSE"},
    {221, "Root MSE"},
    {222, "SBC"},
    {223, "AIC"},
    {224, "R-Square"},
    {226, "Adj R-Sq"},
};

// Column headings shared by the procedures' tables.
constexpr OutputCatalogEntry kGroup235[] = {
    {485, "Type"},
    {502, "Statistic"},
};

// Every text of this set takes one argument, the name of the CLASS variable. The four cases differ
// in what has gone wrong: 14 reports level values cut to the level width, 394 a reference level
// that matches no level, 405 more levels than the coding matrix can take, and 406 a coding that
// leaves no design columns. Because 14 speaks of values being cut, two long values that differ
// only beyond the width would read the same after the cut.
constexpr OutputCatalogEntry kGroup172[] = {
    {14, "The values of CLASS variable {0} are longer than its level width and are cut to it."},
    {394, "The reference level given for CLASS variable {0} does not match any of its levels."},
    {405, "CLASS variable {0} has too many levels for the coding matrix of its coding."},
    {406,
     "The coding requested for CLASS variable {0} produces no design columns; choose "
     "another coding."},
};

// The effect language (1 to 33, 93, 94), the threaded levelization (43 to 56, 66) and the
// constructed effects (23 to 29, 60 to 96).
constexpr OutputCatalogEntry kGroup174[] = {
    {1, "A nesting variable must be a CLASS variable."},
    {2, "Only an effect without variables is allowed in the {0} statement."},
    {3, "An effect with continuous variables needs an EFFECT statement in this step."},
    {4,
     "An effect item may use only one variable-list operator, may not mix the bar "
     "with a list operator, and may not use a constructed effect as a range end."},
    {5, "The {0} statement must come before the statements that define effects."},
    {6, "Variable {0} is not on the input data set."},
    {7, "A variable range must begin and end with a single variable."},
    {8, "Variable {0} is a character variable and must be listed in the CLASS statement."},
    {9, "A variable is fixed at two different values within one term."},
    {10, "An effect name cannot be shortened to the longest name allowed."},
    {11, "Variable {0} is not a CLASS variable."},
    {12, "Name {0} is not among the names of the {1} statement."},
    {13, "Variable {0} in the {1} statement not found."},
    {16, "An order limit (@) needs a bar operator in the same item."},
    {17, "The second name of a factor range comes before the first."},
    {18, "Name {0} is not a factor."},
    {19, "The {0} statement allows only an effect without variables here."},
    {21, "The number of effects has reached {0}."},
    {22, "Two EFFECT statements are named {0}."},
    {23, "The number of weight variables of effect {0} differs from its number of variables."},
    {24, "Variable {0} of the multi-member effect {1} is not a CLASS variable."},
    {25, "Variable {0} of effect {1} is not numeric."},
    {26, "Multi-scale knots need a B-spline basis in effect {0}: equally spaced knots are used."},
    {27, "Knot bounds are ignored by the truncated power basis of effect {0}."},
    {28, "The boundary option is ignored by the truncated power basis of effect {0}."},
    {29, "Effect {0}: the boundary option and knot bounds conflict; the bounds are ignored."},
    {30, "The EFFECT statement name {0} is the name of a data set variable."},
    {31, "The nesting name {0} must be a CLASS variable."},
    {32, "More than {0} constructed effects."},
    {33, "More than {0} new names."},
    {43,
     "One of the {0} levelization worker threads stopped on trap code 1; the levels are "
     "collected on one thread."},
    {44,
     "One of the {0} levelization worker threads stopped on trap code 2; the levels are "
     "collected on one thread."},
    {45,
     "One of the {0} levelization worker threads stopped on trap code 3; the levels are "
     "collected on one thread."},
    {46,
     "One of the {0} levelization worker threads stopped on trap code 4; the levels are "
     "collected on one thread."},
    {47,
     "One of the {0} levelization worker threads stopped on trap code 5; the levels are "
     "collected on one thread."},
    {48,
     "One of the {0} levelization worker threads stopped on trap code 6; the levels are "
     "collected on one thread."},
    {49,
     "One of the {0} levelization worker threads stopped on trap code 7; the levels are "
     "collected on one thread."},
    {50,
     "One of the {0} levelization worker threads stopped on trap code 8; the levels are "
     "collected on one thread."},
    {51,
     "One of the {0} levelization worker threads stopped on trap code 9; the levels are "
     "collected on one thread."},
    {52,
     "One of the {0} levelization worker threads stopped on trap code 11; the levels are "
     "collected on one thread."},
    {53,
     "One of the {0} levelization worker threads stopped on trap code 12; the levels are "
     "collected on one thread."},
    {54,
     "One of the {0} levelization worker threads stopped on trap code 13; the levels are "
     "collected on one thread."},
    {55,
     "One of the {0} levelization worker threads failed; the levels are collected on one "
     "thread."},
    {56,
     "One of the {0} levelization worker threads ran out of memory; the levels are collected "
     "on one thread."},
    {60,
     "A knot list with boundary knots needs a B-spline basis in effect {0}: the list is used "
     "as interior knots."},
    {61, "A knot list with boundary knots for degree {0} needs at least {1} knots."},
    {62, "Effect {0}: a knot value may repeat at most {1} times; the extra copies are dropped."},
    {63, "The knots of variable {0} lie outside the range of its values."},
    {64,
     "The one-character option of effect {0} is longer than one character: its first "
     "character is used."},
    {65, "The one-character option of effect {0} is empty: a blank is used."},
    {66, "A levelization worker thread ended on an error."},
    {67, "Effect {0} names no variables."},
    {68, "Effect {0}: knot bounds are ignored with a knot list that includes the boundary knots."},
    {69, "The polynomial effect {0} may not contain CLASS variables."},
    {70, "The standardized polynomial effect {0} has no observations with positive weight."},
    {71, "The standardized polynomial effect {0} needs at least two observations."},
    {72,
     "Effect {0}: repeat notation and power notation were both asked for; power notation is "
     "used."},
    {73, "The spline effect {0} has no columns."},
    {74, "Variable {0} of the lag effect {1} is not a CLASS variable."},
    {75, "The lag effect {0} has no grouping variables."},
    {76, "The lag effect {0} has no period variable."},
    {77, "The lag effect {0} has two observations for the same period of one group."},
    {78, "Two observations with nonzero {0} share a period of one group of a lag effect."},
    {79, "Two observations with zero {0} share a period of one group of a lag effect."},
    {81, "The last scale {1} is below the first scale {0} in effect {2}."},
    {82, "The lag effect {0} has no groups with usable values."},
    {83, "The lag table chosen by {0} has no groups with usable values."},
    {85,
     "The members of the multi-member effect {0} must either all treat missing values as a "
     "level or none of them."},
    {86, "A natural cubic spline needs at least three knots in effect {0}."},
    {87, "A natural cubic spline is cubic: effect {0} uses degree 3."},
    {88, "A natural cubic spline uses truncated power functions in effect {0}."},
    {89, "Spline knots must differ for a natural cubic spline ({0} variables)."},
    {90, "The natural cubic spline effect {0} has two equal knots."},
    {91, "The interior knots of variable {0} lie outside the range of its values."},
    {92, "In lag effect {0}, an observation with zero {1} must have a missing response."},
    {93,
     "A name prefix (name:) must stand alone: not after \"*\", not with a bar or range "
     "operator, and not without a name."},
    {94, "The variables of the data set are not available to expand a variable list."},
    {95, "Effect {0} gives no percentages: three equally spaced percentiles are used."},
    {96, "The percentage {0} lies outside 0 to 100."},
};

// Messages 80 and 82 separate two kinds of dependent equality restrictions. With a = 1 and a = 2
// no values satisfy both, which is the case of 80 and stops the estimation. With a = 1, b = 2 and
// then a + b = 3 the last one adds nothing, which is the case of 82, and only that one is left
// out; which restriction is named thus depends on their order. Argument {1} of message 12 is used
// twice, as the limit and as the length after the cut, so one value such as 32 has to serve for
// both.
constexpr OutputCatalogEntry kGroup720[] = {
    {12, "The name {0} is longer than {1} characters; it is cut to {1} characters."},
    {70,
     "The restriction multiplies the parameters {0} and {1}; only linear restrictions are "
     "allowed."},
    {71, "The restriction names {0}, which is not a parameter of the model."},
    {72, "The BOUNDS item names {0}, which is not a parameter of the model."},
    {73, "The INIT value of {0} is not used: it is not a parameter of the model."},
    {74, "INTERCEP is taken as {0} ({1} characters)."},
    {80,
     "The equality restrictions {0} contradict each other: no parameter values satisfy them "
     "all, so the model is not estimated."},
    {81,
     "The fit ends where the restriction or bound {0} does not hold: the restrictions and "
     "bounds cannot all be met, so the model is not estimated."},
    {82,
     "The equality restriction {0} follows from the ones before it; it is left out of the fit."},
    {116, "The name range {0}-{1} is not valid: both names need the same prefix and a number."},
    {117, "The name range {0}-{1} names more than {2} names; it is refused."},
    {155, "A BOUNDS item has no relation (<=, >=, < or >)."},
    {201, "\"{0}\" is not expected here in the {1} statement."},
    {202, "The {0} statement ends too early: an item is missing."},
};

}  // namespace

// This declaration has to stay in namespace host and outside the unnamed namespace above; inside
// it, the compiler would take it for a different function with internal linkage, and the
// definition in the other catalogue would not be found. It must also match that definition by
// hand. A different parameter type would declare another overload and fail at link time, while a
// different return type need not be diagnosed at all, so both places have to change together.
std::span<const OutputCatalogEntry> bayesCatalogEntries(int32_t group);  // bayes_catalogue.cpp

// This is the entry point for all the sets of both catalogues: a caller passes the set number and
// gets a view of the whole table, not of one message. Finding the message number within the span
// and filling in "{0}" and "{1}" is left to the caller. The spans point at constexpr arrays with
// static storage, so they can be kept for the whole run, nothing is copied or allocated, and calls
// from several threads share only constant data. For example, 235 gives a span of two entries, 485
// and 502.
std::span<const OutputCatalogEntry> limdepCatalogEntries(int32_t group) {
  // The choice rests on the set number alone, and it must, because message numbers recur between
  // sets. Number 46 is "SSE" in set 0 and a trap code message in set 174; number 12 is an unknown
  // name in set 174 and a name cut for length in set 720; 43, 44 and 45 occur in both 688 and 174.
  // Merging two tables, or searching them one after the other by message number, would therefore
  // return wrong texts for such numbers. The order of the cases has no effect on the result, since
  // each label is a distinct constant.
  switch (group) {
    // Both labels lead to the same call, since the two sets live in the other catalogue. The set
    // numbers are thus written down twice, here and in the tests of bayesCatalogEntries. A further
    // set added only there would never be reached through this function, because the switch would
    // send its number to the default branch and return an empty span. A label added only here
    // would pass the number on and come back empty as well. A new set in that catalogue needs both
    // changes.
    case 757:
    case 943:
      // The set number is passed on unchanged because the called function has to choose between
      // its two tables once more. For 943 its first test, against 757, fails and the second
      // returns the table of posterior texts; for 757 the first test already succeeds. With the
      // labels above, its own empty result cannot occur on this path.
      return bayesCatalogEntries(group);
    // Zero is a real set here, the general group, and not a mark for "no set". A caller whose set
    // number was left at zero gets this table of ten headings and labels instead of an empty span,
    // so an empty result cannot be used to detect a set number that was never filled in. If a
    // missing set has to be told apart from this one, the caller needs another value for it, such
    // as a negative number, which would reach the default branch.
    case 0:
      // The labels of this set overlap in meaning with those of set 688 but are separate entries.
      // "AIC" is 223 here and 2309 there, and the same kind of criterion is labelled "SBC" under
      // 222 here but "Schwarz Criterion" under 2310 there. A table that takes its labels from one
      // set will not follow a change made in the other. None of the texts has a placeholder, so
      // they can be used as headings as they stand.
      return kGroup0;
    case 129:
      return kGroup129;
    // Several warnings of this set come in pairs: 2019, 2038, 2040 and 2042 describe one
    // observation with its values, and the number after each says, without arguments, that further
    // cases are no longer reported. The second makes sense only after the first has been issued.
    // Memory messages differ in their units: 2006 says "bytes" itself, so {0} is a plain count,
    // whereas 3654, 3655 and 8012 name no unit and need an argument such as "2.5 GB". In 8012 {2}
    // is the number after thinning: NMC=10000 with THIN=5 keeps 2000.
    case 688:
      // Names and formulas of the fit measures are tied by number: for 2312 to 2320 the formula is
      // 10 higher. McFadden's LRI, 2319, goes with 2329, "R / U"; with LogL0 = -100 and LogL =
      // -80, R is 40, U is 200 and the measure 0.2. The rule ends at 2321, as 2331 is the label of
      // a count. Plot titles are tied likewise: 8110 to 8122 are general headings and the number
      // 26 higher titles a single plot, as 8113 "Residual Plots" and 8139 "Residual Plot by {0}".
      // An insertion must not shift either series.
      return kGroup688;
    case 172:
      return kGroup172;
    // The trap messages are not numbered by one formula. Entries 43 to 51 stand for codes 1 to 9,
    // so the number is the code plus 42, but 52 to 54 stand for codes 11 to 13, the code plus 41.
    // Code 3 thus belongs to 45 and code 12 to 53, and code 10 has no text of its own; 42 + 10
    // would give 52, which speaks of code 11. The code is part of the text, while {0} is the
    // number of worker threads, so passing the code as the argument would misstate the thread
    // count.
    case 174:
      // Effects and their limits change places among the arguments of this set, so each text has
      // to be read before it is issued. In 62 the effect is {0} and the largest number of repeats
      // {1}; in 61 {0} is the degree and {1} the least number of knots; in 81 the first scale is
      // {0}, the last {1} and the effect {2}, though the sentence starts with {1}. With a first
      // scale of 5 and a last of 3 in effect s it reads "The last scale 3 is below the first scale
      // 5 in effect s".
      return kGroup174;
    case 235:
      // These two headings are shared between tables, so rewording one changes the column in each
      // table that takes its heading from here. The set holds no title and no message; "Type of
      // Statistics", for instance, is a separate text, number 2400 of set 688, and does not follow
      // a change to "Type" or "Statistic" here.
      return kGroup235;
    case 720:
      // Messages about restrictions are divided between this set and 688, so a new one needs a
      // look at both. This set covers the single item: a name that is no parameter (71 to 73), a
      // product of two parameters (70) or a BOUNDS item without a relation (155). Set 688 covers
      // what follows for the model, such as a lower bound above the upper one (135), or held
      // correlations that fit no valid matrix (3985). Correlations of 0.9, 0.9 and -0.9 show the
      // latter: each lies between -1 and 1, yet the determinant is 1 - 1.458 - 2.43 = -2.888.
      return kGroup720;
    case 887:
      // This set holds only the message that a profile likelihood is not computed because its
      // parameter has no estimate or no standard error. The neighbouring texts on the same plots
      // are in set 688: 3440 for points where the likelihood cannot be computed, and 8122, 8125
      // and 8148 for the titles. The two messages describe different outcomes, since 2185 means
      // that there is no curve for the parameter, while 3440 means that a curve is drawn with its
      // floor value at some points.
      return kGroup887;
    // Every set number without a label ends here, negative ones included. A table added to this
    // catalogue stays unreachable until it gets a case of its own, and nothing reports the
    // omission at run time beyond the empty result. The compiler cannot point out a forgotten set
    // either, since the switch is over an int32_t and not over an enumeration, and a table that no
    // case returns would at most be noticed as an unused constant.
    default:
      // The braces build a default span, with a null data pointer and length 0. A loop over it
      // simply does nothing, so a search for a message number ends without a match, just as it
      // does for a number that is absent from an existing set. A caller that needs to tell the two
      // apart can test the span for emptiness, because each set listed above has at least one
      // entry. Reading the first element without that test is undefined behaviour.
      return {};
  }
}

}  // namespace host
