# Method calls on instances: 300,000 rounds of two method calls and attribute reads and writes.
class Counter:
    def __init__(self, start):
        self.total = start
        self.calls = 0

    def add(self, n):
        self.total = self.total + n
        self.calls = self.calls + 1
        return self.total

    def scaled(self, k):
        return self.total * k % 1000003


c = Counter(1)
acc = 0
i = 0
while i < 300000:
    c.add(i & 7)
    acc = (acc + c.scaled(3)) % 1000003
    i = i + 1
r = acc + c.calls
