/* Is education endogenous in the wage equation of the 428 working women of the PSID 1975
   sample? The log hourly wage on education and a quadratic in experience, education on the
   quadratic, the other family income and age, the two errors correlated (_Rho). ENDOTEST adds
   the residual of education's own equation to the wage equation, refits it alone and tests the
   residual's coefficient by a Wald test (2.87, p = 0.090); OVERID refits both equations with the
   other family income as a regressor of the wage too and tests its coefficient by a likelihood
   ratio (0.07, p = 0.79): the income is a valid excluded instrument. Data: psid1976_lwage.csv. */
libname ex 'examples/data';

proc drav data=ex.psid1976_lwage;
   model lwage = education experience expersq / endotest(education) overid(education.nwifeinc);
   model education = experience expersq nwifeinc age;
run;
