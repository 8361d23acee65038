# golden: CPython 3.14
# Methods of frozensets.
f = frozenset([1, 2])
print(f.union([3]), f.copy() == f, f.intersection({2, 5}), f.issubset([1, 2, 3]))
def show_errors(calls):
    for call in calls:
        try:
            call()
        except KeyError as exc:
            print("KeyError", exc)
        except (IndexError, ValueError, KeyError, TypeError, AttributeError, OverflowError) as exc:
            print(repr(exc))


show_errors([lambda: f.add(1), lambda: f.pop()])
