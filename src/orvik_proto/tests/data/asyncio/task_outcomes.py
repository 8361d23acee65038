import asyncio

async def fails():
    await asyncio.sleep(0.01)
    raise KeyError("missing")

async def value():
    return 42

async def main():
    t = asyncio.create_task(fails(), name="failing")
    try:
        t.result()
    except asyncio.InvalidStateError as e:
        print("result:", e)
    try:
        t.exception()
    except asyncio.InvalidStateError as e:
        print("exception:", e)
    for _ in range(2):
        try:
            await t
        except KeyError as e:
            print("awaited:", repr(e))
    print(t.done(), repr(t.exception()), type(t.exception()).__name__)
    try:
        t.result()
    except KeyError as e:
        print("result raised", repr(e))
    v = asyncio.create_task(value(), name=7)
    print(v.get_name(), await v, await v, v.result(), v.exception())
    v.set_name("renamed")
    print(v.get_name())
    c = value()
    print(await c)
    late = asyncio.create_task(c)
    try:
        await late
    except RuntimeError as e:
        print("late:", e)

asyncio.run(main())
