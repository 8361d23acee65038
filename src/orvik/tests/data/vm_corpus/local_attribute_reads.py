# A local's attribute read (`p.x`, `self.x`): the instance's own attribute, else the class's,
# a method, or the AttributeError; the read must not change the instance's count.
class Base:
    shared = "class value"

    def __init__(self, x):
        self.x = x

    def doubled(self):
        return self.x * 2

    def total(self, other):
        return self.x + other.x + len(self.shared)


class Fallback(Base):
    missing = "found on the class"
    nothing = "also on the class"


def reads(p, q):
    first = p.x
    p.x = p.x + 1
    return first, p.x, p.shared, p.doubled(), p.total(q), q.x


a, b = Base(1), Base(10)
print(reads(a, b), reads(a, b))
a.shared = "own value"
print(a.shared, b.shared, Base.shared)
f = Fallback(5)
print(f.x, f.nothing, f.doubled(), reads(f, a))
# A long run of reads: the periodic check falls between a load and its attribute sometimes.
count = 0
for i in range(1000):
    count = count + a.x + b.x
print(count)
objects = [Base(i) for i in range(5)]
seen = [o.x for o in objects] + [o.doubled() for o in objects]
print(seen)
# The attribute replaced by a value of another kind, and an instance without it.
b.x = "text"
print(b.x * 2)


class Empty:
    pass


e = Empty()
try:
    print(e.x)
except AttributeError as error:
    print("AttributeError", error)
e.x = [1]
print(e.x)


def swap(o):
    o.__class__ = Fallback
    return o.missing


print(swap(Empty()))
