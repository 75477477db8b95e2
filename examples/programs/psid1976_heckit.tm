/* Labor supply of 753 married women (PSID 1975): whether a woman works, and her hourly wage
   where she does, as a two-step selection model. Experience enters the wage equation as a
   quadratic polynomial; the returns to education differ by whether she lives in a city, and
   her husband's education has a slope of its own by whether she went to college. */
libname ex 'examples/data';

proc drav data=ex.psid1976 heckit;
   class city college;
   effect exper = polynomial(experience / degree=2);
   model participation = age education youngkids oldkids fincome city / discrete;
   model wage = education exper city education*city heducation(college)
                / select(participation='yes');
run;
