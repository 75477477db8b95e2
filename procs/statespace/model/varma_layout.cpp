// A VARMA block's transition pattern and coefficient parameters.
#include "procs/statespace/model/varma_layout.h"

#include <vector>

namespace ssm {
namespace {

// The angle numbers of a full side whose parameters start at `first`: k factors, then the
// k(k-1)/2 angles of the first orthogonal factor, then those of the second. A side without
// orthogonal factors (diagonal, given or absent) has no records to number.
void numberAngles(SspLowerPattern* u, SspLowerPattern* v, int32_t first, int32_t k) {
  const int32_t angles = k * (k - 1) / 2;
  if (u != nullptr) u->firstAngle = first + k;
  if (v != nullptr) v->firstAngle = first + k + angles;
}

}  // namespace

bool sspLayVarmaBlock(SspVarmaSpec& v, int32_t b, int32_t w, const SspVarmaLayoutSink& sink) {
  const int32_t sub = v.subKind;
  const bool fullAr = sub == 1 || sub == 5 || sub == 7;
  const bool diagonalAr = sub == 2 || sub == 6 || sub == 8;
  const int32_t arRow = sub >= 5 ? b + w : b;  // first state of the AR part
  v.arFirstParm = sink.nextParm(sink.user);
  numberAngles(v.arPattern, v.arPattern2, v.arFirstParm, w);
  // The MA part's shift rows come first when the block carries one.
  if (sub >= 3)
    for (int32_t i = 0; i < w; ++i) {
      const SparseEntry shift{b + w + i, 1.0};
      sink.rows.put(b + i, &shift, 1);
    }
  std::vector<SparseEntry> row(static_cast<size_t>(w > 0 ? w : 0));
  if (fullAr) {
    const bool given = v.arValuesGiven != 0 && v.arValues != nullptr;
    for (int32_t i = 0; i < w; ++i) {
      for (int32_t j = 0; j < w; ++j) {
        row[j] = {arRow + j, given ? v.arValues[static_cast<int64_t>(i) * w + j] : 0.0};
        if (!given && !sink.arParm(sink.user, arRow, i * w + j, arRow + j)) return false;
      }
      sink.rows.put(arRow + i, row.data(), w);
    }
  } else if (diagonalAr) {
    for (int32_t i = 0; i < w; ++i) {
      double x = 0.0;
      if (v.arIdentity != 0) {
        x = 1.0;
      } else if (v.arValuesGiven != 0 && v.arValues != nullptr) {
        x = v.arValues[i];
      } else if (!sink.arParm(sink.user, arRow, i, arRow + i)) {
        return false;
      }
      const SparseEntry entry{arRow + i, x};
      sink.rows.put(arRow + i, &entry, 1);
    }
  }
  v.maFirstParm = sink.nextParm(sink.user);
  numberAngles(v.maPattern, v.maPattern2, v.maFirstParm, w);
  if (sub >= 3 && v.q > 0 && v.maValuesGiven == 0 && v.maIdentity == 0) {
    const int32_t count = v.maDiagonal != 0 ? w : w * w;
    for (int32_t e = 0; e < count; ++e)
      if (!sink.maParm(sink.user, arRow, e)) return false;
  }
  return true;
}

}  // namespace ssm
