/* UK car drivers killed or seriously injured, 1969 to 1984, on the log scale: a random walk
   level, a coefficient on the seat-belt law (February 1983) that may drift once the law is in
   force, and the monthly pattern as a spline regression on the calendar month whose
   coefficients may change over the years. The coefficient tables and plots show how the law's
   effect and the spline coefficients moved; OUTFOR= also carries the month spline's smoothed
   effect (month_SplEffect, STOREEFFECT) with its variance; the GLS residuals are written to
   OUTGLS=. With bootstrap(nrep=...) on the FORECAST statement the coefficients' variances are
   bootstrapped along with the components'. */
libname ex 'examples/data';

proc ucm data=ex.ukdriverdeaths_month;
   id date interval=month;
   model logdeaths;
   irregular;
   level;
   randomreg law / print=(smooth filter) plot=(smooth filter);
   splinereg month knots=(3 6 9) degree=2 print=smooth plot=smooth storeeffect;
   estimate glsresid outgls=work.ukdd_gls;
   forecast lead=12 outfor=work.ukdd_for;
run;
