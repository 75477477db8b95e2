proc drav data=ex.psid1976 heckit;
   class city college;
   effect exper = polynomial(experience / degree=2);
   model participation = age education youngkids oldkids fincome city / discrete;
   model wage = education exper city education*city heducation(college)
                / select(participation='yes');
run;
