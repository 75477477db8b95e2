/* UK car drivers killed or seriously injured (1969-1984) on the log scale: a random walk level,
   a trigonometric monthly season, white noise and the seat-belt law of February 1983 as a
   regressor, whose coefficient the state holds; the 1985 rows carry only the law. */
libname ex 'examples/data';

proc ssm data=ex.ukdriverdeaths_month;
   id date interval=month;
   trend level(rw);
   state season(1) type=season(length=12) cov(d);
   comp seasonal = season[1];
   irregular wn;
   model logdeaths = level seasonal wn law;
   eval lawlevel = level + law;
   output out=work.deaths_ssm;
run;
