proc ssm data=ex.cars;
   id obs;
   intercept = 1;
   irregular wn variance=236.5;
   model dist = intercept speed wn;
run;
