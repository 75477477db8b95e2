proc ssm data=ex.airline_log_1949_1959 vxcmp$ outstore$=work.airlinefit
         outparm$=work.airline_fitparm;
   id date interval=month;
   trend growth(ll);
   state season(1) type=season(length=12) cov(d);
   comp seasonal = season[1];
   irregular wn;
   model logair = growth seasonal wn;
run;
