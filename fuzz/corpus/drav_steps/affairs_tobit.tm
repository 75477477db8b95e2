proc drav data=ex.affairs;
   class gender children;
   effect married = spline(yearsmarried / degree=2 nknots=2);
   model affairs = age married religiousness rating gender|children rating(gender)
                   / censored(lb=0);
   test age = 0, religiousness = 0 / lr;
run;
