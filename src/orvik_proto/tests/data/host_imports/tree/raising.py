print('raising runs')
count = 1
raise ValueError('raising module')
