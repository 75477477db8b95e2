/* The Nile local level model estimated on the stored-model path (VXCMP$): the level and
   irregular variances are fitted to the flows of 1871-1950 by maximum likelihood (no INPARM$,
   so the path estimates) and the fitted model is kept, with the state at the end of the data,
   in the scoring store WORK.NILEFIT (OUTSTORE$); a second step scores the flows of 1951-1970
   with the stored model and its estimates (INSTORE$): it filters and smooths them from the
   stored state without estimating again. */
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
