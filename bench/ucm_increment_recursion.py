"""The rank-one increment (Chandrasekhar) recursion of a time-invariant Kalman filter, with the
derivatives of the likelihood, against the full recursion (numpy, float64).

A level whose variance is at or near zero keeps the predicted covariance P moving for the whole
of a long series (that direction decays like 1/t), so the filter's steady state is never reached;
but the increment P(t+1) - P(t) soon has rank one, m y y', and then, with g = P Z' and
F = Z P Z' + H,
    u = Z y,  g' = g + m u y,  F' = F + m u^2,  y' = T (y - g' u / F'),  m' = m + m^2 u^2 / F
is exact. The derivatives of these (through T, Q and H) give those of g and F, hence the score.
The model: a level (variance q) and two damped cycles seen with noise, 7,970 values; the
parameters are q, H, the first cycle's damping, the first cycle's variance and the second
cycle's frequency. The recursion is entered after t0 full steps, with y and m from the pivot
column of the increment and dy, dm from that of each parameter's increment of dP.

    /usr/bin/python3 bench/ucm_increment_recursion.py
"""
import numpy as np
rng=np.random.default_rng(1)
n=7970
y=1.0+0.3*np.sin(np.arange(n)*2*np.pi/11)+rng.normal(0,0.5,n)
def R(lam): c,s=np.cos(lam),np.sin(lam); return np.array([[c,s],[-s,c]])
def dR(lam): c,s=np.cos(lam),np.sin(lam); return np.array([[-s,c],[-c,-s]])
def system(th):
    q,H,rho1,s1,lam2=th; rho2=0.7; lam1=2*np.pi/11
    T=np.zeros((5,5)); T[0,0]=1; T[1:3,1:3]=rho1*R(lam1); T[3:5,3:5]=rho2*R(lam2)
    Q=np.diag([q,s1,s1,0.05,0.05]); Z=np.array([1,1,0,1,0.])
    dT=[np.zeros((5,5)) for _ in range(5)]; dQ=[np.zeros((5,5)) for _ in range(5)]; dH=[0.]*5
    dQ[0][0,0]=1; dH[1]=1; dT[2][1:3,1:3]=R(lam1); dQ[3][1,1]=dQ[3][2,2]=1; dT[4][3:5,3:5]=rho2*dR(lam2)
    # initial covariance: diffuse-ish level, cycles stationary (derivatives of the stationary
    # variances kept simple: start fixed, the same for both filters)
    P0=np.zeros((5,5)); P0[0,0]=1e7; P0[1:3,1:3]=np.eye(2); P0[3:5,3:5]=np.eye(2)
    return T,Q,Z,H,dT,dQ,dH,P0
def full(th, stop=None, keep=False):
    T,Q,Z,H,dT,dQ,dH,P=system(th); k=len(th); x=np.zeros(5); dx=np.zeros((k,5)); dP=np.zeros((k,5,5))
    ll=0; dll=np.zeros(k); hist=[]
    for t in range(n if stop is None else stop):
        if keep: hist.append((P.copy(),dP.copy()))
        g=P@Z; F=Z@g+H; v=y[t]-Z@x
        dg=dP@Z; dF=dg@Z+np.array(dH); dv=-dx@Z
        ll+=np.log(F)+v*v/F; dll+=dF/F+2*v*dv/F-v*v*dF/F**2
        xu=x+g*v/F; dxu=dx+dg*(v/F)+np.outer(dv/F-v*dF/F**2,g)
        Pu=P-np.outer(g,g)/F
        dPu=dP-(np.einsum('ki,j->kij',dg,g)+np.einsum('i,kj->kij',g,dg))/F+np.einsum('k,ij->kij',dF/F**2,np.outer(g,g))
        x=T@xu; dx=np.array([dT[j]@xu+T@dxu[j] for j in range(k)])
        P=T@Pu@T.T+Q; dP=np.array([dT[j]@Pu@T.T+T@Pu@dT[j].T+T@dPu[j]@T.T+dQ[j] for j in range(k)])
    if keep: hist.append((P.copy(),dP.copy()))
    return ll,dll,(x,dx,P,dP,hist)
def chandra(th,t0):
    T,Q,Z,H,dT,dQ,dH,_=system(th); k=len(th)
    ll,dll,(x,dx,P,dP,hist)=full(th,stop=t0)
    _,_,(_,_,P1,dP1,_)=full(th,stop=t0+1)   # one more full step gives P_{t0+1}, dP_{t0+1}
    D=P1-P; dD=dP1-dP
    i=int(np.argmax(np.abs(np.diag(D)))); m=D[i,i]; Y=D[:,i]/m
    resid=np.abs(D-m*np.outer(Y,Y)).max()/np.abs(D).max()
    dm=dD[:,i,i]; dY=(dD[:,:,i]-np.outer(dm,Y))/m
    dres=max(np.abs(dD[j]-dm[j]*np.outer(Y,Y)-m*(np.outer(dY[j],Y)+np.outer(Y,dY[j]))).max()/max(np.abs(dD[j]).max(),1e-300) for j in range(k))
    g=P@Z; F=Z@g+H; dg=dP@Z; dF=dg@Z+np.array(dH)
    for t in range(t0,n):
        v=y[t]-Z@x; dv=-dx@Z
        ll+=np.log(F)+v*v/F; dll+=dF/F+2*v*dv/F-v*v*dF/F**2
        xu=x+g*v/F; dxu=dx+dg*(v/F)+np.outer(dv/F-v*dF/F**2,g)
        x=T@xu; dx=np.array([dT[j]@xu+T@dxu[j] for j in range(k)])
        u=Y@Z; du=dY@Z
        g1=g+Y*m*u; dg1=dg+dY*(m*u)+np.outer(dm*u+m*du,Y)
        F1=F+m*u*u; dF1=dF+2*m*u*du+dm*u*u
        W=Y-g1*u/F1
        dW=dY-dg1*(u/F1)-np.outer(du/F1-u*dF1/F1**2,g1)
        Y1=T@W; dY1=np.array([dT[j]@W+T@dW[j] for j in range(k)])
        m1=m+m*m*u*u/F; dm1=dm+(2*m*dm*u*u+2*m*m*u*du)/F-m*m*u*u*dF/F**2
        g,dg,F,dF,Y,dY,m,dm=g1,dg1,F1,dF1,Y1,dY1,m1,dm1
    return ll,dll,resid,dres
for th in ([0.0,0.2,0.95,0.02,2*np.pi/3.5],[1e-13,0.2,0.95,0.02,2*np.pi/3.5],[1e-8,0.25,0.9,0.03,2.0]):
    lf,gf,_=full(th)
    for t0 in (400,1500):
        lc,gc,res,dres=chandra(th,t0)
        print("q=%g t0=%d  entry residual P %.1e dP %.1e  deviance rel %.1e  gradient max rel %.1e"%(th[0],t0,res,dres,abs(lc-lf)/abs(lf),np.abs(gc-gf).max()/np.abs(gf).max()))
        print("   grad full", np.array2string(gf,precision=6), " rel per elem", np.array2string(np.abs(gc-gf)/np.abs(gf),precision=1))
