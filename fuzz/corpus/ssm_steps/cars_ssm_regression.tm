proc ssm data=ex.cars;
   id obs;
   intercept = 1;
   irregular wn;
   model dist = intercept speed wn;
   output press;
run;
