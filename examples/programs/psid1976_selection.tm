/* Labor supply of 753 married women: the wage equation of the women who work, with
   participation as the selection equation, estimated jointly and then in two steps. */
libname ex 'examples/data';

proc drav data=ex.psid1976;
   class city;
   model participation = age education youngkids oldkids fincome / discrete;
   model wage = education experience city / select(participation = 'yes');
run;

proc drav data=ex.psid1976 heckit;
   model participation = age education youngkids oldkids fincome / discrete;
   model wage = education experience / select(participation = 'yes');
run;
