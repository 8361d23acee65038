import asyncio
import time


async def main():
    value = await asyncio.sleep(0.05, "late")
    print(value)
    done, pending = await asyncio.wait([asyncio.create_task(asyncio.sleep(5))], timeout=0.01)
    print(len(done), len(pending))
    for t in pending:
        t.cancel()
    return 3


time.sleep(0.01)
print(asyncio.run(main()))
