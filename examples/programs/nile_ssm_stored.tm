/* The Nile local level model on the stored-model path (VXCMP$): the model is fitted to the
   flows of 1871-1950 and kept, with the state at the end of the data, in the scoring store
   WORK.NILEFIT (OUTSTORE$); a second step scores the flows of 1951-1970 with the stored model
   (INSTORE$): it filters and smooths them from the stored state without estimating. */
libname ex 'examples/data';

proc ssm data=ex.nile_1871_1950 vxcmp$ outstore$=work.nilefit;
   id date interval=year;
   trend level(rw);
   irregular wn;
   model flow = level wn;
run;

proc ssm data=ex.nile_1951_1970 vxcmp$ instore$=work.nilefit;
   id date interval=year;
   trend level(rw);
   irregular wn;
   model flow = level wn;
run;
