/* The airline passengers of each fiscal quarter of a company whose fiscal year starts in
   February: the quarters are a custom interval, defined by the data set ex.fiscal_quarters
   (BEGIN, END, SEASON) through the option INTERVALDS. A basic structural model with a season
   of four quarters; NLOPTIONS sets the optimizer's iteration limit and convergence. */
libname ex 'examples/data';
options intervalds=(fiscalq=ex.fiscal_quarters);

proc ucm data=ex.airline_fiscal;
   id date interval=fiscalq;
   model passengers;
   irregular;
   level;
   slope;
   season length=4 type=trig;
   nloptions tech=quanew maxiter=200 gconv=1e-8;
   estimate outest=work.fiscal_est;
   forecast lead=4 outfor=work.fiscal_for;
run;
