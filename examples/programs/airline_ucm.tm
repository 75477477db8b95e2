/* The basic structural model of the log airline passengers (1949-1960): irregular, level,
   slope and a trigonometric monthly season, forecast two years ahead. */
libname ex 'examples/data';

proc ucm data=ex.airline_log;
   id date interval=month;
   model logair;
   irregular;
   level;
   slope;
   season length=12 type=trig;
   estimate outest=work.airline_est;
   forecast lead=24 outfor=work.airline_for;
run;
