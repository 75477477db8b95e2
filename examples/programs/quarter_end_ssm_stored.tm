/* A monthly flow observed only at the end of each quarter (EX.QUARTER_END_FLOW, the simulated
   series of tests/e2e/run_ssm_aggregate_reference.py): a random walk level (variance 0.25)
   with white noise (variance 0.09), evaluated as given on the stored-model path (VXCMP$) and
   then on the main path. Both show the one-step-ahead forecasts of the eight observed months
   and the smoothed level at the sixteen missing ones, with the same values. */
libname ex 'examples/data';

proc ssm data=ex.quarter_end_flow vxcmp$;
   trend lv(rw) variance=0.25;
   irregular wn variance=0.09;
   model y = lv wn / print=(filter smooth);
run;

proc ssm data=ex.quarter_end_flow;
   trend lv(rw) variance=0.25;
   irregular wn variance=0.09;
   model y = lv wn / print=(filter smooth);
run;
