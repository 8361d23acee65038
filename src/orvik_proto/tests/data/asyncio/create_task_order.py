import asyncio

log = []

async def worker(name, rounds):
    for i in range(rounds):
        log.append(f"{name}{i}")
        await asyncio.sleep(0)
    return name * 2

async def main():
    a = asyncio.create_task(worker("a", 3))
    b = asyncio.create_task(worker("b", 2))
    print(a.get_name(), b.get_name(), a.done())
    await asyncio.sleep(0)
    log.append("main")
    print(await a, await b)
    print(log)
    print(a.done(), a.result(), b.exception(), a.cancelled())

asyncio.run(main())
