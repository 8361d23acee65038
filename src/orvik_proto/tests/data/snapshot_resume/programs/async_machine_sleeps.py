# Sleeps of the machine: time.sleep, asyncio.sleep with a result, and the timeout of
# asyncio.wait over a task that sleeps longer.
import asyncio
import time


async def main():
    value = await asyncio.sleep(0.02, "late")
    print(value)
    slow = asyncio.create_task(asyncio.sleep(0.05, "slow"))
    done, pending = await asyncio.wait([slow], timeout=0.01)
    print(len(done), len(pending))
    print(await slow)
    return 3


time.sleep(0.01)
print(asyncio.run(main()))
