f = open("data.txt")
print(f.read(), end="")
f.close()
with open("data.txt") as g:
    for line in g:
        print("line", line.strip())
try:
    import no_such_host_module
except ModuleNotFoundError as e:
    print(e)
