/* UK car drivers killed or seriously injured (1969-1984) as a local level with the 1983
   seat-belt law as a transfer-function input: NUM=1 lets the law act in the month it holds
   and once more a month later (a coefficient on law and one on law_lag_1), a distributed lag
   estimated with the level and irregular variances. The law's smoothed effect is printed and
   plotted, and OUTFOR= holds it with the filtered one (S_TF, VS_TF, F_TF, VF_TF). The first
   month is left out of the fit (its lagged law is before the data). The rows of 1985 carry
   only the law: they are the forecasts. */
libname ex 'examples/data';

proc ucm data=ex.ukdriverdeaths;
   id date interval=month;
   model deaths;
   irregular;
   level;
   tf law / num=1 print=smooth plot=smooth;
   estimate outest=work.deaths_tf_est;
   forecast lead=12 outfor=work.deaths_tf_for;
run;
