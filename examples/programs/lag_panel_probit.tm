/* A probit model of a binary outcome observed in periods 1 to 6 for each of 120 simulated
   subjects, on a regressor and on the state that the subject was in one period earlier: the LAG
   effect codes, per observation, the level of dc in the same subject's observation of the period
   before. A first period has no earlier one and gives zero columns; an observation whose subject
   has no observation in the period before (a late entry, or after a skipped period) has no
   lagged state and is left out. */
libname ex 'examples/data';

proc drav data=ex.lag_panel;
   class dc subject t;
   effect lagdc = lag(dc / period=t group=subject nlags=1);
   model y = x lagdc / discrete;
run;
