#!/usr/bin/env python3
"""The loops of decimal_bench.cpp on CPython's decimal (run with /usr/bin/python3): best of fifteen,
nanoseconds per item."""
import time
from decimal import Context, Decimal, getcontext, localcontext

PRICES = [Decimal(f'{(i * 7919) % 100000}.{10 + (i * 31) % 90}') for i in range(10000)]


def money_sum():
    total = Decimal(0)
    for v in PRICES:
        total += v
    return total


def money_times_quantity():
    rate = Decimal('1.0825')
    cents = Decimal('0.01')
    total = Decimal(0)
    qty = 1
    for v in PRICES:
        q = Decimal(qty)
        qty = qty % 12 + 1
        total += (v * q * rate).quantize(cents)
    return total


def harmonic():
    with localcontext(Context(prec=50)):
        one = Decimal(1)
        s = Decimal(0)
        for k in range(1, 10001):
            s += one / Decimal(k)
        return s


def divide():
    with localcontext(Context(prec=50)):
        a = Decimal('3.1415926535897932384626433832795028841971693993751')
        b = Decimal('2.7182818284590452353602874713526624977572470936999')
        for _ in range(10000):
            a / b


def best(f, items):
    times = []
    for _ in range(15):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times) / items * 1e9


for name, f in [('money sum', money_sum), ('money times quantity to cents', money_times_quantity),
                ('harmonic series 50 digits', harmonic), ('divide 50 digits', divide)]:
    print(f'{name}: {best(f, 10000):.1f} ns per item')
