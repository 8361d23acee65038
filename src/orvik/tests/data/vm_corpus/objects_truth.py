class B:
    def __init__(self, v):
        self.v = v
    def __bool__(self):
        return self.v


class L:
    def __init__(self, n):
        self.n = n
    def __len__(self):
        return self.n


class Plain:
    pass


class BothBL(L):
    def __bool__(self):
        return True


for x in [B(True), B(False), L(0), L(3), Plain(), BothBL(0)]:
    print(type(x).__name__, bool(x), not x, 'yes' if x else 'no')
    if x:
        print('  if taken')
    while x:
        print('  while taken')
        break
    print('  and/or', (x and 1) == 1, (x or 2) == 2)

print([type(i).__name__ for i in [L(0), L(1), B(False)] if i])
print(any([L(0), B(False)]), all([L(1), B(True)]), list(filter(None, [L(0), L(2), Plain()]))[0].n)
for bad in [B(1), B('x'), B(None), L(-1), L('3')]:
    try:
        print(bool(bad))
    except (TypeError, ValueError) as e:
        print(type(e).__name__ + ':', e)
    try:
        if bad:
            print('taken')
    except (TypeError, ValueError) as e:
        print(type(e).__name__ + ':', e)


class Raises:
    def __bool__(self):
        raise KeyError('inner')


try:
    not Raises()
except KeyError as e:
    print('KeyError:', e)


class BoolNone:
    __bool__ = None
    def __len__(self):
        return 1
for n in [True, 2 ** 70, -2 ** 70]:
    try:
        print(bool(L(n)), 'yes' if L(n) else 'no')
    except (OverflowError, ValueError) as e:
        print(type(e).__name__ + ':', e)
