import asyncio

finished = []

async def job(name, delay):
    await asyncio.sleep(delay)
    finished.append(name)
    return name.upper()

async def main():
    results = await asyncio.gather(job("slow", 0.03), job("fast", 0.01), job("mid", 0.02))
    print(results)
    print(finished)
    print(await asyncio.gather())
    t = asyncio.create_task(job("twice", 0.01))
    print(await asyncio.gather(t, t, job("other", 0.02)))
    g = asyncio.gather(job("inner1", 0.01), job("inner2", 0.005))
    print(await asyncio.gather(g, job("outer", 0.001)))
    print(await g)

asyncio.run(main())
