proc ssm data=ex.quarter_totals;
   trend lv(rw) variance=0.25;
   irregular wn variance=0.09;
   model y = lv wn / distribute(start=f);
run;
