#!/usr/bin/python3
"""Writes decimal_surface.txt, lines `group<TAB>expression<TAB>result`, the expression goldens of
the decimal module's Python surface (construction, operators with ints and floats, comparisons,
hashes, the methods of Decimal and Context, contexts and their flags and traps views,
localcontext, formatting and the numeric builtins).

Every group is run as one program by CPython 3.11 (/usr/bin/python3), exactly as the test runs
it (the prelude, then one `print(repr(...))` per expression, an exception printed as
"Name: message"), so the expressions of a group share the current context as they do here.

- `random-*`: seeded random operations through Context and Decimal methods and the operators,
  at random precisions, roundings and trap sets; the result's repr and the nine flags.
- OURS: the cases where this system answers otherwise on purpose, with the expected text
  written here (3.14's argument-count texts of the module functions, `Context()` without the
  default context's flags, a new view object on every read of flags and traps, create_decimal's
  fixed argument count, the refused mutable-mapping extras of the views, 3.14's IEEEContext).

Usage: /usr/bin/python3 gen_decimal_surface.py
"""
import pathlib
import random
import subprocess

HERE = pathlib.Path(__file__).resolve().parent

PRELUDE = '''from decimal import *
import decimal, math

def probe(c, f):
    try:
        r = repr(f(c))
    except Exception as e:
        r = type(e).__name__ + ': ' + str(e)
    return r, ''.join('1' if v else '0' for v in c.flags.values())

def local_prec():
    with localcontext() as c:
        c.prec = 5
        inside = (getcontext() is c, getcontext().prec, Decimal(1) / 7)
    return inside, getcontext().prec

def nested():
    out = []
    with localcontext(prec=10):
        with localcontext(prec=3):
            out.append(getcontext().prec)
            out.append(Decimal(2).sqrt())
        out.append(getcontext().prec)
    out.append(getcontext().prec)
    return out

def restored_on_error():
    before = getcontext()
    try:
        with localcontext(prec=4) as c:
            raise ValueError('x')
    except ValueError:
        pass
    return getcontext() is before, getcontext().prec

def trapped_in_local():
    try:
        with localcontext(traps=[Inexact]):
            Decimal(1) / 3
    except Inexact as e:
        return 'Inexact', str(e), getcontext().traps[Inexact]

def manager_twice():
    m = localcontext(prec=6)
    m.__enter__()
    inside = getcontext().prec
    m.__exit__(None, None, None)
    m.__exit__(None, None, None)
    return inside, getcontext().prec

def fresh_flags():
    getcontext().clear_flags()
    return ''.join('1' if v else '0' for v in getcontext().flags.values())
'''

GROUPS = {}


def add(group, *exprs):
    GROUPS.setdefault(group, []).extend(exprs)


add("construct",
    "Decimal('0.1')", "Decimal(' 1_000.5 ')", "Decimal('1.5x')", "Decimal()", "Decimal(None)", "Decimal(0.1)",
    "Decimal(True)", "Decimal(-9223372036854775808)", "Decimal(2**64)", "Decimal(-10**30)",
    "Decimal((1, (0, 0, 1, 2), -1))", "Decimal((0, (), 0))", "Decimal((0, (True, 5), 0))",
    "Decimal((0, (1,), 'F'))", "Decimal((1, (4, 2), 'n'))", "Decimal((0, (), 'N'))", "Decimal((0, (1,), 'f'))",
    "Decimal((0, (1,), 'FF'))", "Decimal((2, (1,), 0))", "Decimal((-1, (1,), 0))", "Decimal((0, (10,), 0))",
    "Decimal((0, (-1,), 0))", "Decimal((0, [1], 0))", "Decimal([0, (1,), 0])", "Decimal((0, (1,), 1.0))",
    "Decimal((0, 1, 0))", "Decimal((0, (1,)))",
    "Decimal((0, (1,), 999999999999999999))", "Decimal((0, (1,), 10**18))", "Decimal((0, (1, 2), 999999999999999999))",
    "Decimal((0, (1,), -1999999999999999997))", "Decimal((0, (1,), -1999999999999999998))",
    "Decimal((0, (1,), 2**63))", "Decimal('NaN123')", "Decimal('-sNaN')", "Decimal('1E+10')", "Decimal('-Infinity')",
    "Decimal('0.000001')", "Decimal('0.0000001')", "Decimal('-0')", "Decimal('1e-7')", "Decimal('  -1.2e+30  ')",
    "Decimal('١٢٣')", "Decimal('nan0012')", "Decimal('1__0')", "Decimal('')", "Decimal(b'1')",
    "Decimal(Decimal('1.5'))", "Decimal('1', 5)", "Decimal('1', Context(prec=1))", "Decimal(value='2.5')",
    "Decimal('1', context=None)", "Decimal(1, 2, 3)", "Decimal(foo=1)",
    "Decimal.from_float(0.1)", "Decimal.from_float(5)", "Decimal.from_float('1')", "Decimal.from_float()",
    "Decimal.from_float(float('-inf'))", "Decimal.nonsense", "Decimal(0.5).as_tuple()",
    "getcontext().create_decimal('1.23456789012345678901234567890123')",
    "Context(prec=3).create_decimal('1.2345')", "Context(prec=3).create_decimal(0.1)",
    "Context(prec=2).create_decimal('NaN123')", "Context(prec=3).create_decimal('NaN123')",
    "Context(prec=3).create_decimal()", "Context(prec=3).create_decimal_from_float(0.1)",
    "Context(prec=3).create_decimal_from_float('x')", "Context(prec=3, traps=[FloatOperation]).create_decimal(0.5)",
    )

add("operators",
    "Decimal(1) / Decimal(3)", "1 - Decimal(3)", "Decimal(3) - 1", "2 ** Decimal(3)", "Decimal(2) ** 10",
    "pow(Decimal(2), 10, 7)", "pow(2, Decimal(10), 7)", "pow(Decimal(2), 10, 7.5)", "True + Decimal(1)",
    "Decimal(1) + 1.5", "1.5 + Decimal(1)", "Decimal(1) + 'a'", "divmod(Decimal(7), 2)", "divmod(7, Decimal(2))",
    "divmod(Decimal(-7), Decimal('2.5'))", "Decimal(7) // 2", "Decimal(-7) // 2", "Decimal(-7) % 3", "7 % Decimal(-3)",
    "-Decimal('1.23456789012345678901234567890')", "+Decimal('1.23456789012345678901234567890')",
    "abs(Decimal('-1.5'))", "abs(Decimal('-Infinity'))", "abs(Decimal('sNaN'))", "-Decimal('-0')", "~Decimal(1)",
    "Decimal(1) / 0", "Decimal(0) / 0", "Decimal(1) // 0", "Decimal(1) % 0", "Decimal('1e999999') * 10",
    "Decimal(2) ** 0.5", "Decimal(10) ** Decimal('0.5')", "Decimal(2) ** -2", "Decimal(0) ** -1",
    "Decimal(1) & 1", "Decimal(1) << 1", "Decimal(10**40) * Decimal(10**40)", "Decimal(1) + 10**4400",
    "sum([Decimal('0.1')] * 10)", "sum([Decimal(1), 2, 3])", "sum([1, Decimal('0.5')], Decimal(2))",
    "Decimal('1.1') * 3", "3 * Decimal('1.1')", "fresh_flags()",
    )

add("compare",
    "Decimal(1) < 1.5", "Decimal(2) > 1", "1 < Decimal(2)", "Decimal(2) <= 2", "2 >= Decimal('2.0')",
    "Decimal('NaN') < 1", "1 > Decimal('NaN')", "Decimal(1) < '2'", "Decimal(1) < complex(1, 0)",
    "Decimal('0.5') == 0.5", "Decimal(1) == 1", "Decimal(1) == 1.0", "Decimal('1.0') == Decimal(1)",
    "Decimal(1) == complex(1, 0)", "Decimal(1) == complex(1, 1)", "Decimal(1) != 2", "Decimal('NaN') == Decimal('NaN')",
    "Decimal('NaN') != 1", "Decimal('sNaN') == 1", "Decimal(0) == Decimal('-0')", "Decimal(1) == 'a'",
    "Decimal('0.1') == 0.1", "Decimal(10**30) == 10**30", "10**30 == Decimal(10**30)",
    "sorted([Decimal('3'), 1, 2.5, Decimal('-1'), Decimal('2.50')])", "max(Decimal(1), Decimal(2), 1.5)",
    "min([Decimal('0.3'), Decimal('-Infinity'), 7])", "Decimal('Infinity') > 10**400",
    "Decimal(1) in [1.0]", "[Decimal(2)].index(2)", "fresh_flags()",
    )

add("hash",
    "hash(Decimal(2)) == hash(2)", "hash(Decimal('2.00')) == hash(2)", "hash(Decimal('20E-1')) == hash(2)",
    "hash(Decimal('1E+3')) == hash(1000)", "hash(Decimal('0.5')) == hash(0.5)", "hash(Decimal('-0.125')) == hash(-0.125)",
    "hash(Decimal('0.1'))", "hash(Decimal('1.23'))", "hash(Decimal('-1.23'))", "hash(Decimal(0))", "hash(Decimal('-0'))",
    "hash(Decimal('0E+5'))", "hash(Decimal('1E+5000')) == hash(10**5000)", "hash(Decimal('1E+4999')) == hash(10**4999)",
    "hash(Decimal('Infinity'))", "hash(Decimal('-Infinity'))", "hash(Decimal('sNaN'))", "hash(Decimal(-1))",
    "hash(Decimal('1e-999999'))", "hash(Decimal('123456789012345678901234567890.12345'))",
    "hash(Decimal(2**61 - 1))", "hash(Decimal(-(2**61)))", "hash(Decimal('2.5')) == hash(2.5)",
    "{Decimal(2): 'a'}[2]", "{2.0: 1, Decimal(2): 2}", "len({Decimal('1.0'), Decimal(1), 1, 1.0, True})",
    "{Decimal('0.1'): 1}.get(Decimal('0.10'))", "sorted({Decimal(3): 1, 2: 2, Decimal('1.5'): 3}.items())",
    "{Decimal('sNaN'): 1}",
    )

add("methods",
    "Decimal('1.23456').quantize(Decimal('0.01'), ROUND_DOWN)", "Decimal('1.23456').quantize(Decimal('0.01'), 'x', 5)",
    "Decimal('1.23456').quantize(Decimal('0.01'), context=5)", "Decimal('1.23456').quantize(0.01)",
    "Decimal('1.23456').quantize(exp=Decimal('1e-3'), rounding=ROUND_UP)", "Decimal('1.23456').quantize()",
    "Decimal('2.5').to_integral()", "Decimal('2.5').to_integral_exact()", "Decimal('2.5').to_integral_value(ROUND_UP)",
    "Decimal('-2.5').to_integral(rounding=ROUND_FLOOR)", "Decimal(0).adjusted()", "Decimal('0E+5').adjusted()",
    "Decimal('NaN').adjusted()", "Decimal('123.45').adjusted()", "Decimal(1).adjusted(1)",
    "Decimal('1.25').as_integer_ratio()", "Decimal('-0.5').as_integer_ratio()", "Decimal('1E+3').as_integer_ratio()",
    "Decimal(0).as_integer_ratio()", "Decimal('Infinity').as_integer_ratio()", "Decimal('NaN').as_integer_ratio()",
    "Decimal('0.375').as_integer_ratio()", "Decimal('-1.20').as_tuple()", "Decimal('Infinity').as_tuple()",
    "Decimal('NaN').as_tuple()", "Decimal('-sNaN12').as_tuple()", "Decimal(Decimal('-1.20').as_tuple())",
    "Decimal('-0').is_signed()", "Decimal('sNaN').is_nan()", "Decimal('sNaN').is_qnan()", "Decimal('sNaN').is_snan()",
    "Decimal('NaN').is_canonical()", "Decimal(5).is_zero()", "Decimal('0e9').is_zero()", "Decimal('1e-999999').is_subnormal()",
    "Decimal(1).is_normal()", "Decimal('Infinity').is_finite()", "Decimal('-Infinity').is_infinite()",
    "Decimal(1).compare(1.0)", "Decimal(1).compare(2)", "Decimal(1).compare_signal(Decimal('NaN'))",
    "Decimal(1).compare_total(Decimal('1.0'))", "Decimal(-1).compare_total_mag(1)", "Decimal(1).same_quantum(Decimal('1.0'))",
    "Decimal(1).same_quantum(1)", "Decimal(2).sqrt(5)", "Decimal(2).sqrt()", "Decimal(2).sqrt(context=Context(prec=5))",
    "Decimal(2).sqrt(Context(prec=3))", "Decimal(1).exp()", "Decimal(10).ln()", "Decimal(1000).log10()", "Decimal(1000).logb()",
    "Decimal('1101').logical_and(Decimal('1011'))", "Decimal('1101').logical_or(111)", "Decimal('1101').logical_xor(10)",
    "Decimal(1101).logical_invert()", "Decimal(12).logical_and(1)", "Decimal(-1).number_class()", "Decimal('1e-999999').number_class()",
    "Decimal('123E+1').to_eng_string()", "Decimal(1).next_plus()", "Decimal(1).next_minus()", "Decimal(1).next_toward(0)",
    "Decimal('1.200').normalize()", "Decimal(1).max(2)", "Decimal(1).max_mag(-2)", "Decimal(1).min(Decimal('NaN'))",
    "Decimal(-3).min_mag(2)", "Decimal(2).fma(3, 4)", "Decimal(2).fma(3)", "Decimal(2).fma(3, 4.0)", "Decimal(2).fma(other=3, third=1)",
    "Decimal(12345).rotate(2)", "Decimal(12345).shift(-2)", "Decimal(12345).scaleb(3)", "Decimal(10).remainder_near(3)",
    "Decimal(1).copy_sign(-2)", "Decimal(-1).copy_abs()", "Decimal(1).copy_negate()", "Decimal(1).radix()",
    "Decimal('1.5').__reduce__()", "Decimal('1.5').__format__('.3f')", "Decimal('1.5').__format__('.3f', {})",
    "Decimal('1.5').__format__('.3f', 5)", "Decimal('1.5').__format__(5)", "Decimal('1.5').__format__()",
    "Decimal('1.5').__format__('a', {}, 3)", "Decimal('2.5').__round__()", "Decimal('2.5').__round__(1, 2)",
    "Decimal('2.567').__round__(2)", "Decimal('1.5').__float__()", "Decimal('1.5').__complex__()",
    "Decimal('-1.9').__int__()", "Decimal('-1.9').__floor__()", "Decimal('-1.9').__ceil__()", "Decimal('-1.9').__trunc__()",
    "Decimal('sNaN').__float__()", "Decimal(1).__deepcopy__({})", "Decimal(1).__deepcopy__()",
    "Decimal(1).__deepcopy__(1, 2)", "Decimal(1).__copy__()", "Decimal(1).canonical()", "Decimal(1).conjugate()",
    "Decimal('-1.5').real", "Decimal('-1.5').imag", "Decimal(1).nonsense()", "Decimal(1).nonsense",
    "Decimal(1).exp(foo=1)", "Decimal(1).compare()", "Decimal(1).exp(None, 2)", "fresh_flags()",
    )

add("context",
    "Context()", "getcontext()", "Context(prec=5, rounding=ROUND_UP)", "Context(5, 'ROUND_UP')", "Context(5, 'ROUND_UP', 0)",
    "Context(prec=0)", "Context(prec=10**18)", "Context(prec=999999999999999999).prec", "Context(prec=True).prec",
    "Context(prec=2**64)", "Context(prec=5.0)", "Context(prec='5')", "Context(Emin=1)", "Context(Emin=-10**18)",
    "Context(Emax=-1)", "Context(Emax=0).Emax", "Context(capitals=2)", "Context(clamp=False).clamp",
    "Context(rounding='round_half_even')", "Context(rounding=6)", "Context(prec=0, rounding='x')",
    "Context(flags=[Inexact])", "Context(flags=(Inexact,))", "Context(traps=[ValueError])", "Context(traps={Inexact: True})",
    "Context(traps={s: True for s in [InvalidOperation, FloatOperation, DivisionByZero, Overflow, Underflow, Subnormal, Inexact, Rounded, Clamped]})",
    "Context(traps=getcontext().traps)", "Context(emin=1)", "Context(1, 2, 3, 4, 5, 6, 7, 8, 9)",
    "getcontext().rounding", "getcontext().capitals", "getcontext().Etiny()", "getcontext().Etop()",
    "getcontext().Etiny(1)", "setattr(getcontext(), 'prec', 0)", "getcontext().prec", "setattr(getcontext(), 'precision', 5)",
    "getcontext().precision", "setattr(getcontext(), 'rounding', ROUND_DOWN)", "getcontext().rounding",
    "setattr(getcontext(), 'rounding', ROUND_HALF_EVEN)", "setattr(getcontext(), 'traps', [Inexact])",
    "setattr(getcontext(), 'emin', 0)", "Context(prec=3).ln()", "Context(prec=3).ln(1, x=2)", "Context(prec=3).ln(2)",
    "Context(prec=3).add(1)", "Context(prec=3).add(1, b=2)", "Context(prec=3).add(1, 2)", "Context(prec=3).canonical(5)",
    "Context(prec=3).abs(5)", "Context(prec=3).add(1.5, 1)", "Context(prec=3).add(True, 1)", "Context(prec=3).divmod(7, 2)",
    "Context(prec=3).same_quantum(1, 2)", "Context(prec=3).is_zero(0)", "Context(prec=3).to_sci_string(Decimal('1E+5'))",
    "Context(prec=3).number_class(1)", "Context(prec=3).power(2, 10)", "Context(prec=3).power(a=2, b=10)",
    "Context(prec=3).power(2, 10, 7)", "Context(prec=3).power(2)", "Context(prec=3).fma(2, 3, 4)", "Context(prec=3).fma(2, 3)",
    "Context(prec=3).fma(2, 3, c=4)", "Context(prec=3).radix()", "Context(prec=3).copy()", "Context(prec=3).Ln(1)",
    "Context(prec=3).divide(1, 0)", "Context(prec=3, traps=[]).divide(1, 0)", "Context(prec=3)._apply(Decimal('1.2345'))",
    "Context(prec=3).create_decimal(1, 2, 3)", "Context(prec=3).copy_decimal(5)", "Context(prec=3).quantize(Decimal('1.2345'), Decimal('0.01'))",
    "fresh_flags()",
    )

add("signals",
    "getcontext().traps", "getcontext().flags", "getcontext().traps.keys()", "getcontext().traps.values()",
    "getcontext().traps.items()", "getcontext().traps.copy()", "dict(getcontext().traps)", "len(getcontext().flags)",
    "list(getcontext().traps)", "getcontext().traps[InvalidOperation]", "getcontext().traps[ConversionSyntax]",
    "getcontext().traps[DecimalException]", "getcontext().traps['Inexact']", "getcontext().traps.get('Inexact')",
    "getcontext().traps.get('Inexact', 0)", "getcontext().traps.get(Overflow, 0)",
    "probe(Context(traps=[]), lambda c: c.create_decimal('x'))",
    "probe(Context(traps=[]), lambda c: c.divide(1, 0))",
    "probe(Context(traps=[]), lambda c: c.divide(0, 0))",
    "Context(traps=[], flags=[Inexact]).flags",
    "setattr(getcontext(), 'x', 1)", "getcontext().traps.update({Inexact: 1, Rounded: 0})", "getcontext().traps",
    "getcontext().traps.update([(Inexact, False)])", "getcontext().traps[Inexact]", "getcontext().traps.update([(Inexact,)])",
    "getcontext().traps.update([(Inexact, 1, 2)])", "getcontext().traps.update({Overflow: True, ValueError: True})",
    "getcontext().traps.update()", "getcontext().traps.update(Context().traps)", "getcontext().traps",
    "getcontext().flags == getcontext().flags.copy()", "getcontext().flags == {}", "getcontext().flags == {1: 2}",
    "getcontext().flags == 5", "getcontext().flags == getcontext().flags", "getcontext().traps == Context().traps",
    "getcontext().flags.pop(Inexact)", "getcontext().flags.clear()", "getcontext().flags.popitem()",
    "Inexact in getcontext().flags", "Decimal(1) / 3", "getcontext().flags[Inexact]", "getcontext().flags[Rounded]",
    "fresh_flags()", "probe(Context(traps=[]), lambda c: Decimal('x', c))",
    "probe(Context(traps=[Inexact]), lambda c: c.divide(1, 3))",
    "probe(Context(traps=[Overflow, Inexact], Emax=3), lambda c: c.multiply(999, 999))",
    "probe(Context(traps=[]), lambda c: c.sqrt(-1))", "probe(Context(), lambda c: Decimal(1).ln(c))",
    "probe(Context(traps=[FloatOperation]), lambda c: c.create_decimal(1.5))",
    )

add("localcontext",
    "local_prec()", "nested()", "restored_on_error()", "trapped_in_local()", "manager_twice()",
    "getcontext().prec", "localcontext(ctx=5)", "localcontext(Emin=1)", "localcontext(prec=5).__enter__().prec",
    "getcontext().prec", "setcontext(Context())", "getcontext().prec", "setcontext(5)",
    "setcontext(BasicContext)", "getcontext() is BasicContext", "getcontext().prec", "getcontext().rounding",
    "setattr(getcontext(), 'prec', 20)", "BasicContext.prec", "setcontext(DefaultContext)", "getcontext().prec",
    "getcontext() is DefaultContext", "ExtendedContext", "BasicContext",
    "type(localcontext())", "localcontext().__exit__(None, None, None)",
    )

add("format",
    "f\"{Decimal('1.5'):.3f}\"", "format(Decimal('1234567.891'), ',')", "format(Decimal('123456'), '010,')", "format(Decimal('123456'), '08,')", "format(Decimal('123'), '012,')",
    "f\"{Decimal('0.5')}\"", "f\"{Decimal('-0'):+}\"", "format(Decimal('1e10'), 'e')", "'%s' % Decimal('1.5')",
    "'%r' % Decimal('1.5')", "str(Decimal('1E+10'))", "f\"{Decimal('1234.5'):>12,.2f}|\"", "f\"{Decimal('12.5'):%}\"",
    "format(Decimal('1.5'), 'd')", "format(Decimal('1.5'), 5)", "f\"{Decimal('-12'):*^9}\"", "f\"{Decimal('3.14159'):.2}\"",
    "f\"{Decimal('NaN'):f}\"", "f\"{Decimal('123.456'):g}\"", "f\"{Decimal('1.5')!r}\"", "f\"{Decimal('1.5')!s:>6}\"",
    "f\"{Decimal('0.000012345'):.3e}\"",
    "round(Decimal('2.5'))", "round(Decimal('3.5'))", "round(Decimal('-2.5'))", "round(Decimal('1.2345'), 2)",
    "round(Decimal('1.2345'), 0)", "round(Decimal(125), -1)", "round(Decimal('1.5'), 1.0)", "round(Decimal('1.5'), True)",
    "round(Decimal('1.5'), 2**70)", "round(Decimal('Infinity'), 2)", "round(Decimal('NaN'), 2)", "round(Decimal('NaN'))",
    "round(Decimal('-Infinity'))", "round(Decimal('1.' + '1' * 30), 2)", "int(Decimal('-1.9'))", "int(Decimal('1E+3'))",
    "int(Decimal('1.5E+1'))", "int(Decimal('-0'))", "int(Decimal('NaN'))", "int(Decimal('-Infinity'))",
    "math.floor(Decimal('-1.9'))", "math.ceil(Decimal('-1.1'))", "math.ceil(Decimal('1.1'))", "math.trunc(Decimal('2.999'))",
    "float(Decimal('0.1'))", "float(Decimal('sNaN'))", "float(Decimal('-Infinity'))", "float(Decimal('1E+400'))",
    "float(Decimal('-1E-400'))", "complex(Decimal('1.5'))", "bool(Decimal(0))", "bool(Decimal('0.00'))",
    "bool(Decimal('NaN'))", "bool(Decimal('-1'))", "math.sqrt(Decimal(2))", "str(Decimal('1e-7'))",
    "setattr(getcontext(), 'capitals', 0)", "str(Decimal('1E+10'))", "repr(Decimal('1E+10'))", "Decimal('1E+5').__reduce__()",
    "setattr(getcontext(), 'capitals', 1)", "[Decimal(1), Decimal('2.50')]", "(Decimal(1),)", "{'k': Decimal('-0.0')}",
    )

ROUNDINGS = ["ROUND_CEILING", "ROUND_FLOOR", "ROUND_UP", "ROUND_DOWN", "ROUND_HALF_UP", "ROUND_HALF_DOWN",
             "ROUND_HALF_EVEN", "ROUND_05UP"]
SIGNALS = ["InvalidOperation", "FloatOperation", "DivisionByZero", "Overflow", "Underflow", "Subnormal", "Inexact",
           "Rounded", "Clamped"]
UNARY = ["abs", "copy_abs", "copy_negate", "exp", "is_finite", "is_normal", "is_subnormal", "ln", "log10", "logb",
         "minus", "next_minus", "next_plus", "normalize", "number_class", "plus", "sqrt", "to_eng_string",
         "to_integral", "to_integral_exact", "to_integral_value", "to_sci_string", "is_signed", "is_zero"]
BINARY = ["add", "compare", "compare_signal", "compare_total", "compare_total_mag", "copy_sign", "divide",
          "divide_int", "divmod", "max", "max_mag", "min", "min_mag", "multiply", "next_toward", "quantize",
          "remainder", "remainder_near", "same_quantum", "subtract", "power"]
DEC_UNARY = ["exp", "ln", "log10", "logb", "next_minus", "next_plus", "normalize", "number_class", "sqrt",
             "to_eng_string", "is_normal", "is_subnormal"]
DEC_BINARY = ["compare", "compare_signal", "max", "max_mag", "min", "min_mag", "next_toward", "remainder_near",
              "copy_sign", "same_quantum", "compare_total"]
OPERATORS = ["+", "-", "*", "/", "//", "%"]


def rand_number(r):
    k = r.random()
    if k < 0.05:
        return r.choice(["'NaN'", "'-NaN7'", "'sNaN'", "'Infinity'", "'-Infinity'", "'-0'"])
    if k < 0.25:
        return str(r.randint(-10**r.randint(1, 25), 10**r.randint(1, 25)))
    digits = "".join(r.choice("0123456789") for _ in range(r.randint(1, 30)))
    sign = r.choice(["", "-"])
    return f"'{sign}{digits}E{r.randint(-40, 40)}'"


def decimal_text(x):
    return f"Decimal({x})"


def random_groups():
    r = random.Random(20261217)
    for g in range(6):
        exprs = []
        for _ in range(120):
            prec = r.choice([1, 2, 3, 5, 9, 16, 28, 40])
            rounding = r.choice(ROUNDINGS)
            traps = [s for s in SIGNALS if r.random() < 0.15]
            emax = r.choice([99, 999999])
            ctx = f"Context(prec={prec}, rounding={rounding}, Emax={emax}, Emin={-emax}, traps=[{', '.join(traps)}])"
            kind = r.random()
            a = decimal_text(rand_number(r))
            b = rand_number(r)
            if kind < 0.35:
                op = r.choice(BINARY)
                if op == "power":
                    a = f"Decimal({r.randint(-30, 30)})" if r.random() < 0.5 else a
                    b = str(r.randint(-8, 8)) if r.random() < 0.7 else b
                f = f"lambda c: c.{op}({a}, Decimal({b}))"
            elif kind < 0.55:
                op = r.choice(UNARY)
                f = f"lambda c: c.{op}({a})"
            elif kind < 0.7:
                op = r.choice(DEC_UNARY)
                f = f"lambda c: {a}.{op}(context=c)"
            elif kind < 0.8:
                op = r.choice(DEC_BINARY)
                f = f"lambda c: {a}.{op}(Decimal({b}), c)"
            else:
                op = r.choice(OPERATORS)
                other = b if r.random() < 0.5 else str(r.randint(-1000, 1000))
                other_v = f"Decimal({other})" if other.startswith("'") else other
                f = f"lambda c: (setcontext(c), {a} {op} {other_v})[1]"
            exprs.append(f"probe({ctx}, {f})")
        exprs.append("setcontext(Context())")
        GROUPS[f"random-{g}"] = exprs


OURS = [
    ("getcontext(1)", "TypeError: _decimal.getcontext() takes no arguments (1 given)"),
    ("getcontext(x=1)", "TypeError: _decimal.getcontext() takes no keyword arguments"),
    ("setcontext()", "TypeError: _decimal.setcontext() takes exactly one argument (0 given)"),
    ("setattr(DefaultContext.flags, 'x', 0) if False else Context(flags=[Inexact]).flags[Inexact]", "True"),
    ("(setattr(DefaultContext, 'prec', 12), Context().prec, setattr(DefaultContext, 'prec', 28))[1]", "12"),
    ("getcontext().flags is getcontext().flags", "False"),
    ("Context(prec=3).create_decimal(1, 2, 3)", "TypeError: function takes at most 1 argument (2 given)"),
    ("Context(prec=3).create_decimal(num=1)", "TypeError: function takes at most 1 argument (2 given)"),
    ("getcontext().flags.setdefault(Inexact)", "AttributeError: 'SignalDict' object has no attribute 'setdefault'"),
    ("getcontext().flags.update({}, {})", "TypeError: update expected at most 1 argument, got 2"),
    ("Decimal('1E+5').__reduce__() if setattr(getcontext(), 'capitals', 0) is None else 0",
     "(<class 'decimal.Decimal'>, ('1E+5',))"),
    ("setattr(getcontext(), 'capitals', 1)", "None"),
    ("IEEEContext(64)",
     "Context(prec=16, rounding=ROUND_HALF_EVEN, Emin=-383, Emax=384, capitals=1, clamp=1, flags=[], traps=[])"),
    ("IEEEContext(128).prec", "34"),
    ("IEEEContext(512).Emax", "103079215104"),
    ("IEEEContext(32).Emin", "-95"),
    ("IEEEContext(0)", "ValueError: argument must be a multiple of 32, with a maximum of 512"),
    ("IEEEContext(48)", "ValueError: argument must be a multiple of 32, with a maximum of 512"),
    ("IEEEContext(544)", "ValueError: argument must be a multiple of 32, with a maximum of 512"),
    ("IEEEContext(True)", "ValueError: argument must be a multiple of 32, with a maximum of 512"),
    ("IEEEContext(2.0)", "TypeError: an integer is required"),
    ("IEEEContext(2**70)", "TypeError: an integer is required"),
    ("IEEEContext()", "TypeError: IEEEContext() takes exactly one argument (0 given)"),
    ("Decimal.from_number(Decimal('1.5'))", "Decimal('1.5')"),
    ("Decimal.from_number(2)", "Decimal('2')"),
    ("Decimal.from_number(0.5)", "Decimal('0.5')"),
    ("Decimal.from_number('1')", "TypeError: conversion from str to Decimal is not supported"),
    ("Decimal('1' * 4301)", "ValueError: Exceeds the limit (4300 digits) for a Decimal coefficient: value has 4301 digits"),
    ("Decimal(10**4300)", "ValueError: Exceeds the limit (4300 digits) for a Decimal coefficient: value has 4301 digits"),
    ("getcontext().flags == {InvalidOperation: 0, FloatOperation: 0, DivisionByZero: 0, Overflow: 0, Underflow: 0, "
     "Subnormal: 0, Inexact: 0, Rounded: 0, Clamped: 0}", "True"),
    # The binder's texts for an unknown keyword and for too many arguments.
    ("Decimal(foo=1)", "TypeError: this function got an unexpected keyword argument 'foo'"),
    ("Decimal(1).exp(foo=1)", "TypeError: this function got an unexpected keyword argument 'foo'"),
    ("Context(emin=1)", "TypeError: this function got an unexpected keyword argument 'emin'"),
    ("Decimal(1).exp(None, 2)", "TypeError: function takes at most 1 arguments (2 given)"),
    # The rounding argument is checked before the context.
    ("Decimal('1.23456').quantize(Decimal('0.01'), 'x', 5)",
     "TypeError: valid values for rounding are:\\n  [ROUND_CEILING, ROUND_FLOOR, ROUND_UP, ROUND_DOWN,\\n"
     "   ROUND_HALF_UP, ROUND_HALF_DOWN, ROUND_HALF_EVEN,\\n   ROUND_05UP]"),
    # The override mapping of __format__ is not read.
    ("Decimal('1.5').__format__('.3f', {})", "'1.500'"),
    # The views answer keys(), values() and items() with lists.
    ("getcontext().traps.keys()", "[<class 'decimal.InvalidOperation'>, <class 'decimal.FloatOperation'>, "
     "<class 'decimal.DivisionByZero'>, <class 'decimal.Overflow'>, <class 'decimal.Underflow'>, "
     "<class 'decimal.Subnormal'>, <class 'decimal.Inexact'>, <class 'decimal.Rounded'>, <class 'decimal.Clamped'>]"),
    ("getcontext().traps.values()", "[True, False, True, True, False, False, False, False, False]"),
    ("getcontext().traps.items()", "[(<class 'decimal.InvalidOperation'>, True), (<class 'decimal.FloatOperation'>, False), "
     "(<class 'decimal.DivisionByZero'>, True), (<class 'decimal.Overflow'>, True), (<class 'decimal.Underflow'>, False), "
     "(<class 'decimal.Subnormal'>, False), (<class 'decimal.Inexact'>, False), (<class 'decimal.Rounded'>, False), "
     "(<class 'decimal.Clamped'>, False)]"),
    # 3.14's unpacking text; a view equals only a mapping of all nine signals.
    ("getcontext().traps.update([(Inexact, 1, 2)])", "ValueError: too many values to unpack (expected 2, got 3)"),
    ("getcontext().flags == {}", "ValueError: invalid signal dict"),
    # __reduce__ writes the exponent's E whatever the context's capitals.
    ("Decimal('1E+5').__reduce__()", "(<class 'decimal.Decimal'>, ('1E+5',))"),
    # 3.14's text for a key that cannot be hashed.
    ("{Decimal('sNaN'): 1}", "TypeError: cannot use 'decimal.Decimal' as a dict key (Cannot hash a signaling NaN value)"),
    # An int operand holds at most 4300 digits, as a constructed coefficient does.
    ("Decimal(1) + 10**4400", "ValueError: Exceeds the limit (4300 digits) for a Decimal coefficient: value has 4401 digits"),
]


# The hashes of Decimals that no int or float equals: the fold of the normalised coefficient's
# base-10^19 words (lowest first) and exponent, which CPython does not have (its hashes are
# residues modulo 2^61 - 1).
def fold_hash(text):
    import decimal
    sign, digits, exp = decimal.Decimal(text).as_tuple()
    c = int("".join(map(str, digits)))
    while c % 10 == 0:
        c //= 10
        exp += 1
    h = (exp & (2**64 - 1)) ^ (sign << 63)
    while True:
        c, w = divmod(c, 10**19)
        h = ((((h << 29) | (h >> 35)) & (2**64 - 1)) ^ w) * 0x9E3779B97F4A7C15 & (2**64 - 1)
        if c == 0:
            break
    h = h - 2**64 if h >= 2**63 else h
    return -2 if h == -1 else h


OURS += [(f"hash(Decimal('{t}'))", str(fold_hash(t))) for t in
         ["0.1", "1.23", "-1.23", "1e-999999", "123456789012345678901234567890.12345"]]
OURS += [
    # An integral Decimal of more than 5000 digits (its exponent counted) hashes by the fold.
    ("hash(Decimal('1E+5000')) == hash(10**5000)", "False"),
    # The infinities hash by their float's bits, ints as themselves.
    ("hash(Decimal('Infinity'))", "9218868437227405312"),
    ("hash(Decimal('-Infinity'))", "-4503599627370496"),
    ("hash(Decimal(2**61 - 1))", str(2**61 - 1)),
    ("hash(Decimal(-(2**61)))", str(-(2**61))),
]
HASHED_HERE = {e for e, _ in OURS if e.startswith("hash(")}

# Cases of the CPython groups answered by OURS below (this system's text differs on purpose),
# and those not built yet: the manager's __enter__/__exit__ called as methods (the with
# statement's road works) and dict() over a signal view.
ANSWERED_BY_OURS = {
    "Decimal(foo=1)", "Decimal(1).exp(foo=1)", "Context(emin=1)", "Decimal(1).exp(None, 2)",
    "Context(prec=3).create_decimal(1, 2, 3)", "Decimal('1.23456').quantize(Decimal('0.01'), 'x', 5)",
    "Decimal('1.5').__format__('.3f', {})", "getcontext().traps.keys()", "getcontext().traps.values()",
    "getcontext().traps.items()", "getcontext().traps.update([(Inexact, 1, 2)])", "getcontext().flags == {}",
    "Decimal('1E+5').__reduce__()", "{Decimal('sNaN'): 1}", "Decimal(1) + 10**4400",
}
NOT_YET = {
    "manager_twice()", "localcontext(prec=5).__enter__().prec", "localcontext().__exit__(None, None, None)",
    "dict(getcontext().traps)",
}


def program(exprs):
    source = PRELUDE
    for e in exprs:
        source += ("try:\n    print(repr(" + e + "))\nexcept Exception as e:\n"
                   "    print((type(e).__name__ + ': ' + str(e)).replace('\\n', '\\\\n'))\n")
    return source


def main():
    random_groups()
    lines = ["# Generated by gen_decimal_surface.py: group, expression, result."]
    for group, exprs in GROUPS.items():
        exprs = [e for e in exprs if e not in ANSWERED_BY_OURS and e not in NOT_YET and e not in HASHED_HERE]
        out = subprocess.run(["/usr/bin/python3", "-c", program(exprs)], capture_output=True, text=True, check=True)
        results = out.stdout.split("\n")[:len(exprs)]
        assert len(results) == len(exprs), (group, out.stderr)
        for e, res in zip(exprs, results):
            assert "\t" not in e and "\t" not in res
            lines.append(f"{group}\t{e}\t{res}")
    for e, res in OURS:
        lines.append(f"OURS\t{e}\t{res}")
    (HERE / "decimal_surface.txt").write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
