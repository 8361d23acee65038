def inner():
    return [][1]
def outer():
    try:
        inner()
    except IndexError:
        print("logged")
        raise
outer()
