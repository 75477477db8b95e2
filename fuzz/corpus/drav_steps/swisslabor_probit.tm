proc drav data=ex.swisslabor;
   class foreign;
   effect agespline = spline(age / nknots=3);
   model participation = income agespline education youngkids oldkids foreign
                         income*foreign youngkids(foreign) / discrete;
run;
