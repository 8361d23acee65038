import asyncio


async def one(n):
    v = await later(n)
    print("one", n, v)
    await asyncio.sleep(0.01 * n)
    return v + n


async def main():
    results = await asyncio.gather(one(1), one(2), one(3))
    print(results)
    return sum(results)


print(asyncio.run(main()))
