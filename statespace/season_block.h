// The season blocks of a structural model, in a sparse transition and a loading row.
// A dummy season of length s has s - 1 states: the first is minus the sum of the s - 1 latest
// values (the season sums to zero over s times), the others shift them on,
//   [ -1 -1 ... -1 -1 ]
//   [  1  0 ...  0  0 ]
//   [        ...      ]
//   [  0  0 ...  1  0 ],
// only the first state is disturbed, and the observation loads the first state.
// A trigonometric season carries harmonics j (1 <= j <= s / 2): each a rotation by 2 pi j / s
// of a pair of states, but the Nyquist harmonic j = s / 2 of an even s, which is the single
// state -1; every state is disturbed, and the observation loads the first state of each
// harmonic. With all s / 2 harmonics the season has s - 1 states, as the dummy season has.
// For k parallel series (a multivariate block) each state is k states, as ssnRotationRows lays
// them out. Row writers are as in statespace/rotation_block.h.
#pragma once

#include <cstdint>

#include "statespace/damped_rotation.h"
#include "statespace/rotation_block.h"

// The harmonics of a trigonometric season: list[0..count) ascending, or 1..count without a list.
struct SeasonHarmonics {
  int32_t count;
  const int32_t* list;
  int32_t at(int32_t h) const { return list != nullptr ? list[h] : h + 1; }
};

// The highest harmonic of a season of length s: s / 2 (rounded down).
inline int32_t ssnHighestHarmonic(int32_t s) { return s / 2; }

// All the harmonics 1..s/2 of a season of length s.
inline SeasonHarmonics ssnAllHarmonics(int32_t s) { return {ssnHighestHarmonic(s), nullptr}; }

// The harmonics of a season of length s given by a list of `count` (all of them without one).
inline SeasonHarmonics ssnSeasonHarmonics(int32_t s, int32_t count, const int32_t* list) {
  return count > 0 && list != nullptr ? SeasonHarmonics{count, list} : ssnAllHarmonics(s);
}

// True for the Nyquist harmonic j = s / 2 of an even season length s.
inline bool ssnIsNyquistHarmonic(int32_t j, int32_t s) { return s % 2 == 0 && 2 * j == s; }

// The states of harmonic j of a season of length s: 1 for the Nyquist harmonic, else 2.
inline int32_t ssnHarmonicStates(int32_t j, int32_t s) {
  return ssnIsNyquistHarmonic(j, s) ? 1 : 2;
}

// The states of a trigonometric season of length s with the harmonics h (per series).
inline int64_t ssnTrigSeasonStates(int32_t s, SeasonHarmonics h) {
  int64_t states = 0;
  for (int32_t q = 0; q < h.count; ++q) states += ssnHarmonicStates(h.at(q), s);
  return states;
}

// The states of a season that carry its disturbance, of the `states` it has: all of a
// trigonometric season's, the first of a dummy season's.
inline int32_t ssnSeasonDisturbedStates(bool trigonometric, int32_t states) {
  if (states < 1) return 0;
  return trigonometric ? states : 1;
}

// The rows of a trigonometric season of length s with the harmonics h for k parallel series from
// state `first`; returns the states they cover.
template <class RowWriter>
int32_t ssnTrigSeasonRows(RowWriter& w, int32_t first, int32_t k, int32_t s, SeasonHarmonics h) {
  int32_t o = first;
  for (int32_t q = 0; q < h.count; ++q) {
    const int32_t j = h.at(q);
    if (ssnIsNyquistHarmonic(j, s)) {
      for (int32_t i = 0; i < k; ++i) {
        w.row(o + i);
        w.add(o + i, -1.0);
      }
      o += k;
      continue;
    }
    ssnRotationRows(w, o, k, ssnHarmonicRotation(j, s));
    o += 2 * k;
  }
  return o - first;
}

// The s - 1 rows of a dummy season of length s from state `first`.
template <class RowWriter>
void ssnDummySeasonRows(RowWriter& w, int32_t first, int32_t s) {
  w.row(first);
  for (int32_t j = 0; j < s - 1; ++j) w.add(first + j, -1.0);
  for (int32_t j = 1; j < s - 1; ++j) {
    w.row(first + j);
    w.add(first + j - 1, 1.0);
  }
}

// The ones of a trigonometric season (one series) in a loading row: at the first state of each
// harmonic.
inline void ssnTrigSeasonLoading(double* row, int32_t first, int32_t s, SeasonHarmonics h) {
  int32_t o = first;
  for (int32_t q = 0; q < h.count; ++q) {
    row[o] = 1.0;
    o += ssnHarmonicStates(h.at(q), s);
  }
}
