# A loop-heavy integer kernel: mixed arithmetic, bitwise operators, comparisons and an in-place
# step on small integers, with a checksum.
i = 0
s = 0
n = 1000000
while i < n:
    x = i * 7 + 3
    s = (s + x * x // (i % 13 + 1) ^ (x >> 2) & 65535) % 1000003
    if x % 3 == 0 and s > 500:
        s -= 1
    i += 1
r = s
