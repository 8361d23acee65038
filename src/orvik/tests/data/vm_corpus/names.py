# golden: CPython 3.14 (in 3.11 locals() in a function hands back one dictionary it updates)
# Globals, nonlocals, cells, class bodies and locals().
counter = 0


def bump():
    global counter
    counter = counter + 1
    return counter


bump()
bump()
print('counter', counter)


def make_counter():
    count = 0

    def step(by=1):
        nonlocal count
        count = count + by
        return count

    return step


step = make_counter()
step()
print('nonlocal', step(5), step())


def late_binding():
    fs = []
    for i in [1, 2, 3]:
        fs = fs + [lambda: i]
    return [f() for f in fs]


print('late binding', late_binding())


def outer():
    x = 'outer x'

    def middle():
        def inner():
            return x

        return inner()

    return middle()


print(outer())

def with_locals(a, b=2):
    c = a + b
    unbound_later = None

    def uses():
        return c

    return sorted_keys(locals())


def sorted_keys(d):
    keys = []
    for k in d:
        keys = keys + [k]
    return keys


print('function locals', with_locals(1))


def snapshot_is_new():
    x = 1
    first = locals()
    first['x'] = 2
    return x, first is locals()


print('snapshot', snapshot_is_new())


def cell_and_plain():
    plain = 1
    captured = 2

    def f():
        return captured

    return locals()['captured'], locals()['plain']


print('cell values', cell_and_plain())

# The handler's name is unbound after the handler, at module level and in a function.
try:
    raise ValueError('x')
except ValueError as err:
    print('caught', err)
print('err bound after the handler:', 'err' in locals())


def handler_name():
    try:
        raise KeyError('k')
    except KeyError as problem:
        pass
    try:
        return problem
    except UnboundLocalError as e:
        return 'UnboundLocalError ' + str(e)


print(handler_name())


def handler_name_in_closure():
    try:
        raise TypeError('t')
    except TypeError as problem:
        def get():
            return problem
        kept = get
    try:
        return kept()
    except NameError as e:
        return 'NameError ' + str(e)


print(handler_name_in_closure())


class Body:
    a = 1
    b = a + 1
    names = [a, b]

    def method(self):
        return self.a + self.b


print('class body', Body.a, Body.b, Body.names, Body().method())


def unbound_local():
    try:
        print(value)
    except UnboundLocalError as e:
        print('UnboundLocalError', e)
    value = 1


unbound_local()


