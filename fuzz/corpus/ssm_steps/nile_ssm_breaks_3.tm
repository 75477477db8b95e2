proc ssm data=ex.nile;
   id date interval=year;
   state lv(1) t(g)=(1) cov(d) a1(1) checkbreak(overall elementwise);
   comp level = lv[1];
   irregular wn;
   model flow = level wn;
   output break(maxnum=3 maxpct=3);
run;
