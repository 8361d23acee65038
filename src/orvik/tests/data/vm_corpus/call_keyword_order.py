# Keywords reach the callee in the order they are written, whatever mixes `**` and named keywords,
# and their values are computed in that order.
def order(**kwargs):
    return list(kwargs.items())


def note(name, value):
    print("computing", name)
    return value


print(dict(**{"a": 1}, c=3), dict(c=3, **{"a": 1}), dict(x=0, **{"a": 1}, c=3, **{"b": 2}, d=4))
print(order(**{"z": 1}, a=2), order(a=2, **{"z": 1}), order(**{"m": 0}, **{"n": 1}, k=2))
print(order(p=note("p", 1), **note("first mapping", {"q": 2}), r=note("r", 3)))


def positional_and_keywords(a, *args, **kwargs):
    return a, args, list(kwargs)


print(positional_and_keywords(1, 2, *[3], **{"y": 0}, x=1), positional_and_keywords(*[1], w=0, **{"v": 1}, u=2))


class Box:
    def method(self, **kwargs):
        return list(kwargs)


print(Box().method(**{"b": 1}, a=2))
