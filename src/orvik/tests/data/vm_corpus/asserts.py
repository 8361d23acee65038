def check(f):
    try:
        f()
    except AssertionError as e:
        print("AssertionError:", repr(str(e)))

def a1():
    assert False
def a2():
    assert 0
def a3():
    assert [], ""
def a4():
    assert 1 == 2, "bad"
check(a1)
check(a2)
check(a3)
check(a4)
assert True
assert 1 < 2, "fine"
x = None
assert x, "x is falsy"
