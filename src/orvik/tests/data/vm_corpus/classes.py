class Counter:
    total = 0

    def __init__(self, start=0):
        self.value = start
        Counter.total = Counter.total + 1

    def step(self, by=1):
        self.value = self.value + by
        return self

    def __repr__(self):
        return 'Counter(' + repr(self.value) + ')'


class Named(Counter):
    def __init__(self, name, start=0):
        Counter.__init__(self, start)
        self.name = name

    def __str__(self):
        return self.name + '=' + str(self.value)


c = Counter().step().step(5)
n = Named('n', 10).step(by=2)
print(c, n, repr(n), Counter.total)
print(isinstance(n, Counter), isinstance(c, Named), type(n).__name__, Named.__mro__)
print(n.step is not n.step, Counter.step(c, 3).value)
args = (1, 2)
kw = {'by': 4}
print(Counter(*args[:1]).step(**kw).value)


class Shape:
    sides = 0

    def describe(self):
        return type(self).__name__ + ' with ' + str(self.sides) + ' sides'


class Square(Shape):
    sides = 4


print(Square().describe(), Shape().describe())


def errors():
    try:
        Square(1)
    except TypeError as e:
        print('TypeError:', e)
    try:
        Square().area()
    except AttributeError as e:
        print('AttributeError:', e)


errors()
Square.nothing
