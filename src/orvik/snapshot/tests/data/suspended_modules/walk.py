import os
w = os.walk('top')
root, dirs, files = next(w)
print(root, dirs, files)
dirs.remove('skip')
x = ext(1)
for root, dirs, files in w:
    print(root, dirs, files)
up = os.walk('top', topdown=False)
print(next(up))
y = ext(2)
print(list(up))
x + y
