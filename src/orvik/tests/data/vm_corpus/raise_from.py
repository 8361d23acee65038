try:
    raise ValueError("outer") from KeyError("cause")
except ValueError as e:
    print(repr(e.__cause__), e.__suppress_context__)
try:
    try:
        raise KeyError("a")
    except KeyError:
        raise ValueError("b") from None
except ValueError as e:
    print(e.__cause__, e.__suppress_context__, repr(e.__context__))
try:
    raise ValueError from TypeError
except ValueError as e:
    print(type(e.__cause__).__name__)
try:
    raise ValueError("x") from 1
except TypeError as e:
    print(e)
try:
    raise 5
except TypeError as e:
    print(e)
try:
    raise
except RuntimeError as e:
    print(e)
raise ValueError("end") from KeyError("k")
