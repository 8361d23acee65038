# os policy: host_sleep
# Sleeps the host answers, among host futures: asyncio.wait with a timeout that ends before one
# of its tasks, a sleep with a result, and time.sleep.
import asyncio
import time


async def one(n):
    return await later(n) + n


async def main():
    tasks = [asyncio.create_task(one(n)) for n in (1, 5)]
    done, pending = await asyncio.wait(tasks, timeout=0.03)
    print(len(done), len(pending), [t.result() for t in done])
    print(await asyncio.sleep(0.01, "slept"))
    print(await tasks[1])
    return len(done)


time.sleep(0.01)
print(asyncio.run(main()))
