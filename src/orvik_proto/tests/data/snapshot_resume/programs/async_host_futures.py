# An await on each of two host futures, a host call between.
import asyncio


async def main():
    f = later(1)
    g = later(2)
    print("waiting", ext(3))
    a = await f
    print("first", a)
    b = await g
    print("second", b)
    return a + b


print(asyncio.run(main()))
