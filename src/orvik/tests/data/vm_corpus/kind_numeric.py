# math.ceil, floor, trunc and round over floats (ties, huge values, infinities, NaN, random bit
# patterns), ints of every size and bools, with ndigits; the bool and float methods and their
# argument errors; the special methods of a user class. Compared with CPython 3.11.
import math, random

rng = random.Random(20261217)


def show(label, action):
    try:
        r = action()
        print(label, type(r).__name__, repr(r))
    except Exception as e:
        print(label, '!', type(e).__name__ + ':', e)


def float_from_bits(bits):
    sign = '-' if bits >> 63 else ''
    exponent = (bits >> 52) & 0x7FF
    mantissa = bits & ((1 << 52) - 1)
    if exponent == 0x7FF:
        return float(sign + ('nan' if mantissa else 'inf'))
    if exponent == 0:
        return float.fromhex(f'{sign}0x0.{mantissa:013x}p-1022')
    return float.fromhex(f'{sign}0x1.{mantissa:013x}p{exponent - 1023}')


floats = [0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -2.5, 3.5, 0.125, 0.375, 2.675, 1e300, -1e300, 1e-300,
          2.0 ** 63, -2.0 ** 63, 2.0 ** 63 - 1024, 2.0 ** 64, 9007199254740993.0, 1.7976931348623157e308,
          5e-324, float('inf'), float('-inf'), float('nan'), 123456.789, -0.0001]
for _ in range(20):
    floats.append(rng.uniform(-1e6, 1e6))
for _ in range(20):
    bits = rng.getrandbits(64)
    x = float_from_bits(bits)
    floats.append(x)
ints = [0, 1, -1, 5, 15, 25, 35, -15, -25, 12345, -12345, 2 ** 63 - 1, -2 ** 63, 2 ** 64, -2 ** 64 - 5, 10 ** 30 + 5 * 10 ** 10,
        True, False]
for _ in range(20):
    ints.append(rng.randrange(-10 ** 9, 10 ** 9) * 10 ** 11 + rng.randrange(10 ** 11))

for x in floats:
    r = repr(x)
    show(f'ceil({r})', lambda: math.ceil(x))
    show(f'floor({r})', lambda: math.floor(x))
    show(f'trunc({r})', lambda: math.trunc(x))
    show(f'round({r})', lambda: round(x))
    for n in (0, 1, 2, 3, -1, -2, 5, 15, -308, -309, 323, 324, None):
        show(f'round({r}, {n})', lambda: round(x, n))
    show(f'is_integer({r})', lambda: x.is_integer())
    show(f'hex({r})', lambda: x.hex())
    show(f'as_integer_ratio({r})', lambda: x.as_integer_ratio())

for x in ints:
    r = repr(x)
    show(f'ceil({r})', lambda: math.ceil(x))
    show(f'floor({r})', lambda: math.floor(x))
    show(f'trunc({r})', lambda: math.trunc(x))
    show(f'round({r})', lambda: round(x))
    for n in (0, 3, -1, -2, -5, -19, -20, -25, -40, None, True):
        show(f'round({r}, {n})', lambda: round(x, n))

for n in (2.5, 1.0, '1', [1]):
    show(f'round(2.5, {n!r})', lambda: round(2.5, n))
    show(f'round(25, {n!r})', lambda: round(25, n))
show('round(2.5, 2**70)', lambda: round(2.5, 2 ** 70))
show('round(2.5, -2**70)', lambda: round(2.5, -2 ** 70))
for b in (True, False):
    show(f'{b}.bit_length()', lambda: b.bit_length())
    show(f'{b}.bit_count()', lambda: b.bit_count())
    show(f'{b}.as_integer_ratio()', lambda: b.as_integer_ratio())
show('True.bit_length(1)', lambda: True.bit_length(1))
show('True.bit_length(x=1)', lambda: True.bit_length(x=1))
show('(2.0).is_integer(1)', lambda: (2.0).is_integer(1))
show('(2.0).hex(x=1)', lambda: (2.0).hex(x=1))
show('(2.0).foo()', lambda: (2.0).foo())
show('float.fromhex("0x1.8p1")', lambda: float.fromhex('0x1.8p1'))
show('(1.0).fromhex("0x1p-2")', lambda: (1.0).fromhex('0x1p-2'))
show('float.fromhex("zz")', lambda: float.fromhex('zz'))
show('float.fromhex("0x1p99999")', lambda: float.fromhex('0x1p99999'))


class Num:
    def __init__(self, v):
        self.v = v

    def __ceil__(self):
        return ('ceil', self.v)

    def __floor__(self):
        return 'floor'

    def __trunc__(self):
        return self.v

    def __round__(self, *n):
        return ('round', n)

    def __index__(self):
        return self.v


class Bare:
    pass


for v in (3, True, 1.5, 'x', 2 ** 70):
    show(f'ceil(Num({v!r}))', lambda: math.ceil(Num(v)))
    show(f'floor(Num({v!r}))', lambda: math.floor(Num(v)))
    show(f'trunc(Num({v!r}))', lambda: math.trunc(Num(v)))
    show(f'round(Num({v!r}))', lambda: round(Num(v)))
    show(f'round(Num({v!r}), 2)', lambda: round(Num(v), 2))
    show(f'round(Num({v!r}), None)', lambda: round(Num(v), None))
    show(f'[1, 2, 3][Num({v!r})]', lambda: [1, 2, 3, 4][Num(v)])
    show(f'range(Num({v!r}))', lambda: len(range(Num(v))))
show('trunc(Bare())', lambda: math.trunc(Bare()))
show('round(Bare())', lambda: round(Bare()))
show('ceil(Bare())', lambda: math.ceil(Bare()))
show('floor("x")', lambda: math.floor('x'))
show('trunc("x")', lambda: math.trunc('x'))
show('round("x")', lambda: round('x'))
show('ceil(None)', lambda: math.ceil(None))
