#!/usr/bin/env python3
"""Eigenvalues of the season blocks of tests/statespace/season_block_test.cpp, built here from
their closed forms: the dummy season of length s (first row -1, a shift below it) and the
trigonometric season with all s / 2 harmonics (a rotation by 2 pi j / s per harmonic, -1 for the
Nyquist harmonic of an even s). numpy finds each block's eigenvalues on the unit circle, at the
s-th roots of unity other than 1; so T^s = I and I + T + ... + T^(s-1) = 0, which the test checks.

Usage: /usr/bin/python3 tests/statespace/season_block_reference.py
"""
import numpy as np


def dummy(s):
    t = np.zeros((s - 1, s - 1))
    t[0, :] = -1.0
    for j in range(1, s - 1):
        t[j, j - 1] = 1.0
    return t


def trigonometric(s):
    n = s - 1
    t = np.zeros((n, n))
    o = 0
    for j in range(1, s // 2 + 1):
        if 2 * j == s:
            t[o, o] = -1.0
            o += 1
            continue
        a = 2.0 * np.pi * j / s
        t[o:o + 2, o:o + 2] = [[np.cos(a), np.sin(a)], [-np.sin(a), np.cos(a)]]
        o += 2
    return t


for s in (2, 4, 7, 12):
    roots = np.sort(np.angle(np.exp(2j * np.pi * np.arange(1, s) / s)))
    for name, t in (("dummy", dummy(s)), ("trigonometric", trigonometric(s))):
        e = np.linalg.eigvals(t)
        print(f"s={s:2d} {name:13s} max|1-|z||={np.max(np.abs(1 - np.abs(e))):.1e} "
              f"angles match roots of unity: {np.allclose(np.sort(np.angle(e)), roots)}")
