proc drav data=ex.lag_panel;
   class dc subject t;
   effect lagdc = lag(dc / period=t group=subject nlags=1);
   model y = x lagdc / discrete;
run;
