x = 3.14159
name = "orvik"
n = 42
print(f"{x:.2f}|{n:>6}|{n:<6}|{n:^7}|{n:06d}|{n:x}|{n:#o}|{n:,}")
print(f"{name!r} {name!s} {name:>8} {name:.3}")
print(f"{'é'!a} {n!r:>5} {1e20:g} {0.5:%}")
spec = ".3f"
print(f"{x:{spec}}", f"{n:{'>'}{10}}")
print(f"", f"plain", f"{n=}", f"{n + 1 = }")
print(f"{-5:+d} {5:+d} {5: d} {1234567:_}")
print(f"{'abc':+}")
