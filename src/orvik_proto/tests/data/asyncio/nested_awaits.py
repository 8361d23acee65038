import asyncio

async def leaf(n):
    await asyncio.sleep(0.001 * n)
    return n * n

async def branch(k):
    values = await asyncio.gather(*(leaf(k + i) for i in range(3)))
    return sum(values)

async def main():
    totals = await asyncio.gather(branch(1), branch(2), asyncio.gather(branch(3), leaf(9)))
    print(totals)
    t = asyncio.create_task(branch(4))
    print(await t)
    results = []
    async def chain(n):
        if n == 0:
            return 0
        return n + await chain(n - 1)
    results.append(await chain(20))
    results.append(await asyncio.create_task(chain(5)))
    print(results)

asyncio.run(main())
