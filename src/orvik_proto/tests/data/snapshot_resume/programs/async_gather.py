# A gather of four coroutines on host futures: the two of later(1) are answered at one stop,
# the others at the next ones.
import asyncio


async def one(n, tag):
    v = await later(n)
    print("one", tag, v)
    return v + n


async def main():
    results = await asyncio.gather(one(1, "a"), one(2, "b"), one(1, "c"), one(3, "d"))
    print(results)
    return sum(results)


print(asyncio.run(main()))
