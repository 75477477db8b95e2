/* A state regression on PROC SSM's stored-model path (VXCMP$) and then on the main path: the
   Nile level as a one-element STATE block whose transition into 1899 adds a coefficient times
   a pulse (W(G)=), the fall of the flow when the Aswan dam was built. At the given variances
   (level 1469.1, irregular 15099) both paths show the same State Regression Estimates row
   (the step, about -315.7 with standard error 97.6), the same likelihood and the same smoothed
   level. */
libname ex 'examples/data';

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
