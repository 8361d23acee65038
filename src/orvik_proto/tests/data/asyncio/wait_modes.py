import asyncio

async def job(name, delay, fail=False):
    await asyncio.sleep(delay)
    if fail:
        raise RuntimeError(name)
    return name

def names(tasks):
    return sorted(t.get_name() for t in tasks)

async def main():
    ts = [asyncio.create_task(job(n, d), name=n) for n, d in (("a", 0.03), ("b", 0.01), ("c", 0.02))]
    done, pending = await asyncio.wait(ts)
    print("all", names(done), names(pending))

    ts = [asyncio.create_task(job(n, d), name=n) for n, d in (("d", 0.03), ("e", 0.01), ("f", 0.02))]
    done, pending = await asyncio.wait(ts, return_when=asyncio.FIRST_COMPLETED)
    print("first", names(done), names(pending))
    done, pending = await asyncio.wait(pending, return_when="FIRST_COMPLETED")
    print("next", names(done), names(pending))

    ts = [asyncio.create_task(job(n, d, f), name=n) for n, d, f in (("g", 0.01, False), ("h", 0.02, True), ("i", 0.05, False))]
    done, pending = await asyncio.wait(ts, return_when=asyncio.FIRST_EXCEPTION)
    print("exception", names(done), names(pending))
    done, pending = await asyncio.wait(ts, return_when=asyncio.FIRST_EXCEPTION)
    print("already failed", names(done), names(pending))

    ts = [asyncio.create_task(job(n, d), name=n) for n, d in (("j", 0.01), ("k", 0.02))]
    done, pending = await asyncio.wait(ts, return_when=asyncio.FIRST_EXCEPTION)
    print("no exception", names(done), names(pending))
    done, pending = await asyncio.wait([ts[0], ts[0], ts[1]])
    print("duplicates", names(done), len(done), len(pending))

asyncio.run(main())
