NAME = "helper"
calls = []


def double(x):
    calls.append(x)
    return x + x
