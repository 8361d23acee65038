# Big-integer work in the style of the pidigits benchmark: the first 3,000 digits of pi by the
# unbounded spigot (Gibbons), every step a multiply, add or floor division of integers that grow
# to some 10,000 digits; the checksum is the last 20 digits, then the sum of all digits in five places.
n = 3000
digits = []
q, r, t, k, m, x = 1, 0, 1, 1, 3, 3
while len(digits) < n:
    if 4 * q + r - t < m * t:
        digits.append(m)
        q, r, m = 10 * q, 10 * (r - m * t), (10 * (3 * q + r)) // t - 10 * m
    else:
        q, r, t, k, m, x = q * k, (2 * q + r) * x, t * x, k + 1, (q * (7 * k + 2) + r * x) // (t * x), x + 2
tail = 0
for d in digits[-20:]:
    tail = tail * 10 + d
r = tail * 100000 + sum(digits)
