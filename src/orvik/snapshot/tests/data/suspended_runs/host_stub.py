"""The host of the programs in this folder, for running them under CPython (the oracle).

`ext(n)` answers at once with 10 * n + 1 (None without an argument); `later(n)` answers with a
host future that resolves to 100 * n once n hundredths of a second have passed (so a host that
answers each wait on futures with the owed future of the smallest n, ties in call order,
resolves them as here). Operating-system calls are CPython's own, in the folder `files`.
"""
import asyncio


def ext(n=None):
    return None if n is None else 10 * n + 1


def later(n):
    loop = asyncio.get_running_loop()
    future = loop.create_future()
    loop.call_later(0.01 * n, future.set_result, 100 * n)
    return future
