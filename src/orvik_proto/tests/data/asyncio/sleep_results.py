import asyncio

async def main():
    print(await asyncio.sleep(0))
    print(await asyncio.sleep(0.01, result="done"))
    print(await asyncio.sleep(0, "zero"))
    print(await asyncio.sleep(-1, result=[1, 2]))
    print(await asyncio.sleep(True, result=True))
    order = []
    async def ticker(name, step, count):
        for i in range(count):
            await asyncio.sleep(step)
            order.append((name, i))
    await asyncio.gather(ticker("x", 0.02, 3), ticker("y", 0.025, 2))
    print(order)

asyncio.run(main())
