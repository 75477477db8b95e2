/* Log UK driver deaths 1969-1984 with the seat-belt law's coefficient as a random walk and a
   spline season (knots at March, June and September), both checked for structural breaks: the
   listing shows, month by month, the shift statistic of the law's coefficient, and the outlier
   summary the most significant outliers and breaks of the level, the coefficient and the
   season. */
libname ex 'examples/data';

proc ucm data=ex.ukdriverdeaths_month;
   id date interval=month;
   model logdeaths;
   irregular;
   level break;
   randomreg law / break;
   splineseason length=12 knots=(3 6 9) degree=2 break;
   outlier print=detail maxnum=8 maxpct=5;
   forecast lead=0;
run;
