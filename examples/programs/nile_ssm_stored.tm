/* The Nile local level model on the stored-model path (VXCMP$): the model is evaluated on the
   flows of 1871-1950 at the level and irregular variances of R's StructTS(Nile, "level")
   (1469.1 and 15098.5, read from the parameter data set EX.NILE_SSM_PARMS by INPARM$) and kept,
   with the state at the end of the data, in the scoring store WORK.NILEFIT (OUTSTORE$); a second
   step scores the flows of 1951-1970 with the stored model (INSTORE$): it filters and smooths
   them from the stored state without estimating. */
libname ex 'examples/data';

proc ssm data=ex.nile_1871_1950 inparm$=ex.nile_ssm_parms vxcmp$ outstore$=work.nilefit;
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
