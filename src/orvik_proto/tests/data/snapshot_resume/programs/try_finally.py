log = []


def guarded(x):
    try:
        log.append("try")
        return host_add(x, 1)
    finally:
        log.append(host_upper("finally"))


def handled(message):
    try:
        host_fail(message)
    except ValueError as e:
        log.append(host_echo("caught " + str(e)))
        return "handled"
    else:
        return "not raised"


def nested():
    try:
        try:
            host_fail("inner")
        finally:
            log.append(host_echo("inner finally"))
    except ValueError as e:
        return host_pair(str(e), len(log))


print(guarded(1), handled("boom"), nested())
print(log)
try:
    host_fail("uncaught at last")
finally:
    print("last finally", host_echo(len(log)))
