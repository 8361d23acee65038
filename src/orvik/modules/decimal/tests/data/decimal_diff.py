#!/usr/bin/env python3
"""Writes decimal_diff.txt: random cases of the decimal number core with CPython 3.11's decimal
answers. Run with /usr/bin/python3 (the answers are its C decimal's).

Each line: op|prec rounding emin emax clamp|operands (space separated)|result|flags|traps|raised
  result: str() of the answer (divmod "q r", same_quantum True/False, eng: to_eng_string);
  flags: the nine signals raised with no trap set, as a bit set in listing order
         (InvalidOperation, FloatOperation, DivisionByZero, Overflow, Underflow, Subnormal,
         Inexact, Rounded, Clamped), in hex;
  traps: a bit set of the same order the case is run again under ("0": not run again);
  raised: under those traps, "-" or the exception's class name and its text.
"""
import decimal
import random
from decimal import Context, Decimal
from pathlib import Path

SIGNALS = [decimal.InvalidOperation, decimal.FloatOperation, decimal.DivisionByZero, decimal.Overflow,
           decimal.Underflow, decimal.Subnormal, decimal.Inexact, decimal.Rounded, decimal.Clamped]
ROUNDINGS = [decimal.ROUND_CEILING, decimal.ROUND_FLOOR, decimal.ROUND_UP, decimal.ROUND_DOWN,
             decimal.ROUND_HALF_UP, decimal.ROUND_HALF_DOWN, decimal.ROUND_HALF_EVEN, decimal.ROUND_05UP]
PRECS = [1, 2, 3, 5, 9, 16, 19, 20, 28, 38, 50, 100]
RANGES = [(-10, 10), (-99, 99), (-999999, 999999), (-999999999999999999, 999999999999999999)]

BINARY = {
    'add': 'add', 'subtract': 'subtract', 'multiply': 'multiply', 'divide': 'divide',
    'divide_int': 'divide_int', 'remainder': 'remainder', 'divmod': 'divmod',
    'remainder_near': 'remainder_near', 'compare': 'compare', 'compare_signal': 'compare_signal',
    'compare_total': 'compare_total', 'compare_total_mag': 'compare_total_mag', 'copy_sign': 'copy_sign',
    'max': 'max', 'min': 'min', 'max_mag': 'max_mag', 'min_mag': 'min_mag', 'quantize': 'quantize',
    'same_quantum': 'same_quantum', 'next_toward': 'next_toward', 'scaleb': 'scaleb', 'rotate': 'rotate',
    'shift': 'shift', 'logical_and': 'logical_and', 'logical_or': 'logical_or', 'logical_xor': 'logical_xor',
}
UNARY = ['plus', 'minus', 'next_plus', 'next_minus', 'to_integral_exact', 'to_integral_value']
WEIGHTS = {'add': 6, 'subtract': 5, 'multiply': 5, 'divide': 6, 'divide_int': 3, 'remainder': 3, 'divmod': 3,
           'remainder_near': 3, 'quantize': 6, 'compare': 2, 'fma': 3, 'to_integral_exact': 3, 'sci': 3,
           'eng': 3, 'parse': 4}


def digits_text(rng, n):
    return str(rng.randint(1, 9)) + ''.join(rng.choice('0123456789') for _ in range(n - 1))


def number(rng, prec, emin, emax):
    r = rng.random()
    sign = rng.choice(['', '', '-'])
    if r < 0.03:
        return sign + 'Infinity'
    if r < 0.05:
        return sign + 'NaN' + rng.choice(['', '', str(rng.randint(0, 10 ** rng.randint(1, 30)))])
    if r < 0.065:
        return sign + 'sNaN' + rng.choice(['', str(rng.randint(0, 999))])
    if r < 0.12:
        coeff = '0'
    else:
        n = rng.choice([1, 1, 2, 3, rng.randint(1, prec + 2), rng.randint(1, 2 * prec + 4), rng.randint(1, 60)])
        coeff = digits_text(rng, n)
        if rng.random() < 0.2:
            coeff = coeff[:max(1, len(coeff) - 3)] + '000'
        if rng.random() < 0.1:
            coeff = '9' * len(coeff)
    k = rng.random()
    if k < 0.6:
        exp = rng.randint(-12, 6)
    elif k < 0.75:
        exp = emax - len(coeff) + 1 + rng.randint(-3, 3)
    elif k < 0.9:
        exp = emin - prec + rng.randint(-4, 4)
    else:
        exp = rng.randint(emin - prec - 5, emax + 5)
    # Within what a number can hold: adjusted exponent at most MAX_EMAX.
    exp = min(exp, decimal.MAX_EMAX - len(coeff) + 1)
    return f'{sign}{coeff}E{exp}'


def small_int(rng, prec):
    r = rng.random()
    if r < 0.8:
        return str(rng.randint(-prec - 2, prec + 2))
    if r < 0.9:
        return rng.choice(['1.5', '2.0', '1E+1', 'Infinity', 'NaN', '-0', str(10 ** 20)])
    return str(rng.randint(-3 * prec, 3 * prec))


def logical(rng, prec):
    if rng.random() < 0.1:
        return rng.choice(['12', '-1', '1.0', '2', '1E+1'])
    n = rng.randint(1, prec + 3)
    return str(int(''.join(rng.choice('01') for _ in range(n))))


def parse_text(rng):
    r = rng.random()
    pieces = ['1', '0', '9', '12', '.', '5', 'e', 'E', '+', '-', '_', ' ', 'inf', 'Infinity', 'nan', 'sNaN',
              '٣', '１', '00', 'x', '1e999999999999999999', '1e-1999999999999999997', '0e-1999999999999999998',
              '1e1000000000000000000']
    if r < 0.5:
        return ''.join(rng.choice(pieces) for _ in range(rng.randint(1, 6)))
    sign = rng.choice(['', '+', '-'])
    ip = digits_text(rng, rng.randint(1, 25)) if rng.random() < 0.8 else ''
    fp = ('.' + ''.join(rng.choice('0123456789') for _ in range(rng.randint(0, 25)))) if rng.random() < 0.6 else ''
    ex = ('e' + rng.choice(['', '+', '-']) + str(rng.randint(0, 10 ** rng.randint(1, 19)))) if rng.random() < 0.5 else ''
    text = sign + ip + fp + ex
    if rng.random() < 0.2:
        text = ' ' + text + '\t'
    return text or '0'


def signal_bits(ctx):
    bits = 0
    for i, s in enumerate(SIGNALS):
        if ctx.flags[s]:
            bits |= 1 << i
    return bits


def run(op, ctx, operands):
    ds = [Decimal(x) for x in operands] if op != 'parse' else None
    if op == 'parse':
        return str(_parse(ctx, operands[0]))
    if op == 'sci':
        return ctx.to_sci_string(ds[0])
    if op == 'eng':
        return ctx.to_eng_string(ds[0])
    if op == 'fma':
        return str(ctx.fma(*ds))
    if op in UNARY:
        return str(getattr(ctx, op)(ds[0]))
    r = getattr(ctx, BINARY[op])(ds[0], ds[1])
    if op == 'divmod':
        return f'{r[0]} {r[1]}'
    return str(r)


def _parse(ctx, text):
    saved = decimal.getcontext()
    decimal.setcontext(ctx)
    try:
        return Decimal(text)
    finally:
        decimal.setcontext(saved)


def main():
    rng = random.Random(49)
    ops = list(BINARY) + UNARY + ['fma', 'sci', 'eng', 'parse']
    weights = [WEIGHTS.get(o, 1) for o in ops]
    lines = []
    while len(lines) < 16000:
        op = rng.choices(ops, weights)[0]
        prec = rng.choice(PRECS)
        emin, emax = rng.choice(RANGES)
        rounding = rng.randrange(8)
        clamp = rng.choice([0, 0, 1])
        if op in ('rotate', 'shift', 'scaleb'):
            operands = [number(rng, prec, emin, emax), small_int(rng, prec)]
        elif op.startswith('logical'):
            operands = [logical(rng, prec), logical(rng, prec)]
        elif op == 'parse':
            operands = [parse_text(rng)]
            if any(ch.isspace() for ch in operands[0]) or '|' in operands[0]:
                operands = [operands[0].replace(' ', '').replace('\t', '')]
            if not operands[0]:
                continue
        elif op in UNARY or op in ('sci', 'eng'):
            operands = [number(rng, prec, emin, emax)]
        elif op == 'fma':
            operands = [number(rng, prec, emin, emax) for _ in range(3)]
        elif op == 'quantize' and rng.random() < 0.6:
            operands = [number(rng, prec, emin, emax), f'1E{rng.randint(-prec - 3, 5)}']
        else:
            operands = [number(rng, prec, emin, emax), number(rng, prec, emin, emax)]
            if rng.random() < 0.15:
                operands[1] = operands[0]
        ctx = Context(prec=prec, rounding=ROUNDINGS[rounding], Emin=emin, Emax=emax, clamp=clamp, traps=[], flags=[])
        result = run(op, ctx, operands)
        flags = signal_bits(ctx)
        traps = 0
        raised = '-'
        if rng.random() < 0.25:
            traps = rng.randrange(1, 512) & ~2
            if flags and rng.random() < 0.7:
                traps |= 1 << rng.choice([i for i in range(9) if flags >> i & 1])
            tctx = Context(prec=prec, rounding=ROUNDINGS[rounding], Emin=emin, Emax=emax, clamp=clamp, flags=[],
                           traps=[s for i, s in enumerate(SIGNALS) if traps >> i & 1])
            try:
                run(op, tctx, operands)
            except decimal.DecimalException as e:
                raised = f'{type(e).__name__} {e}'
        lines.append(f'{op}|{prec} {rounding} {emin} {emax} {clamp}|{" ".join(operands)}|{result}|{flags:x}|{traps:x}|{raised}')
    out = Path(__file__).with_name('decimal_diff.txt')
    out.write_text('# Generated by decimal_diff.py with CPython 3.11; do not edit.\n' + '\n'.join(lines) + '\n', encoding='utf-8')


if __name__ == '__main__':
    main()
