proc drav data=ex.truncated_trivariate ndraw=100 seed=20261219;
   model y1 = x1 / truncated(lb=0);
   model y2 = x2 / truncated(ub=2);
   model y3 = x1 x3 / truncated(lb=0);
run;
