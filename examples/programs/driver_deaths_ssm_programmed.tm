/* Variances that the programming statements compute from each observation, on the stored-model
   path (VXCMP$) and on the main path: the log UK driver deaths as a random walk level whose
   disturbance variance grows through the year, exp(a) (1 + month / 12), a trigonometric
   monthly season and white noise whose variance doubles once the seat-belt law is in force,
   exp(b) (1 + law). Both steps evaluate the model at a, b and the season variance of
   EX.DRIVER_DEATHS_SSM_PARMS (INPARM$; the named parameters first) and show the same
   likelihood, smoothed level and season, and the same OUT= columns. */
libname ex 'examples/data';

proc ssm data=ex.ukdriverdeaths_month inparm$=ex.driver_deaths_ssm_parms vxcmp$;
   id date interval=month;
   parms a b;
   v = exp(a) * (1 + month / 12);
   w = exp(b) * (1 + law);
   trend level(rw) variance=v print=smooth;
   state season(1) type=season(length=12) cov(d);
   comp seasonal = season[1] / print=smooth;
   irregular wn variance=w;
   model logdeaths = level seasonal wn;
   eval signal = level + seasonal;
   output out=work.deaths_stored;
run;

proc ssm data=ex.ukdriverdeaths_month inparm$=ex.driver_deaths_ssm_parms;
   id date interval=month;
   parms a b;
   v = exp(a) * (1 + month / 12);
   w = exp(b) * (1 + law);
   trend level(rw) variance=v print=smooth;
   state season(1) type=season(length=12) cov(d);
   comp seasonal = season[1] / print=smooth;
   irregular wn variance=w;
   model logdeaths = level seasonal wn;
   eval signal = level + seasonal;
   output out=work.deaths_main;
run;
