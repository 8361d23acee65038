# The primes below 1,000,000 by the sieve of Eratosthenes, striking multiples out with extended
# slice assignments, three times over.
def sieve(n):
    flags = [1] * n
    flags[0] = flags[1] = 0
    i = 2
    while i * i < n:
        if flags[i]:
            flags[i * i::i] = [0] * ((n - 1 - i * i) // i + 1)
        i += 1
    return flags


total = 0
for _ in range(3):
    total += sum(sieve(1000000))
print(total)
