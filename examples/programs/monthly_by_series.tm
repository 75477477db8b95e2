/* Basic structural models of three monthly series, one BY group each: airline passengers,
   UK drivers killed or seriously injured, and US accidental deaths. */
libname ex 'examples/data';
title 'Basic structural models by series';

proc ucm data=ex.monthly_series;
   by series;
   id date interval=month;
   model value;
   irregular;
   level;
   slope;
   season length=12 type=trig;
   estimate outest=work.bsm_est;
   forecast lead=12 outfor=work.bsm_for;
run;
