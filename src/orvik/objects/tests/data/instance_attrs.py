# Instance attributes kept in the compact table: order of stores, growth past the small table,
# names made at run time, class attributes added later, subclasses, __class__ assignment, copies
# and cycles through attributes.
import copy


class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y


# Stores in different orders on instances of one class, and overwrites.
p = Point(1, 2)
q = Point(3, 4)
q.z = 5
r = Point(6, 7)
r.y = 70
r.w = 8
r.x = 60
print(p.x, p.y, q.x, q.y, q.z, r.x, r.y, r.w)
print(hasattr(p, "z"), hasattr(q, "z"), getattr(p, "w", "none"))

# An instance of a class whose earlier instances held fewer or more attributes.
small = Point(0, 0)
for i in range(12):
    setattr(small, "a" + str(i), i * i)
later = Point(9, 9)
print(later.x, later.y, hasattr(later, "a0"), small.a0, small.a11)


# Many attributes: names made at run time, read back by interned and made names.
class Bag:
    pass


b = Bag()
for i in range(40):
    setattr(b, "f%d" % i, i)
for i in range(0, 40, 7):
    setattr(b, "f%d" % i, -i)
print([getattr(b, "f" + str(i)) for i in range(40)])
print(b.f0, b.f7, b.f39, hasattr(b, "f40"))
name = "".join(["f", "1", "3"])
setattr(b, name, "made")
print(b.f13, getattr(b, "f13"))
try:
    b.f40
except AttributeError as e:
    print("AttributeError:", e)


# Class attributes added after the instances exist; an instance attribute shadows one.
class Late:
    def __init__(self):
        self.own = 1


a = Late()
Late.shared = "class"
Late.own = "class own"
print(a.shared, a.own)
a.shared = "instance"
print(a.shared, Late.shared, Late().shared)


def method(self):
    return self.own + 1


Late.bump = method
print(a.bump())


# Subclass instances: the base's __init__ and the subclass's own attributes.
class Base:
    def __init__(self, n):
        self.n = n
        self.tag = "base"

    def describe(self):
        return "%s:%s" % (self.tag, self.n)


class Derived(Base):
    def __init__(self, n, extra):
        Base.__init__(self, n)
        self.extra = extra
        self.tag = "derived"


d = Derived(3, [1, 2])
print(d.describe(), d.extra, Base(4).describe(), isinstance(d, Base))

# __class__ assignment keeps the attributes.
d.__class__ = Base
print(type(d).__name__, d.n, d.extra, d.describe())


# Copies keep every attribute and its order of stores.
class Rec:
    pass


src = Rec()
for i in range(10):
    setattr(src, "k" + str(i), [i])
shallow = copy.copy(src)
deep = copy.deepcopy(src)
src.k0.append("changed")
print(shallow.k0, deep.k0, deep.k9, shallow.k9 is src.k9, deep.k9 is src.k9)
print(sorted(k for k in ["k%d" % i for i in range(12)] if hasattr(deep, k)))

# Cycles through attributes, dropped.
for i in range(200):
    x = Rec()
    y = Rec()
    x.other = y
    y.other = x
    x.me = x
x = y = None


# Instances sorted by their own __lt__, and compared in both directions.
class Version:
    def __init__(self, major, minor):
        self.major = major
        self.minor = minor

    def __lt__(self, other):
        if self.major != other.major:
            return self.major < other.major
        return self.minor < other.minor


vs = [Version((i * 37) % 11, i % 5) for i in range(60)]
out = sorted(vs)
print([(v.major, v.minor) for v in out[:8]], out[-1].major, out[-1].minor)
print(min(vs).major, max(vs).major, Version(1, 2) < Version(1, 3), Version(2, 0) > Version(1, 9))
