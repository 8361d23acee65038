import asyncio

async def boom():
    await asyncio.sleep(0.01)
    raise ZeroDivisionError("from a task")

async def main():
    t = asyncio.create_task(boom())
    print("started")
    await t
    print("never")

asyncio.run(main())
