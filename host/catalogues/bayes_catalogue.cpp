// The texts of message set 943 (the shared Bayesian output: the posterior tables' labels and
// the messages of the posterior statistics) and of set 757 (the data services' messages that
// the posterior analysis issues). "{0}", "{1}" stand for the message's arguments in order.
// Each table is sorted by number.
#include <cstdint>
#include <span>

#include "host/output/output_system.h"

namespace host {
namespace {

// Set 757 holds a single text here. Argument {0} is the parameter's name and {1} a count of draws,
// so a call that swaps them still yields a sentence, but a false one: with "beta1" and 250 it
// reads "Parameter beta1 has a missing value in the posterior sample (250 draws not yet read)".
// The two adjacent literals are joined by the compiler into one string, so the blank that ends the
// first piece is what separates "the" from "posterior".
constexpr OutputCatalogEntry kGroup757[] = {
    {156,
     "Parameter {0} has a missing value in the posterior sample ({1} draws not yet read); the "
     "posterior correlation and covariance matrices are left missing."},
};

// Some texts occur twice, such as 5201 and 5204, so a number, not a text, identifies an entry, and
// a change of wording must reach both. The plot titles run in parallel: 5313 to 5321 name one
// panel or plot and the number 39 higher gives its general heading, as 5314 "Trace and Density
// Panel {0}" and 5353 "Trace and Density Plots". Arguments need not appear in rising order: 5110
// with a name, 40 and 960 reads "40 draws of ... use the other 960". In 5977 {0} is a percentage
// (50), in 5951 a fraction (0.5).
constexpr OutputCatalogEntry kGroup943[] = {
    {5110, "{1} draws of {0} are missing or not finite; the statistics use the other {2}."},
    {5111, "Every draw of {0} is missing; its posterior statistics are missing."},
    {5201, "Posterior Correlation Matrix"},
    {5202, "Posterior Covariance Matrix"},
    {5203, "Posterior Diagnostics"},
    {5204, "Posterior Correlation Matrix"},
    {5205, "Posterior Covariance Matrix"},
    {5206, "Monte Carlo Standard Errors"},
    {5207, "Posterior Summaries"},
    {5208, "Parameter"},
    {5209, "Posterior Intervals"},
    {5210, "Geweke Diagnostics"},
    {5211, "Heidelberger-Welch Diagnostics"},
    {5212, "Raftery-Lewis Diagnostics"},
    {5213, "Effective Sample Sizes"},
    {5214, "Posterior Autocorrelations"},
    {5215, "Stationarity Test"},
    {5216, "Half-width Test"},
    {5217, "The sample is too small for the Raftery-Lewis diagnostic: {0} were drawn."},
    {5218, "Gelman-Rubin Diagnostics"},
    {5219,
     "The Gelman-Rubin diagnostic compares two or more chains and the sample has {0}; its "
     "values are missing."},
    {5312, "Diagnostics for {0}"},
    {5313, "Trace and Autocorrelation Panel {0}"},
    {5314, "Trace and Density Panel {0}"},
    {5315, "Autocorrelation and Density Panel {0}"},
    {5316, "Trace Panel {0}"},
    {5317, "Autocorrelation Panel {0}"},
    {5318, "Density Panel {0}"},
    {5319, "Trace of {0}"},
    {5320, "Autocorrelation of {0}"},
    {5321, "Density of {0}"},
    {5350, "Panel {0}"},
    {5351, "Trace, Autocorrelation and Density Plots"},
    {5352, "Trace and Autocorrelation Plots"},
    {5353, "Trace and Density Plots"},
    {5354, "Autocorrelation and Density Plots"},
    {5355, "Trace Plots"},
    {5356, "Autocorrelation Plots"},
    {5357, "Density Plots"},
    {5358, "Trace"},
    {5359, "Autocorrelation"},
    {5360, "Density"},
    {5915,
     "No autocorrelation of {1} up to lag {0} is negligible; its effective sample size sums "
     "them all and may be too large."},
    {5950, "The first fraction of the Geweke diagnostic must lie strictly between 0 and 1 ({0})."},
    {5951, "The last fraction of the Geweke diagnostic must lie strictly between 0 and 1 ({0})."},
    {5952,
     "The first and last fractions of the Geweke diagnostic ({0} and {1}) overlap; their sum "
     "must be below 1."},
    {5953,
     "The stationarity alpha of the Heidelberger-Welch diagnostic must lie strictly between 0 "
     "and 1 ({0})."},
    {5954,
     "The half-width alpha of the Heidelberger-Welch diagnostic must lie strictly between 0 and "
     "1 ({0})."},
    {5955, "The half-width epsilon of the Heidelberger-Welch diagnostic must be positive ({0})."},
    {5957, "The draws of {0} could not be sorted; its HPD intervals are missing."},
    {5958, "The draws of {0} could not be sorted; its Raftery-Lewis diagnostic is missing."},
    {5959,
     "The Raftery-Lewis diagnostic needs at least {1} draws and only {0} are available; it is "
     "not computed."},
    {5964,
     "The indicator chain of {0} never changes state; its Raftery-Lewis diagnostic is "
     "missing."},
    {5965, "The Geweke diagnostic of {0} cannot be computed: its spectral density is zero."},
    {5966,
     "The Heidelberger-Welch diagnostic of {0} cannot be computed: its spectral density is "
     "zero."},
    {5972, "The chain has fewer than {0} draws; the spectral estimates are not computed."},
    {5974, "The chain of {0} has missing values; its spectral density is not estimated."},
    {5976,
     "The spectral density of {0} could not be fitted; its Heidelberger-Welch diagnostic is "
     "missing."},
    {5977, "The last {0} percent of the chain are too short for the Geweke diagnostic."},
    {5978, "The first {0} percent of the chain are too short for the Geweke diagnostic."},
    {5981,
     "The spectral density of the last {0} percent of {1} could not be fitted; its Geweke "
     "diagnostic is missing."},
    {5982,
     "The spectral density of the first {0} percent of {1} could not be fitted; its Geweke "
     "diagnostic is missing."},
    {5983, "The retained draws of {0} have missing values; the half-width test is not done."},
    {5985,
     "The spectral density of the retained draws of {0} could not be fitted; the half-width "
     "test is not done."},
    {5986, "Fewer than {1} retained draws of {0}; the half-width test is not done."},
    {5987, "No memory for the posterior statistics."},
    {5989, "The second half of the chain is too short for the Heidelberger-Welch diagnostic."},
    {5990, "The Raftery-Lewis quantile must lie strictly between 0 and 1 ({0})."},
    {5991, "The Raftery-Lewis accuracy must be positive ({0})."},
    {5992, "The Raftery-Lewis probability must lie strictly between 0 and 1 ({0})."},
    {5993, "The Raftery-Lewis epsilon must lie strictly between 0 and 1 ({0})."},
    {5994, "The Geweke alpha must lie strictly between 0 and 1 ({0})."},
};

}  // namespace

// The function stands outside the unnamed namespace because limdepCatalogEntries in the other
// catalogue links to it, while the tables keep internal linkage and are reached only through the
// spans returned here. A span owns nothing; it views a constexpr array with static storage, so the
// result stays valid for the whole run and must not be freed.
std::span<const OutputCatalogEntry> bayesCatalogEntries(int32_t group) {
  // The array converts to a span that takes its length from the array type, here 1. An entry added
  // to the table is therefore counted without any change on this line.
  if (group == 757) return kGroup757;
  if (group == 943) return kGroup943;
  // An unknown group gives a span of length 0 rather than an error, so a caller has to test for
  // emptiness before it reads a first entry.
  return {};
}

}  // namespace host
