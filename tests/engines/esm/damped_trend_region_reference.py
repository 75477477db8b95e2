# The admissible region of the damped-trend smoothing model, for
# EsmTrendModels.DampedTrendRegionNearItsEdges: the characteristic polynomial of the error form,
# z^2 + b z + c with b = -(1 + phi - alpha - alpha gamma phi) and c = phi (1 - alpha), must have
# both roots inside the unit circle. By the Jury (Schur-Cohn) conditions that is
#   P(1)  = alpha (1 - phi + gamma phi)              > 0   (no root at or beyond +1)
#   P(-1) = (1 + phi)(2 - alpha) - alpha gamma phi   > 0   (no root at or beyond -1)
#   |c|   = |phi (1 - alpha)|                        < 1   (no complex pair on or beyond the circle)
# Each point below is printed with both tests: the largest root modulus (numpy) and the
# conditions, which agree.
import numpy as np

points = [
    (0.5, -1 + 1e-6, 0.5), (0.5, -1.0, 0.5), (0.5, -1 - 1e-6, 0.5),
    (1.0, 2 - 1e-6, 1.0), (1.0, 2.0, 1.0), (1.0, 2 + 1e-6, 1.0),
    (0.5, 1.0, 2 - 1e-6), (0.5, 1.0, 2.0), (0.5, 1.0, 2 + 1e-6),
    (1.9, 0.05, 1.0), (2.0, 0.0, 1.0), (0.2, 0.1, 0.98),
]
for a, g, p in points:
    b = -(1 + p - a - a * g * p)
    c = p * (1 - a)
    modulus = max(abs(np.roots([1.0, b, c])))
    jury = a * (1 - p + g * p) > 0 and (1 + p) * (2 - a) - a * g * p > 0 and abs(c) < 1
    print(f"alpha={a!r} gamma={g!r} phi={p!r}: max |root| = {modulus:.9f}, admissible = {int(jury)}")
