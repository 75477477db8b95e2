/* Bootstrap variances of models whose simulation follows a changing system: the Nile's flow as
   a local level with a first-order dependent lag, (1 - phi B) flow = level + irregular, and the
   log airline passengers with a quarterly block season (four blocks of three months), each with
   200 replications on four worker threads. */
libname ex 'examples/data';

proc ucm data=ex.nile;
   id date interval=year;
   model flow;
   irregular;
   level;
   deplag lags=1;
   estimate;
   forecast lead=5 outfor=work.nile_deplag_for bootstrap(nrep=200 seed=123);
   performance nthreads=4;
run;

proc ucm data=ex.airline_log;
   id date interval=month;
   model logair;
   irregular;
   level;
   blockseason nblocks=4 blocksize=3;
   estimate;
   forecast lead=12 outfor=work.airline_block_for bootstrap(nrep=200 seed=123);
   performance nthreads=4;
run;
