class Adder:
    def __init__(self, base):
        self.base = base
    def __call__(self, x, y=0):
        return self.base + x + y


a = Adder(10)
print(a(1), a(1, y=2), list(map(a, [1, 2])))


class NoCall:
    pass


try:
    NoCall()()
except TypeError as e:
    print('TypeError:', e)


class Base:
    kind = 'base'
    def who(self):
        return 'Base.who'
    def greet(self):
        return 'hi from ' + self.who()


class Mid(Base):
    kind = 'mid'
    def who(self):
        return 'Mid.who'


class Other(Base):
    def who(self):
        return 'Other.who'


class Diamond(Mid, Other):
    pass


d = Diamond()
print(d.kind, d.greet(), [c.__name__ for c in Diamond.__mro__], [c.__name__ for c in Diamond.__bases__])
d.kind = 'own'
print(d.kind, Diamond.kind, Base.kind, Diamond.__name__, Mid.__bases__ == (Base,))
d.who = lambda: 'instance who'
print(d.who(), d.greet())
print(Base.__mro__ == (Base, object), object.__mro__, object.__bases__, int.__mro__, bool.__mro__, type(d) is Diamond)
print(int.__name__, str.__name__, dict.__bases__, bool.__bases__, type.__name__, list.__mro__)
print(KeyError.__mro__, ValueError.__bases__, KeyError.__name__)


class Cat:
    def speak(self):
        return 'meow'


class Dog:
    def speak(self):
        return 'woof'


pet = Cat()
print(pet.speak(), type(pet).__name__)
pet.__class__ = Dog
print(pet.speak(), type(pet).__name__, isinstance(pet, Dog), pet.__class__ is Dog)
for v in [int, 1, 'x']:
    try:
        pet.__class__ = v
    except TypeError as e:
        print('TypeError:', e)
print(Cat.__init__ is object.__init__, Cat().__init_subclass__ is not None)


class WithGetattr:
    present = 1
    def __getattr__(self, name):
        return 'dyn:' + name


for v in [ValueError, 3.5, Cat(), None]:
    try:
        pet.__class__ = v
    except TypeError as e:
        print('TypeError:', e)


def free():
    return 'free'


pet.bark = free
print(pet.bark(), Dog.speak(pet), type(pet).__name__)
