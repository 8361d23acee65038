# golden: CPython 3.14 (3.11 words an unhashable key "unhashable type: 'list'")
class K:
    L = []
    A = 'a'


try:
    match {'a': 1}:
        case {K.L: 1}:
            pass
except TypeError as e:
    print('TypeError', e)

# A missing key ends the lookup: the unhashable key after it is never hashed.
match {'a': 1, 'c': 2}:
    case {'b': 1, K.L: 2}:
        print('no')
    case {K.A: 1, **rest}:
        print('rest', rest)

# Duplicate keys raise only when the lookup reaches the second of them.
try:
    match {'a': 1, 'c': 2}:
        case {'a': 1, K.A: 2}:
            pass
except ValueError as e:
    print('ValueError', e)

# The rest dictionary is a new dictionary: changing it leaves the subject alone.
subject = {'a': 1, 'b': 2, 'c': 3}
match subject:
    case {'b': 2, **rest}:
        rest['z'] = 0
        print(rest, subject)
