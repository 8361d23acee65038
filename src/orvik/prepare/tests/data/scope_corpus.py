#== module_names
x = 1
y = x + len(x)
import os
from m import a as b
print(y, b, os)
#== function_locals
def f(a, b=1, *args, c, d=2, **kw):
    x = a + b
    print(x, args, c, d, kw)
    return undefined_name
#== closure_lambda
def f(v):
    return lambda: v
#== nested_lambdas
g = lambda x: lambda: x
#== three_levels
def a():
    v = 1
    def b():
        def c():
            return v
        return c
    return b
#== bound_after_nested
def f():
    g = lambda: y
    y = 1
    return g
#== global_decl
def f():
    global g
    g = 1
    h = g
    return h
#== nonlocal_decl
def outer():
    n = 0
    def inc():
        nonlocal n
        n = n + 1
        return n
    return inc
#== nonlocal_without_use_in_outer
def outer():
    n = 0
    def inc():
        nonlocal n
        n += 1
    inc()
#== comprehension_vars
def f(data):
    return [x * 2 for x in data if x]
#== comprehension_shadow
def f(x):
    a = [x for x in x]
    return a, x
#== comprehension_two_clauses
def f(a):
    return [y for x in a for y in x]
#== comprehension_nested
def f(v):
    return [[z for z in w] for w in v]
#== comprehension_module
r = [i + 1 for i in range(3)]
s = {k: v for k, v in r}
t = {e for e in r}
u = list(q for q in r)
#== walrus_in_comprehension
def f(data):
    r = [y := x * 2 for x in data]
    return y, r
#== walrus_nested_comprehension
def f(rows):
    return [[z := x for x in r] for r in rows], z
#== walrus_module
if (n := 10) > 5:
    print(n)
#== lambda_in_comprehension
def f(xs):
    return [lambda: i for i in xs]
#== lambda_module
h = lambda: v
k = lambda a, /, b, *c, d, **e: a + b + d
#== class_simple
class C:
    x = 1
    y = x
    def m(self):
        return x
#== class_in_function_free
def f():
    y = 0
    class C:
        def m(self):
            return y
    return C
#== class_cell
class C:
    def m(self):
        return __class__
    def n(self):
        return __class__
#== class_comprehension
class C:
    a = [1]
    b = [x for x in a]
#== method_locals
class C:
    def __init__(self, v):
        self.v = v
        w = self.v
        self.w = w
#== try_except_names
def f():
    try:
        g()
    except ValueError as e:
        return e
    finally:
        h()
#== for_while_targets
def f(items):
    for i, (j, *k) in items:
        print(i, j, k)
    while i:
        i = i - 1
    else:
        z = 0
    return z
#== with_target
def f(p):
    with open(p) as fh:
        return fh.read()
#== match_captures
def f(cmd):
    match cmd:
        case [x, *rest]:
            return x, rest
        case {'k': v, **others}:
            return v, others
        case Point(x=a) as p:
            return a, p
        case (1 | 2) as n:
            return n
        case _:
            return None
#== match_module
match z:
    case [a, b]:
        pass
    case Color.RED:
        pass
#== multi_assign
def f():
    a = b = c = 1
    x, y = z = (1, 2)
    d = {}
    d['k'] = e = 3
    return a, b, c, x, y, z, e
#== aug_assign
def f(n):
    total = 0
    total += n
    n -= 1
    return total
#== imports_in_function
def f():
    import os.path
    from m import name as alias
    return os, alias
#== import_star_module
from m import *
len(x)
#== import_star_nested_block
if cond:
    from m import *
print(len)
#== decorators_and_defaults
def deco(f):
    return f
def outer(k):
    @deco
    def inner(a=1):
        return a, k
    return inner
#== fstring_names
def f(x, w):
    return f'{x:>{w}} {x!r}'
#== dict_display
def f(a, k, v):
    return {**a, k: v}
#== slice_and_subscript
def f(a, i):
    return a[i:], a[::i], a[i]
#== async_def
async def f(x):
    return await x
#== if_else_expression
def f(a, b):
    return a if b else not a
#== call_forms
def f(g, a, b, c, d):
    return g(a, *b, k=c, **d)
#== nested_function_globals
def f():
    def g():
        return h
    h = 1
    return g
#== global_in_nested
x = 0
def f():
    def g():
        global x
        x = 1
    return g
#== error_assigned_before_global
def f():
    x = 1
    global x
#== error_used_before_global
def f():
    print(x)
    global x
#== error_nonlocal_module
nonlocal x
#== error_nonlocal_no_binding
def f():
    nonlocal x
#== error_assigned_before_nonlocal
def f():
    x = 0
    def g():
        x = 1
        nonlocal x
#== error_used_before_nonlocal
def f():
    x = 0
    def g():
        print(x)
        nonlocal x
#== error_import_star_function
def f():
    from m import *
#== error_duplicate_argument
f = lambda a, a: a
