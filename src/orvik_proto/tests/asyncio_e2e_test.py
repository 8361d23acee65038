#!/usr/bin/python3
"""End-to-end tests of asyncio through the host client and the real worker: the programs of
data/asyncio against what CPython 3.11 printed for them (data/asyncio/make_goldens.py; the host
client answers their sleeps on a clock of its own), the texts of tasks, gathers, waits and the
module's refusals, and several tasks waiting on host futures.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import REPO, WorkerCase, arena, pb, raised  # noqa: E402

CORPUS = os.path.join(REPO, "src", "orvik_proto", "tests", "data", "asyncio")


class Session(WorkerCase):
    """One configured worker per test; programs run through the host client's feed loop."""

    def fresh_session(self):
        """Reset leaves the worker unconfigured: configured again for the next program."""
        self.outcome(self.request(reset=pb.Reset()), "ack")
        self.outcome(self.request(configure=pb.Configure(protocol_version=9)), "ack")

    def run_program(self, code):
        """Runs `code` as one feed with its sleeps answered; returns (printed text, the uncaught
        exception as "Type: message" or None)."""
        answer = self.run_feed(code)
        outcome = answer.WhichOneof("outcome")
        if outcome == "exception":
            e = answer.exception.exception
            return "".join(self.printed), f"{e.exc_type}: {e.message}" if e.HasField("message") else e.exc_type
        self.assertEqual(outcome, "complete", answer)
        return "".join(self.printed), None

    def outcome(self, answer, kind):
        self.assertEqual(answer.WhichOneof("outcome"), kind, answer)
        return getattr(answer, kind)


class Corpus(Session):
    def test_programs_match_cpython(self):
        with open(os.path.join(CORPUS, "goldens.json"), encoding="utf-8") as f:
            goldens = json.load(f)
        self.assertGreaterEqual(len(goldens), 10)
        for name, golden in goldens.items():
            with self.subTest(name):
                self.fresh_session()
                with open(os.path.join(CORPUS, name + ".py"), encoding="utf-8") as f:
                    printed, uncaught = self.run_program(f.read())
                self.assertEqual(printed, golden["stdout"])
                self.assertEqual(uncaught, golden["uncaught"])


class Texts(Session):
    """The texts this system gives where CPython's differ or the corpus cannot show them."""

    CASES = [
        # (program, printed, uncaught)
        ("import asyncio\n"
         "async def me():\n    await t\n"
         "async def main():\n    global t\n    t = asyncio.create_task(me())\n    await t\n"
         "asyncio.run(main())\n",
         "", "RuntimeError: Task cannot await on itself: <Task pending name='Task-2'>"),
        ("import asyncio\n"
         "async def w(s):\n    await s\n"
         "async def main():\n    s = asyncio.sleep(0.5)\n"
         "    await asyncio.gather(asyncio.create_task(w(s)), asyncio.create_task(w(s)))\n"
         "asyncio.run(main())\n",
         "", "RuntimeError: cannot reuse already awaited future"),
        ("import asyncio\n"
         "async def job():\n    await asyncio.sleep(0.01)\n    return 1\n"
         "async def other(g):\n    await g\n"
         "async def main():\n    g = asyncio.gather(job())\n    t = asyncio.create_task(other(g))\n"
         "    print(await g)\n    await t\n"
         "asyncio.run(main())\n",
         "[1]\n", "RuntimeError: cannot reuse gather that is currently being awaited"),
        ("import asyncio\n"
         "async def job():\n    return 5\n"
         "async def main():\n    t = asyncio.create_task(job(), name=\"it's\")\n    print(repr(t))\n"
         "    await t\n    print(repr(t), str(t))\n"
         "    print(repr(asyncio.gather(t, t)), repr(asyncio.wait([t])))\n"
         "asyncio.run(main())\n",
         "<Task pending name=\"it's\">\n<Task finished name=\"it's\"> <Task finished name=\"it's\">\n"
         "<gather(2)> <coroutine object wait>\n", None),
        ("import asyncio\nasyncio.run()\n", "", "TypeError: asyncio.run() takes exactly one argument (0 given)"),
        ("import asyncio\nasync def c():\n    pass\nasyncio.run(c(), c())\n", "",
         "TypeError: asyncio.run() takes exactly one argument (2 given)"),
        ("import asyncio\nasync def c():\n    pass\nasyncio.run(main=c())\n", "",
         "TypeError: asyncio.run() takes exactly one argument (0 given)"),
        ("import asyncio\nasync def c():\n    return 3\nprint(asyncio.run(c()))\n", "3\n", None),
        ("import asyncio\nasync def c():\n    pass\nasyncio.gather(c(), return_exceptions=True)\n", "",
         "NotImplementedError: gather() does not yet support keyword arguments"),
        ("import asyncio\nasyncio.sleep(float('nan'))\n", "", "ValueError: Invalid delay: NaN (not a number)"),
        ("import asyncio\nasyncio.sleep()\n", "",
         "TypeError: sleep() missing 1 required positional argument: 'delay'"),
        ("import asyncio\nasyncio.create_task(asyncio.gather())\n", "",
         "TypeError: a coroutine was expected, got <gather(0)>"),
        ("import asyncio\nasync def c():\n    pass\nawait asyncio.wait(c())\n", "",
         "TypeError: expect a list of futures, not coroutine"),
        ("import asyncio\nawait asyncio.wait(asyncio.gather())\n", "",
         "TypeError: expect a list of futures, not GatheringFuture"),
        ("import asyncio\nawait asyncio.wait([asyncio.gather()])\n", "",
         "AttributeError: 'coroutine' object has no attribute 'add_done_callback'"),
        ("import asyncio\nw = asyncio.wait([asyncio.sleep(0)])\nawait w\nawait w\n", "",
         "RuntimeError: cannot reuse already awaited coroutine"),
        # Task methods.
        ("import asyncio\nasync def c():\n    return 1\n"
         "t = asyncio.create_task(c())\nprint(t.cancelled(), t.done())\nt.cancel()\n", "False False\n",
         "NotImplementedError: Task.cancel() is not implemented: Orvik does not support cancelling tasks"),
        ("import asyncio\nasync def c():\n    return 1\n"
         "t = asyncio.create_task(c())\nawait t\nprint(t.cancel(), t.cancel('why'), t.cancelled())\nt.cancel(1, 2)\n",
         "False False False\n", "TypeError: Task.cancel expected at most 1 argument, got 2"),
        ("import asyncio\nasync def c():\n    return 1\n"
         "t = asyncio.create_task(c())\nt.set_name(42)\nprint(t.get_name(), t.get_coro())\nt.set_name(name='x')\n",
         "42 <coroutine object c>\n", "TypeError: Task.set_name() takes exactly one argument (0 given)"),
        ("import asyncio\nasync def c():\n    return 1\nt = asyncio.create_task(c())\nt.done(1)\n", "",
         "TypeError: Task.done() takes no arguments (1 given)"),
        ("import asyncio\nasync def c():\n    return 1\nt = asyncio.create_task(c())\nt.nope()\n", "",
         "AttributeError: '_asyncio.Task' object has no attribute 'nope'"),
        # A task of a wait, and a failed start recorded on such a task.
        ("import asyncio\nasync def c():\n    await asyncio.sleep(0.01)\n    return 1\n"
         "a = asyncio.create_task(c())\nw = asyncio.create_task(asyncio.wait([a]))\n"
         "done, pending = await w\nprint(len(done), len(pending), a in done)\n"
         "bad = asyncio.create_task(asyncio.wait([]))\nprint(bad.done(), repr(bad.exception()))\n",
         "1 0 True\nTrue ValueError('Set of Tasks/Futures is empty.')\n", None),
        # A task whose frames run inside a native call (a sort key here) cannot be parked: its
        # waits raise the synchronous context's error, the scheduler is left as it was, and a
        # later gather of the same program gets its own results.
        ("import asyncio\n"
         "async def work(n):\n    await asyncio.sleep(0)\n    return n\n"
         "async def main(n):\n    a, b = await asyncio.gather(work(n), work(n + 1))\n    return a + b\n"
         "def key(n):\n    try:\n        return asyncio.run(main(n))\n"
         "    except NotImplementedError as e:\n        print('caught:', e)\n        return -n\n"
         "print(sorted([3, 1, 2], key=key))\nprint(asyncio.run(main(5)))\n",
         "caught: cannot resolve async futures in this synchronous context\n" * 3 + "[3, 2, 1]\n11\n", None),
        ("import asyncio\n"
         "async def work(n):\n    await asyncio.sleep(0)\n    return n\n"
         "async def main():\n    t = asyncio.create_task(work(1))\n"
         "    print(sorted([2, 1], key=lambda n: asyncio.run(work(n))))\n"
         "asyncio.run(main())\n",
         "", "NotImplementedError: cannot resolve async futures in this synchronous context"),
        ("import asyncio\n"
         "async def work():\n    return 7\n"
         "async def main():\n    t = asyncio.create_task(work())\n"
         "    async def wait_for_it(_):\n        return await t\n"
         "    print(max([1], key=lambda n: asyncio.run(wait_for_it(n))))\n"
         "asyncio.run(main())\n",
         "", "NotImplementedError: cannot resolve async futures in this synchronous context"),
        # Everything blocked and nothing owed by the host.
        ("import asyncio\n"
         "async def a():\n    await tb\nasync def b():\n    await ta\n"
         "ta = asyncio.create_task(a())\ntb = asyncio.create_task(b())\nawait ta\n", "",
         "RuntimeError: Internal error in orvik: asyncio scheduler stalled: no task to run and no pending external calls"),
    ]

    def test_texts(self):
        for code, printed, uncaught in self.CASES:
            with self.subTest(code):
                self.fresh_session()
                self.assertEqual(self.run_program(code), (printed, uncaught))


class HostFutureTasks(Session):
    """Tasks that wait on async host functions answered with futures."""

    def feed(self, code):
        return self.request(feed=pb.Feed(code=code, skip_type_check=True, async_functions=["ext"]))

    def answer_with_future(self, answer):
        call = self.outcome(answer, "function_call")
        message = pb.ResumeCall(call_id=call.call_id, result=pb.ExtFunctionResult(future=call.call_id))
        return self.request(resume_call=message), call

    CODE = ("import asyncio\n"
            "async def worker(n):\n"
            "    try:\n"
            "        v = await ext(n)\n"
            "    except BaseException as e:\n"
            "        print('caught', type(e).__name__)\n"
            "        raise\n"
            "    print('worker', n, v)\n"
            "    return v * 10\n"
            "async def main():\n"
            "    a = asyncio.create_task(worker(1))\n"
            "    b = asyncio.create_task(worker(2))\n"
            "    print('both started')\n"
            "    return await asyncio.gather(a, b)\n"
            "asyncio.run(main())\n")

    def start_two(self):
        answer, first = self.answer_with_future(self.feed(self.CODE))
        answer, second = self.answer_with_future(answer)
        wait = self.outcome(answer, "resolve_futures")
        self.assertEqual(list(wait.pending_call_ids), sorted([first.call_id, second.call_id]))
        self.assertEqual(self.printed, ["both started\n"])
        return first, second

    def test_one_resume_futures_resumes_both_tasks(self):
        first, second = self.start_two()
        message = pb.ResumeFutures(results=[
            pb.FutureResult(call_id=second.call_id, result=pb.ExtFunctionResult(return_value=0)),
            pb.FutureResult(call_id=first.call_id, result=pb.ExtFunctionResult(return_value=1))],
            values=arena(pb.OrvikNode(int=20), pb.OrvikNode(int=10)))
        complete = self.outcome(self.request(resume_futures=message), "complete")
        items = complete.values.nodes[complete.root].list.items
        self.assertEqual([complete.values.nodes[i].int for i in items], [100, 200])
        # The tasks woke in the order the answers came.
        self.assertEqual("".join(self.printed), "both started\nworker 2 20\nworker 1 10\n")

    def test_a_failed_future_fails_the_gather_while_the_other_waits(self):
        first, second = self.start_two()
        message = pb.ResumeFutures(results=[
            pb.FutureResult(call_id=first.call_id, result=pb.ExtFunctionResult(exception=raised("ValueError", "v")))])
        answer = self.request(resume_futures=message)
        e = self.outcome(answer, "exception").exception
        self.assertEqual((e.exc_type, e.message), ("ValueError", "v"))
        self.assertEqual("".join(self.printed), "both started\ncaught ValueError\n")

    def test_abort_feed_while_every_task_is_parked(self):
        self.start_two()
        answer = self.request(abort_feed=pb.AbortFeed(exception=raised("KeyboardInterrupt", "stop")))
        e = self.outcome(answer, "exception").exception
        self.assertEqual((e.exc_type, e.message), ("KeyboardInterrupt", "stop"))
        # Neither task's handler saw it; the session goes on.
        self.assertEqual(self.printed, ["both started\n"])
        self.outcome(self.request(feed=pb.Feed(code="1", skip_type_check=True)), "complete")


class Sleeps(Session):
    """The sleep calls the host sees under each sleep mode."""

    def configure(self, mode):
        """A new worker whose session sleeps in `mode`."""
        self.stop_worker()
        self.start_worker(pb.Configure(protocol_version=9, os_policy=pb.OsPolicy(sleep=mode)))

    def test_sleep_modes(self):
        cases = [
            ("host", pb.SleepMode(call_host=pb.Empty()), "0.25", ("async_sleep", 0.25)),
            ("host, negative", pb.SleepMode(call_host=pb.Empty()), "-1", ("async_sleep", 0.0)),
            ("system", pb.SleepMode(system=pb.SystemSleep(max_micros=100_000)), "0.25", ("async_system_sleep", 0.1)),
            ("system, zero", pb.SleepMode(system=pb.SystemSleep(max_micros=100_000)), "0", None),
            ("zero", pb.SleepMode(zero=pb.Empty()), "5", None),
            ("huge", pb.SleepMode(call_host=pb.Empty()), "10**400", ("async_sleep", 9223372036.854774475)),
        ]
        for label, mode, delay, call in cases:
            with self.subTest(label):
                self.configure(mode)
                answer = self.request(feed=pb.Feed(
                    code=f"import asyncio\nawait asyncio.sleep({delay}, result='r')", skip_type_check=True))
                if call is None:
                    self.assertEqual(self.outcome(answer, "complete").values.nodes[0].string, "r")
                    continue
                os_call = self.outcome(answer, "os_call")
                kind = os_call.WhichOneof("call")
                self.assertEqual(kind, call[0])
                self.assertAlmostEqual(getattr(os_call, kind).delay, call[1], delta=1e-5)
                # Whatever the host answers, the sleep gives its result.
                answer = self.request(resume_call=pb.ResumeCall(
                    call_id=os_call.call_id, result=pb.ExtFunctionResult(return_value=0),
                    values=arena(pb.OrvikNode(int=1))))
                self.assertEqual(self.outcome(answer, "complete").values.nodes[0].string, "r")

    def test_a_wait_timer_answered_with_an_error_times_out(self):
        self.configure(pb.SleepMode(call_host=pb.Empty()))
        code = ("import asyncio\n"
                "async def job():\n    await asyncio.sleep(5)\n"
                "t = asyncio.create_task(job())\n"
                "done, pending = await asyncio.wait([t], timeout=1)\n"
                "(len(done), len(pending))")
        timer = self.outcome(self.request(feed=pb.Feed(code=code, skip_type_check=True)), "os_call")
        self.assertEqual(timer.WhichOneof("call"), "async_sleep")
        answer = self.request(resume_call=pb.ResumeCall(
            call_id=timer.call_id, result=pb.ExtFunctionResult(exception=raised("OSError", "no timers"))))
        job_sleep = self.outcome(answer, "os_call")
        answer = self.request(resume_call=pb.ResumeCall(
            call_id=job_sleep.call_id, result=pb.ExtFunctionResult(future=job_sleep.call_id)))
        complete = self.outcome(answer, "complete")
        node = complete.values.nodes[complete.root]
        self.assertEqual([complete.values.nodes[i].int for i in node.tuple.items], [0, 1])


if __name__ == "__main__":
    unittest.main()
