class Countdown:
    def __init__(self, n):
        self.n = n
    def __iter__(self):
        return self
    def __next__(self):
        if self.n <= 0:
            raise StopIteration
        self.n -= 1
        return self.n

for i in Countdown(3):
    print(i)
print(list(Countdown(4)))
a, b = Countdown(2)
print(a, b)

class Broken:
    def __iter__(self):
        return self
    def __next__(self):
        raise ValueError("broken iterator")

for x in Broken():
    print(x)
