import math


def norm(values):
    return math.sqrt(math.fsum([v * v for v in values]))


points = [(math.cos(k / 7), math.sin(k / 7), math.tan(k / 17)) for k in range(40)]
total = 0.0
for p in points:
    total += math.hypot(*p) + math.dist(p, (0.5, -0.25, 1.0))
print(total.hex(), norm([p[0] for p in points]).hex())
print(math.factorial(30), math.comb(60, 30), math.perm(12, 5), math.gcd(2**90, 6**40), math.lcm(12, 18, 40))
print(math.isqrt(10**40 + 12345), math.log(10**500), math.log2(3**700), math.floor(-2.5), math.ceil(2**70 + 0.5))
print(math.prod([1.5, 2, 3]), math.prod(range(1, 25)), round(math.pi, 5), round(2.675, 2), round(-1234.5, -2))
print(float.fromhex("0x1.921fb54442d18p+1") == math.pi, (0.1).hex(), float("1e-320"), complex("-1.5e3+2J"))
print(math.frexp(12.5), math.modf(-7.25), math.copysign(2.0, -0.0), math.nextafter(1.0, 0.0), math.ulp(1e300))
print(divmod(-7.5, 2.0), (-8.0) ** 0.5, (1 + 2j) ** 2, (3 - 4j) / (1 + 1j), abs(3 + 4j))
results = []
for f, x in [(math.sqrt, -1.0), (math.log, 0), (math.acos, 2.0), (math.exp, 1000.0), (math.factorial, -3),
             (math.fsum, [1e308, 1e308])]:
    try:
        results.append(f(x))
    except (ValueError, OverflowError) as e:
        results.append(type(e).__name__)
print(results)
