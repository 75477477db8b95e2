proc ssm data=ex.nile_1871_1950 inparm$=ex.nile_ssm_parms vxcmp$ outstore$=work.nilefit;
   id date interval=year;
   trend level(rw);
   irregular wn;
   model flow = level wn;
run;
