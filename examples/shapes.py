# Classes, methods and inheritance: a subclass runs its base class's __init__ by naming it.
class Shape:
    def __init__(self, name):
        self.name = name

    def area(self):
        return 0

    def describe(self):
        return self.name + " with area " + str(self.area())


class Rectangle(Shape):
    def __init__(self, width, height):
        Shape.__init__(self, "rectangle")
        self.width = width
        self.height = height

    def area(self):
        return self.width * self.height


class Square(Rectangle):
    def __init__(self, side):
        Rectangle.__init__(self, side, side)
        self.name = "square"


shapes = [Rectangle(2, 3), Square(4), Shape("point")]
for shape in shapes:
    print(shape.describe())
print(sum(s.area() for s in shapes))
print(isinstance(shapes[1], Shape), [type(s).__name__ for s in shapes])
