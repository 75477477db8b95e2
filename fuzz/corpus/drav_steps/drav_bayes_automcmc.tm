proc drav data=ex.swisslabor;
   model participation = income age education youngkids oldkids / discrete;
   bayes nbi=1000 nmc=5000 seed=20261219 outpost=post
         automcmc=(accuracy=(targetess=2000 attempts=4) stationarity=(attempts=4) maxnmc=100000)
         diagnostics=(ess heidelberger automcmcsum);
   prior _regressors ~ normal(mean=0, var=1e6);
run;
