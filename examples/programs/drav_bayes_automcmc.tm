/* Labor force participation of 872 Swiss women: the probit of drav_bayes_probit.tm (normal
   priors of variance 1e6 on every coefficient), sampled with automatic MCMC tuning. Pilot
   runs find the burn-in by the Heidelberger-Welch stationarity test, lengthening tuning and
   pilot until every parameter passes; sampling runs then grow the sample until every
   parameter has an effective sample size of at least 10000 (TARGETESS=), at most 100000
   iterations per chain (MAXNMC=). The AutoMcmcSummary table shows one row per chain and
   attempt; the final sample is written to the WORK data set post, and its effective sample
   sizes and Heidelberger-Welch tests are shown beside the posterior summaries. */
libname ex 'examples/data';

proc drav data=ex.swisslabor;
   model participation = income age education youngkids oldkids / discrete;
   bayes nbi=1000 nmc=5000 seed=20261219 outpost=post
         automcmc=(accuracy=(targetess=10000 attempts=4) stationarity=(attempts=4) maxnmc=100000)
         diagnostics=(ess heidelberger automcmcsum);
   prior _regressors ~ normal(mean=0, var=1e6);
run;
