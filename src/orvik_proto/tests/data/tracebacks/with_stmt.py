class CM:
    def __enter__(self):
        raise OSError("enter failed")
    def __exit__(self, *a):
        return False
with CM():
    pass
