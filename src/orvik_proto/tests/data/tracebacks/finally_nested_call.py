def parse(s):
    return int(s)
def run():
    try:
        parse("x")
    finally:
        pass
run()
