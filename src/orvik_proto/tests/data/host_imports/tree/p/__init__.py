print('p runs', __name__, __package__)
VALUE = 1
