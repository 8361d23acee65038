# An uncaught exception: the traceback is printed as CPython prints it, and the exit status is 1.
def parse(text):
    return int(text)

def total(items):
    result = 0
    for item in items:
        result += parse(item)
    return result

print(total(["1", "2", "3"]))
print(total(["4", "five"]))
