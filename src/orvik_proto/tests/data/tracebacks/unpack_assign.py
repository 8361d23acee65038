first, second = [1]
