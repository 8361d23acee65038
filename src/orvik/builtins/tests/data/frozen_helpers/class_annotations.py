def annotate(format_, mode):
    return {'x': int, 'y': 'later'}


print(__orvik_class_annotations('C', annotate, {}, call_annotate, cache))
show_log()


def failing(format_, mode):
    raise NameError("name 'missing' is not defined")


try:
    __orvik_class_annotations('D', failing, {}, call_annotate, cache)
except NameError as e:
    print('NameError', e)
show_log()
