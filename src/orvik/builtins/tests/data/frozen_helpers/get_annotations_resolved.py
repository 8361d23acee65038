def get(annotations, format_, scope, is_class=False):
    return __orvik_get_annotations('owner', None, annotations, {}, (None, scope, False), format_, 2, False, is_class,
                                   call_annotate, None, eval_hint, alias_with, Fwd, type_repr, isinstance, len, str,
                                   tuple, dict, repr, Alias, Literal, Union, NoneType, Exception, NotImplementedError,
                                   SyntaxError, ValueError)


scope = {'int_name': int, 'a': 'a', 'b': 'int_name', 'alias': Alias(list, ('int_name',))}
annotations = {
    'plain': int,
    'named': 'int_name',
    'self_reference': 'a',
    'chain': 'b',
    'generic': Alias(dict, ('int_name', Fwd('int_name'))),
    'literal': Alias(Literal, ('int_name',)),
    'nested': Alias(list, (Alias(tuple, ('int_name',)),)),
    'through_alias': 'alias',
    'none': None,
}
print(get(annotations, 1, scope))
print(get({'missing': 'nowhere', 'generic': Alias(list, ('nowhere',))}, 3, scope, True))
try:
    get({'missing': 'nowhere'}, 1, scope)
except NameError as e:
    print('NameError', e)
try:
    get({'broken': 'bad syntax'}, 3, scope)
except SyntaxError as e:
    print('SyntaxError', e)
