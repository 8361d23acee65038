class V:
    def __init__(self, n):
        self.n = n
    def __lt__(self, other):
        if isinstance(other, V):
            return self.n < other.n
        return NotImplemented
    def __repr__(self):
        return 'V(' + repr(self.n) + ')'


class G:
    def __init__(self, n):
        self.n = n
    def __gt__(self, other):
        print('G.__gt__', self.n, other)
        return True


class Le:
    def __le__(self, other):
        return 'le-result'
    def __ge__(self, other):
        return NotImplemented


vs = [V(3), V(1), V(2)]
print(sorted(vs), min(vs), max(vs))
vs.sort(reverse=True)
print(vs)
print(V(1) < V(2), V(2) > V(1), V(5) > V(1))
print(1 < G(7), G(8) > 2)
print(Le() <= 3, 3 >= Le())
for a, b, op in [(V(1), 1, '<'), (1, V(1), '<'), (V(1), V(2), '<='), (Le(), Le(), '>='), ('s', V(1), '>'), (V(1), None, '>=')]:
    try:
        if op == '<':
            print(a < b)
        elif op == '<=':
            print(a <= b)
        elif op == '>':
            print(a > b)
        else:
            print(a >= b)
    except TypeError as e:
        print('TypeError:', e)


class Both:
    def __init__(self, tag):
        self.tag = tag
    def __lt__(self, other):
        print('lt of', self.tag)
        return NotImplemented
    def __gt__(self, other):
        print('gt of', self.tag)
        return NotImplemented


try:
    Both('a') < Both('b')
except TypeError as e:
    print('TypeError:', e)


class Sub(Both):
    def __gt__(self, other):
        print('Sub gt of', self.tag)
        return True


print(Both('x') < Sub('y'))


class Boom:
    def __lt__(self, other):
        raise ValueError('boom')


try:
    sorted([Boom(), Boom()])
except ValueError as e:
    print('ValueError:', e)
from collections import Counter


class Score:
    def __init__(self, n):
        self.n = n
    def __gt__(self, other):
        return self.n > other.n
    def __eq__(self, other):
        return self.n == other.n
    def __hash__(self):
        return hash(self.n)
    def __repr__(self):
        return 'S' + str(self.n)


print(max([V(4), V(9), V(2)], key=lambda v: v), min(V(4), V(0)))
print(sorted([V(2), V(1)], key=lambda v: v))
print([V(1), V(2)] < [V(1), V(3)], (V(2),) < (V(1),))
