proc ssm data=ex.nile plots=maxshock;
   id date interval=year;
   trend level(rw) print=smooth;
   irregular wn;
   model flow = level wn;
   output out=work.nile_ssm maxshock;
run;
