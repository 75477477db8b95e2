/* Three jointly normal equations, each observed only inside its truncation region (y1 above 0,
   y2 below 2, y3 above 0): 300 simulated observations (examples/data/
   make_truncated_trivariate.py). The likelihood of an observation is the trivariate normal
   density of its three responses divided by the probability of the truncation region; that
   probability is a simulated integral, 100 antithetic pairs of draws per observation from the
   stream of SEED=, the same draws at every evaluation, so that the simulated likelihood is a
   smooth function of the parameters. */
libname ex 'examples/data';

proc drav data=ex.truncated_trivariate ndraw=100 seed=20261219;
   model y1 = x1 / truncated(lb=0);
   model y2 = x2 / truncated(ub=2);
   model y3 = x1 x3 / truncated(lb=0);
run;
