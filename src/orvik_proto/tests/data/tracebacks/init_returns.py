class Counter:
    def __init__(self, start):
        self.start = start
        return start


c = Counter(3)
