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
