/* A local level model of the annual Nile flow at Aswan (1871-1970). */
libname ex 'examples/data';

proc ucm data=ex.nile;
   id date interval=year;
   model flow;
   irregular;
   level;
   estimate outest=work.nile_est;
   forecast lead=10 outfor=work.nile_for;
run;
