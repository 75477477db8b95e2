/* The basic structural model of the log airline passengers (a local linear trend, a
   trigonometric monthly season and white noise) estimated on the stored-model path (VXCMP$):
   the four variances are fitted to 1949-1959 by maximum likelihood (no INPARM$, so the path
   estimates), written to WORK.AIRLINE_FITPARM (OUTPARM$) and the fitted model is kept, with
   the state at the end of the data, in the scoring store WORK.AIRLINEFIT (OUTSTORE$). A
   second step scores 1960 and the twelve months after it, whose values are missing, with the
   stored model and its estimates (INSTORE$): it filters and smooths 1960 from the stored state
   without estimating again and forecasts 1961; the one-step forecasts, their standard errors
   and the components go to WORK.AIRLINE_SCORED. */
libname ex 'examples/data';

proc ssm data=ex.airline_log_1949_1959 vxcmp$ outstore$=work.airlinefit
         outparm$=work.airline_fitparm;
   id date interval=month;
   trend growth(ll);
   state season(1) type=season(length=12) cov(d);
   comp seasonal = season[1];
   irregular wn;
   model logair = growth seasonal wn;
run;

proc ssm data=ex.airline_log_1960_1961 vxcmp$ instore$=work.airlinefit;
   id date interval=month;
   trend growth(ll);
   state season(1) type=season(length=12) cov(d);
   comp seasonal = season[1];
   irregular wn;
   model logair = growth seasonal wn;
   output out=work.airline_scored;
run;
