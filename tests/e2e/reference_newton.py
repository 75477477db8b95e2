"""The last steps of the reference maximum likelihood fits beside the end-to-end tests: Newton
steps on a central-difference gradient and Hessian, and the standard errors at the maximum.

With h_i = 1e-4 max(|t_i|, 1e-2), the gradient is (f(t + h_i e_i) - f(t - h_i e_i)) / (2 h_i) and
the Hessian's (i, j) element (f(t + h_i e_i + h_j e_j) - f(t + h_i e_i - h_j e_j)
- f(t - h_i e_i + h_j e_j) + f(t - h_i e_i - h_j e_j)) / (4 h_i h_j). The standard errors are the
square roots of the diagonal of the inverse of the negative Hessian (f a log likelihood)."""
import numpy as np


def central_derivatives(f, t):
    k = len(t)
    h = 1e-4 * np.maximum(np.abs(t), 1e-2)
    g, H = np.zeros(k), np.zeros((k, k))
    for i in range(k):
        ei = np.zeros(k); ei[i] = h[i]
        g[i] = (f(t + ei) - f(t - ei)) / (2 * h[i])
        for j in range(i, k):
            ej = np.zeros(k); ej[j] = h[j]
            H[i, j] = H[j, i] = (f(t + ei + ej) - f(t + ei - ej) - f(t - ei + ej)
                                 + f(t - ei - ej)) / (4 * h[i] * h[j])
    return g, H


def newton_polish(f, theta, steps=5):
    """theta after `steps` Newton steps on f, with f's gradient there and the standard errors."""
    for _ in range(steps):
        g, H = central_derivatives(f, theta)
        theta = theta - np.linalg.solve(H, g)
    g, H = central_derivatives(f, theta)
    return theta, g, np.sqrt(np.diag(np.linalg.inv(-H)))
