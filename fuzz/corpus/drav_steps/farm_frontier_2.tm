proc drav data=ex.farm_frontier;
   model logoutput = logland loglabour / frontier(type=exponential production);
run;
