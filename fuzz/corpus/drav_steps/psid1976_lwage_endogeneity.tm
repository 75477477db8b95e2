proc drav data=ex.psid1976_lwage;
   model lwage = education experience expersq / endotest(education) overid(education.nwifeinc);
   model education = experience expersq nwifeinc age;
run;
