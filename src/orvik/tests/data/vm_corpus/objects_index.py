class Idx:
    def __init__(self, n):
        self.n = n
    def __index__(self):
        return self.n


class BadIdx:
    def __index__(self):
        return 'x'


class Plain:
    pass


data = [10, 20, 30, 40, 50]
print(data[Idx(2)], data[Idx(-1)], data[Idx(1):Idx(3)], data[::Idx(2)], 'hello'[Idx(1)], b'xyz'[Idx(0)])
print((1, 2, 3)[Idx(1)], (1, 2, 3)[Idx(0):], 'hello'[Idx(1):Idx(4)], b'hello'[:Idx(2)])
print(list(range(Idx(3))), list(range(Idx(1), Idx(7), Idx(2))), range(10)[Idx(4)], range(10)[Idx(2):Idx(5)])
data[Idx(0)] = 99
print(data)
data.pop(Idx(0))
print(data, hex(Idx(255)), bin(Idx(5)), oct(Idx(8)), [1, 2] * Idx(2), 'ab' * Idx(3))


for bad in [BadIdx(), Plain(), 1.5, 'a']:
    for what in ['list', 'slice', 'range', 'str']:
        try:
            if what == 'list':
                print(data[bad])
            elif what == 'slice':
                print(data[bad:])
            elif what == 'range':
                print(range(bad))
            else:
                print('abc'[bad])
        except TypeError as e:
            print(what, 'TypeError:', e)
for big in [2 ** 70, -2 ** 70]:
    for seq in ['abc', b'abc', [1, 2], (1, 2)]:
        try:
            print(seq[big])
        except IndexError as e:
            print(type(seq).__name__, 'IndexError:', e)
    print('abc'[big:], [1, 2][:big], 'abc'[Idx(big):])
print(range(10)[Idx(-3)], 'abcdef'[Idx(-2)])
for count in [2 ** 64, -2 ** 64, 0]:
    try:
        print([0] * Idx(count), 'ab' * Idx(count))
    except OverflowError as e:
        print('OverflowError:', e)
