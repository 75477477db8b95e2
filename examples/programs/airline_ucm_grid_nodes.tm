/* The basic structural model of the log airline passengers with bootstrap variances of its
   components and forecasts, 400 replications with seed 123 spread over three node processes
   that the step starts on this machine (each with two threads) beside the program's own
   process. Started alone, no launcher needed; OUTFOR= is that of NODES=0, byte for byte. When
   the nodes cannot be started the log says why and the bootstrap runs in process. */
libname ex 'examples/data';

proc ucm data=ex.airline_log;
   id date interval=month;
   model logair;
   irregular;
   level;
   slope;
   season length=12 type=trig;
   estimate;
   forecast lead=12 outfor=work.airline_grid_for bootstrap(nrep=400 seed=123);
   performance nodes=3 nthreads=2 gridtimeout=120;
run;
