def g():
    raise RuntimeError
g()
