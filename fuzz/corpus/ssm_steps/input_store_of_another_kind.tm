proc ssm data=ex.nile_1871_1950 inparm$=ex.nile_ssm_parms vxcmp$ outstore$=work.nilefit;
   id date interval=year;
   trend level(rw);
   irreguIlar wn;
   model flow = level wn;
run;

proc ssm data=ex.nile_1951_1970 vxcmp$ instore$=work.nilefit;
   id date interval=year;
   trend level(rw);
   irregu-ar wn;
   model flow = level wn;
run;
