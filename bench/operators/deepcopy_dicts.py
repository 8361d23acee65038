# copy.deepcopy of a list of 10,000 small dicts (an int, a str and a list value each).
import copy

data = []
i = 0
while i < 10000:
    data.append({'id': i, 'name': 'n' + str(i), 'tags': [i, i + 1]})
    i = i + 1
copied = copy.deepcopy(data)
r = len(copied) + copied[9999]['id'] + len(copied[5]['tags'])
