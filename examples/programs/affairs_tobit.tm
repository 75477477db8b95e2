/* Extramarital affairs of 601 respondents: a model of the number of affairs, left-censored at
   zero, on age, years married (as a quadratic B-spline with two interior knots), religiousness
   and marriage rating, with the respondent's gender and children as classification variables,
   their interaction, and a marriage-rating slope of its own for each gender. */
libname ex 'examples/data';

proc drav data=ex.affairs;
   class gender children;
   effect married = spline(yearsmarried / degree=2 nknots=2);
   model affairs = age married religiousness rating gender|children rating(gender)
                   / censored(lb=0);
   test age = 0, religiousness = 0 / lr;
run;
