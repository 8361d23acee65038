class Countdown:
    def __init__(self, n):
        self.n = n
    def __iter__(self):
        return self
    def __next__(self):
        if self.n == 0:
            raise RuntimeError("exhausted badly")
        self.n -= 1
        return self.n
for value in Countdown(2):
    pass
