import asyncio


async def one(n):
    return await later(n) + n


async def main():
    tasks = [asyncio.create_task(one(i), name=f"job{i}") for i in (1, 2)]
    done, pending = await asyncio.wait(tasks, return_when=asyncio.FIRST_COMPLETED)
    print(len(done), len(pending), sorted(t.get_name() for t in done))
    rest = await tasks[1]
    return tasks[0].result() * 1000 + rest


print(asyncio.run(main()))
