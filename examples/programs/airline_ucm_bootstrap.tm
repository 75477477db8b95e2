/* The basic structural model of the log airline passengers with bootstrap variances of its
   components and forecasts: 200 replications with seed 123 on four worker threads. */
libname ex 'examples/data';

proc ucm data=ex.airline_log;
   id date interval=month;
   model logair;
   irregular;
   level;
   slope;
   season length=12 type=trig;
   estimate;
   forecast lead=12 outfor=work.airline_boot_for bootstrap(nrep=200 seed=123);
   performance nthreads=4;
run;
