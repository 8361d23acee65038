def get(annotate, stored, format_, task, scopes=(None, {}, False), with_cache=True, is_class=False):
    return __orvik_get_annotations('owner', annotate, stored, {}, scopes, format_, task, False, is_class, call_annotate,
                                   cache if with_cache else None, eval_hint, alias_with, Fwd, type_repr, isinstance,
                                   len, str, tuple, dict, repr, Alias, Literal, Union, NoneType, Exception,
                                   NotImplementedError, SyntaxError, ValueError)


def only_value(format_, mode):
    if format_ != 1:
        raise NotImplementedError
    return {'a': int, 'b': ..., 'c': Fwd('T'), 'd': 'text'}


def strict_fails(format_, mode):
    if mode == 3:
        raise NameError("name 'missing' is not defined")
    return {'a': Fwd('missing'), 'format': format_, 'mode': mode}


def forwardref_unsupported(format_, mode):
    if format_ == 3:
        raise NotImplementedError
    if mode == 1 or mode == 3:
        raise NameError('evaluation failed')
    return {'a': Fwd('later'), 'b': 'plain'}


def not_a_dict(format_, mode):
    return ['not', 'a', 'dict']


def strings(format_, mode):
    return {'s': 'int_name', 'n': 3}


print('STRING without STRING or FAKE_GLOBALS support:', get(only_value, None, 4, 0))
show_log()
print('STRING from stored:', get(None, {'a': int, 'b': 'x'}, 4, 0))
print('VALUE with cache:', get(only_value, None, 1, 0))
show_log()
print('VALUE from stored:', get(only_value, {'kept': 1}, 1, 0))
show_log()
print('FORWARDREF after a failed strict evaluation:', get(strict_fails, None, 3, 0))
show_log()
print('FORWARDREF without FORWARDREF support:', get(forwardref_unsupported, None, 3, 0))
show_log()
for format_ in [4, 3]:
    try:
        get(not_a_dict, None, format_, 0)
    except ValueError as e:
        print('format', format_, 'ValueError', e)
    show_log()
print('task 1:', get(strings, None, 1, 1, scopes=(None, {'int_name': int}, False)))
show_log()
print('task 0 copies:', get(strings, None, 1, 0, with_cache=False))
show_log()
