/*
 * Rewrites a model description in place so that its component variances, damping factors, cycle
 * frequencies and lag coefficients are held at a value instead of being estimated. One pass takes
 * the components in turn, pairs each with its counterpart in the fitted description by presence
 * flag or list index, and copies the fitted value when there is one. The helpers read a null
 * source as "keep the present value", so without a fit only flags change. Coefficients are written
 * into the copy's own arrays, so these must not be shared with a description that still has to be
 * estimated.
 */
#include "procs/ucm/ucm_fix_estimates.h"

#include <algorithm>

namespace ucm {
namespace {

// A null estimate leaves the value alone, but both flags are still set: the parameter is then
// fixed at whatever the copy already held.
void fixValue(double& value, uint8_t& noest, uint8_t& set, const double* estimate) {
  if (estimate != nullptr) value = *estimate;
  noest = 1;
  set = 1;
}

// The coefficients of `count` lag polynomials, from the fitted ones of the same shape.
void fixPolynomials(UvFilter* polynomials, int32_t count, const UvFilter* fitted,
                    int32_t fittedCount) {
  if (polynomials == nullptr || fitted == nullptr) return;
  for (int32_t f = 0; f < std::min(count, fittedCount); ++f) {
    // The smaller term count bounds the copy on both sides: with 3 terms here and 2 fitted, two
    // coefficients are replaced and the third stays.
    const int32_t terms = std::min(polynomials[f].termCount, fitted[f].termCount);
    if (polynomials[f].coefficients == nullptr || fitted[f].coefficients == nullptr) continue;
    std::copy_n(fitted[f].coefficients, terms, polynomials[f].coefficients);
  }
}

// The entry of a component list of the fitted description, when it has that many.
template <class T>
const T* entry(const T* list, int32_t count, int32_t index) {
  return list != nullptr && index < count ? &list[index] : nullptr;
}

// Seasons of one kind (plain, harmonic-list, block, spline): each one's variance.
template <class Season>
void fixSeasons(Season* seasons, int32_t count, const Season* fitted, int32_t fittedCount) {
  for (int32_t i = 0; seasons != nullptr && i < count; ++i) {
    Season& s = seasons[i];
    const Season* fs = entry(fitted, fittedCount, i);
    fixValue(s.variance, s.noest, s.set, fs != nullptr ? &fs->variance : nullptr);
    s.init_parm = 0;
  }
}

}  // namespace

void ucpFixDescriptionAtEstimates(const UcpGroupResults* results, uv_ucm& u) {
  // The fitted description counts only after an estimation that succeeded; otherwise f is null and
  // each block below falls back to setting flags.
  const uv_ucm* f = results != nullptr && results->estimated != 0 ? results->fittedModel : nullptr;
  auto value = [&](const auto* from, auto member) -> const double* {
    return from != nullptr ? &(from->*member) : nullptr;
  };
  if (u.irregPresent) {
    UvIrregular& r = u.Irregular;
    const UvIrregular* fr = f != nullptr && f->irregPresent ? &f->Irregular : nullptr;
    fixValue(r.variance, r.noest, r.set, value(fr, &UvIrregular::variance));
    if (fr != nullptr) {
      fixPolynomials(r.arPoly, r.narfact, fr->arPoly, fr->narfact);
      fixPolynomials(r.maPoly, r.nmafact, fr->maPoly, fr->nmafact);
    }
    // Set outside the test for a fitted irregular, so the ARMA coefficients are held even when
    // none were copied.
    r.noestar = r.noestsar = r.noestma = r.noestsma = 1;
    r.init_parm = 0;
  }
  if (u.levelPresent) {
    const UvWalk* fl = f != nullptr && f->levelPresent ? &f->Level : nullptr;
    fixValue(u.Level.variance, u.Level.noest, u.Level.set, value(fl, &UvWalk::variance));
    u.Level.init_parm = 0;
  }
  if (u.slopePresent) {
    const UvWalk* fs = f != nullptr && f->slopePresent ? &f->Slope : nullptr;
    fixValue(u.Slope.variance, u.Slope.noest, u.Slope.set, value(fs, &UvWalk::variance));
    u.Slope.init_parm = 0;
  }
  if (u.autoregPresent) {
    UvAutoreg& a = u.Autoreg;
    const UvAutoreg* fa = f != nullptr && f->autoregPresent ? &f->Autoreg : nullptr;
    fixValue(a.rho, a.noest_rho, a.set_rho, value(fa, &UvAutoreg::rho));
    fixValue(a.variance, a.noest_variance, a.set_variance, value(fa, &UvAutoreg::variance));
    a.init_parm = 0;
  }
  if (u.deplagsPresent) {
    if (f != nullptr && f->deplagsPresent)
      fixPolynomials(u.Deplags.filt, u.Deplags.nfactor, f->Deplags.filt, f->Deplags.nfactor);
    // One flag holds the coefficients of all the lag factors together.
    u.Deplags.noest = 1;
    u.Deplags.init_parm = 0;
  }
  fixSeasons(u.Season, u.nseason, f != nullptr ? f->Season : nullptr,
             f != nullptr ? f->nseason : 0);
  fixSeasons(u.TrSeason, u.ntrseason, f != nullptr ? f->TrSeason : nullptr,
             f != nullptr ? f->ntrseason : 0);
  fixSeasons(u.BlockSeason, u.nbseason, f != nullptr ? f->BlockSeason : nullptr,
             f != nullptr ? f->nbseason : 0);
  fixSeasons(u.SplineSeason, u.nsplseason, f != nullptr ? f->SplineSeason : nullptr,
             f != nullptr ? f->nsplseason : 0);
  for (int32_t i = 0; u.Cycle != nullptr && i < u.ncycle; ++i) {
    UvCycle& c = u.Cycle[i];
    const UvCycle* fc = f != nullptr ? entry(f->Cycle, f->ncycle, i) : nullptr;
    fixValue(c.rho, c.noest_rho, c.set_rho, value(fc, &UvCycle::rho));
    // The stored value is the frequency lambda, but its flags carry the period's name: fixing one
    // fixes the other.
    fixValue(c.lambda, c.noest_period, c.set_period, value(fc, &UvCycle::lambda));
    fixValue(c.variance, c.noest_variance, c.set_variance, value(fc, &UvCycle::variance));
    c.init_parm = 0;
  }
  // Random regressors (and random spline regressors) carry their coefficient's variance.
  for (int32_t i = 0; u.inputInfo != nullptr && i < u.nindep; ++i) {
    UvInputInfo& x = u.inputInfo[i];
    // Regressors that are not random are passed over with their flags untouched.
    if (!x.Random) continue;
    const UvInputInfo* fx = f != nullptr ? entry(f->inputInfo, f->nindep, i) : nullptr;
    fixValue(x.variance, x.noest, x.set, value(fx, &UvInputInfo::variance));
    x.init_parm = 0;
  }
}

}  // namespace ucm
