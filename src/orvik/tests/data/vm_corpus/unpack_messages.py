# golden: CPython 3.14
def attempt(f):
    try:
        f()
    except (ValueError, TypeError) as e:
        print(type(e).__name__ + ":", e)

def two(v):
    a, b = v

attempt(lambda: two([1]))
attempt(lambda: two([1, 2, 3]))
attempt(lambda: two(iter([1, 2, 3])))
attempt(lambda: two({1: 0, 2: 0, 3: 0}))
attempt(lambda: two("abc"))
attempt(lambda: two(5))

def star(v):
    a, *b, c = v

attempt(lambda: star([1]))
a, = 5
