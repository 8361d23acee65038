f = open('data.txt')
print(f.readline(), end='')
x = ext(1)
print(f.readline(), end='')
print(f.tell() > 0, f.read(), x)
f.close()
print(f.closed)
x
