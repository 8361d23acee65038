import asyncio

log = []

async def ok(name, delay):
    await asyncio.sleep(delay)
    log.append(name)
    return name

async def bad(delay, message):
    await asyncio.sleep(delay)
    log.append("bad " + message)
    raise ValueError(message)

async def main():
    g = asyncio.gather(ok("a", 0.01), bad(0.02, "first"), ok("b", 0.05), bad(0.03, "second"))
    try:
        await g
    except ValueError as e:
        print("caught", e, log)
    await asyncio.sleep(0.1)
    print(log)
    try:
        await g
    except ValueError as e:
        print("again", e)

asyncio.run(main())
