# Every permutation of 9 items in lexicographic order, each step by the slice reversal of the
# suffix (a[i + 1:] = a[:i:-1]); the checksum mixes positions so that the order counts.
def permutations(n):
    a = list(range(n))
    count = 0
    check = 0
    while True:
        count += 1
        check = (check * 31 + a[0] * 7 + a[n - 1]) % 1000000007
        i = n - 2
        while i >= 0 and a[i] >= a[i + 1]:
            i -= 1
        if i < 0:
            return count, check
        j = n - 1
        while a[j] <= a[i]:
            j -= 1
        a[i], a[j] = a[j], a[i]
        a[i + 1:] = a[:i:-1]


print(*permutations(9))
