import asyncio

async def coro():
    await asyncio.sleep(0.01)
    return "v"

async def main():
    c = coro()
    print(await c)
    try:
        await c
    except RuntimeError as e:
        print("coroutine:", e)
    try:
        await asyncio.gather(c)
    except RuntimeError as e:
        print("gathered:", e)
    t = asyncio.create_task(c)
    try:
        await t
    except RuntimeError as e:
        print("task:", e, t.done())

asyncio.run(main())
