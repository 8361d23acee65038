# A 120 x 120 matrix product in lists of lists with index loops, then its transpose by slices
# and a row-sum checksum.
def matmul(a, b, n):
    c = [[0] * n for _ in range(n)]
    for i in range(n):
        ai = a[i]
        ci = c[i]
        for k in range(n):
            aik = ai[k]
            bk = b[k]
            for j in range(n):
                ci[j] += aik * bk[j]
    return c


n = 120
a = [[(i * j + 1) % 17 for j in range(n)] for i in range(n)]
b = [[(i + 2 * j) % 13 for j in range(n)] for i in range(n)]
c = matmul(a, b, n)
t = [[c[i][j] for i in range(n)] for j in range(n)]
print(sum(sum(row[::2]) for row in t), c[n - 1][n - 1], t[3][:4])
