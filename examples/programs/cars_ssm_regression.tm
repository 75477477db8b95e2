/* Stopping distance of 50 cars on their speed as a regression-only state space model: an
   intercept and the speed as regressors and white noise for the error, so that the model has no
   state, only the two diffuse regression coefficients. Its noise variance is the least-squares
   residual variance (RSS / (n - 2)); the PRESS table gives the sum of squared leave-one-out
   prediction errors. */
libname ex 'examples/data';

proc ssm data=ex.cars;
   id obs;
   intercept = 1;
   irregular wn;
   model dist = intercept speed wn;
   output press;
run;
