/* Front- and rear-seat passengers killed or seriously injured in the UK (1969-1984), log scale,
   as a bivariate model: a two-dimensional random walk level with a full disturbance covariance,
   a monthly trigonometric season per series, white noise per series and the seat-belt law as a
   regressor of both. */
libname ex 'examples/data';

proc ssm data=ex.seatbelts;
   id date interval=month;
   state level(2) type=rw cov(g);
   comp front_level = level[1];
   comp rear_level = level[2];
   state fseason(1) type=season(length=12) cov(d);
   state rseason(1) type=season(length=12) cov(d);
   comp front_season = fseason[1];
   comp rear_season = rseason[1];
   irregular front_wn;
   irregular rear_wn;
   model logfront = front_level front_season front_wn law;
   model logrear = rear_level rear_season rear_wn law;
   output out=work.seatbelts_ssm;
run;
