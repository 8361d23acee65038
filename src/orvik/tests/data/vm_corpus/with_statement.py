class Manager:
    def __init__(self, name, suppress=False):
        self.name = name
        self.suppress = suppress
    def __enter__(self):
        print("enter", self.name)
        return self.name.upper()
    def __exit__(self, t, v, tb):
        print("exit", self.name, t.__name__ if t else None, v)
        return self.suppress

with Manager("a") as x:
    print("inside", x)
with Manager("b", suppress=True):
    raise ValueError("hidden")
with Manager("d"), Manager("e") as y:
    print("nested", y)
class OnlyEnter:
    def __enter__(self):
        print("never entered")
try:
    with OnlyEnter():
        pass
except TypeError as e:
    print(e)
with Manager("f"):
    raise KeyError("escapes")
