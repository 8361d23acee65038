import typing
r = typing.ForwardRef('list[int]', is_argument=False, is_class=True)
s = typing.ForwardRef('Node', module='tree')
x = ext(1)
print(r.__forward_arg__, r.__forward_is_argument__, r.__forward_is_class__, r.__forward_module__)
print(s.__forward_arg__, s.__forward_is_argument__, s.__forward_module__)
x
