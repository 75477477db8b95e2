// The damped rotation of a cycle or a harmonic: the 2 by 2 transition block
//   rho [ cos l  sin l ]
//       [-sin l  cos l ]
// that turns a state pair by the angle l (the frequency per unit of time) and shrinks it by the
// damping rho. A trigonometric season's harmonic is the undamped case rho = 1 (rho cos l is then
// cos l itself, bit for bit). The block is fixed by its first row (c, s) = rho (cos l, sin l);
// its second row is (-s, c). So are its derivatives by rho and by l, which have the same form.
// Every builder of cycle and season rows (the UCM engine's and the state space procedure's)
// takes the pair from here.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

// The first row (c, s) of a rotation block [c s; -s c].
struct DampedRotation {
  double c;
  double s;
};

// rho (cos l, sin l).
inline DampedRotation ssnDampedRotation(double rho, double lambda) {
  return {rho * std::cos(lambda), rho * std::sin(lambda)};
}

// The derivative of the block by rho: (cos l, sin l).
inline DampedRotation ssnDampedRotationByDamping(double lambda) {
  return {std::cos(lambda), std::sin(lambda)};
}

// The derivative of the block by l: rho (-sin l, cos l).
inline DampedRotation ssnDampedRotationByFrequency(double rho, double lambda) {
  return {-rho * std::sin(lambda), rho * std::cos(lambda)};
}

// The undamped rotation of harmonic j of a season of length s, by the angle 2 pi j / s (the
// harmonic j = s / 2 of an even season is the single state -1 instead of a pair).
inline DampedRotation ssnHarmonicRotation(int32_t j, int32_t s) {
  return ssnDampedRotation(1.0, 2.0 * std::numbers::pi * j / s);
}
