proc drav data=ex.panel_probit;
   model y = x d / discrete;
   random int / subject=subject method=halton(ndraw=200);
run;
