proc drav data=ex.swisslabor;
   model participation = income age education youngkids oldkids / discrete;
   bayes nbi=100  auto;
   prior _regressors ~ normal(mean=0, var=1e6);
run;
