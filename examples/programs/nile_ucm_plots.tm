/* The local level model of the Nile flow with its plots: the residual diagnostics, the CUSUM
   tests, the smoothed level, and the forecasts over the data and ten years ahead. */
libname ex 'examples/data';

proc ucm data=ex.nile plots=(residual(panel cusum cusumsq loess) smooth(level));
   id date interval=year;
   model flow;
   irregular;
   level print=smooth;
   estimate plot=(model wn);
   forecast lead=10 print=decomp plot=(forecasts decomp) outfor=work.nile_for;
run;
