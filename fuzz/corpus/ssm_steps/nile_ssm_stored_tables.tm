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
