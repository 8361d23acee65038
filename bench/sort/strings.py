# 50,000 short strs (held in the value) and 50,000 longer ones (heap strs), sorted three times each.
short = ['k%d' % ((i * 2654435761) % 1000003) for i in range(50000)]
long = ['a longer prefix, then %d' % ((i * 2654435761) % 1000003) for i in range(50000)]
for _ in range(3):
    a = sorted(short)
    b = sorted(long)
print(a[0], b[-1])
