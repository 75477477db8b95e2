/* The stopping distance of 50 cars on an intercept and the speed as a fixed STATE block
   (REGFORM: its two elements are regression coefficients, not states), with white noise of
   the given variance 236.5, on the stored-model path (VXCMP$) and on the main path. Both show
   the least-squares coefficients in the Fixed State Estimates table and the same likelihood. */
libname ex 'examples/data';

proc ssm data=ex.cars vxcmp$;
   id obs;
   intercept = 1;
   state b(2) t(i) a1(2) regform;
   comp reg = (intercept speed) * b;
   irregular wn variance=236.5;
   model dist = reg wn;
   output out=work.stored;
run;

proc ssm data=ex.cars;
   id obs;
   intercept = 1;
   state b(2) t(i) a1(2) regform;
   comp reg = (intercept speed) * b;
   irregular wn variance=236.5;
   model dist = reg wn;
   output out=work.main;
run;
