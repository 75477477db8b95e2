/* Quarterly UK gas consumption (1960-1986) on the log scale, taken by the program: a local
   linear trend, a quarterly trigonometric season whose variance is a transformed parameter, and
   white noise. */
libname ex 'examples/data';

proc ssm data=ex.ukgas;
   id date interval=qtr;
   parms lvseason;
   loggas = log(gas);
   vseason = exp(lvseason);
   trend growth(ll);
   state season(1) type=season(length=4) cov(i)=(vseason);
   comp seasonal = season;
   irregular wn;
   model loggas = growth seasonal wn;
   output out=work.ukgas_ssm;
run;
