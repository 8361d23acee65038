#!/usr/bin/python3
"""End-to-end tests of streamed calls through the host client and the real worker: calls of
asynchronous host functions that leave as `async_calls` frames while the feed runs on, the
conditions under which a call suspends the feed instead, the order of those frames among the
print output, the session's cut-off at max_suspensions, and the futures of streamed calls
resolved later through ResumeFutures.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, arena, pb  # noqa: E402


def kinds(frames):
    return [f.WhichOneof("outcome") for f in frames]


def streamed(frames):
    """The calls of the async_calls frames, in order; each frame holds exactly one."""
    calls = []
    for frame in frames:
        if frame.WhichOneof("outcome") == "async_calls":
            assert len(frame.async_calls.calls) == 1, frame
            calls.append(frame.async_calls.calls[0])
    return calls


def printed(frames):
    return "".join(chunk.text for f in frames if f.WhichOneof("outcome") == "print" for chunk in f.print.chunks)


def value_of(values, node_id):
    node = values.nodes[node_id]
    kind = node.WhichOneof("kind")
    if kind in ("list", "tuple"):
        return tuple(value_of(values, i) for i in getattr(node, kind).items)
    if kind == "none":
        return None
    return getattr(node, kind)


class Session(WorkerCase):
    """One worker per test, configured by `start` (streamed calls accepted by default)."""

    configure_on_setup = False

    def start(self, accepts=True, max_suspensions=None, flush_ms=None):
        configure = pb.Configure(protocol_version=9, accepts_streamed_calls=accepts)
        if max_suspensions is not None:
            configure.limits.max_suspensions = max_suspensions
        if flush_ms is not None:
            configure.print_flush_interval_ms = flush_ms
        if self.worker is not None:
            self.stop_worker()
        self.assertEqual(self.start_worker(configure), [])

    def request(self, **kind):
        """The answer and the responses that came before it (this suite checks their order)."""
        answer, early = self.worker.call(pb.ClientRequest(**kind))
        self.assertIsNotNone(answer, "the worker ended")
        return answer, early

    def feed(self, code, stream=True, async_functions=("ext",), inputs=(), values=None):
        feed = pb.Feed(code=code, skip_type_check=True, stream_async_calls=stream,
                       async_functions=list(async_functions), inputs=list(inputs))
        if values is not None:
            feed.values.CopyFrom(values)
        return self.request(feed=feed)

    def outcome(self, answer, kind):
        self.assertEqual(answer.WhichOneof("outcome"), kind, answer)
        return getattr(answer, kind)

    def resolve(self, answer, results, early):
        """Answers futures waits from `results` (call id -> int value or exception) until the feed
        waits for something else, or for a call `results` has no answer for; returns that answer,
        with every early frame appended to `early`."""
        while answer.WhichOneof("outcome") == "resolve_futures":
            ids = list(answer.resolve_futures.pending_call_ids)
            self.assertTrue(ids)
            if any(call_id not in results for call_id in ids):
                return answer
            nodes, answers = [], []
            for call_id in ids:
                result = results.pop(call_id)
                if isinstance(result, pb.RaisedException):
                    answers.append(pb.FutureResult(call_id=call_id, result=pb.ExtFunctionResult(exception=result)))
                else:
                    answers.append(pb.FutureResult(call_id=call_id,
                                                   result=pb.ExtFunctionResult(return_value=len(nodes))))
                    nodes.append(pb.OrvikNode(int=result))
            answer, more = self.request(resume_futures=pb.ResumeFutures(results=answers, values=arena(*nodes)))
            early.extend(more)
        return answer


class Conditions(Session):
    CODE = "f = ext(1)\n'done'"

    def test_which_calls_are_streamed(self):
        async_ext = arena(pb.OrvikNode(function=pb.Function(name="ext", is_async=True)))
        plain_ext = arena(pb.OrvikNode(function=pb.Function(name="ext")))
        cases = [
            # (label, accepts_streamed_calls, feed arguments, streamed)
            ("listed, accepted and asked for", True, {}, True),
            ("the host does not accept streamed calls", False, {}, False),
            ("the feed does not ask for streaming", True, {"stream": False}, False),
            ("another function is listed", True, {"async_functions": ["other"]}, False),
            ("no function is listed", True, {"async_functions": []}, False),
            ("an async host function needs no listing", True,
             {"async_functions": [], "inputs": [pb.NamedRef(name="ext", value=0)], "values": async_ext}, True),
            ("a plain host function value that is listed", True,
             {"inputs": [pb.NamedRef(name="ext", value=0)], "values": plain_ext}, True),
            ("an async host function, streaming not asked for", True,
             {"stream": False, "inputs": [pb.NamedRef(name="ext", value=0)], "values": async_ext}, False),
        ]
        for label, accepts, arguments, expect_streamed in cases:
            with self.subTest(label):
                self.start(accepts=accepts)
                answer, early = self.feed(self.CODE, **arguments)
                if expect_streamed:
                    self.assertEqual(kinds(early), ["async_calls"])
                    call = streamed(early)[0]
                    self.assertEqual(call.function_name, "ext")
                    self.assertFalse(call.allow_eager_await)
                    self.assertEqual([value_of(call.values, i) for i in call.args], [1])
                    complete = self.outcome(answer, "complete")
                    self.assertEqual(value_of(complete.values, complete.root), "done")
                else:
                    self.assertEqual(early, [])
                    call = self.outcome(answer, "function_call")
                    self.assertEqual(call.function_name, "ext")

    def test_a_call_awaited_at_once_suspends(self):
        self.start()
        answer, early = self.feed("x = await ext(1)\nx + 1")
        self.assertEqual(early, [])
        call = self.outcome(answer, "function_call")
        self.assertTrue(call.allow_eager_await)
        answer, early = self.request(resume_futures=pb.ResumeFutures(
            results=[pb.FutureResult(call_id=call.call_id, result=pb.ExtFunctionResult(return_value=0))],
            values=arena(pb.OrvikNode(int=41))))
        complete = self.outcome(answer, "complete")
        self.assertEqual(value_of(complete.values, complete.root), 42)

    def test_streamed_call_carries_the_arguments_and_position(self):
        self.start()
        answer, early = self.feed("f = ext(1, 'two', key=[3])\n'done'")
        call = streamed(early)[0]
        self.assertEqual([value_of(call.values, i) for i in call.args], [1, "two"])
        self.assertEqual([(value_of(call.values, p.key), value_of(call.values, p.value)) for p in call.kwargs],
                         [("key", (3,))])
        self.assertTrue(call.position.filename.startswith("<python-input-"))
        self.outcome(answer, "complete")


class Order(Session):
    def test_print_output_before_a_streamed_call_reaches_the_host_first(self):
        # The default interval keeps the first line pending until the call goes out.
        self.start()
        answer, early = self.feed("print('before')\nf = ext(1)\nprint('after')\ng = ext(2)\n'done'")
        self.assertEqual(kinds(early), ["print", "async_calls", "print", "async_calls"])
        self.assertEqual(printed(early[:1]), "before\n")
        self.assertEqual(printed(early[2:3]), "after\n")
        first, second = streamed(early)
        self.assertNotEqual(first.call_id, second.call_id)
        self.outcome(answer, "complete")

    def test_line_mode_prints_leave_at_once_and_the_rest_before_the_call(self):
        self.start(flush_ms=0)
        answer, early = self.feed("print('one')\nprint('tw', end='')\nf = ext(1)\n'done'")
        self.assertEqual(kinds(early), ["print", "print", "async_calls"])
        self.assertEqual([printed([f]) for f in early[:2]], ["one\n", "tw"])
        self.outcome(answer, "complete")


class Futures(Session):
    CODE = ("a = ext(1)\n"
            "b = ext(2)\n"
            "print('both sent')\n"
            "x = await a\n"
            "y = await b\n"
            "(x, y)")

    def test_streamed_futures_are_answered_through_resume_futures(self):
        self.start()
        answer, early = self.feed(self.CODE)
        a, b = streamed(early)
        self.assertEqual(printed(early), "both sent\n")
        answer = self.resolve(answer, {a.call_id: 10, b.call_id: 20}, early)
        complete = self.outcome(answer, "complete")
        self.assertEqual(value_of(complete.values, complete.root), (10, 20))

    def test_an_error_answered_for_a_streamed_future_raises_where_it_is_awaited(self):
        self.start()
        code = ("a = ext(1)\n"
                "print('sent')\n"
                "try:\n"
                "    await a\n"
                "except ValueError as e:\n"
                "    print('caught', e)\n"
                "b = ext(2)\n"
                "await b\n")
        answer, early = self.feed(code)
        (a,) = streamed(early)
        answer = self.resolve(answer, {a.call_id: pb.RaisedException(exc_type="ValueError", message="bad")}, early)
        self.assertEqual(printed(early), "sent\ncaught bad\n")
        # The second call was streamed from the resumed run; its error is not caught.
        (b,) = streamed(early)[1:]
        answer = self.resolve(answer, {b.call_id: pb.RaisedException(exc_type="LookupError", message="worse")}, early)
        e = self.outcome(answer, "exception").exception
        self.assertEqual((e.exc_type, e.message), ("LookupError", "worse"))
        self.assertEqual(e.traceback[-1].start.line, 8)
        self.assertFalse(answer.feed_pending)

    def test_calls_made_by_a_resumed_run_are_streamed(self):
        self.start()
        answer, early = self.feed("x = await ext(0)\nf = ext(x)\nprint('on')\nawait f")
        first = self.outcome(answer, "function_call")
        self.assertEqual(early, [])
        self.assertTrue(first.allow_eager_await)
        answer, early = self.request(resume_futures=pb.ResumeFutures(
            results=[pb.FutureResult(call_id=first.call_id, result=pb.ExtFunctionResult(return_value=0))],
            values=arena(pb.OrvikNode(int=7))))
        self.assertEqual(kinds(early), ["async_calls", "print"])
        (second,) = streamed(early)
        self.assertEqual([value_of(second.values, i) for i in second.args], [7])
        answer = self.resolve(answer, {second.call_id: 8}, early)
        complete = self.outcome(answer, "complete")
        self.assertEqual(value_of(complete.values, complete.root), 8)


class Limit(Session):
    def test_after_max_suspensions_streamed_calls_further_calls_suspend(self):
        self.start(max_suspensions=2)
        answer, early = self.feed("a = ext(1)\nb = ext(2)\nc = ext(3)\n'done'")
        self.assertEqual([value_of(c.values, c.args[0]) for c in streamed(early)], [1, 2])
        call = self.outcome(answer, "function_call")
        self.assertEqual(value_of(call.values, call.args[0]), 3)
        self.assertFalse(call.allow_eager_await)
        answer, early = self.request(resume_call=pb.ResumeCall(
            call_id=call.call_id, result=pb.ExtFunctionResult(return_value=0), values=arena(pb.OrvikNode(int=0))))
        self.assertEqual(early, [])
        self.outcome(answer, "complete")
        # The count belongs to the session: a later feed's call suspends at once.
        answer, early = self.feed("d = ext(4)\n'done'")
        self.assertEqual(early, [])
        self.outcome(answer, "function_call")

    def test_reset_starts_the_count_again(self):
        self.start(max_suspensions=1)
        answer, early = self.feed("a = ext(1)\n'done'")
        self.assertEqual(len(streamed(early)), 1)
        self.outcome(self.request(reset=pb.Reset())[0], "ack")
        configure = pb.Configure(protocol_version=9, accepts_streamed_calls=True)
        configure.limits.max_suspensions = 1
        self.outcome(self.request(configure=configure)[0], "ack")
        answer, early = self.feed("a = ext(1)\n'done'")
        self.assertEqual(len(streamed(early)), 1)
        self.outcome(answer, "complete")


if __name__ == "__main__":
    unittest.main()
