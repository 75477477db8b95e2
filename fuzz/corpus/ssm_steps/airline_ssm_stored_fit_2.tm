proc ssm data=ex.airline_log_1960_1961 vxcmp$ instore$=work.airlinefit;
   id date interval=month;
   trend growth(ll);
   state season(1) type=season(length=12) cov(d);
   comp seasonal = season[1];
   irregular wn;
   model logair = growth seasonal wn;
   output out=work.airline_scored;
run;
