from typing import assert_never, assert_type, cast


def unreachable(arg):
    try:
        assert_never(arg)
    except AssertionError as e:
        return str(e)


# The argument's repr, cut after 100 characters and then marked with "...".
print(unreachable(5))
print(unreachable('x' * 98))
print(unreachable('x' * 99))
print(unreachable('x' * 200))
print(unreachable(list(range(50))))
print(unreachable(['é' * 120]))
print(cast(int, 'kept'), assert_type(3, int))


class Loud:
    def __repr__(self):
        return 'L' * 150


print(unreachable(Loud()))
try:
    assert_never()
except TypeError as e:
    print(e)
