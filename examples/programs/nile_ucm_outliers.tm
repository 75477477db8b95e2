/* Outliers and structural breaks of the Nile flow: the local level model with the level
   checked for breaks. The outlier summary lists the most significant additive outliers and
   level shifts (the fall of the flow in 1899 first, then the dry year 1913); PRINT=DETAIL
   adds the statistics of every year. */
libname ex 'examples/data';

proc ucm data=ex.nile;
   id date interval=year;
   model flow;
   irregular;
   level checkbreak;
   estimate;
   outlier print=detail maxnum=3 maxpct=5;
run;
