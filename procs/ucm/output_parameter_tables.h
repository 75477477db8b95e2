// The parameter tables of one BY group: "ParameterEstimates" (each estimated parameter with its
// standard error, t value and probability), "FixedParameters" (each parameter held at a given
// value) and "InitialParameters" (each estimated parameter's start value), from the group's
// parameter catalogue (output_model.h), each in its own order (parameter_table_order.h).
#pragma once

#include "procs/ucm/output_model.h"

namespace ucm {

// Written when the model has estimated parameters, regression terms or transfer-function inputs.
void ucpWriteParameterEstimates(void* manager, const UcpOutputGroup& g);
// Written when some parameter is held at a given value.
void ucpWriteFixedParameters(void* manager, const UcpOutputGroup& g);
// Written when the model has estimated parameters.
void ucpWriteInitialParameters(void* manager, const UcpOutputGroup& g);

// Whether the rows of a group keep a variance (the ARMA coefficients and the constant
// regression coefficients) rather than a standard error.
bool ucpParameterKeepsVariance(UcpParameterGroup group);

// The derived columns of an estimate: the standard error (a kept variance's root when the
// variance is above its group's threshold), the t value and its two-sided probability;
// missing where they cannot be had.
struct UcpParameterTests {
  double standardError, tValue, pValue;
};
UcpParameterTests ucpParameterTests(const UcpParameterOut& p);

}  // namespace ucm
