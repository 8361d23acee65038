# Integers of any size and floats.
def factorial(n):
    result = 1
    while n > 1:
        result *= n
        n -= 1
    return result

def fib(n):
    a, b = 0, 1
    for _ in range(n):
        a, b = b, a + b
    return a

print(factorial(30))
print(fib(100))
print(2 ** 100 - 1)
print(7 / 2, 7 // 2, -7 // 2, 7 % 3, -7 % 3)
print(0.1 + 0.2, 1e300 * 10, 1 / 3)
print(divmod(17, 5), abs(-4.5), round(2.675, 2))
