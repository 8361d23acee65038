# Calls that the machine's short road for plain positional calls, plain returns, method calls and
# own-attribute reads and writes takes, beside the calls next to them that must take the general
# road, with the same results and the same errors.

def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


print(fib(15))


def down(n):
    if n == 0:
        return 0
    return down(n - 1) + 1


# The depth comes back after every return: deep recursions one after another all succeed.
for _ in range(5):
    print(down(900))


def forever(n):
    return forever(n + 1)


# At the recursion limit the call raises, catchably, and the depth is whole afterwards.
for _ in range(3):
    try:
        forever(0)
    except RecursionError as e:
        print(type(e).__name__)
    print(down(900))


def two(a, b):
    return a * 10 + b


def with_default(a, b=5):
    return a * 10 + b


# Wrong counts name the function as the general binder does.
try:
    two(1, 2, 3)
except TypeError as e:
    print(e)
try:
    two(1)
except TypeError as e:
    print(e)
try:
    two()
except TypeError as e:
    print(e)

# Keywords, defaults and every count of a function with defaults.
print(two(b=1, a=2), two(3, b=4))
print(with_default(1), with_default(1, 2), with_default(a=3))
try:
    with_default(1, 2, 3)
except TypeError as e:
    print(e)


# Locals beyond the parameters start unbound in every call.
def unbound_local(flag):
    if flag:
        x = 1
    return x


print(unbound_local(True))
try:
    unbound_local(False)
except UnboundLocalError as e:
    print(e)


# Errors leave short-road frames through the handlers of their callers.
def fails(n):
    return 10 // n


def catches(n):
    try:
        return fails(n)
    except ZeroDivisionError as e:
        return type(e).__name__ + ": " + str(e)


print(catches(2), catches(0))


# Returning from inside loops and handled exceptions releases what the frame still holds.
def find(items, wanted):
    for i in items:
        if i == wanted:
            return [i, i]
    return None


def inside_handler():
    try:
        raise ValueError("v")
    except ValueError:
        return "returned from a handler"


print(find([1, 2, 3], 2), find([1], 5), inside_handler())


class Counter:
    def __init__(self, start):
        self.total = start
        self.calls = 0

    def add(self, n):
        self.total = self.total + n
        self.calls = self.calls + 1
        return self.total

    def pair(self, a, b):
        return (self.total, a, b)


c = Counter(1)
for i in range(5):
    c.add(i)
print(c.total, c.calls, c.pair(1, 2))

# Method calls with the wrong count (the text after the function's name: CPython 3.11 names it
# with its class), keywords, and an instance attribute that shadows the method.
try:
    c.add()
except TypeError as e:
    print(str(e).split("() ", 1)[1])
try:
    c.add(1, 2)
except TypeError as e:
    print(str(e).split("() ", 1)[1])
print(c.pair(b=2, a=1))
c.add = lambda n: ("own attribute", n)
print(c.add(7))
print(Counter(2).add(1))


# A method looked up along the class order, and a subclass overriding it.
class Base:
    def who(self):
        return "base"

    def call_who(self):
        return self.who()


class Derived(Base):
    def who(self):
        return "derived"


print(Base().call_who(), Derived().call_who())

# A function stored on the class later, and replaced on the class.
Base.extra = lambda self, x: ("lambda", x)
print(Derived().extra(3))


def plain_extra(self, x):
    return ("plain", x)


Base.extra = plain_extra
print(Derived().extra(4))

# Attribute reads and writes of own attributes, a new attribute, a missing one, __class__.
d = Derived()
d.value = 1
d.value = d.value + 1
print(d.value)
try:
    print(d.missing)
except AttributeError as e:
    print(e)
d.__class__ = Base
print(d.who(), d.value)
try:
    d.__class__ = 5
except TypeError as e:
    print(e)


# Methods that raise show in the traceback of the uncaught error, as plain calls do.
class Deep:
    def step(self, n):
        if n == 0:
            return self.boom()
        return self.step(n - 1)

    def boom(self):
        return [][1]


print(Deep().step(3))
