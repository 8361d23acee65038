from pkg import LOADED


def area(w, h):
    return w * h


def unit():
    return (LOADED, area(1, 1))
