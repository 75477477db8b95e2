/* The truncated regression, the half-normal production frontier and the heteroscedastic probit
   of ldv_models.csv that ldv_models_reference.py fits with scipy; run from the repository's top
   folder: build/bin/tidemark run tests/data/limdep/ldv_models.tm */
libname t 'tests/data/limdep';

proc drav data=t.ldv_models method=nra;
   model yt = x1 x2 / truncated(lb=0);
run;

proc drav data=t.ldv_models method=nra;
   model yf = x1 x2 / frontier(type=half production);
run;

proc drav data=t.ldv_models method=nra;
   model yp = x1 x2 / discrete;
   hetero yp ~ z;
run;
