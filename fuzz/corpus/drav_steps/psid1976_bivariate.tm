proc drav data=ex.psid1976 method=nra covb corrb;
   class city;
   model participation = age education youngkids oldkids city / discrete;
   model college = age meducation feducation / discrete;
run;
