// The numbers each family chooses for the 18-character model code of its proposal.
#include "diagnose/model_codes.h"

#include "framework/model_code.h"

namespace {

// Zero is the value for "cannot tell" in the flags, as it is for an unknown transform digit, so a
// plain no has to be passed as 2 and must not be left at zero.
enum : int32_t { kYes = 1, kNo = 2, kUndecided = 0 };

// Transform codes 0-4 (NONE, LOG, SQRT, LOGIT, BOXCOX) as 1-5; anything else undecided.
int32_t transformDigit(int32_t code) { return code >= 0 && code <= 4 ? code + 1 : 0; }

// Codes outside the cases, 8 among them, give kUndecided. This switch and the one in esmTrendFlag
// are read for the same model code, so a new code has to be entered in both, or one of its two
// flags stays undecided.
int32_t esmSeasonalFlag(int32_t model) {
  switch (model) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 9:
      return kNo;
    case 5:
    case 6:
    case 7:
    case 10:
    case 11:
      return kYes;
    default:
      return kUndecided;
  }
}

// Codes 9 and 10 have a decided seasonal flag but no case here: model 10 gives f1 = 1 and f2 = 0.
int32_t esmTrendFlag(int32_t model) {
  switch (model) {
    case 1:
    case 5:
    case 11:
      return kNo;
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
      return kYes;
    default:
      return kUndecided;
  }
}

}  // namespace

void dgIdmModelCode(int32_t a, int32_t b, int32_t category, char code[18]) {
  moModelCode({.a = a, .b = b, .type = 5, .kind = category, .f1 = kNo, .f2 = kNo, .f3 = kNo}, code);
}

void dgEsmModelCode(const EsmModel& spec, int32_t a, int32_t b, int32_t category, char code[18]) {
  moModelCode({.a = a,
               .b = b,
               .type = 4,
               .kind = category,
               .f1 = esmSeasonalFlag(spec.modelCode),
               .f2 = esmTrendFlag(spec.modelCode),
               .f3 = kNo,
               .g = transformDigit(spec.transformCode)},
              code);
}

void dgArimaModelCode(const ArimaxModel& model, int32_t a, int32_t b, int32_t category,
                      char code[18]) {
  // These values stand when the model has no series or no differencing lags: three times no, and
  // transform digit 0 without a series.
  int32_t seasonal = kNo, trend = kNo, first = kNo;
  int32_t transform = 0;
  if (model.series != nullptr) {
    transform = transformDigit(model.series->transform.code);
    const SpecDifferencing* d = model.series->differencing;
    if (d != nullptr && d->factorCount > 0 && d->orders != nullptr) {
      bool zero = false, aboveTwo = false, positive = false, one = false;
      for (int32_t i = 0; i < d->factorCount; ++i) {
        const int32_t lag = d->orders[i];
        zero = zero || lag == 0;
        aboveTwo = aboveTwo || lag > 2;
        positive = positive || lag > 0;
        one = one || lag == 1;
      }
      // A zero lag outranks a lag above 2, which alone leaves the seasonal flag open. Lags 1 and
      // 12 give seasonal 0, trend 1, first 1; lag 2 alone gives 2, 1, 2.
      seasonal = zero ? kYes : aboveTwo ? kUndecided : kNo;
      trend = positive ? kYes : kNo;
      first = one ? kYes : kNo;
    }
  }
  moModelCode({.a = a,
               .b = b,
               .type = 2,
               .kind = category,
               .f1 = seasonal,
               .f2 = trend,
               .f3 = first,
               .g = transform,
               .h = model.inputCount},
              code);
}

void dgUcmModelCode(const UcmModel& model, int32_t a, int32_t b, int32_t category, char code[18]) {
  // The first transform is taken as that of the dependent.
  const int32_t transform = model.transformCount > 0 && model.transforms != nullptr
                                ? transformDigit(model.transforms[0].code)
                                : 0;
  const UcmComponents* c = model.components;
  const bool season = c != nullptr && (c->seasonCount > 0 || c->blockSeasonCount > 0);
  const bool slope = c != nullptr && c->slopePresent != 0;
  // The transforms after the first count as one per regressor: three transforms give 2 regressors,
  // one or none gives 0.
  const int32_t regressors = model.transformCount > 1 ? model.transformCount - 1 : 0;
  moModelCode({.a = a,
               .b = b,
               .type = 3,
               .kind = category,
               .f1 = season ? kYes : kNo,
               .f2 = slope ? kYes : kNo,
               .f3 = kNo,
               .g = transform,
               .h = regressors},
              code);
}
