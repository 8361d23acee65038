# Format specs in f-strings and format(): ints, floats, bools, strs, with static and nested specs.
x = 3.14159
n = 1234567
w = 10
for spec in ["", ".2f", "10.3f", "e", ".3g", "%", "+.1f", ",.2f", "08.2f"]:
    print(repr(format(x, spec)), repr(format(-x * 1000, spec)))
print(f"{x:.2f}|{x:>{w}.3}|{n:,}|{n:_x}|{n:#o}|{255:08b}|{65:c}|{True:>5}|{True:d}")
print(f"{'abc':*^9}|{'abc':.2}|{'日本':>6}|{'x'!r:>5}|{n!s:>10}")
print(f"{1e22:g}|{1e-7:.3}|{123.0:.3}|{0.5:.0f}|{1.5:.0f}|{2.5:.0f}|{-0.0:z.1f}|{float('inf'):08.2f}")
print(f"{2**70:,}|{2**70:.3e}|{-(2**65):x}|{10**20:.2f}")
for value, spec in [(5, ".2"), ("s", "d"), (1.5, "d"), (1, ",c"), (2**70, "c"), ("a", "+")]:
    try:
        format(value, spec)
    except (ValueError, OverflowError) as exc:
        print(type(exc).__name__, exc)
