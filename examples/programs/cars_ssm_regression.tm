/* Stopping distance of 50 cars on their speed as a regression-only state space model: an
   intercept and the speed as regressors and white noise for the error, so that the model has no
   state, only the two diffuse regression coefficients. Its noise variance is the least-squares
   residual variance (RSS / (n - 2)). */
libname ex 'examples/data';

proc ssm data=ex.cars;
   id obs;
   intercept = 1;
   irregular wn;
   model dist = intercept speed wn;
run;
