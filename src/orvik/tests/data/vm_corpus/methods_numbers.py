# golden: CPython 3.14
# Methods of ints, bools and floats.
print((255).bit_length(), (-1).bit_length(), (0).bit_length(), (2**64).bit_length())
print((7).bit_count(), (-9223372036854775808).bit_count(), (2**64 - 1).bit_count())
print((5).as_integer_ratio(), (7).is_integer(), (2**70).as_integer_ratio())
print(True.bit_length(), False.as_integer_ratio(), True.is_integer())
print((2.0).is_integer(), (2.5).is_integer(), (0.5).as_integer_ratio(), (-3.75).as_integer_ratio())
print((1e300).as_integer_ratio()[1], (10.0).as_integer_ratio())
print((1.5).hex(), (0.0).hex(), (-0.0).hex(), (1e-310).hex(), (-123.456).hex(), 1e400.hex())
def show_errors(calls):
    for call in calls:
        try:
            call()
        except KeyError as exc:
            print("KeyError", exc)
        except (IndexError, ValueError, KeyError, TypeError, AttributeError, OverflowError) as exc:
            print(repr(exc))


show_errors([
    lambda: (7).is_integer(1),
    lambda: (7).foo(),
    lambda: (1.5).foo(),
    lambda: 1e400.as_integer_ratio(),
    lambda: (1e400 - 1e400).as_integer_ratio(),
    lambda: None.foo(),
])
