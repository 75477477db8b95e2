proc ssm data=ex.nile vxcmp$;
   id date interval=year;
   pulse = (date = '01jan1899'd);
   state lvl(1) t(i) cov(d)=(1469.1) a1(1) w(g)=(pulse);
   comp level = lvl[1] / print=smooth;
   irregular wn variance=15099;
   model flow = level wn;
run;

proc ssm data=ex.nile;
   id date interval=year;
   pulse = (date = '01jan1899'd);
   state lvl(1) t(i) cov(d)=(1469.1) a1(1) w(g)=(pulse);
   comp level = lvl[1] / print=smooth;
   irregular wn variance=15099;
   model flow = level wn;
run;
