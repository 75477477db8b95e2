proc ssm data=ex.nile breakpeaks;
   id date interval=year;
   trend level(rw) checkbreak;
   irregular wn;
   model flow = level wn;
   output break(maxnum=3 maxpct=3);
run;
