#!/usr/bin/env python3
"""A second, independent model of the number texts, written step by step from the rules with
Python's unbounded integers and exact fractions, compared with the converter's FORMATREAL on
random and adversarial bit patterns: short mantissas (exact ties), subnormals, the edges of
the unscaled band, the largest and smallest exponents, every field form.

usage: text_model.py PRINT_TEXTS_BINARY [SEED] [COUNT]
"""
import math
import random
import struct
import subprocess
import sys
from fractions import Fraction

def pow10_entry(K):
    """c, p with c * 2^p the nearest to 10^K that has a 64-bit significand c."""
    v = Fraction(10)**K
    p = math.floor(K * math.log2(10)) - 63
    while v / Fraction(2)**p >= 2**64: p += 1
    while v / Fraction(2)**p < 2**63: p -= 1
    q = v / Fraction(2)**p
    c = math.floor(q)
    if q - c > Fraction(1,2) or (q - c == Fraction(1,2) and c % 2 == 1): c += 1
    if c == 2**64: c //= 2; p += 1
    return c, p

TABLE = {K: pow10_entry(K) for K in range(-450, 433, 18)}

def mulhigh(x, y):
    M = 2**32
    xh, xl = divmod(x, M); yh, yl = divmod(y, M)
    t = (xl*yl)//M + (xh*yl % M) + (xl*yh % M) + 2**31
    return xh*yh + (xh*yl)//M + (xl*yh)//M + t//M

def digits_of(bits, P):
    b = (bits >> 52) & 0x7FF; f = bits & ((1<<52)-1)
    if b == 0:
        s = 63 - (f.bit_length()-1); m = f << s; e = -1074 - s
    else:
        m = ((1<<52) + f) << 11; e = b - 1086
    if -61 <= e <= 0:
        W, E, K = m, e, 0
    else:
        k = math.ceil((-61 - e) * math.log10(2))
        K = -(-k // 18) * 18  # smallest multiple of 18 >= k
        c, p = TABLE[K]
        W = mulhigh(m, c); E = e + p + 64
    I = W >> (-E)
    D = [int(ch) for ch in str(I)]
    X = len(D)
    R = W & ((1 << (-E)) - 1)
    while len(D) < P + 1 and R != 0:
        R *= 10
        D.append(R >> (-E)); R &= (1 << (-E)) - 1
    if len(D) >= P + 1 and R != 0:
        D = D[:P+1] + [1]
    if len(D) > P:
        D, carry = rounddigits(D, P, 'even')
        if carry: X += 1
    X -= K
    return D, X

def rounddigits(D, N, mode):
    n = len(D)
    g = D[N]
    if mode == 'up' and g == 4 and n - N >= 4 and D[n-2] in (8, 9) and all(d == 9 for d in D[N+1:n-2]):
        g = 9
    if g < 5:
        return D[:N], False
    if g == 5 and mode == 'even':
        odd_before = N >= 1 and D[N-1] % 2 == 1
        if not odd_before and not any(d != 0 for d in D[N+1:]):
            return D[:N], False
    keep = D[:N]
    i = N - 1
    while i >= 0:
        keep[i] += 1
        if keep[i] < 10: return keep[:i+1], False
        i -= 1
    return [1], True

def formatreal(bits, kind, width, decimals):
    P = 10 if kind == 's' else 17
    sign = bits >> 63
    b = (bits >> 52) & 0x7FF; f = bits & ((1<<52)-1)
    defw = P + (2 if kind=='s' else 3) + 4
    w = defw if width is None else width
    if b == 2047:
        t = 'Nan' if f else ('-Inf' if sign else '+Inf')
        return t.rjust(w)
    if b == 0 and f == 0:
        D, X = [], 0
    else:
        D, X = digits_of(bits, P)
    if decimals is not None:
        F = decimals
        n = len(D)
        N = X + F
        if N < 0: D = []
        elif N < n:
            D, carry = rounddigits(list(D), N, 'up')
            if carry: X += 1
        n = len(D)
        if X <= 0 or not D: ip = '0'
        elif X >= n: ip = ''.join(map(str, D)) + '0'*(X-n)
        else: ip = ''.join(map(str, D[:X]))
        t = ip
        if F > 0:
            frac = ''
            if X < 0: frac += '0'*min(-X, F)
            used = max(X, 0) if D else 0
            frac += ''.join(map(str, D[used:]))
            frac = frac + '0'*(F - len(frac))
            assert len(frac) == F
            t += '.' + frac
        if sign: t = '-' + t
        return t.rjust(w)
    else:
        first = str(D[0]) if D else '0'
        t = ('-' if sign else ' ') + first + '.' + ''.join(map(str, (D[1:17] + [0]*16)[:16]))
        ex = X - 1 if D else 0  # a zero is written E+000
        t += 'E' + ('-' if ex < 0 else '+') + str(abs(ex)).zfill(3)
        return t.rjust(w)


FIELD_FORMS = [(7, 4), (6, 1), (10, 4), (10, 2), (10, 3)]


def widened(single_bits):
    value = struct.unpack('<f', struct.pack('<I', single_bits))[0]
    return struct.unpack('<Q', struct.pack('<d', value))[0]


def cut_mantissa(bits, width):
    return bits & ~((1 << random.randint(0, width)) - 1)


def random_case():
    roll = random.random()
    if roll < 0.35:  # singles in the range of real field values, often with exact ties
        bits = (random.getrandbits(32) & 0x807FFFFF) | (random.randint(100, 165) << 23)
        return ('s', widened(cut_mantissa(bits, 23))) + random.choice(FIELD_FORMS)
    if roll < 0.45:  # any single, subnormals and specials included
        return ('s', widened(random.getrandbits(32))) + random.choice(FIELD_FORMS)
    if roll < 0.70:  # doubles at the band edges and the extreme exponents
        exponent = random.choice([0, 1, 2, 960, 961, 1020, 1021, 1022, 1023, 1024, 1025,
                                  1085, 1086, 1087, 1088, 1100, 2045, 2046, 2047])
        bits = (random.getrandbits(64) & 0x800FFFFFFFFFFFFF) | (exponent << 52)
        return ('d', cut_mantissa(bits, 52), -1, -1)
    if roll < 0.85:  # doubles in the range of positions
        bits = (random.getrandbits(64) & 0x800FFFFFFFFFFFFF) | (random.randint(1000, 1031) << 52)
        return ('d', bits, -1, -1)
    return ('d', cut_mantissa(random.getrandbits(64), 52), -1, -1)


def main():
    binary = sys.argv[1]
    random.seed(int(sys.argv[2]) if len(sys.argv) > 2 else 2026)
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    cases = [random_case() for _ in range(count)]
    lines = ''.join(f'{k} {b:x} {w} {d}\n' for k, b, w, d in cases)
    printed = subprocess.run([binary], input=lines.encode(), capture_output=True,
                             check=True).stdout.decode().splitlines()
    if len(printed) != len(cases):
        print(f'{len(printed)} texts for {len(cases)} values')
        return 1
    mismatches = 0
    for (kind, bits, width, decimals), got in zip(cases, printed):
        expected = '[' + formatreal(bits, kind, None if width < 0 else width,
                                    None if decimals < 0 else decimals) + ']'
        if expected != got:
            mismatches += 1
            if mismatches <= 20:
                print(f'{kind} {bits:016X} width {width} decimals {decimals}: '
                      f'expected {expected} got {got}')
    print(f'{len(cases)} values, {mismatches} mismatches')
    return 1 if mismatches else 0


if __name__ == '__main__':
    sys.exit(main())
