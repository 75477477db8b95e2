/* Presence of H. influenzae in 50 children with otitis media, tested up to five times over 11
   weeks in three treatment arms (examples/data/bacteria.csv): a probit on the week and the arm
   with a child-level random intercept. The likelihood integrates each child's probability over
   the intercept's normal distribution with 1000 Halton points. */
libname ex 'examples/data';

proc drav data=ex.bacteria;
   model y = week drug drugplus / discrete;
   random int / subject=subject method=halton(ndraw=1000);
run;
