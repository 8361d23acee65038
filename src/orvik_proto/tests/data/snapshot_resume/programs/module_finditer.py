import re
# The matches of finditer come as a list here: the program holds an iterator over them.
it = iter(re.finditer(r'(?P<letter>[a-z])(\d+)', 'a1 b22 c333 d4444 e5'))
m = next(it)
print(m.group(0), m.span(), m.groups(), m.groupdict())
n = ext(1)
m = next(it)
print(m.group('letter'), m.group(2), m.start(2), n)
held = m
print(ext(2), [x.span() for x in it], held.end())
n
