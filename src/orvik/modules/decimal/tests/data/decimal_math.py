#!/usr/bin/env python3
"""Writes decimal_math.txt: random cases of ln, log10, exp, sqrt, the power (integer and other
exponents, three operands), the one-operand operations (number_class, logb, normalize,
logical_invert, the predicates, next_plus/next_minus, ...) and next_toward, the logical and the
shift operations, in decimal_diff.py's line form. Run with /usr/bin/python3.

The answers are CPython 3.11's C decimal, except for integer exponents of the two-operand
power: those come from its pure-Python _pydecimal, whose power is correctly rounded. The C
module's is not always (Context(prec=3, rounding=ROUND_DOWN).power(Decimal('719.8'), 37) gives
5.20E+105 there; the exact value is 5.2100053...E+105): the number core rounds integer powers
correctly, a deliberate divergence from the C module. Non-integer exponents agree with the C
module (its ln/exp road).

decimal_format.txt: format() of decimals by specification: spec|prec rounding capitals|number|text
or the exception's type and message. The specifications the C module parses come from it; '#',
'_' grouping and fraction separators (which 3.11's C module refuses) come from _pydecimal, whose
refusal texts differ from the number core's "invalid format string" (those lines are not taken
from it).
"""
import _pydecimal
import decimal
import random
import re
import sys
from decimal import Context, Decimal
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from decimal_diff import ROUNDINGS, SIGNALS, digits_text, number, small_int, logical  # noqa: E402

PY_SIGNALS = [_pydecimal.InvalidOperation, _pydecimal.FloatOperation, _pydecimal.DivisionByZero, _pydecimal.Overflow,
              _pydecimal.Underflow, _pydecimal.Subnormal, _pydecimal.Inexact, _pydecimal.Rounded, _pydecimal.Clamped]
PRECS = [1, 3, 9, 16, 28, 40, 50]
RANGES = [(-10, 10), (-99, 99), (-999999, 999999), (-999999999999999999, 999999999999999999)]
UNARY = ['abs', 'canonical', 'copy_abs', 'copy_negate', 'is_canonical', 'is_finite', 'is_infinite', 'is_nan',
         'is_normal', 'is_qnan', 'is_signed', 'is_snan', 'is_subnormal', 'is_zero', 'logb', 'logical_invert',
         'next_minus', 'next_plus', 'normalize', 'number_class', 'to_integral', 'to_sci_string', 'to_eng_string',
         '_apply']
BINARY = ['next_toward', 'logical_and', 'logical_or', 'logical_xor', 'shift', 'rotate']


def signal_bits(ctx, signals):
    return sum(1 << i for i, s in enumerate(signals) if ctx.flags[s])


def make_context(module, prec, rounding, emin, emax, clamp, traps=0):
    signals = PY_SIGNALS if module is _pydecimal else SIGNALS
    return module.Context(prec=prec, rounding=ROUNDINGS[rounding], Emin=emin, Emax=emax, clamp=clamp, flags=[],
                          traps=[s for i, s in enumerate(signals) if traps >> i & 1])


def run(module, op, ctx, operands):
    ds = [module.Decimal(x) for x in operands]
    if op == 'power':
        r = ctx.power(ds[0], ds[1])
    elif op == 'power3':
        r = ctx.power(ds[0], ds[1], ds[2])
    elif op == '_apply':
        r = ctx._apply(ds[0])
    else:
        r = getattr(ctx, op)(*ds)
    if isinstance(r, bool):
        return 'True' if r else 'False'
    return str(r)


def positive(rng, prec, emin, emax):
    r = rng.random()
    if r < 0.25:
        # Near 1: 1 plus or minus a small amount.
        k = rng.randint(1, prec + 6)
        d = Decimal(rng.randint(1, 999)).scaleb(-k)
        return str(Decimal(1) + d if rng.random() < 0.5 else Decimal(1) - d)
    if r < 0.32:
        return f'1E{rng.randint(-30, 30)}'
    if r < 0.4:
        return str(rng.randint(2, 200))
    return number(rng, prec, emin, emax).lstrip('-')


def exp_operand(rng, prec, emin, emax):
    r = rng.random()
    sign = rng.choice(['', '-'])
    if r < 0.5:
        return sign + f'{digits_text(rng, rng.randint(1, prec + 3))}E{rng.randint(-prec - 6, 0)}'
    if r < 0.8:
        return sign + str(rng.randint(0, 1000) / 7)[:rng.randint(3, 12)]
    return number(rng, prec, emin, emax)


def power_operands(rng, prec, emin, emax, integer):
    r = rng.random()
    if r < 0.1:
        x = rng.choice(['0', '-0', 'Infinity', '-Infinity', '1', '1.000', '-1', 'NaN', 'sNaN', '10', '0.1', '2', '5', '-2'])
    elif r < 0.5:
        x = rng.choice(['', '', '-']) + str(rng.randint(2, 9999)) + rng.choice(['', '', f'E{rng.randint(-5, 5)}'])
    elif r < 0.6:
        x = rng.choice(['', '-']) + f'1E{rng.randint(-20, 20)}'
    elif r < 0.7:
        x = rng.choice(['2', '4', '8', '16', '0.5', '0.25', '5', '25', '125', '0.2', '0.04', '32E-3', '625E+2'])
    else:
        x = number(rng, prec, emin, emax)
    if integer:
        if rng.random() < 0.9:
            y = str(rng.randint(-60, 60))
        else:
            y = rng.choice(['0', '-0', '1E+2', '3E+1', str(rng.randint(-10 ** 6, 10 ** 6)), '2.0', '-3.00', '1E+20'])
    else:
        if rng.random() < 0.8:
            y = rng.choice(['', '-']) + f'{digits_text(rng, rng.randint(1, 6))}E{rng.randint(-5, -1)}'
            if Decimal(y) == Decimal(y).to_integral_value():
                y = '0.5'
        else:
            y = rng.choice(['0.5', '-0.5', '1.5', 'Infinity', '-Infinity', 'NaN', '1E-30', '-1E-30'])
    return [x, y]


def modular_operands(rng, prec):
    r = rng.random()
    if r < 0.1:
        return [rng.choice(['2', 'NaN', 'sNaN', 'Infinity', '2.5', '-2', '0']),
                rng.choice(['3', '-1', '0', '-0', 'NaN1', 'Infinity', '1E+1']),
                rng.choice(['5', '0', '1E+28', 'sNaN7', '1', '7'])]
    m = rng.randint(1, 10 ** min(prec, 30))
    return [str(rng.randint(-10 ** 12, 10 ** 12)) + rng.choice(['', '', 'E+2', '.0']),
            str(rng.randint(0, 10 ** rng.randint(1, 8))) + rng.choice(['', '', 'E+1']),
            rng.choice(['', '-']) + str(m)]


def power_from_pydecimal(operands, prec, emin):
    """Whether _pydecimal is the oracle of a two-operand power: an integer exponent, or the
    overflow and underflow shortcut taken before any power is computed (the C module computes
    those through exp and answers 0 for an underflow that ROUND_UP or ROUND_CEILING round up to
    the smallest subnormal)."""
    x, y = _pydecimal.Decimal(operands[0]), _pydecimal.Decimal(operands[1])
    if not y.is_finite() or not x.is_finite() or x.is_zero() or y.is_zero():
        return y.is_finite() and y == y.to_integral_value()
    if y == y.to_integral_value():
        return True
    a = x.copy_abs()
    if x.is_signed() or a.compare_total(_pydecimal.Decimal(1)) == 0 or a == 1:
        return False
    bound = a._log10_exp_bound() + y.adjusted()
    if (a.adjusted() >= 0) == (not y.is_signed()):
        return False
    return bound >= len(str(-(emin - prec + 1)))


def case(rng):
    r = rng.random()
    prec = rng.choice(PRECS)
    emin, emax = rng.choice(RANGES)
    rounding = rng.randrange(8)
    clamp = rng.choice([0, 0, 1])
    module = decimal
    if r < 0.36:
        op = rng.choice(['ln', 'log10', 'exp', 'sqrt'])
        if op == 'exp':
            operands = [exp_operand(rng, prec, emin, emax)]
        elif rng.random() < 0.9:
            operands = [positive(rng, prec, emin, emax)]
        else:
            operands = [number(rng, prec, emin, emax)]
    elif r < 0.66:
        op = 'power'
        integer = rng.random() < 0.65
        operands = power_operands(rng, prec, emin, emax, integer)
        if power_from_pydecimal(operands, prec, emin):
            module = _pydecimal
    elif r < 0.74:
        op = 'power3'
        prec = rng.choice([9, 16, 28, 40])
        operands = modular_operands(rng, prec)
    elif r < 0.9:
        op = rng.choice(UNARY)
        if op == 'logical_invert':
            operands = [logical(rng, prec)]
        else:
            operands = [number(rng, prec, emin, emax)]
    else:
        op = rng.choice(BINARY)
        if op.startswith('logical'):
            operands = [logical(rng, prec), logical(rng, prec)]
        elif op == 'next_toward':
            operands = [number(rng, prec, emin, emax), number(rng, prec, emin, emax)]
        else:
            operands = [number(rng, prec, emin, emax), small_int(rng, prec)]
    return module, op, prec, rounding, emin, emax, clamp, operands


def line(module, op, prec, rounding, emin, emax, clamp, operands, traps):
    signals = PY_SIGNALS if module is _pydecimal else SIGNALS
    ctx = make_context(module, prec, rounding, emin, emax, clamp)
    result = run(module, op, ctx, operands)
    flags = signal_bits(ctx, signals)
    raised = '-'
    if module is _pydecimal:
        # Its exceptions carry an explanation rather than the trapped classes: not re-run.
        traps = 0
    if traps:
        tctx = make_context(module, prec, rounding, emin, emax, clamp, traps)
        try:
            run(module, op, tctx, operands)
        except module.DecimalException as e:
            raised = f'{type(e).__name__} {e}'
    return f'{op}|{prec} {rounding} {emin} {emax} {clamp}|{" ".join(operands)}|{result}|{flags:x}|{traps:x}|{raised}'


# The named cases of the transcendental functions and the power (operation, prec, rounding,
# emin, emax, clamp, operands), each also run with every signal but FloatOperation trapped.
EDGES = [
    ('ln', 28, 6, -999999, 999999, 0, ['10']), ('ln', 28, 6, -999999, 999999, 0, ['1.000']),
    ('ln', 28, 6, -999999, 999999, 0, ['0']), ('ln', 28, 6, -999999, 999999, 0, ['-1']),
    ('ln', 28, 6, -999999, 999999, 0, ['-Infinity']), ('ln', 28, 2, -999999, 999999, 0, ['2']),
    ('ln', 28, 6, -999999999999999999, 999999999999999999, 0, ['1E-500000000000000000']),
    ('ln', 28, 6, -999999999999999999, 999999999999999999, 0, ['9E+999999999999999990']),
    ('log10', 28, 6, -999999, 999999, 0, ['1000']), ('log10', 28, 6, -999999, 999999, 0, ['0.001']),
    ('log10', 28, 6, -999999, 999999, 0, ['2']), ('log10', 1, 6, -999999, 999999, 0, ['1E+15']),
    ('log10', 28, 6, -999999999999999999, 999999999999999999, 0, ['1E-500000000000000000']),
    ('exp', 28, 6, -999999, 999999, 0, ['0']), ('exp', 28, 6, -999999, 999999, 0, ['1']),
    ('exp', 28, 6, -999999, 999999, 0, ['-Infinity']), ('exp', 28, 6, -999999, 999999, 0, ['1E+1000']),
    ('exp', 28, 6, -999999, 999999, 0, ['-1E+1000']), ('exp', 28, 6, -999999, 999999, 0, ['1E-30']),
    ('exp', 28, 6, -999999, 999999, 0, ['-1E-30']), ('exp', 28, 3, -999999, 999999, 0, ['-1E-30']),
    ('exp', 9, 6, -99, 99, 0, ['230']), ('exp', 9, 6, -99, 99, 0, ['-235']),
    ('sqrt', 28, 6, -999999, 999999, 0, ['2']), ('sqrt', 28, 6, -999999, 999999, 0, ['4']),
    ('sqrt', 28, 6, -999999, 999999, 0, ['0.25']), ('sqrt', 28, 6, -999999, 999999, 0, ['100']),
    ('sqrt', 28, 6, -999999, 999999, 0, ['1E+2']), ('sqrt', 28, 6, -999999, 999999, 0, ['1E-3']),
    ('sqrt', 28, 6, -999999, 999999, 0, ['0E-3']), ('sqrt', 28, 6, -999999, 999999, 0, ['-0.0']),
    ('sqrt', 28, 6, -999999, 999999, 0, ['0E+5']), ('sqrt', 28, 6, -999999, 999999, 0, ['-1']),
    ('sqrt', 28, 6, -999999, 999999, 0, ['-Infinity']), ('sqrt', 28, 2, -999999, 999999, 0, ['2']),
    ('power', 28, 6, -999999, 999999, 0, ['0', '0']), ('power', 28, 6, -999999, 999999, 0, ['-0', '0']),
    ('power', 28, 6, -999999, 999999, 0, ['Infinity', '0']), ('power', 28, 6, -999999, 999999, 0, ['-Infinity', '0']),
    ('power', 28, 6, -999999, 999999, 0, ['-2', '3']), ('power', 28, 6, -999999, 999999, 0, ['-2', '2']),
    ('power', 28, 6, -999999, 999999, 0, ['-2', '0.5']), ('power', 28, 6, -999999, 999999, 0, ['-0', '0.5']),
    ('power', 28, 6, -999999, 999999, 0, ['-0', '3']), ('power', 28, 6, -999999, 999999, 0, ['-0', '-3']),
    ('power', 28, 6, -999999, 999999, 0, ['Infinity', '-2']), ('power', 28, 6, -999999, 999999, 0, ['-Infinity', '3']),
    ('power', 28, 6, -999999, 999999, 0, ['-Infinity', '-3']), ('power', 28, 6, -999999, 999999, 0, ['0', '-1']),
    ('power', 28, 6, -999999, 999999, 0, ['0', '2']), ('power', 28, 6, -999999, 999999, 0, ['1.0', '3']),
    ('power', 28, 6, -999999, 999999, 0, ['1.00', '-3']), ('power', 5, 6, -999999, 999999, 0, ['1', '0.5']),
    ('power', 5, 6, -999999, 999999, 0, ['1', 'Infinity']), ('power', 5, 6, -999999, 999999, 0, ['1.0', '100']),
    ('power', 28, 6, -999999, 999999, 0, ['2', 'Infinity']), ('power', 28, 6, -999999, 999999, 0, ['0.5', 'Infinity']),
    ('power', 28, 6, -999999, 999999, 0, ['2', '-Infinity']), ('power', 28, 6, -999999, 999999, 0, ['0.5', '-Infinity']),
    ('power', 28, 6, -999999, 999999, 0, ['10', '1E+20']), ('power', 28, 6, -999999, 999999, 0, ['2', '3']),
    ('power', 28, 6, -999999, 999999, 0, ['2', '0.5']), ('power', 28, 6, -999999, 999999, 0, ['4', '0.5']),
    ('power', 28, 3, -999999, 999999, 0, ['2', '100']), ('power', 3, 3, -999999, 999999, 0, ['719.8', '37']),
    ('power', 28, 6, -999999, 999999, 0, ['2.0', '3']), ('power', 28, 6, -999999, 999999, 0, ['100', '2']),
    ('power', 28, 6, -999999, 999999, 0, ['4', '-1']), ('power', 28, 6, -999999, 999999, 0, ['0.2', '-2']),
    ('power', 28, 6, -999999, 999999, 0, ['5', '-1']), ('power', 28, 6, -999999, 999999, 0, ['3', '-1']),
    ('power', 28, 6, -999999, 999999, 0, ['6', '-1']), ('power', 28, 6, -999999, 999999, 0, ['0.1', '-1E+20']),
    ('power3', 28, 6, -999999, 999999, 0, ['2', '10', '1000']), ('power3', 28, 6, -999999, 999999, 0, ['-2', '3', '5']),
    ('power3', 28, 6, -999999, 999999, 0, ['-2', '2', '5']), ('power3', 28, 6, -999999, 999999, 0, ['-5', '3', '5']),
    ('power3', 28, 6, -999999, 999999, 0, ['2.0', '3', '5']), ('power3', 28, 6, -999999, 999999, 0, ['1E+3', '2', '7']),
    ('power3', 28, 6, -999999, 999999, 0, ['2', '-1', '5']), ('power3', 28, 6, -999999, 999999, 0, ['2', '3', '0']),
    ('power3', 28, 6, -999999, 999999, 0, ['0', '0', '5']), ('power3', 28, 6, -999999, 999999, 0, ['2.5', '2', '5']),
    ('power3', 28, 6, -999999, 999999, 0, ['2', 'Infinity', '5']), ('power3', 28, 6, -999999, 999999, 0, ['0', '-0', '5']),
    ('power3', 28, 6, -999999, 999999, 0, ['3', '-0', '5']), ('power3', 28, 6, -999999, 999999, 0, ['2', '3', '1E+28']),
    ('power3', 28, 6, -999999, 999999, 0, ['2', '3', '9999999999999999999999999999']),
    ('power3', 28, 6, -999999, 999999, 0, ['NaN', '3', 'sNaN12']), ('power3', 28, 6, -999999, 999999, 0, ['2', '1E+20000', '7']),
    ('number_class', 28, 6, -999999, 999999, 0, ['-0']), ('number_class', 28, 6, -999999, 999999, 0, ['-sNaN']),
    ('number_class', 28, 6, -999999, 999999, 0, ['1E-1000000']), ('number_class', 28, 6, -999999, 999999, 0, ['-Infinity']),
    ('is_normal', 28, 6, -999999, 999999, 0, ['0']), ('is_normal', 28, 6, -999999, 999999, 0, ['1E-999999']),
    ('is_normal', 28, 6, -999999, 999999, 0, ['1E-1000000']), ('logb', 28, 6, -999999, 999999, 0, ['0']),
    ('logb', 28, 6, -999999, 999999, 0, ['-Infinity']), ('logb', 28, 6, -999999, 999999, 0, ['1234.5']),
    ('logb', 28, 6, -999999, 999999, 0, ['0.001']), ('normalize', 28, 6, -999999, 999999, 0, ['120.00']),
    ('normalize', 28, 6, -999999, 999999, 0, ['-0.00']), ('normalize', 28, 6, -999999, 999999, 1, ['1E+999999']),
    ('logical_invert', 5, 6, -999999, 999999, 0, ['101']), ('logical_invert', 5, 6, -999999, 999999, 0, ['102']),
    ('logical_invert', 5, 6, -999999, 999999, 0, ['-1']), ('logical_invert', 5, 6, -999999, 999999, 0, ['1E+1']),
    ('copy_negate', 28, 6, -999999, 999999, 0, ['sNaN']), ('abs', 28, 6, -999999, 999999, 0, ['sNaN']),
]


def main():
    rng = random.Random(50)
    lines = []
    while len(lines) < 12000:
        module, op, prec, rounding, emin, emax, clamp, operands = case(rng)
        traps = 0
        if rng.random() < 0.25:
            traps = rng.randrange(1, 512) & ~2
        lines.append(line(module, op, prec, rounding, emin, emax, clamp, operands, traps))
    for op, prec, rounding, emin, emax, clamp, operands in EDGES:
        module = decimal
        if op == 'power' and power_from_pydecimal(operands, prec, emin):
            module = _pydecimal
        lines.append(line(module, op, prec, rounding, emin, emax, clamp, operands, 0x1fd))
    out = Path(__file__).with_name('decimal_math.txt')
    out.write_text('# Generated by decimal_math.py with CPython 3.11; do not edit.\n' + '\n'.join(lines) + '\n', encoding='utf-8')
    write_formats()
    write_kernels()


def write_kernels():
    """decimal_kernels.txt: the fixed-point kernels against _pydecimal's private functions of the
    same definitions: name|arguments|result (pairs as "d f")."""
    rng = random.Random(5013)
    P = _pydecimal
    lines = []
    for a, b in [(7, 2), (5, 2), (-7, 2), (-5, 2), (9, 4), (11, 4), (0, 3), (-1, 3)]:
        lines.append(f'div_round_even|{a} {b}|{P._div_nearest(a, b)}')
    for x, s in [(6, 2), (10, 2), (-6, 2), (-10, 2), (7, 0), (12345678901234567890123, 40)]:
        lines.append(f'shift_round_even|{x} {s}|{P._rshift_nearest(x, s)}')
    for p in [0, 1, 3, 30, 998, 999, 1000, 1003]:
        lines.append(f'ln10_digits|{p}|{P._log10_digits(p)}')
    for _ in range(20):
        m = 10 ** rng.randint(3, 60)
        x = rng.randint(1, 30 * m)
        lines.append(f'fixed_ln|{x} {m}|{P._ilog(x, m)}')
        xe = rng.randint(0, 23 * m // 10)
        lines.append(f'fixed_exp|{xe} {m}|{P._iexp(xe, m)}')
    cases = [(1, 1, 3), (2, 0, 28), (1, -5, 10)]
    for _ in range(20):
        cases.append((rng.randint(1, 10 ** rng.randint(1, 40)), rng.randint(-60, 30), rng.randint(1, 60)))
    for c, e, p in cases:
        if c * _pydecimal.Decimal(10) ** e == 1:
            continue
        lines.append(f'ln_coefficient|{c} {e} {p}|{P._dlog(c, e, p)}')
        lines.append(f'log10_coefficient|{c} {e} {p}|{P._dlog10(c, e, p)}')
    for c, e, p in [(1, 0, 5), (-1, 0, 5), (1, 1, 5)] + [(rng.choice([1, -1]) * rng.randint(1, 10 ** 20), rng.randint(-40, 0),
                                                          rng.randint(1, 50)) for _ in range(20)]:
        d, f = P._dexp(c, e, p)
        lines.append(f'exp_coefficient|{c} {e} {p}|{d} {f}')
    for xc, xe, yc, ye, p in [(2, 0, 5, -1, 8)] + [(rng.randint(2, 10 ** 15), rng.randint(-20, 5), rng.choice([1, -1]) *
                                                   rng.randint(1, 10 ** 6), rng.randint(-6, 2), rng.randint(1, 40))
                                                  for _ in range(20)]:
        d, f = P._dpower(xc, xe, yc, ye, p)
        lines.append(f'power_coefficient|{xc} {xe} {yc} {ye} {p}|{d} {f}')
    for c, p in [(123456, 5), (123450, 5), (1235000, 5), (1234, 5), (-1235000, 5), (-1235001, 5)]:
        lines.append(f'correctly_roundable|{c} {p}|{bool(c % (5 * 10 ** (len(str(abs(c))) - p - 1))) if len(str(abs(c))) - p - 1 >= 0 else True}')
    out = Path(__file__).with_name('decimal_kernels.txt')
    out.write_text('# Generated by decimal_math.py with CPython 3.11; do not edit.\n' + '\n'.join(lines) + '\n', encoding='utf-8')


# (spec, number, prec, rounding, capitals); the oracle is chosen per spec.
FORMAT_NUMBERS = ['1234.5678', '0.000123', '1.23E-7', '123.456', '0', '0E+5', '-0.001', '5', '0.5', '123456', '12', '-12',
                  '-Infinity', 'NaN', 'sNaN12', '-NaN', '1E+5', '-1234567.891', '9.999', '0.0005', '1E-10', '12345678901234567890',
                  '-0', '0.00', '999.5', '1.5E+300', '7E-300']
FORMAT_SPECS = ['', ',.2f', '.3_f', '.6_f', '.0g', '.1g', '.3e', 'f', 'z.1f', '.1f', '#.0f', '%', '.1%', '08,', '03', '=6',
                '*^7', '+012.3f', '<06', ',n', '5.2fx', '.', 'Q', '10', '<10', '^10', '>10', '+', ' ', '-', 'e', 'E', 'g',
                'G', 'n', '.2n', 'F', '.0f', '.0e', '#e', '#g', '#.3g', '_', ',', '_.2f', ',.3f', '020,.2f', '0=10',
                '.10', '.30f', '.2', 'x<12,.2e', '-^15.4G', '#.0%', '.2_e', '015_', '.20g', ' .3%', 'z', 'z.0f', 'z.3e',
                '+.0%', '12.5', '.0', '#', '#10.2', '0', '00', '.,', '._', '.4,f', ',_', '__', '99999999999999999999',
                '.99999999999999999999f', 'é^9', 'Ω<5,']
FORMAT_CONTEXTS = [(28, 6, 1), (28, 3, 1), (28, 6, 0), (5, 4, 1), (28, 0, 0), (28, 1, 1)]


def format_answer(module, spec, text, prec, rounding, capitals):
    ctx = module.Context(prec=prec, rounding=ROUNDINGS[rounding], capitals=capitals)
    saved = module.getcontext()
    module.setcontext(ctx)
    try:
        return format(module.Decimal(text), spec)
    except (ValueError, OverflowError) as e:
        return f'{type(e).__name__} {e}'
    finally:
        module.setcontext(saved)


def c_or_pydecimal(spec, text, prec, rounding, capitals):
    c = format_answer(decimal, spec, text, prec, rounding, capitals)
    if c.startswith('ValueError'):
        p = format_answer(_pydecimal, spec, text, prec, rounding, capitals)
        # The C module refuses what it does not parse; _pydecimal decides those, and its
        # refusals become the core's one text.
        c = 'ValueError invalid format string' if p.startswith('ValueError') else p
    return c


def oracle(spec, text, prec, rounding, capitals):
    """Where the number core's parse differs from 3.11's C module: the whole specification is
    parsed before the value is looked at (a precision past 2^63 is the OverflowError for a NaN
    too, where the C module ignores it), and '00' is the '0' flag with a width of 0 (refused by
    the C module), which formats as '0' does.

    """
    head_len = 2 if len(spec) >= 2 and spec[1] in '<>=^' else 1 if spec[:1] in ('<', '>', '=', '^') else 0
    if any(int(run) > 2 ** 63 - 1 for run in re.findall(r'\d+', spec[head_len:])):
        return "OverflowError cannot fit 'int' into an index-sized integer"
    if spec == '00':
        return oracle_311(spec[:1], text, prec, rounding, capitals)
    return oracle_311(spec, text, prec, rounding, capitals)


def oracle_311(spec, text, prec, rounding, capitals):
    """3.11 has neither '_' grouping nor fraction separators in either module (3.14's C module
    hands them to _pydecimal, which its wasm build lacks): their answers are the same
    specification's with ',' grouping, the separator put back, and the fraction digits cut
    into groups of three from the left."""
    m = re.search(r'\.(\d*)([,_])', spec)
    if m:
        base = spec[:m.start()] + ('.' + m.group(1) if m.group(1) else '') + spec[m.end():]
        if '_' in base.replace('_', ',', 1) and base.count('_') + base.count(',') > 1:
            return 'ValueError invalid format string'
        answer = oracle_311(base, text, prec, rounding, capitals)
        if answer.startswith(('ValueError', 'OverflowError')):
            return answer
        sep = m.group(2)

        def group(f):
            digits = f.group(1)
            return '.' + sep.join(digits[i:i + 3] for i in range(0, len(digits), 3))
        return re.sub(r'\.(\d+)', group, answer, count=1)
    head_len = 2 if len(spec) >= 2 and spec[1] in '<>=^' else 1 if spec[:1] in ('<', '>', '=', '^') else 0
    body = spec[head_len:]
    if '_' in body:
        head = spec[:len(spec) - len(body)]
        answer = c_or_pydecimal(head + body.replace('_', ','), text, prec, rounding, capitals)
        if answer.startswith(('ValueError', 'OverflowError')) or ',' in head:
            return answer
        return answer.replace(',', '_')
    return c_or_pydecimal(spec, text, prec, rounding, capitals)


def write_formats():
    rng = random.Random(5022)
    lines = []
    for spec in FORMAT_SPECS:
        for text in FORMAT_NUMBERS:
            for prec, rounding, capitals in [FORMAT_CONTEXTS[0], rng.choice(FORMAT_CONTEXTS)]:
                answer = oracle(spec, text, prec, rounding, capitals)
                line = f'{spec}|{prec} {rounding} {capitals}|{text}|{answer}'
                if line not in lines:
                    lines.append(line)
    out = Path(__file__).with_name('decimal_format.txt')
    out.write_text('# Generated by decimal_math.py with CPython 3.11; do not edit.\n' + '\n'.join(lines) + '\n', encoding='utf-8')


if __name__ == '__main__':
    main()
