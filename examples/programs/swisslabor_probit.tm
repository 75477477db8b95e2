/* Labor force participation of 872 Swiss women: a probit model of participation on non-labor
   income, age (as a cubic B-spline with three interior knots), education and the numbers of
   young and older children, with foreign nationality as a classification variable that shifts
   the income slope and the number of young children. */
libname ex 'examples/data';

proc drav data=ex.swisslabor;
   class foreign;
   effect agespline = spline(age / nknots=3);
   model participation = income agespline education youngkids oldkids foreign
                         income*foreign youngkids(foreign) / discrete;
run;
