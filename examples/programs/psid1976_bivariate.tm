/* Labor supply of 753 married women (PSID 1975): a bivariate probit of whether a woman works and
   whether she went to college, their errors correlated. Working depends on her age, education,
   the numbers of young and older children and whether she lives in a city; college on her age
   and her mother's and father's education. Newton-Raphson steps, the correlation _Rho listed
   with the coefficients, and the covariance and correlation matrices of the estimates. */
libname ex 'examples/data';

proc drav data=ex.psid1976 method=nra covb corrb;
   class city;
   model participation = age education youngkids oldkids city / discrete;
   model college = age meducation feducation / discrete;
run;
