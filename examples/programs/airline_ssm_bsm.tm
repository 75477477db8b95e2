/* The basic structural model of the log airline passengers (1949-1960): a local linear trend, a
   trigonometric monthly season and white noise, the variances estimated; the smoothed trend and
   season are shown with their plots. */
libname ex 'examples/data';

proc ssm data=ex.airline_log;
   id date interval=month;
   trend growth(ll) print=smooth;
   state season(1) type=season(length=12) cov(d);
   comp seasonal = season[1] / print=smooth;
   irregular wn;
   model logair = growth seasonal wn;
   eval signal = growth + seasonal;
   output out=work.airline_ssm;
run;
