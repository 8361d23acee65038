import copy
from dataclasses import dataclass, field, is_dataclass, FrozenInstanceError, MISSING

def attempt(f):
    try:
        return f()
    except Exception as e:
        return f'{type(e).__name__}: {e}'

@dataclass
class Point:
    x: int
    y: int = 0

p = Point(1, 2)
print(p, repr(Point(3)), Point(1, 2) == p, Point(1) == Point(1, 1), p == (1, 2), p != Point(1, 3))
print(Point.__match_args__, list(Point.__dataclass_fields__), Point.y, hasattr(Point, 'x'))
print(Point.__hash__ is None, attempt(lambda: hash(p)))
print(attempt(lambda: Point()), attempt(lambda: Point(1, 2, 3)), attempt(lambda: Point(1, x=2)))
print(attempt(lambda: Point(1, 2, z=3)), attempt(lambda: Point(1, 2, 3, z=3)), Point(y=5, x=4))
print(attempt(lambda: Point.__init__()), attempt(lambda: p.__eq__()))
p.x = 10
print(p, p.__repr__(), p.__eq__(Point(10, 2)), p.__eq__(3))

@dataclass
class Two:
    a: str
    b: list

print(attempt(lambda: Two()), Two('s', [1]) == Two('s', [1]), Two('s', [1]))

@dataclass
class Stock:
    name: str
    items: list = field(default_factory=list)
    tag: str = field(default='none')

s1, s2 = Stock('a'), Stock('b')
s1.items.append(1)
print(s1, s2, s1.items is s2.items, Stock.tag, hasattr(Stock, 'items'), Stock('c', [9]))

@dataclass
class Shared:
    v: tuple = ([],)
print(Shared().v is Shared().v)

@dataclass(frozen=True)
class Frozen:
    x: int
    y: str = 'a'

f = Frozen(1)
print(f, f == Frozen(1, 'a'), hash(f) == hash(Frozen(1, 'a')), hash(f) == hash(Frozen(2)))
for action in (lambda: setattr(f, 'x', 2), lambda: setattr(f, 'z', 2), lambda: f.__delattr__('x'),
               lambda: f.__setattr__('y', 1)):
    print(attempt(action))
print(isinstance(attempt(lambda: setattr(f, 'x', 3)), str), issubclass(FrozenInstanceError, AttributeError))
print({Frozen(1): 'one'}[Frozen(1)])

@dataclass(eq=False)
class NoEq:
    x: int
a = NoEq(1)
print(a == NoEq(1), a == a, hash(a) == hash(a))

@dataclass
class WithPost:
    a: int
    b: int = 0
    def __post_init__(self):
        print('post_init', self.a, self.b)
        self.total = self.a + self.b
        return 'ignored'
w = WithPost(2, 3)
print(w, w.total)

@dataclass
class Explodes:
    a: int
    def __post_init__(self):
        raise ValueError('bad ' + str(self.a))
print(attempt(lambda: Explodes(7)))

@dataclass
class Custom:
    a: int
    def __repr__(self):
        return 'custom'
    def __eq__(self, other):
        return True
print(Custom(1), Custom(1) == 5, Custom.__hash__)

@dataclass
class HasHash:
    a: int
    def __hash__(self):
        return 7
print(hash(HasHash(1)))

@dataclass
class Empty:
    pass
print(Empty(), Empty() == Empty(), Empty.__match_args__, Empty.__dataclass_fields__, attempt(lambda: Empty(1)))

@dataclass
class Base:
    a: int

class Plain(Base):
    pass
print(is_dataclass(Plain), is_dataclass(Plain(1)), is_dataclass(Base), is_dataclass(Base(1)), is_dataclass(5),
      is_dataclass(dataclass), is_dataclass(Point(1)))

@dataclass
class Node:
    val: int
    nxt: object = None
n = Node(1)
n.nxt = n
print(n)
print(attempt(lambda: n == Node(1, n)))

@dataclass
class SelfField:
    self: int
    other: int = 1
print(SelfField(self=4), SelfField(5, other=2))

conf = dataclass(frozen=True)
@conf
class ViaConf:
    q: int
print(ViaConf(1), attempt(lambda: setattr(ViaConf(1), 'q', 2)))

print(attempt(lambda: field(default=1, default_factory=list)))
fld = Stock.__dataclass_fields__['tag']
print(type(fld).__name__, MISSING is MISSING)

def mutable():
    @dataclass
    class Bad:
        a: list = []
print(attempt(mutable))
def mutable_dict():
    @dataclass
    class Bad:
        a: dict = {}
print(attempt(mutable_dict))
def frozen_from_plain():
    @dataclass(frozen=True)
    class Bad(Base):
        z: int = 0
print(attempt(frozen_from_plain))
def plain_from_frozen():
    @dataclass
    class Bad(Frozen):
        z: int = 0
print(attempt(plain_from_frozen))

# Copies of dataclass instances are ordinary instance copies.
c = copy.copy(Stock('x', [1]))
d = copy.deepcopy(Stock('x', [1]))
print(c, d, copy.deepcopy(Frozen(3)))
