proc ssm data=ex.nile inparm$=ex.nile_ssm_parms plots=(maxshock residual ao) stateinfo;
   id date interval=year;
   trend level(rw) checkbreak(overall elementwise) print=(t cov cov1 breakdetail smooth filter);
   irregular wn print=smooth;
   model flow = level wn / print=(filter smooth);
   output out=work.nile_main break(maxnum=3 maxpct=3) maxshock ao(maxnum=3) press;
run;
