print('p.sub runs', __name__, __package__)
from p import VALUE


def hello():
    return f'hello from {__name__} (VALUE={VALUE})'
