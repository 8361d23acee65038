import decimal
ctx = decimal.Context(prec=6, rounding=decimal.ROUND_HALF_DOWN, traps=[decimal.DivisionByZero, decimal.Overflow])
ctx.traps[decimal.Inexact] = True
d = decimal.Decimal('1.23456789')
ctx.flags[decimal.Rounded] = True
x = ext(1)
try:
    ctx.divide(d, decimal.Decimal(3))
except decimal.Inexact as e:
    print('inexact', type(e).__name__)
print(ctx.prec, ctx.rounding, ctx.traps[decimal.DivisionByZero], ctx.traps[decimal.Underflow], ctx.flags[decimal.Rounded])
print(d + x, ctx.plus(decimal.Decimal('2.5')))
x
