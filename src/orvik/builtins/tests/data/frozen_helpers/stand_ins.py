# Stand-ins for the natives and types the annotation helpers receive as arguments.
class Fwd:
    def __init__(self, arg, module=None, owner=None, is_argument=True, is_class=False):
        self.__forward_arg__ = arg
        self.__forward_module__ = module
        self.__owner__ = owner
        self.__forward_is_argument__ = is_argument
        self.__forward_is_class__ = is_class

    def evaluate(self, format):
        return 'evaluated ' + self.__forward_arg__ + ' in format ' + str(format)

    def __repr__(self):
        return 'Fwd(' + repr(self.__forward_arg__) + ')'


class Alias:
    def __init__(self, origin, args):
        self.__origin__ = origin
        self.__args__ = args

    def __repr__(self):
        return 'Alias(' + repr(self.__origin__) + ', ' + repr(self.__args__) + ')'


class Union:
    def __init__(self, args):
        self.__args__ = args


class LiteralType:
    def __repr__(self):
        return 'Literal'


Literal = LiteralType()


class NoneTypeStandIn:
    def __repr__(self):
        return 'NoneType'


NoneType = NoneTypeStandIn()


class Log:
    def __init__(self):
        self.lines = []

    def add(self, line):
        self.lines = self.lines + [line]


log = Log()


def call_annotate(annotate, classdict, format_, mode, owner, is_class):
    log.add('call_annotate format ' + str(format_) + ' mode ' + str(mode))
    return annotate(format_, mode)


def cache(owner, result):
    log.add('cache ' + repr(owner) + ' ' + repr(result))


def eval_hint(text, globals_, locals_, globals_first, flag, mode, owner, is_class):
    if text == 'bad syntax':
        raise SyntaxError('invalid syntax')
    if text == 'boom':
        raise ValueError('boom')
    if text in locals_:
        return locals_[text]
    if mode == 1:
        return Fwd(text)
    raise NameError("name '" + text + "' is not defined")


def alias_with(alias, args, include_extras):
    return Alias(alias.__origin__, args)


def type_repr(value):
    return 'type ' + repr(value)


def show_log():
    for line in log.lines:
        print('  ' + line)
    log.lines = []
