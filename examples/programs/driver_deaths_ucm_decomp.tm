/* UK car drivers killed or seriously injured (1969-1984) with the 1983 seat-belt law as a
   regressor: irregular, level, a trigonometric monthly season (with the significance of each
   harmonic) and a damped cycle. The decomposition of the fit is printed and plotted, smoothed
   and filtered: the trend, the trend with the law's effect, with the cycle, and all components
   but the irregular, each with the plot of its standard error over time. The rows of 1985 carry only the law: they are the
   forecasts, which SCORE checks against the forecasts of the scoring path (the Score Table
   lists those and their differences, zeros when the two agree). OUTPARM= keeps the estimated
   parameters in the layout INPARM= reads. */
libname ex 'examples/data';

proc ucm data=ex.ukdriverdeaths;
   id date interval=month;
   model deaths = law;
   irregular;
   level;
   season length=12 type=trig print=harmonics;
   cycle;
   estimate outparm=work.deaths_parm;
   forecast lead=12 print=(decomp fdecomp) plot=(decomp fdecomp decompvar fdecompvar)
            score outfor=work.deaths_for;
run;
