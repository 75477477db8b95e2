/* The local level model of the annual Nile flow at Aswan (1871-1970) as a state space model: a
   random walk level observed with white noise, both variances estimated. The smoothed level is
   shown with its plot, and the largest additive outlier (1913) and state shock (the level break
   that shows in 1899) are summarised, the shocks also plotted. */
libname ex 'examples/data';

proc ssm data=ex.nile plots=maxshock;
   id date interval=year;
   trend level(rw) print=smooth;
   irregular wn;
   model flow = level wn;
   output out=work.nile_ssm maxshock;
run;
