import asyncio

async def job(name, delay):
    await asyncio.sleep(delay)
    return name

def names(tasks):
    return sorted(t.get_name() for t in tasks)

async def main():
    ts = [asyncio.create_task(job(n, d), name=n) for n, d in (("a", 0.01), ("b", 0.05), ("c", 0.2))]
    done, pending = await asyncio.wait(ts, timeout=0.03)
    print("timeout", names(done), names(pending))
    done, pending = await asyncio.wait(ts, timeout=0)
    print("zero", names(done), names(pending))
    done, pending = await asyncio.wait(ts, timeout=-3)
    print("negative", names(done), names(pending))
    done, pending = await asyncio.wait(ts, timeout=1)
    print("long", names(done), names(pending))
    late = [asyncio.create_task(job("late", 0.02), name="late")]
    done, pending = await asyncio.wait(late, timeout=0.01, return_when=asyncio.FIRST_COMPLETED)
    print("first or timeout", names(done), names(pending))
    done, pending = await asyncio.wait(late, timeout=None)
    print("none", names(done), names(pending))

asyncio.run(main())
