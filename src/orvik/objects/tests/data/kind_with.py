# The interpreter's own context managers through the with statement: decimal.localcontext
# installs a copy of the context for the block and puts the previous one back on every way out.
import decimal

decimal.getcontext().prec = 28
with decimal.localcontext() as ctx:
    ctx.prec = 5
    print(decimal.Decimal(1) / decimal.Decimal(7), decimal.getcontext().prec, ctx is decimal.getcontext())
print(decimal.Decimal(1) / decimal.Decimal(7), decimal.getcontext().prec)

base = decimal.Context(prec=3)
with decimal.localcontext(base) as ctx:
    print(ctx.prec, ctx is base, decimal.Decimal(2) / decimal.Decimal(3))
print(decimal.getcontext().prec)

try:
    with decimal.localcontext() as ctx:
        ctx.prec = 2
        raise KeyError('inside')
except KeyError as e:
    print('KeyError', e, decimal.getcontext().prec)

with decimal.localcontext() as outer:
    outer.prec = 10
    with decimal.localcontext() as inner:
        inner.prec = 4
        print(decimal.getcontext().prec)
    print(decimal.getcontext().prec)
print(decimal.getcontext().prec)

manager = decimal.localcontext()
entered = manager.__enter__()
entered.prec = 6
print(decimal.getcontext().prec, manager.__exit__(None, None, None), decimal.getcontext().prec)

for value in [1, 'text', [1], None]:
    try:
        with value:
            pass
    except TypeError as e:
        print('TypeError', type(value).__name__)
