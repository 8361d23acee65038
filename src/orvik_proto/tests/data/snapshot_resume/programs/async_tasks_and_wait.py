# Named tasks on host futures, asyncio.wait for the first of them, then the other awaited; a
# task made from a host future.
import asyncio


async def one(n):
    return await later(n) + n


async def settle(future):
    return await future


async def main():
    tasks = [asyncio.create_task(one(i), name=f"job{i}") for i in (1, 2)]
    done, pending = await asyncio.wait(tasks, return_when=asyncio.FIRST_COMPLETED)
    print(len(done), len(pending), sorted(t.get_name() for t in done))
    rest = await tasks[1]
    from_future = asyncio.create_task(settle(later(4)), name="from_future")
    print(from_future.get_name(), from_future.done())
    value = await from_future
    print(value, from_future.done(), from_future.result())
    return tasks[0].result() * 1000 + rest + value


print(asyncio.run(main()))
