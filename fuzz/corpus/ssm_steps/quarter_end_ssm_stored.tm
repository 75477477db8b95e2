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
