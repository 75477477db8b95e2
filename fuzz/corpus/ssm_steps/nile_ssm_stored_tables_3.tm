proc ssm data=ex.nile inparm$=ex.nile_ssm_parms vxcmp$ breakpeaks;
   id date interval=year;
   state lv(1) t(g)=(1) cov(d) a1(1) checkbreak(overall elementwise) print=(t cov cov1 breakdetail);
   comp level = lv[1] / print=smooth;
   irregular wn;
   model flow = level wn;
   output break(maxnum=3 maxpct=3);
run;
