class Box:
    pass
size = Box().size
