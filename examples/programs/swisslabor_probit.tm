/* Labor force participation of 872 Swiss women: a probit of participation on income, age,
   education, the number of young and older children and the foreign-national indicator. */
libname ex 'examples/data';

proc drav data=ex.swisslabor;
   class foreign;
   model participation = income age education youngkids oldkids foreign / discrete;
run;
