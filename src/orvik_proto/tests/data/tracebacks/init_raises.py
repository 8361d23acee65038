class Box:
    def __init__(self, size):
        self.size = size
        check(size)


def check(size):
    if size > 2:
        raise ValueError(f"too big: {size}")


boxes = []
for n in range(5):
    boxes.append(Box(n))
