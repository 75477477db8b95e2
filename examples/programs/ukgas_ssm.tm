/* Quarterly UK gas consumption (1960-1986) on the log scale: a local linear trend, a quarterly
   trigonometric season whose disturbance variance is the exponential of the parameter
   lvseason (a programming statement), and white noise. */
libname ex 'examples/data';

proc ssm data=ex.ukgas_log;
   id date interval=qtr;
   parms lvseason -3;
   vseason = exp(lvseason);
   trend growth(ll);
   state season(1) type=season(length=4) cov(i)=(vseason);
   comp seasonal = season[1];
   irregular wn;
   model loggas = growth seasonal wn;
   output out=work.ukgas_ssm;
run;
