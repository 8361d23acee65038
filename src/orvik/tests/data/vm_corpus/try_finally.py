def f():
    try:
        return "try"
    finally:
        print("finally runs")

print(f())
def g():
    for i in range(3):
        try:
            if i == 1:
                continue
            print("body", i)
        finally:
            print("cleanup", i)
g()
try:
    try:
        raise KeyError("k")
    finally:
        print("inner finally")
except KeyError as e:
    print("caught", repr(e))
try:
    raise ValueError("first")
except ValueError:
    try:
        raise TypeError("second")
    except TypeError as e:
        print(type(e.__context__).__name__)
try:
    pass
finally:
    raise RuntimeError("from finally")
