# Calls of classes and the first stores into the new instances: the shapes the machine builds in
# the loop beside those it leaves to the general road, with the same results and errors.
from dataclasses import dataclass


# An error's text from "__init__()" on: the binder here names a method by its own name, where
# CPython puts its class in front ("Pair.__init__()").
def shown(e):
    text = str(e)
    return text[text.index("__init__()"):] if "__init__()" in text else text


def attempt(label, make):
    try:
        print(label, "->", make())
    except Exception as e:
        print(label, "!", type(e).__name__, shown(e))


class Pair:
    def __init__(self, a, b):
        self.a = a
        self.b = b

    def __repr__(self):
        return f"Pair({self.a}, {self.b})"


class Defaults:
    def __init__(self, a, b=2, c=3):
        self.a = a
        self.b = b
        self.c = c

    def __repr__(self):
        return f"Defaults({self.a}, {self.b}, {self.c})"


class Empty:
    pass


class NoArgs:
    def __init__(self):
        self.made = True

    def __repr__(self):
        return f"NoArgs({self.made})"


# Counts, defaults and keywords, each shape twice (the second call finds what the first learned).
calls = [
    ("Pair(1, 2)", lambda: Pair(1, 2)),
    ("Pair(1)", lambda: Pair(1)),
    ("Pair(1, 2, 3)", lambda: Pair(1, 2, 3)),
    ("Pair()", lambda: Pair()),
    ("Pair(1, b=2)", lambda: Pair(1, b=2)),
    ("Pair(b=1, a=2)", lambda: Pair(b=1, a=2)),
    ("Pair(1, a=2)", lambda: Pair(1, a=2)),
    ("Pair(*[5, 6])", lambda: Pair(*[5, 6])),
    ("Defaults(1)", lambda: Defaults(1)),
    ("Defaults(1, 5)", lambda: Defaults(1, 5)),
    ("Defaults(1, 5, 6)", lambda: Defaults(1, 5, 6)),
    ("Defaults(1, 5, 6, 7)", lambda: Defaults(1, 5, 6, 7)),
    ("Defaults(c=9, a=0)", lambda: Defaults(c=9, a=0)),
    ("Empty()", lambda: type(Empty()).__name__),
    ("Empty(1)", lambda: Empty(1)),
    ("NoArgs()", lambda: NoArgs()),
    ("NoArgs(1)", lambda: NoArgs(1)),
]
for _ in range(2):
    for label, make in calls:
        attempt(label, make)


# Straight calls in a loop (the instance built in the loop itself), with the errors between.
made = []
for i in range(6):
    made.append(Pair(i, i * i))
    made.append(Defaults(i, i))
    try:
        Pair(i)
    except TypeError as e:
        made.append(shown(e))
print(made)


# An __init__ that raises, before and after its stores; one that returns something.
class Raises:
    def __init__(self, x):
        self.x = x
        if x > 1:
            raise ValueError(f"too big: {x}")


class Returns:
    def __init__(self, x):
        self.x = x
        return x


class ReturnsNone:
    def __init__(self, x):
        self.x = x
        return None


for x in range(4):
    attempt(f"Raises({x})", lambda: Raises(x).x)
    attempt(f"Returns({x})", lambda: Returns(x).x)
    attempt(f"ReturnsNone({x})", lambda: ReturnsNone(x).x)
for x in [0, 1, 2]:
    try:
        r = Raises(x)
        print("made", r.x)
    except ValueError as e:
        print("caught", shown(e))
    try:
        r = Returns(x)
        print("made", r.x)
    except TypeError as e:
        print("caught", shown(e))


# __new__ of the class or of a base; an instance of another class from __new__ skips __init__.
class Counted:
    made = 0

    def __new__(cls, *args):
        Counted.made += 1
        return object.__new__(cls)

    def __init__(self, a):
        self.a = a


class CountedChild(Counted):
    def __init__(self, a, b):
        self.a = a
        self.b = b


class Other:
    def __init__(self):
        self.tag = "other"


class Elsewhere:
    def __new__(cls, x):
        return Other()

    def __init__(self, x):
        print("never runs")


for i in range(2):
    print(Counted(i).a, CountedChild(i, i + 1).b, Counted.made, Elsewhere(i).tag)


# A subclass that inherits __init__, one that overrides it and calls up, and a grandchild.
class Base:
    def __init__(self, a, b):
        self.a = a
        self.b = b
        self.kind = type(self).__name__


class Inherits(Base):
    pass


class Overrides(Base):
    def __init__(self, a):
        Base.__init__(self, a, -a)
        self.extra = a * 2


class Grand(Inherits):
    pass


for i in range(2):
    for o in [Base(i, 1), Inherits(i, 2), Overrides(i), Grand(i, 3)]:
        print(o.kind, o.a, o.b, getattr(o, "extra", None))
attempt("Inherits(1)", lambda: Inherits(1))
attempt("Grand(1, 2, 3)", lambda: Grand(1, 2, 3))


# A class changed after its first calls: a new __init__, one given to a base, a __new__ added.
class Changing:
    def __init__(self, a):
        self.a = a


class ChangingChild(Changing):
    pass


def two_args(self, a, b):
    self.a = a + b


def new_instance(cls, *args):
    print("new", cls.__name__, args)
    return object.__new__(cls)


for step in range(5):
    if step == 1:
        Changing.__init__ = two_args
    if step == 3:
        Changing.__new__ = new_instance
    for cls in [Changing, ChangingChild]:
        attempt(f"{cls.__name__}(1) step {step}", lambda: cls(1).a)
        attempt(f"{cls.__name__}(1, 2) step {step}", lambda: cls(1, 2).a)


class Late:
    pass


attempt("Late(1) before", lambda: Late(1))
Late.__init__ = lambda self, a: setattr(self, "a", a)
attempt("Late(1) after", lambda: Late(1).a)


# Stores into the new instance: many attributes (past the size that keeps an index), a name
# first stored under another form of the same text, and the class replaced in __init__.
class Wide:
    def __init__(self, n):
        self.a0 = n
        self.a1 = n + 1
        self.a2 = n + 2
        self.a3 = n + 3
        self.a4 = n + 4
        self.a5 = n + 5
        self.a6 = n + 6
        self.a7 = n + 7
        self.a8 = n + 8
        self.a9 = n + 9
        self.a10 = n + 10
        self.a0 = -n


for n in [0, 100]:
    w = Wide(n)
    print([getattr(w, "a" + str(k)) for k in range(11)], w.a0, w.a10)


class Spelled:
    def __init__(self, name):
        setattr(self, "".join(name), 1)
        self.ab = 2
        self.ab = self.ab + 1


for _ in range(2):
    s = Spelled(["a", "b"])
    print(s.ab, getattr(s, "".join(["a", "b"])))


class Target:
    def describe(self):
        return f"Target {self.v}"


class Morphs:
    def __init__(self, v):
        self.__class__ = Target
        self.v = v


for v in range(2):
    m = Morphs(v)
    print(type(m).__name__, m.describe())


class Bag:
    pass


bags = []
for i in range(3):
    b = Bag()
    b.first = i
    b.second = i * 2
    bags.append(b)
print([(b.first, b.second) for b in bags])


# Dataclasses: a plain one, a frozen one (every store refused, a new name too), and a frozen one
# with an __init__ of its own, whose stores are refused as well.
@dataclass
class Point:
    x: int
    y: int = 0


@dataclass(frozen=True)
class Frozen:
    x: int


@dataclass(frozen=True)
class FrozenOwnInit:
    x: int

    def __init__(self, x):
        self.x = x


def store(obj, name, value):
    setattr(obj, name, value)
    return getattr(obj, name)


for _ in range(2):
    p = Point(1)
    p.x = 5
    p.z = 7
    print(p, p.z)
    f = Frozen(3)
    print(f)
    attempt("f.x = 4", lambda: store(f, "x", 4))
    attempt("f.new = 4", lambda: store(f, "new", 4))
    attempt("FrozenOwnInit(1)", lambda: FrozenOwnInit(1))


def assign_x(obj):
    obj.x = 10
    return obj.x


def assign_new(obj):
    obj.fresh = 11
    return obj.fresh


for obj in [Pair(1, 2), Frozen(1), Point(2, 3), Frozen(2)]:
    attempt(f"{type(obj).__name__}.x = 10", lambda: assign_x(obj))
    attempt(f"{type(obj).__name__}.fresh = 11", lambda: assign_new(obj))


# Creation inside deep recursion: the limit is met inside an __init__ and the run goes on.
class Node:
    def __init__(self, depth):
        self.child = Node(depth + 1) if depth < 100000 else None


try:
    Node(0)
except RecursionError:
    print("RecursionError in __init__")


class Chain:
    def __init__(self, depth):
        self.depth = depth
        self.child = Chain(depth - 1) if depth > 0 else None


c = Chain(300)
count = 0
while c is not None:
    count += 1
    c = c.child
print(count)


# Calls from native code (map) and calls of a class held in a variable.
print([p.b for p in map(Pair, [1, 2, 3], [4, 5, 6])])
print(sorted(d.c for d in map(Defaults, [3, 1, 2])))
factory = Pair
print([repr(factory(i, -i)) for i in range(3)])
