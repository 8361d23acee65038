# golden: CPython 3.14
class NoEnter:
    def __exit__(self, *a):
        return False


class Neither:
    pass


for m in [NoEnter(), Neither()]:
    try:
        with m:
            pass
    except TypeError as e:
        print('TypeError:', e)


class Both:
    def __enter__(self):
        print('enter')
        return 'value'
    def __exit__(self, kind, value, tb):
        print('exit', kind.__name__ if kind else None, value)
        return True


with Both() as got:
    print('body', got)
with Both():
    raise KeyError('swallowed')
print('after')
