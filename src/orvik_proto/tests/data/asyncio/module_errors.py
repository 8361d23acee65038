import asyncio

async def coro():
    return 1

async def main():
    for label, make in (
        ("gather int", lambda: asyncio.gather(1)),
        ("gather str", lambda: asyncio.gather("x")),
        ("create_task int", lambda: asyncio.create_task(1)),
        ("create_task None", lambda: asyncio.create_task(None)),
        ("sleep str", lambda: asyncio.sleep("1")),
        ("sleep list", lambda: asyncio.sleep([])),
    ):
        try:
            r = make()
            await r
        except (TypeError, ValueError, RuntimeError) as e:
            print(label, type(e).__name__, e)
    print(asyncio.FIRST_COMPLETED, asyncio.FIRST_EXCEPTION, asyncio.ALL_COMPLETED)

asyncio.run(main())
