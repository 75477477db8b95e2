/* Every table of the stored-model path (VXCMP$) on the Nile local level model at the fixed
   variances of EX.NILE_SSM_PARMS (INPARM$: level 1469.1, irregular 15098.5), each step followed
   by the same step on the main path at the same variances, which shows the same tables with the
   same values. The first pair writes the level as a TREND item: the state summaries
   (STATEINFO), the fit tables, the level's system matrices, the additive-outlier and maximal
   state shock summaries, PRESS, the one-step-ahead forecasts of the flow (with a note that it
   has no missing values to smooth), the filtered and smoothed level and irregular, the level's
   break summaries and break detail tables (the fall of the level shows as the break of 1899),
   and, with PLOTS=, the prediction-error, outlier and shock diagnostics of the HTML report. The
   second pair writes the same level as a one-element STATE block with its matrices and its
   break statistics in the peak form (BREAKPEAKS). */
libname ex 'examples/data';

proc ssm data=ex.nile inparm$=ex.nile_ssm_parms vxcmp$ plots=(maxshock residual ao) stateinfo;
   id date interval=year;
   trend level(rw) checkbreak(overall elementwise) print=(t cov cov1 breakdetail smooth filter);
   irregular wn print=smooth;
   model flow = level wn / print=(filter smooth);
   output out=work.nile_stored break(maxnum=3 maxpct=3) maxshock ao(maxnum=3) press;
run;

proc ssm data=ex.nile inparm$=ex.nile_ssm_parms plots=(maxshock residual ao) stateinfo;
   id date interval=year;
   trend level(rw) checkbreak(overall elementwise) print=(t cov cov1 breakdetail smooth filter);
   irregular wn print=smooth;
   model flow = level wn / print=(filter smooth);
   output out=work.nile_main break(maxnum=3 maxpct=3) maxshock ao(maxnum=3) press;
run;

proc ssm data=ex.nile inparm$=ex.nile_ssm_parms vxcmp$ breakpeaks;
   id date interval=year;
   state lv(1) t(g)=(1) cov(d) a1(1) checkbreak(overall elementwise) print=(t cov cov1 breakdetail);
   comp level = lv[1] / print=smooth;
   irregular wn;
   model flow = level wn;
   output break(maxnum=3 maxpct=3);
run;

proc ssm data=ex.nile inparm$=ex.nile_ssm_parms breakpeaks;
   id date interval=year;
   state lv(1) t(g)=(1) cov(d) a1(1) checkbreak(overall elementwise) print=(t cov cov1 breakdetail);
   comp level = lv[1] / print=smooth;
   irregular wn;
   model flow = level wn;
   output break(maxnum=3 maxpct=3);
run;
