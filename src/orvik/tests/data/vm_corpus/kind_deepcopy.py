# copy.deepcopy of instances of user classes: the __deepcopy__ hook (looked up on the class, None
# meaning none), a new instance of the same class without __init__, attributes copied with
# references back to the source resolved through the memo, and a source changed while it is
# copied.
import copy


class Hooked:
    def __deepcopy__(self, memo):
        print('hook got a', type(memo).__name__, 'memo')
        return 42


class NoHook:
    __deepcopy__ = None

    def __init__(self):
        self.items = [1, [2]]


class Counted:
    made = 0
    shared = ['class attribute']

    def __init__(self):
        Counted.made += 1
        self.own = {'k': [1]}


class Node:
    pass


print(copy.deepcopy(Hooked()))
print(copy.deepcopy([Hooked(), Hooked()]))

a = NoHook()
b = copy.deepcopy(a)
print(type(b).__name__, b.items, b.items is a.items, b.items[1] is a.items[1])

c = Counted()
c2 = copy.deepcopy(c)
Counted.shared = 'class attribute changed'
print(Counted.made, type(c2) is Counted, c2.own, c2.own is c.own, c2.shared)

n = Node()
n.me = n
n.pair = (n, [n])
m = copy.deepcopy(n)
print(m is n, m.me is m, m.pair[0] is m, m.pair[1][0] is m)

e = Node()
e2 = copy.deepcopy(e)
print(e2 is e, type(e2) is Node, hasattr(e2, 'x'))

memo = {}
x = Node()
x.v = [1]
y = copy.deepcopy(x, memo)
print(memo[id(x)] is y, memo[id(x.v)] is y.v)

# The copies of two instances that share a list share their copy of it.
s1, s2 = Node(), Node()
s1.l = s2.l = [1, 2]
t = copy.deepcopy([s1, s2])
print(t[0].l is t[1].l, t[0].l is s1.l)

class Grower:
    def __init__(self, target):
        self.target = target

    def __deepcopy__(self, memo):
        self.target.added = 'during the copy'
        return 'grown'


victim = Node()
victim.first = Grower(victim)
victim.later = 1
try:
    copy.deepcopy(victim)
except RuntimeError as err:
    print('RuntimeError:', err)


class Raising:
    def __deepcopy__(self, memo):
        raise ValueError('no copy')


holder = Node()
holder.bad = Raising()
try:
    copy.deepcopy(holder)
except ValueError as err:
    print('ValueError:', err)
