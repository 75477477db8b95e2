/* The local level model of the annual Nile flow at Aswan (1871-1970) as a state space model: a
   random walk level observed with white noise, both variances estimated. */
libname ex 'examples/data';

proc ssm data=ex.nile;
   id date interval=year;
   trend level(rw);
   irregular wn;
   model flow = level wn;
   output out=work.nile_ssm;
run;
