/* Technical efficiency of 400 farms: a Cobb-Douglas production frontier in logs, log output on
   log land and log labour, with normal noise and half-normal inefficiency, fitted by the default
   quasi-Newton search; the second step fits the exponential form. TE1 is the expected
   efficiency E[exp(-u) | e] of each farm. */
libname ex 'examples/data';

proc drav data=ex.farm_frontier;
   model logoutput = logland loglabour / frontier(type=half production);
   output out=work.efficiency te1;
run;

proc drav data=ex.farm_frontier;
   model logoutput = logland loglabour / frontier(type=exponential production);
run;
