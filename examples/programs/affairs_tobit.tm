/* Extramarital affairs of 601 respondents: a model of the number of affairs, left-censored at
   zero, on age, years married, religiousness and marriage rating, with the respondent's gender
   and children as classification variables. */
libname ex 'examples/data';

proc drav data=ex.affairs;
   class gender children;
   model affairs = age yearsmarried religiousness rating / censored(lb=0);
   test age = 0, yearsmarried = 0 / lr;
run;
