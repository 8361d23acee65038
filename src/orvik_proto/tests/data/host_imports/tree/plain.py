print('plain runs', __name__, repr(__package__))
size = 10
