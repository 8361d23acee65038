# A __repr__ that asks for the repr of the container holding its instance continues the same
# path: the container met again is its placeholder.
class A:
    def __init__(self, box): self.box = box
    def __repr__(self): return f"A({self.box!r})"
l = []
a = A(l)
l.append(a)
print(repr(l))
print(repr(a))
d = {}
d['k'] = A(d)
print(d)
class B:
    def __init__(self, box): self.box = box
    def __repr__(self): return "B" + str(self.box) + f"{self.box}" + "%r" % (self.box,)
m = [1]
m.append(B(m))
print(m, str(m), f"{m!r}")
t = ([],)
t[0].append(t)
print(t)
s = []
s.append(s)
print(s, [s, s])
class C:
    def __repr__(self): return repr(self)
try:
    repr(C())
except RecursionError as e:
    print("RecursionError")
