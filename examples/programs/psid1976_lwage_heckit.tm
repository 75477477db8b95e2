/* Wage offers of 753 married women (PSID 1975) by Heckman's two-step method: the participation
   probit on non-wife income, education, experience, age and the numbers of young and older
   children, then the log hourly wage of the 428 women who work regressed on education, a
   quadratic in experience and the inverse Mills ratio of the probit (_lwage.lambda), with
   Heckman's corrected covariance of the estimates. Wooldridge (Econometric Analysis of Cross
   Section and Panel Data, example 17.5) reports 0.109 (0.016) for education and 0.032 (0.134)
   for the ratio. Data: psid1976_lwage.csv. */
libname ex 'examples/data';

proc drav data=ex.psid1976_lwage heckit method=nra covb;
   model participation = nwifeinc education experience expersq age youngkids oldkids / discrete;
   model lwage = education experience expersq / select(participation='yes');
run;
