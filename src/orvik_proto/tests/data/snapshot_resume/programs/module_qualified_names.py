def outer():
    def inner():
        return ext(2)
    return inner
class Box:
    def get(self):
        return ext(1)
x = Box().get()
print(Box.get.__qualname__, outer.__qualname__, Box.get.__name__)
f = outer()
y = f()
print(f.__qualname__, f.__name__, y)
x + y
