# The diffuse log likelihood -1/2 [(n - d) log 2 pi + log det Sigma + log det (X' Sigma^-1 X) + r' Sigma^-1 r]
# of the lynx trappings with an irregular, a random-walk level (X the column of ones of its
# diffuse start) and a damped stochastic cycle (disturbance variance, damping rho, period), by
# direct GLS over the 114 x 114 covariance, and its maximum by Nelder-Mead; the values quoted in
# tests/e2e/run_ucm_degenerate_test.cpp. Run with /usr/bin/python3.
import csv
import os

import numpy as np
from scipy.optimize import minimize
y=np.array([float(r['trappings']) for r in csv.DictReader(open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'examples', 'data', 'lynx.csv')))])
n=len(y); t=np.arange(n)
def ll(irr, lev, cyc, rho, period, marginal):
    lam=2*np.pi/period
    h=np.abs(t[:,None]-t[None,:])
    cv = cyc if marginal else cyc/(1-rho**2)
    S = irr*np.eye(n) + lev*(np.minimum(t[:,None],t[None,:])) + cv*rho**h*np.cos(lam*h)
    X=np.ones((n,1)); d=1
    L=np.linalg.cholesky(S); Si=np.linalg.inv(S)
    A=X.T@Si@X; b=np.linalg.solve(A,X.T@Si@y); r=y-X@b
    return -0.5*((n-d)*np.log(2*np.pi)+2*np.log(np.diag(L)).sum()+np.log(np.linalg.det(A))+r@Si@r)
for marg in (False, True):
    print("marginal" if marg else "disturbance", ll(1.2638e-07,634.225709,546761.642,0.87993495,9.94862851,marg),
          "old estimates:", ll(2.9708e-06,14908.879,12852842.6,0.87993495,9.94862851,marg))
def f(p):
    irr,lev,cyc=np.exp(p[:3]); rho=1/(1+np.exp(-p[3])); per=2+np.exp(p[4])
    return -ll(irr,lev,cyc,rho,per,False)
p0=[np.log(1.0),np.log(634.),np.log(546761.),np.log(0.88/0.12),np.log(7.95)]
r=minimize(f,p0,method='Nelder-Mead',options={'maxiter':4000,'xatol':1e-8,'fatol':1e-9})
p=r.x; print("max", -r.fun, np.exp(p[:3]), 1/(1+np.exp(-p[3])), 2+np.exp(p[4]))
