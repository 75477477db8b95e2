/* Quarterly totals of a monthly flow (EX.QUARTER_TOTALS, the simulated series of
   tests/e2e/run_ssm_aggregate_reference.py): a random walk level (variance 0.25) with white
   noise (variance 0.09) summed over each quarter, the total observed at the quarter's end and
   the start flag f opening every quarter (DISTRIBUTE). Evaluated as given on the stored-model
   path (VXCMP$) and then on the main path: both use the eight totals, give the diffuse log
   likelihood -12.93820961 and list the same smoothed running totals. */
libname ex 'examples/data';

proc ssm data=ex.quarter_totals vxcmp$;
   trend lv(rw) variance=0.25;
   irregular wn variance=0.09;
   model y = lv wn / distribute(start=f);
run;

proc ssm data=ex.quarter_totals;
   trend lv(rw) variance=0.25;
   irregular wn variance=0.09;
   model y = lv wn / distribute(start=f);
run;
