# The spectral norm of the infinite matrix A[i][j] = 1 / ((i + j)(i + j + 1) / 2 + i + 1) by the
# power method on an n-vector, in lists of floats and loops of float divisions and sums.
import math


def a_times(u, n):
    out = []
    for i in range(n):
        s = 0.0
        for j in range(n):
            s += u[j] / ((i + j) * (i + j + 1) // 2 + i + 1)
        out.append(s)
    return out


def at_times(u, n):
    out = []
    for i in range(n):
        s = 0.0
        for j in range(n):
            s += u[j] / ((j + i) * (j + i + 1) // 2 + j + 1)
        out.append(s)
    return out


def at_a_times(u, n):
    return at_times(a_times(u, n), n)


n = 200
u = [1.0] * n
v = u
for _ in range(10):
    v = at_a_times(u, n)
    u = at_a_times(v, n)
vbv = 0.0
vv = 0.0
for i in range(n):
    vbv += u[i] * v[i]
    vv += v[i] * v[i]
print(f"{math.sqrt(vbv / vv):.9f}")
