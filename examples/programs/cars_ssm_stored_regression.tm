/* The regression estimates of the stored-model path (VXCMP$) beside the main path's: the
   stopping distance of 50 cars on an intercept and the speed as MODEL regressors, with white
   noise of the given variance 236.5 (near the least-squares residual variance), so that the
   model has no parameter to estimate and both steps evaluate it as it stands. Both show the
   least-squares coefficients with their standard errors at that variance. */
libname ex 'examples/data';

proc ssm data=ex.cars vxcmp$;
   id obs;
   intercept = 1;
   irregular wn variance=236.5;
   model dist = intercept speed wn;
run;

proc ssm data=ex.cars;
   id obs;
   intercept = 1;
   irregular wn variance=236.5;
   model dist = intercept speed wn;
run;
