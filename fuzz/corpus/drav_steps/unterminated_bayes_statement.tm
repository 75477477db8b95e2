proc drav data=ex.swissLabor;  
 model participation = income age education oldkids/  discrete;
   bayes nbi=389  auto
