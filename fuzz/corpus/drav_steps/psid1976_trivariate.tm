proc drav data=ex.psid1976 ndraw=100 seed=20261218;
   class city;
   model participation = age education youngkids oldkids / discrete;
   model college = age meducation feducation / discrete;
   model hcollege = hage meducation feducation city / discrete;
run;
