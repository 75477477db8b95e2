/* Structural breaks in the level of the annual Nile flow at Aswan (1871-1970): the local level
   model with a break check on its level. The break statistics are the standardized smoothed
   level disturbances; the summaries list the three largest, then (PROC option BREAKPEAKS) one
   row per run of significant years, and the detail tables every year. The fall of the level at
   the turn of the century shows as the break of 1899. The last step writes the same level as a
   one-element STATE block, with the same break statistics. */
libname ex 'examples/data';

proc ssm data=ex.nile;
   id date interval=year;
   trend level(rw) checkbreak(overall elementwise) print=breakdetail;
   irregular wn;
   model flow = level wn;
   output break(maxnum=3 maxpct=3);
run;

proc ssm data=ex.nile breakpeaks;
   id date interval=year;
   trend level(rw) checkbreak;
   irregular wn;
   model flow = level wn;
   output break(maxnum=3 maxpct=3);
run;

proc ssm data=ex.nile;
   id date interval=year;
   state lv(1) t(g)=(1) cov(d) a1(1) checkbreak(overall elementwise);
   comp level = lv[1];
   irregular wn;
   model flow = level wn;
   output break(maxnum=3 maxpct=3);
run;
