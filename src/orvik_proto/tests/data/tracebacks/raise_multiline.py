def h():
    raise ValueError(
        "multi"
    )
h()
