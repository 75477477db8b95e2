/* Labor force participation of 872 Swiss women: a probit model of participation on non-labor
   income, age, education and the numbers of young and older children, estimated by maximum
   likelihood and then sampled from its posterior (normal priors of variance 1e6 on every
   coefficient, four chains of 10000 draws on four threads). The posterior sample is written
   to the WORK data set post. */
libname ex 'examples/data';

proc drav data=ex.swisslabor;
   model participation = income age education youngkids oldkids / discrete;
   bayes nbi=1000 nmc=10000 seed=20261219 ntrds=4 outpost=post simtime;
   prior _regressors ~ normal(mean=0, var=1e6);
run;
