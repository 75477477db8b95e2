proc drav data=ex.psid1976_lwage heckit method=nra covb;
   model participation = nwifeinc education experience expersq age youngkids oldkids / discrete;
   model lwage = education experience expersq / select(participation='yes');
run;
