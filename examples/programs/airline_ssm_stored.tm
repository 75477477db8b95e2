/* The basic structural model of the log airline passengers (a local linear trend, a
   trigonometric monthly season and white noise) evaluated on the stored-model path (VXCMP$),
   then on the main path, both at the variances of EX.AIRLINE_SSM_PARMS (read by INPARM$, in
   the model's parameter order: the season's disturbance variance, the level and slope
   variances, the irregular variance), which are near the estimates of airline_ssm_bsm.tm. The
   two steps show the same likelihood and the same smoothed trend and season, and write the
   same OUT= columns. */
libname ex 'examples/data';

proc ssm data=ex.airline_log inparm$=ex.airline_ssm_parms vxcmp$;
   id date interval=month;
   trend growth(ll) print=smooth;
   state season(1) type=season(length=12) cov(d);
   comp seasonal = season[1] / print=smooth;
   irregular wn;
   model logair = growth seasonal wn;
   eval signal = growth + seasonal;
   output out=work.airline_stored;
run;

proc ssm data=ex.airline_log inparm$=ex.airline_ssm_parms;
   id date interval=month;
   trend growth(ll) print=smooth;
   state season(1) type=season(length=12) cov(d);
   comp seasonal = season[1] / print=smooth;
   irregular wn;
   model logair = growth seasonal wn;
   eval signal = growth + seasonal;
   output out=work.airline_main;
run;
