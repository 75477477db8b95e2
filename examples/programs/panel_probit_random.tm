/* A probit model of a binary outcome observed six times for each of 300 simulated subjects, with
   a subject-level random intercept: the likelihood integrates each subject's probability over
   the intercept's normal distribution with 200 Halton draws. */
libname ex 'examples/data';

proc drav data=ex.panel_probit;
   model y = x d / discrete;
   random int / subject=subject method=halton(ndraw=200);
run;
