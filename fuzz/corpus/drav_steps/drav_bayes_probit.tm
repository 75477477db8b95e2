proc drav data=ex.swisslabor;
   model participation = income age education youngkids oldkids / discrete;
   bayes nbi=1000 nmc=10000 seed=20261219 ntrds=4 outpost=post simtime;
   prior _regressors ~ normal(mean=0, var=1e6);
run;
