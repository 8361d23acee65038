class Point:
    kind = "point"
    def __init__(self, x, y):
        self.x = x
        self.y = y
    def norm1(self):
        return abs(self.x) + abs(self.y)
p = Point(3, -4)
print(p.x, p.y, p.kind, Point.kind, p.norm1())
p.x = 10
p.z = "new"
print(p.x, p.z)
print("abc".upper(), [1, 2].count(1))
print(p.missing)
