/* Labor supply of 753 married women (PSID 1975): a trivariate probit of whether a woman works,
   whether she went to college and whether her husband did, the three errors jointly normal with
   one correlation per pair (_Rho.participation.college and the others). The joint
   probabilities are simulated integrals, 100 antithetic pairs of draws per observation from
   the stream of SEED=, the same draws at every evaluation, so that the simulated likelihood is
   a smooth function of the parameters; quasi-Newton steps. */
libname ex 'examples/data';

proc drav data=ex.psid1976 ndraw=100 seed=20261218;
   class city;
   model participation = age education youngkids oldkids / discrete;
   model college = age meducation feducation / discrete;
   model hcollege = hage meducation feducation city / discrete;
run;
