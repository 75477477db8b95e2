rho = 1/(1+exp(-a)); array t[2,2] t1-t4 (1 0 0 1);
do i = 1 to 2; t[i,i] = rho*cos(lambda)**i; end;
if x > . then v = sqrt(abs(x)); else v = .A;
do while (k < 3); k = sum(k, 1); end;
y = sum(of t[*]) + max(of x1-x3) + ('01jan1983'd < d);
