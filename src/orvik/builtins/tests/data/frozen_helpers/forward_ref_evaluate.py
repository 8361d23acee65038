scope = {'x': int, 'alias': 'x'}
cases = [
    ('x', False),
    ('x', True),
    ('missing', True),
    ('list[missing]', True),
    ('boom', True),
    ('alias', True),
]
for text, forwardref in cases:
    self = Fwd(text)
    result = __orvik_forward_ref_evaluate(self, text, {}, scope, 'owner', False, forwardref, eval_hint, Fwd, isinstance,
                                          Exception, SyntaxError)
    print(repr(text), forwardref, '->', result, result is self)
for text, forwardref in [('missing', False), ('bad syntax', True), ('boom', False)]:
    try:
        __orvik_forward_ref_evaluate(Fwd(text), text, {}, scope, 'owner', False, forwardref, eval_hint, Fwd, isinstance,
                                     Exception, SyntaxError)
    except Exception as e:
        print(repr(text), forwardref, '->', type(e).__name__, e)
