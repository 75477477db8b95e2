proc drav data=ex.bacteria;
   model y = week drug drugplus / discrete;
   random int / subject=subject method=halton(ndraw=1000);
run;
