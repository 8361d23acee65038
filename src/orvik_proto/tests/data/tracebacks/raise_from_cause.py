def load():
    try:
        {}["config"]
    except KeyError as e:
        raise RuntimeError("config missing") from e
load()
