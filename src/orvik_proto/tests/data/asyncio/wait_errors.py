import asyncio

async def job():
    await asyncio.sleep(0.01)
    return 1

async def attempt(label, make):
    try:
        await make()
    except Exception as e:
        print(label, type(e).__name__, e)

async def main():
    t = asyncio.create_task(job())
    await attempt("empty", lambda: asyncio.wait([]))
    await attempt("empty set", lambda: asyncio.wait(set()))
    await attempt("single task", lambda: asyncio.wait(t))
    c = job()
    await attempt("coroutine", lambda: asyncio.wait([t, c]))
    await attempt("number", lambda: asyncio.wait([t, 5]))
    await attempt("return_when", lambda: asyncio.wait([t], return_when="SOMETIMES"))
    await attempt("return_when int", lambda: asyncio.wait([t], return_when=3))
    await attempt("timeout type", lambda: asyncio.wait([t], timeout="1"))
    print(await t)

asyncio.run(main())
