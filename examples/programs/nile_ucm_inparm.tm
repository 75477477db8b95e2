/* Start values from a parameter data set: the first step writes the estimates of the Nile's
   local level model with OUTPARM=, the second reads them back with INPARM= as the start values
   of its search (listed among the initial values) and, with LIKELIHOOD=MARGINAL, shows the
   marginal likelihood and its criteria beside the diffuse likelihood. */
libname ex 'examples/data';

proc ucm data=ex.nile noprint;
   id date interval=year;
   model flow;
   irregular;
   level;
   estimate outparm=work.nileparm;
run;

proc ucm data=ex.nile;
   id date interval=year;
   model flow;
   irregular;
   level;
   estimate inparm=work.nileparm likelihood=marginal;
   forecast lead=5;
run;
