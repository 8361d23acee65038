def f(x):
    if x:
        raise TypeError(f"bad {x}")
f(3)
