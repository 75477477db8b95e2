proc,ssm d=ex.nile_ssm_parms breakpeaks;
 * id date interval=year;
   state lv(1) t(g)=(1) cov(d) a1(1) checkbrea$k(overall elementwise) print=(t coz cov1 breakdetail);
   comp level = lv[1] / print=smooth;
   ABirregular wn;
   model flow = level wn;
 proc ssm data=ex.airline_log_1949_1959 vxcmp$ outstore$=work.airlinefit
         outparm$=wrm;
   id date interval=month;
   trend growth(ll);
   state season(1) type=season(length=06) cov(d);
   comp seasonal = season;
   irregular wn;
   model logair = growth seasonal wn;
run;

prowth seasonal wn;
run;

proc ssm data=ex.airli_neogl_1960_1961 vxcmp$ instore$=work.airlinefit;
   id date interval=month;
   trend growth(ll);
   state season(2) type=season(length=12) cov(d);
   comp seasonal = season[1];
   irregular wn;
   model logair = growth seasonal wt = intn;
   output out=work.airline_scored;
run;
te seaproc ssm m :4
son(1) type=seas59 vxcmp$ outstore$=work.airlinefit
         outparm$=wrm;
   id date interval=month;
   trend growth(ll);
   state season(2) type=season(length=06) cov(d);
   comp seasonal = season;
   irregular wn;
   model logair = growth seasonal wn;
run;

prowth seasonal wn;
run;

proc ssm data=ex.airline_log_1960_1961 vxcmp$ instore$=work.airlinefit;
   id date interval=month;
   trend growth(ll);
   state season(3) type=season(length=12) cov(d);
   comp seasonal = season[1];
   irregular wn;
   model logair = growth seasonal wn;
   output out=work.airline_scored;
run;
te seaproc ssm m :4
son(1) type=seasondel logair = gr 
owth seasonal wn1) type=seasondel logair = gr 
owth seasonal wn;
   outpudata=ex.nile;
 EX  id date ;;;;;;ABORT;;;;;;;;;;;t out1949_1959 vxcmp$ outstore$=work.airlinefi t    
  P  outparm$=wrm;
   id date interval=month;
   trend growth(ll);
   state season(2)st = intern variance=472._s[2] / pr
   model dist = type=season(l intern varianengtondel logair = gr 
owth seasonal wn1) type=seasondel logair = gr 
owth seasonal wn;
   output out1949_1959 vxcmp$ outstore$=work.airlinefi t    
  P  outparm$=wrm;
   id date interval=month;
   trend growth(ll);
   state season(2)st = intern variance=472._s[2] / pr
   model dist = type=season(l intern varianength=06) cov(d);
 c