/* Log UK car drivers killed or seriously injured (1969-1984) with a level, a trigonometric
   season and an irregular, and the 1983 seat-belt law as a transfer-function input with one
   denominator coefficient: x(t) = d x(t-1) + w law(t). The law's effect builds up to the gain
   w / (1 - d); d is estimated with the variances (the "law Denominator_1" row), w as a
   regression coefficient. TFSTART=0 says that the effect is 0 before the data (the law came in
   1983); without it the start of the effect is diffuse, and then its column d^t nearly
   duplicates the level as d nears 1, which the diffuse likelihood rewards. The smoothed effect
   is printed and is in OUTFOR= (S_TF); the 1985 rows carry only the law and are forecasts. */
libname ex 'examples/data';

proc ucm data=ex.ukdriverdeaths_month;
   id date interval=month;
   model logdeaths;
   irregular;
   level;
   season length=12 type=trig;
   tf law / num=0 den=1 tfstart=0 print=smooth;
   estimate outest=work.deaths_den_est;
   forecast lead=12 outfor=work.deaths_den_for;
run;
