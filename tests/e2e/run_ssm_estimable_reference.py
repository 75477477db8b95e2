# Reference values of the estimability test in run_ssm_datasets_test.cpp: a local level with the
# regressors x1 and x2 = 2 x1, whose coefficients only the data's combination b1 + 2 b2 of them
# identifies. That is the model y = level + g x1 + e with g = b1 + 2 b2; statsmodels smooths it
# with g in the state (diffuse), so the smoothed value of the EVAL x1 + x2 is g-hat x1 with the
# standard error sd(g-hat) |x1|.
#
# Run with /usr/bin/python3 (numpy, statsmodels 0.13).
import numpy as np
import statsmodels.api as sm

x1 = np.array([-0.8019, -1.3244, -0.2484, 0.4204, 1.136, 0.1097, -0.5526, -0.7848, 0.7487,
               1.6348, 0.2728, -1.2333, -0.9583, 1.6, 0.2029, -1.7321, -0.0837, -1.1632,
               -0.6293, -0.488, -0.7133, 0.5534, -0.0631, -0.5894, 0.4096, 0.8299, -1.643,
               -0.2567, -0.9807, -0.1732])
y = np.array([3.4319, 2.3909, 3.8079, 5.3225, 7.1495, 4.1046, 2.7453, 1.7693, 5.219, 6.1713,
              3.9047, 1.3048, 1.1858, 5.9, 3.6557, -1.3015, 2.057, -0.7392, 1.3833, 0.9254,
              0.4582, 2.5547, 2.3217, 0.2014, 1.9914, 3.5229, -1.8937, 1.4865, 0.9259, 2.5142])
m = sm.tsa.UnobservedComponents(y, 'llevel', exog=x1, mle_regression=False,
                                use_exact_diffuse=True)
r = m.smooth([0.25, 0.09])  # irregular, level variances
for t in [0, 14, 29]:
    level, g = r.smoothed_state[0, t], r.smoothed_state[1, t]
    print(t + 1, repr(level), repr(g * x1[t]), repr(np.sqrt(r.smoothed_state_cov[1, 1, t]) * abs(x1[t])))
