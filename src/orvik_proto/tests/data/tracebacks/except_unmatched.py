def f(d):
    try:
        return d["k"]
    except TypeError:
        return None
f({})
