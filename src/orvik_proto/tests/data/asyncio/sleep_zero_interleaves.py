import asyncio

trace = []

async def spin(name, n):
    for i in range(n):
        trace.append(name + str(i))
        await asyncio.sleep(0)

async def main():
    tasks = [asyncio.create_task(spin(c, 3)) for c in "pqr"]
    for t in tasks:
        await t
    print(" ".join(trace))
    print([t.get_name() for t in tasks])

asyncio.run(main())
