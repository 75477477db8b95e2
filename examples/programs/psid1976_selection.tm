/* Wage offers of 753 married women (PSID 1975), estimated jointly with their labor force
   participation: the log hourly wage on education and a quadratic in experience, observed only
   for the 428 women who work, and the participation probit on non-wife income, education,
   experience, age and the numbers of young and older children. The correlation of the two
   errors (_Rho) measures the selection; Newton-Raphson finds the maximum. Data:
   psid1976_lwage.csv, made by make_psid1976_lwage.py from psid1976.csv. */
libname ex 'examples/data';

proc drav data=ex.psid1976_lwage method=nra;
   model participation = nwifeinc education experience expersq age youngkids oldkids / discrete;
   model lwage = education experience expersq / select(participation='yes');
run;
