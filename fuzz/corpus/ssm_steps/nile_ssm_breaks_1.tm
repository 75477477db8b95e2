proc ssm data=ex.nile;
   id date interval=year;
   trend level(rw) checkbreak(overall elementwise) print=breakdetail;
   irregular wn;
   model flow = level wn;
   output break(maxnum=3 maxpct=3);
run;
