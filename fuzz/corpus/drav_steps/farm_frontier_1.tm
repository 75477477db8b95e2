proc drav data=ex.farm_frontier;
   model logoutput = logland loglabour / frontier(type=half production);
   output out=work.efficiency te1;
run;
