// The texts of message group 938 (the state space procedure). "{0}", "{1}" stand for the
// message's arguments in order. The table is sorted by number.
#include <cstdint>
#include <span>

#include "host/output_system.h"

namespace host {
namespace {

// Supplies the numbered message texts of one message group to a caller that asks by group number.
// The rows are constant data and the function at the end hands out a view of them, so there is no
// setup and no order of calls to keep. The numbers have gaps, so a row is identified by its number
// and not by its position: 10 stands third. A text may take its arguments in another order than
// theirs: 207 with A, 3, 2, B reads "The option A of the block B needs 3 values or names; 2 are
// given."
constexpr OutputCatalogEntry kGroup938[] = {
    {1, "State space model"},
    {2, "The compiler of programming statements could not be set up; the step ends."},
    {10,
     "The response {0} of a MODEL statement must be a numeric variable of the input data set or a "
     "variable that the program computes from it."},
    {11,
     "{0} cannot stand in a MODEL statement or as a regressor: give a variable, or a TREND, "
     "COMPONENT, IRREGULAR or DEPLAG name, and no regressor that uses a parameter."},
    {12, "The response {0} also stands among the terms of a MODEL statement."},
    {13, "The variable {0} is the response of two MODEL statements."},
    {14, "The step has no MODEL statement."},
    {15, "{0} stands twice among the terms of a MODEL statement."},
    {16, "The MODEL statement of {0} has no TREND, COMPONENT, IRREGULAR or DEPLAG term."},
    {17, "The MODEL statement of {0} has more than one IRREGULAR term."},
    {18, "A MODEL statement cannot take both DISTRIBUTE and ACCUMULATE."},
    {19, "A MODEL statement with DISTRIBUTE cannot be combined with DEPLAG statements."},
    {20,
     "The START variable {0} of a DISTRIBUTE or ACCUMULATE model is a name the statements "
     "declare."},
    {21, "The start variable (BEGIN=) of the MODEL statement of {0} depends on the parameters."},
    {22, "DISTRIBUTE and ACCUMULATE models cannot be mixed in one step."},
    {30,
     "The variable {0} of a DEPLAG statement is not a numeric variable that changes with the "
     "observations."},
    {31, "A lagged variable of a DEPLAG statement has no lags: give LAGS=n or LAGS=(lags)."},
    {32, "A DEPLAG statement gives {0} coefficients for {1} lags."},
    {33,
     "A DEPLAG term of the MODEL statement of {0} refers to {1}, which is not that MODEL's "
     "response or not a MODEL response."},
    {34, "The DEPLAG statement {0} lists a lag twice for one variable."},
    {35, "The DEPLAG statements {0} and {1} are for the same response."},
    {50, "{0} is not used by any MODEL statement; it takes no part in the model."},
    {51, "The parameters {0} and {1} of the PARMS statement are the same."},
    {54, "The ID variable must be a numeric variable of the input data set."},
    {56, "The programming statements have errors; the model is not set up."},
    {57, "The sparse pattern value {0} of the block {1} is missing or infinite."},
    {58, "The program assigns a value to {0}, which is a parameter or a MODEL response."},
    {60,
     "The sparse pattern value {0} of the block {1} depends on the parameters or changes with the "
     "observations."},
    {61, "The program assigns a value to _ID_DELTA_, which the procedure sets."},
    {63,
     "The program uses the character variable {0} of the input data set; only numeric variables "
     "can be used."},
    {80, "The BY group has no observations."},
    {81, "Out of memory: the data of the BY group do not fit."},
    {83, "Two IRREGULAR statements declare the same name."},
    {84, "Two TREND statements declare the same name."},
    {85, "Two STATE statements declare the same name."},
    {86, "Two COMPONENT statements declare the same name."},
    {87,
     "The name {0} is declared twice, or is declared and also used as a variable of the program."},
    {88, "The parameter {0} is a variable of the input data set."},
    {89, "The data set {0} is named twice among the data sets of the step."},
    {90, "NOPRINT and PRINTALL cannot be given together."},
    {91, "PLOTS=ALL and PLOTS=NONE cannot be given together."},
    {93, "The program failed while the model was set up; the step ends."},
    {100, "The program uses {0}, a kind of variable the procedure cannot handle."},
    {101, "The ID value of observation {0} is missing."},
    {102, "The ID values of observations {0} and {1} are not in ascending order."},
    {104,
     "The ID value of observation {0} is not a whole number of ID intervals after the one before "
     "it."},
    {110, "The step has more than one OUTPUT statement."},
    {111,
     "The item store name {0} is too long: a library name has at most 8 characters and a member "
     "name at most 32."},
    {112, "The item store name {0} is reserved and cannot be used."},
    {153, "The output item store {0} cannot be opened."},
    {154, "The input item store {0} does not exist."},
    {155,
     "An item store for stored models needs an ID statement, and an input item store must hold a "
     "stored model ({0})."},
    {201, "The regressor {0} of a MODEL statement must be numeric."},
    {203, "The name declared by a {0} statement is a variable of the input data set."},
    {204,
     "The state of a {0} statement is neither a STATE name nor the name of a TREND followed by "
     "_STATE_."},
    {205, "The name declared by a {0} statement is already declared by another statement."},
    {206,
     "An option of a {0} statement gives {1} symbols that cannot be used: give one numeric "
     "array of at most two dimensions, or numeric variables, and not numbers beside them."},
    {207, "The option {0} of the block {3} needs {1} values or names; {2} are given."},
    {208, "The option {0} asks for {2} columns, more than the {1} of the block."},
    {210, "The parameter {0} is named twice in the PARMS statements."},
    {211, "The EVAL statement {0} has no term."},
    {212,
     "The terms of the EVAL statement {0} must be TREND or COMPONENT names or regressors of a "
     "MODEL statement."},
    {213, "The irregular {0} stands in more than one MODEL statement."},
    {214, "The component {0} takes {1} coefficients; {2} are given."},
    {215,
     "The option {0} of the {1} block {2} cannot depend on the parameters or change with the "
     "observations."},
    {216, "The option {0} of {1} cannot depend on the parameters."},
    {217, "The COMPONENT terms {0} and {1} of one MODEL statement load the same state."},
    {218, "A SEASON block needs LENGTH= of at least 2."},
    {219,
     "The option {0} of the block {3} needs a multiple of its {1} rows; {2} values or names are "
     "given."},
    {221, "The COMPONENT {2} names element {1} of a block that has {0} series."},
    {223,
     "LOWER= of the PARMS statement that names {0} must give one bound, or one bound per "
     "parameter."},
    {224,
     "UPPER= of the PARMS statement that names {0} must give one bound, or one bound per "
     "parameter."},
    {225, "The continuous-time CYCLE block {0} must have one series."},
    {226, "The option {0} with a rank or NCOL= takes no form and no values (here {1} names)."},
    {227,
     "The harmonics kept by KEEPHARMONICS= or DROPHARMONICS= are repeated, out of range or none."},
    {228, "The EVAL statement {0} names an IRREGULAR term; IRREGULAR terms cannot be evaluated."},
    {229, "The value of {0} in {1} is missing at observation {2}."},
    {230, "A host error ended the BY group; the procedure goes on with the next BY group."},
    {236,
     "The value of {0} in a fixed matrix of the block {1} is missing: give it a value that the "
     "program can compute before the model is built."},
    {237, "The variance of the irregular {0} is missing or negative."},
    {238,
     "The AR coefficients of the trend {0} are not stationary: its initial state is taken as "
     "diffuse."},
    {239, "The component {0} loads the state of a TREND and cannot stand in a MODEL statement."},
    {240,
     "There is not enough memory for the derivative records of the gradient; the estimation goes "
     "on without them."},
    {241, "W(I) of the block {0} takes at most one value or name."},
    {242, "The EVAL statement {0} names the STATE block {1}; name a COMPONENT of it instead."},
    {243, "The EVAL statement {0} names the TREND {1} twice."},
    {244,
     "The parameter {0} is computed by the program; a parameter must be left to the estimation."},
    {245, "The variance of the irregular {0} must be positive."},
    {247, "The EVAL statement {0} names the DEPLAG term {1}, which cannot be evaluated."},
    {248,
     "The response or a lagged variable of the DEPLAG statement {0} is not the response of a MODEL "
     "statement."},
    {249, "The coefficient {0} of the DEPLAG statement {1} is computed from a MODEL response."},
    {250,
     "The parameter {0} enters a MODEL equation while DEPLAG statements are in use; analytic "
     "derivatives are not available for it."},
    {252,
     "The parameter {0} enters a MODEL equation whose response is carried in the state; analytic "
     "derivatives are not available for it."},
    {254,
     "The START variable {0} must be 0 or 1 at every observation, not 1 twice in a row, and not 0 "
     "or 1 throughout."},
    {256, "With LIKELIHOOD=MARGINAL the gradient is computed without the adjoint method."},
    {881,
     "The value {1} of {0}, which enters the observation equation, is not a finite number; the BY "
     "group is skipped."},
    {998, "{0} MODEL statement(s) carry their response in the state (DISTRIBUTE or ACCUMULATE)."},
    {1121, "random walk trend"},
    {1122, "local linear trend"},
    {1123, "damped local linear trend"},
    {1168, "ARMA trend"},
    {1200,
     "The observations are not equally spaced, which the {0} needs; the BY group is skipped."},
    {1201,
     "The observations are not equally spaced, which a STATE block of the kind {0} needs; the BY "
     "group is skipped."},
    {1202, "random walk"},
    {1203, "local linear"},
    {1204, "season"},
    {1205, "cycle without CT"},
    {1206, "VARMA"},
    {1207,
     "The DEPLAG statement {0} cannot be used with a continuous ID; the BY group is skipped."},
    {1208,
     "A response carried in the state (DISTRIBUTE or ACCUMULATE) cannot be used with a continuous "
     "ID; the BY group is skipped."},
    {3010,
     "The VARMA block {0} asks for an identity both as its AR and as its MA matrix (P(I) and "
     "Q(I)); give at most one of them."},
    {5010, "The parameter input data set must have the variables Parameter and Type."},
    {5011,
     "A parameter data set cannot be both read (INPARM$=) and written (OUTPARM$=); the model is "
     "not run."},
    {9002,
     "The W= value {0} of the block {1} uses a parameter; W= values must not depend on "
     "parameters."},
};

}  // namespace

// The view points straight at the table, which lives as long as the program, so a caller may keep
// it and has nothing to free. Its length is taken from the array, so a row added to the table is
// included without a change here; the row must go in at its number's place to keep the order. A
// text split over several literals is joined with nothing between the pieces, so each piece but
// the last has to end with its own space. Changing which value a placeholder number stands for
// means changing the code that passes the arguments as well.
std::span<const OutputCatalogEntry> ssmCatalogEntries(int32_t group) {
  // A group other than 938 gets an empty view, with size 0, and not an error, so a caller that
  // loops over the result simply finds no rows. Both branches name the span type because the array
  // and an empty span have no common type that the conditional operator could pick without help.
  return group == 938 ? std::span<const OutputCatalogEntry>(kGroup938)
                      : std::span<const OutputCatalogEntry>();
}

}  // namespace host
