# printf-style formatting: ints with and without padding, strs, floats and tuples of arguments.
total = 0
for i in range(20000):
    total += len('%08d' % i) + len('k%d' % (i * 7919 % 1000003)) + len('a longer prefix, then %d' % i)
    total += len('name: %s!' % 'value') + len('%-10s|%5s' % ('left', 'right'))
    total += len('%.3f' % (i * 0.5)) + len('%e' % (i / 7.0)) + len('%g' % (i * 1.25))
    total += len('%s=%d (%5.1f%%)' % ('key', i, 2.5)) + len('%x:%o:%X' % (i, i, i))
print(total)
