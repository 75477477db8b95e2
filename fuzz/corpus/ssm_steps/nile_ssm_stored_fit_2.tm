proc ssm data=ex.nile_1951_1970 vxcmp$ instore$=work.nilefit;
   id date interval=year;
   trend level(rw);
   irregular wn;
   model flow = level wn;
run;
