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

decimal_big.txt holds 48 cases with operands of 30 to 2500 digits at precisions 1000 to 3000.
It also writes decimal_edges.txt in the same form: the named edge cases of the arithmetic
(rounding carries, subnormals, underflow to zero, overflow by rounding mode, clamping, the zero
sign rules, division's ideal exponents, integer division and remainder signs), each run with
every signal trapped as well.

Deliberate divergences from CPython, kept out of both files: a coefficient holds at most 4300
digits (CPython has no limit; see decimal_number_test.cpp), and a trapped exception carries
its text "[<class 'decimal.X'>, ...]" rather than a list of classes (the str() compared here is
the same).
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


# (operation, prec, rounding, emin, emax, clamp, operands)
EDGES = [
    ('plus', 3, 6, -999999, 999999, 0, ['12345']), ('plus', 3, 6, -999999, 999999, 0, ['12350']),
    ('plus', 3, 6, -999999, 999999, 0, ['12250']), ('plus', 3, 6, -999999, 999999, 0, ['12300']),
    ('plus', 3, 4, -999999, 999999, 0, ['99950']), ('plus', 3, 7, -999999, 999999, 0, ['1201']),
    ('plus', 3, 7, -999999, 999999, 0, ['1221']), ('plus', 5, 6, -10, 10, 0, ['1.2345E-11']),
    ('plus', 5, 6, -10, 10, 0, ['1E-11']), ('plus', 5, 6, -10, 10, 0, ['1E-20']),
    ('plus', 3, 6, -5, 5, 0, ['9999E+3']), ('plus', 3, 3, -5, 5, 0, ['9999E+3']),
    ('plus', 3, 0, -5, 5, 0, ['-9999E+3']), ('plus', 3, 1, -5, 5, 0, ['-9999E+3']),
    ('plus', 3, 4, -5, 5, 0, ['99960E+1']), ('plus', 3, 6, -5, 5, 1, ['1E+5']),
    ('plus', 3, 6, -5, 5, 0, ['1E+5']), ('plus', 9, 6, -10, 10, 0, ['0E+20']),
    ('plus', 9, 6, -92, 10, 0, ['0E-1000']), ('add', 9, 6, -999999, 999999, 0, ['Infinity', '-Infinity']),
    ('add', 9, 6, -999999, 999999, 0, ['1E+100', '1E-100']), ('add', 9, 6, -999999, 999999, 0, ['0', '0.00']),
    ('add', 9, 6, -999999, 999999, 0, ['-0', '0']), ('add', 9, 1, -999999, 999999, 0, ['-0', '0']),
    ('subtract', 9, 6, -999999, 999999, 0, ['5', '5']), ('subtract', 9, 6, -999999, 999999, 0, ['5.0', '5']),
    ('subtract', 9, 1, -999999, 999999, 0, ['5', '5']), ('add', 5, 6, -999999, 999999, 0, ['0E-10', '1234567']),
    ('multiply', 9, 6, -999999, 999999, 0, ['Infinity', '0']), ('multiply', 9, 6, -999999, 999999, 0, ['-2', '0']),
    ('multiply', 9, 6, -999999, 999999, 0, ['1.20', '3']), ('multiply', 28, 6, -999999, 999999, 0, ['9E+999999', '10']),
    ('fma', 9, 6, -999999, 999999, 0, ['Infinity', '0', 'sNaN']), ('fma', 9, 6, -999999, 999999, 0, ['2', '3', 'sNaN']),
    ('divide', 9, 6, -999999, 999999, 0, ['1', '3']), ('divide', 9, 6, -999999, 999999, 0, ['1', '4']),
    ('divide', 9, 6, -999999, 999999, 0, ['12', '4']), ('divide', 9, 6, -999999, 999999, 0, ['1.00', '2']),
    ('divide', 9, 6, -999999, 999999, 0, ['0', '5']), ('divide', 9, 6, -999999, 999999, 0, ['0.0', '1E+3']),
    ('divide', 9, 6, -999999, 999999, 0, ['1', '0']), ('divide', 9, 6, -999999, 999999, 0, ['0', '0']),
    ('divide', 28, 6, -999999, 999999, 0, ['5', 'Infinity']), ('minus', 9, 6, -999999, 999999, 0, ['0']),
    ('minus', 9, 6, -999999, 999999, 0, ['-0']), ('minus', 9, 1, -999999, 999999, 0, ['0']),
    ('plus', 9, 6, -999999, 999999, 0, ['-0']), ('plus', 3, 6, -999999, 999999, 0, ['1.23456']),
    ('divide_int', 9, 6, -999999, 999999, 0, ['7', '2']), ('remainder', 9, 6, -999999, 999999, 0, ['7', '2']),
    ('divide_int', 9, 6, -999999, 999999, 0, ['-7', '2']), ('remainder', 9, 6, -999999, 999999, 0, ['-7', '2']),
    ('divmod', 9, 6, -999999, 999999, 0, ['-7', '2']), ('remainder', 9, 6, -999999, 999999, 0, ['10', '0.3']),
    ('remainder', 5, 6, -999999, 999999, 0, ['1E+10', '3']), ('divide_int', 9, 6, -999999, 999999, 0, ['5', 'Infinity']),
    ('remainder', 9, 6, -999999, 999999, 0, ['5', 'Infinity']), ('remainder', 9, 6, -999999, 999999, 0, ['Infinity', '5']),
    ('divide_int', 9, 6, -999999, 999999, 0, ['Infinity', '5']), ('divmod', 9, 6, -999999, 999999, 0, ['1', '0']),
    ('divmod', 9, 6, -999999, 999999, 0, ['0', '0']), ('remainder_near', 9, 6, -999999, 999999, 0, ['10', '6']),
    ('remainder_near', 9, 6, -999999, 999999, 0, ['10', '4']), ('remainder_near', 9, 6, -999999, 999999, 0, ['14', '4']),
    ('remainder_near', 9, 6, -999999, 999999, 0, ['1', '30']), ('remainder', 9, 6, -999999, 999999, 0, ['0.001', '7']),
    ('quantize', 9, 6, -999999, 999999, 0, ['1.2345', '0.01']), ('quantize', 9, 6, -999999, 999999, 0, ['1.2', '0.01']),
    ('quantize', 2, 6, -999999, 999999, 0, ['123', '1E+1']), ('quantize', 5, 6, -999999, 999999, 0, ['123456', '0.01']),
    ('quantize', 9, 6, -999999, 999999, 0, ['Infinity', 'Infinity']), ('quantize', 9, 6, -999999, 999999, 0, ['Infinity', '1']),
    ('quantize', 9, 6, -999999, 999999, 0, ['1', '1E+1000000']), ('to_integral_exact', 9, 6, -999999, 999999, 0, ['2.5']),
    ('to_integral_exact', 9, 6, -999999, 999999, 0, ['2.0']), ('to_integral_value', 9, 6, -999999, 999999, 0, ['2.5']),
    ('to_integral_exact', 9, 6, -999999, 999999, 0, ['1E+3']), ('next_plus', 9, 6, -999999, 999999, 0, ['1']),
    ('next_minus', 9, 6, -999999, 999999, 0, ['1']), ('next_plus', 9, 6, -999999, 999999, 0, ['-Infinity']),
    ('next_plus', 9, 6, -999999, 999999, 0, ['9.99999999E+999999']), ('next_minus', 9, 6, -999999, 999999, 0, ['0']),
    ('next_toward', 9, 6, -999999, 999999, 0, ['1', '2']), ('next_toward', 9, 6, -999999, 999999, 0, ['0', '1']),
    ('next_toward', 9, 6, -999999, 999999, 0, ['1', '1.0']), ('next_toward', 9, 6, -999999, 999999, 0, ['-0', '0']),
    ('scaleb', 9, 6, -999999, 999999, 0, ['7.50', '2']), ('scaleb', 9, 6, -999999, 999999, 0, ['1', '0.5']),
    ('scaleb', 9, 6, -999999, 999999, 0, ['1', '2.0']), ('scaleb', 9, 6, -999999, 999999, 0, ['Infinity', '3']),
    ('rotate', 5, 6, -999999, 999999, 0, ['12345', '1']), ('rotate', 5, 6, -999999, 999999, 0, ['12345', '-1']),
    ('rotate', 9, 6, -999999, 999999, 0, ['1', '1']), ('shift', 5, 6, -999999, 999999, 0, ['12345', '2']),
    ('shift', 5, 6, -999999, 999999, 0, ['12345', '-2']), ('shift', 5, 6, -999999, 999999, 0, ['1', '5']),
    ('rotate', 5, 6, -999999, 999999, 0, ['1', '6']), ('logical_and', 9, 6, -999999, 999999, 0, ['1101', '1011']),
    ('logical_or', 9, 6, -999999, 999999, 0, ['1101', '1011']), ('logical_xor', 9, 6, -999999, 999999, 0, ['1101', '1011']),
    ('logical_and', 9, 6, -999999, 999999, 0, ['12', '1']), ('logical_or', 9, 6, -999999, 999999, 0, ['-1', '1']),
    ('logical_xor', 9, 6, -999999, 999999, 0, ['1.0', '1']), ('logical_or', 3, 6, -999999, 999999, 0, ['10001', '1']),
    ('compare', 9, 6, -999999, 999999, 0, ['NaN', '1']), ('compare_signal', 9, 6, -999999, 999999, 0, ['NaN', '1']),
    ('compare', 9, 6, -999999, 999999, 0, ['sNaN', '1']), ('compare_total', 9, 6, -999999, 999999, 0, ['NaN5', 'NaN3']),
    ('compare_total', 9, 6, -999999, 999999, 0, ['12.0', '12']), ('compare_total', 9, 6, -999999, 999999, 0, ['-1', '-1.0']),
    ('compare_total', 9, 6, -999999, 999999, 0, ['-NaN', '-sNaN']), ('max', 9, 6, -999999, 999999, 0, ['1', 'NaN']),
    ('max', 9, 6, -999999, 999999, 0, ['sNaN', '1']), ('max', 9, 6, -999999, 999999, 0, ['1.0', '1']),
    ('min', 9, 6, -999999, 999999, 0, ['1.0', '1']), ('max_mag', 9, 6, -999999, 999999, 0, ['-2', '1']),
    ('max_mag', 9, 6, -999999, 999999, 0, ['-1', '1']), ('max', 3, 6, -999999, 999999, 0, ['1.23456', '0']),
    ('same_quantum', 9, 6, -999999, 999999, 0, ['2.17', '0.01']), ('same_quantum', 9, 6, -999999, 999999, 0, ['2.17', '0.1']),
    ('same_quantum', 9, 6, -999999, 999999, 0, ['NaN', 'sNaN']), ('same_quantum', 9, 6, -999999, 999999, 0, ['Infinity', '1']),
    ('copy_sign', 9, 6, -999999, 999999, 0, ['1.50', '-7']), ('copy_sign', 9, 6, -999999, 999999, 0, ['NaN12', '-7']),
    ('eng', 9, 6, -999999, 999999, 0, ['0E+2']), ('eng', 9, 6, -999999, 999999, 0, ['0E-7']),
    ('sci', 9, 6, -999999, 999999, 0, ['123E-9']), ('plus', 3, 6, -999999, 999999, 0, ['NaN12345']),
]


def edge_lines():
    lines = []
    for op, prec, rounding, emin, emax, clamp, operands in EDGES:
        ctx = Context(prec=prec, rounding=ROUNDINGS[rounding], Emin=emin, Emax=emax, clamp=clamp, traps=[], flags=[])
        result = run(op, ctx, operands)
        flags = signal_bits(ctx)
        traps = 0x1fd  # every signal but FloatOperation
        tctx = Context(prec=prec, rounding=ROUNDINGS[rounding], Emin=emin, Emax=emax, clamp=clamp, flags=[],
                       traps=[s for i, s in enumerate(SIGNALS) if traps >> i & 1])
        raised = '-'
        try:
            run(op, tctx, operands)
        except decimal.DecimalException as e:
            raised = f'{type(e).__name__} {e}'
        lines.append(f'{op}|{prec} {rounding} {emin} {emax} {clamp}|{" ".join(operands)}|{result}|{flags:x}|{traps:x}|{raised}')
    return lines


def big_lines(rng):
    """Long operands: products past the Karatsuba threshold and chunked, quotients through the
    long division and the big-integer division, at precisions of 1000 to 3000 digits."""
    lines = []
    for i in range(48):
        op = ['multiply', 'divide', 'divide_int', 'remainder', 'add', 'fma'][i % 6]
        prec = rng.choice([1000, 2000, 3000])
        la = rng.choice([900, 1200, 2500])
        lb = rng.choice([30, 400, 950, 1500, 2400])
        operands = [f'{digits_text(rng, la)}E{rng.randint(-50, 50)}', f'{digits_text(rng, lb)}E{rng.randint(-50, 50)}']
        if op == 'fma':
            operands.append(f'{digits_text(rng, 100)}E-3000')
        ctx = Context(prec=prec, rounding=ROUNDINGS[i % 8], Emin=-999999, Emax=999999, traps=[], flags=[])
        result = run(op, ctx, operands)
        lines.append(f'{op}|{prec} {i % 8} -999999 999999 0|{" ".join(operands)}|{result}|{signal_bits(ctx):x}|0|-')
    return lines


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
    edges = Path(__file__).with_name('decimal_edges.txt')
    edges.write_text('# Generated by decimal_diff.py with CPython 3.11; do not edit.\n' + '\n'.join(edge_lines()) + '\n',
                     encoding='utf-8')
    big = Path(__file__).with_name('decimal_big.txt')
    big.write_text('# Generated by decimal_diff.py with CPython 3.11; do not edit.\n' + '\n'.join(big_lines(random.Random(4900))) + '\n',
                   encoding='utf-8')
    out = Path(__file__).with_name('decimal_diff.txt')
    out.write_text('# Generated by decimal_diff.py with CPython 3.11; do not edit.\n' + '\n'.join(lines) + '\n', encoding='utf-8')


if __name__ == '__main__':
    main()
