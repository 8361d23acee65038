# Recursive calls: the naive Fibonacci number of 30 (1,664,079 calls).
def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


r = fib(30)
