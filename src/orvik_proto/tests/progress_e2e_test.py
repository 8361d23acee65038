#!/usr/bin/python3
"""End-to-end tests of runs that stop for the host: function calls and their answers, name
lookups, uncaught errors and their frames, globals across feeds, the resume requests refused by
wait, AbortFeed, a host call inside __init__, and Dump of a suspended feed (the run goes on after it), through the host
client and the real worker.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, arena, pb, raised, value_result  # noqa: E402

PV = "protocol violation: "


class HostSession(WorkerCase):
    """One configured worker per test."""

    def feed(self, code):
        return self.request(feed=pb.Feed(code=code, skip_type_check=True))

    def resume(self, call_id, result, values=None):
        message = pb.ResumeCall(call_id=call_id, result=result)
        if values is not None:
            message.values.CopyFrom(values)
        return self.request(resume_call=message)

    def outcome(self, answer, kind):
        self.assertEqual(answer.WhichOneof("outcome"), kind, answer)
        return getattr(answer, kind)

    def exception_text(self, answer):
        e = self.outcome(answer, "exception").exception
        return f"{e.exc_type}: {e.message}"

    def complete_value(self, answer):
        complete = self.outcome(answer, "complete")
        return complete.values.nodes[complete.root]

    def assert_error(self, answer, text, frames=None):
        """The answer is the exception `text`; with `frames`, the traceback has that many frames."""
        self.assertEqual(self.exception_text(answer), text)
        if frames is not None:
            self.assertEqual(len(answer.exception.exception.traceback), frames)


class FunctionCalls(HostSession):
    def test_a_call_carries_its_name_arguments_call_id_and_position(self):
        code = "x = ext(1, k='a')"
        call = self.outcome(self.feed(code), "function_call")
        self.assertEqual(call.function_name, "ext")
        self.assertEqual(call.call_id, 0)
        self.assertFalse(call.allow_eager_await)
        self.assertFalse(call.HasField("object_id"))
        nodes = call.values.nodes
        self.assertEqual([nodes[i].int for i in call.args], [1])
        self.assertEqual([(nodes[p.key].string, nodes[p.value].string) for p in call.kwargs], [("k", "a")])
        self.assertEqual((call.position.filename, call.position.start, call.position.end),
                         ("<python-input-0>", code.index("ext"), len(code)))

    def test_answers_to_a_call(self):
        cases = [
            ("value", value_result(pb.OrvikNode(int=41)), None),
            ("not found", (pb.ExtFunctionResult(error="ext"), None), "NameError: name 'ext' is not defined"),
            ("module file", (pb.ExtFunctionResult(module_file=pb.ModuleFile(path="m.py", source="y = 1")), None),
             "RuntimeError: only an import can be answered with a module file"),
            ("exception", (pb.ExtFunctionResult(exception=raised("ValueError", "from the host")), None),
             "ValueError: from the host"),
        ]
        for label, (result, values), error in cases:
            with self.subTest(label):
                call = self.outcome(self.feed("x = ext(1, k='a')\nx"), "function_call")
                answer = self.resume(call.call_id, result, values)
                if error is None:
                    self.assertEqual(self.complete_value(answer).int, 41)
                else:
                    # The error is raised at the call, in the module's frame.
                    self.assert_error(answer, error, frames=1)
                    self.assertEqual(answer.exception.exception.traceback[0].start.line, 1)

    def test_calls_are_numbered_through_a_feed_and_the_caught_errors_run_on(self):
        code = ("def first():\n"
                "    try:\n"
                "        return ext()\n"
                "    except ValueError as e:\n"
                "        return 'caught ' + str(e)\n"
                "b = other(first())\n"
                "b\n")
        first = self.outcome(self.feed(code), "function_call")
        second = self.outcome(self.resume(first.call_id, pb.ExtFunctionResult(exception=raised("ValueError", "no"))),
                              "function_call")
        self.assertEqual((second.function_name, second.call_id), ("other", first.call_id + 1))
        self.assertEqual(second.values.nodes[second.args[0]].string, "caught no")
        self.assertEqual(self.complete_value(self.resume(second.call_id, *value_result(pb.OrvikNode(string="done")))).string,
                         "done")

    def test_a_host_call_inside_init_suspends_and_resumes(self):
        code = ("class C:\n"
                "    def __init__(self):\n"
                "        self.v = ext()\n"
                "        print('init ran')\n"
                "c = C()\n"
                "print(type(c).__name__, c.v)\n"
                "c.v\n")
        call = self.outcome(self.feed(code), "function_call")
        answer = self.resume(call.call_id, *value_result(pb.OrvikNode(int=5)))
        self.assertEqual(self.complete_value(answer).int, 5)
        self.assertEqual("".join(self.printed), "init ran\nC 5\n")

    def test_a_host_call_inside_a_mapped_or_filtered_function_suspends_and_resumes(self):
        # The host answers ext(n) with n + 10; the result is a list of ints.
        cases = [
            ("map in a for loop", "out = []\nfor v in map(lambda x: ext(x) * 2, [1, 2]):\n    out.append(v)\nout",
             [1, 2], [22, 24]),
            ("map of two sources in a comprehension", "[v for v in map(lambda a, b: ext(a + b), [1, 2], (10, 20))]",
             [11, 22], [21, 32]),
            ("filter with a host predicate", "[v for v in filter(lambda x: ext(x) > 12, [1, 2, 3, 4])]",
             [1, 2, 3, 4], [3, 4]),
            ("filter over a map", "[v for v in filter(lambda x: x % 2, map(lambda x: ext(x), [1, 2, 3]))]",
             [1, 2, 3], [11, 13]),
            ("next of a map", "m = map(lambda x: ext(x), [5, 6])\n[next(m), next(m), next(m, -1)]", [5, 6], [15, 16, -1]),
            ("a map over a user iterator",
             "class Count:\n"
             "    def __init__(self):\n"
             "        self.n = 0\n"
             "    def __iter__(self):\n"
             "        return self\n"
             "    def __next__(self):\n"
             "        self.n += 1\n"
             "        if self.n > 2:\n"
             "            raise StopIteration\n"
             "        return self.n\n"
             "[v for v in map(lambda x: ext(x), Count())]", [1, 2], [11, 12]),
        ]
        for label, code, asked, expected in cases:
            with self.subTest(label):
                answer = self.feed(code)
                seen = []
                while answer.WhichOneof("outcome") == "function_call":
                    call = answer.function_call
                    self.assertEqual(call.function_name, "ext")
                    n = call.values.nodes[call.args[0]].int
                    seen.append(n)
                    answer = self.resume(call.call_id, *value_result(pb.OrvikNode(int=n + 10)))
                complete = self.outcome(answer, "complete")
                items = complete.values.nodes[complete.root].list.items
                self.assertEqual([complete.values.nodes[i].int for i in items], expected)
                self.assertEqual(seen, asked)

    def test_a_host_error_inside_a_mapped_function_reaches_the_loop(self):
        code = ("try:\n"
                "    for v in map(lambda x: ext(x), [1]):\n"
                "        pass\n"
                "except ValueError as e:\n"
                "    r = 'caught ' + str(e)\n"
                "r\n")
        call = self.outcome(self.feed(code), "function_call")
        answer = self.resume(call.call_id, pb.ExtFunctionResult(exception=raised("ValueError", "no")))
        self.assertEqual(self.complete_value(answer).string, "caught no")

    def test_print_output_before_a_suspension_reaches_the_host_first(self):
        call = self.outcome(self.feed("print('before')\nx = ext()\nprint('after', x)\n"), "function_call")
        self.assertEqual("".join(self.printed), "before\n")
        self.outcome(self.resume(call.call_id, *value_result(pb.OrvikNode(int=2))), "complete")
        self.assertEqual("".join(self.printed), "before\nafter 2\n")


class NameLookups(HostSession):
    def lookup(self, code):
        return self.outcome(self.feed(code), "name_lookup")

    def test_undefined_names(self):
        cases = [
            ("json.dumps(1)", "json", "NameError: name 'json' is not defined. Did you forget to import 'json'?"),
            ("y = zz + 1", "zz", "NameError: name 'zz' is not defined"),
        ]
        for code, name, text in cases:
            with self.subTest(code):
                lookup = self.lookup(code)
                self.assertEqual(lookup.name, name)
                self.assertEqual(lookup.position.filename, lookup.position.filename)
                self.assertEqual(code[lookup.position.start:lookup.position.end], name)
                answer = self.request(resume_name_lookup=pb.ResumeNameLookup(undefined=pb.Empty()))
                self.assert_error(answer, text, frames=1)

    def test_a_value_answer_is_stored_and_read_again_without_asking(self):
        self.lookup("y = zz + 1\nw = zz * 2\n(y, w)")
        answer = self.request(resume_name_lookup=pb.ResumeNameLookup(value=0, values=arena(pb.OrvikNode(int=20))))
        complete = self.outcome(answer, "complete")
        items = complete.values.nodes[complete.root].tuple.items
        self.assertEqual([complete.values.nodes[i].int for i in items], [21, 40])

    def test_an_exception_answer_is_raised_where_the_name_is_read(self):
        self.lookup("def read():\n    try:\n        return zz\n    except LookupError as e:\n        return 'caught ' + str(e)\nread()")
        answer = self.request(resume_name_lookup=pb.ResumeNameLookup(exception=raised("KeyError", "'zz'")))
        self.assertEqual(self.complete_value(answer).string, "caught 'zz'")


class HostObjects(HostSession):
    """Objects of the host's classes: the host's own attributes answer at once, any other name
    is asked for with the object's identity, and hasattr makes an undefined answer False."""

    OBJECT_ID = bytes(range(16))
    CLASS_ID = bytes(range(16, 32))

    def host_object(self):
        """An answer holding an instance of the host class Point with the attribute x = 1."""
        nodes = [
            pb.OrvikNode(type=pb.Type(name="Point", id=pb.Uuid(data=self.CLASS_ID), origin=3, attrs=pb.NodePairs())),
            pb.OrvikNode(string="x"),
            pb.OrvikNode(int=1),
            pb.OrvikNode(class_instance=pb.ClassInstanceNode(
                class_type=0, instance_id=pb.Uuid(data=self.OBJECT_ID), attrs=pb.NodePairs(
                    pairs=[pb.NodePair(key=1, value=2)]))),
        ]
        return pb.ExtFunctionResult(return_value=3), arena(*nodes)

    def test_hasattr_asks_the_host_for_names_the_object_does_not_hold(self):
        cases = [
            ("undefined", pb.ResumeNameLookup(undefined=pb.Empty()), "False"),
            ("a value", pb.ResumeNameLookup(value=0, values=arena(pb.OrvikNode(int=5))), "True"),
            ("an exception", pb.ResumeNameLookup(exception=raised("ValueError", "y")), "'ValueError: y'"),
        ]
        code = ("o = ext()\n"
                "try:\n    r = (hasattr(o, 'x'), hasattr(o, 'y'))\n"
                "except ValueError as e:\n    r = 'ValueError: ' + str(e)\n"
                "repr(r)")
        for label, answer, expected in cases:
            with self.subTest(label):
                call = self.outcome(self.feed(code), "function_call")
                lookup = self.outcome(self.resume(call.call_id, *self.host_object()), "name_lookup")
                self.assertEqual((lookup.name, lookup.object_id.data), ("y", self.OBJECT_ID))
                got = self.complete_value(self.request(resume_name_lookup=answer)).string
                self.assertEqual(got, expected if expected.startswith("'") else f"(True, {expected})")

    def test_a_host_object_and_its_class_are_true_without_asking_the_host(self):
        code = "o = ext()\nrepr((bool(o), not o, bool(type(o)), 'yes' if o else 'no'))"
        call = self.outcome(self.feed(code), "function_call")
        got = self.complete_value(self.resume(call.call_id, *self.host_object())).string
        self.assertEqual(got, "(True, False, True, 'yes')")

    def test_a_host_object_goes_back_to_the_host_with_its_identity(self):
        call = self.outcome(self.feed("o = ext()\nback(o)"), "function_call")
        again = self.outcome(self.resume(call.call_id, *self.host_object()), "function_call")
        nodes = again.values.nodes
        sent = nodes[again.args[0]].class_instance
        self.assertEqual(sent.instance_id.data, self.OBJECT_ID)
        self.assertEqual((nodes[sent.class_type].type.name, nodes[sent.class_type].type.id.data),
                         ("Point", self.CLASS_ID))


class ErrorsAndGlobals(HostSession):
    def test_an_uncaught_error_three_frames_deep_lists_the_frames_outermost_first(self):
        code = ("def f(n):\n"
                "    raise ValueError('deep')\n"
                "def g():\n"
                "    return f(1)\n"
                "def h():\n"
                "    g()\n"
                "h()\n")
        answer = self.feed(code)
        self.assert_error(answer, "ValueError: deep")
        frames = [(t.frame_name, t.start.line, t.start.column, t.end.line, t.end.column, t.preview_line)
                  for t in answer.exception.exception.traceback]
        self.assertEqual(frames, [
            ("<module>", 7, 1, 7, 4, "h()"),
            ("h", 6, 5, 6, 8, "    g()"),
            ("g", 4, 12, 4, 16, "    return f(1)"),
            ("f", 2, 5, 2, 29, "    raise ValueError('deep')"),
        ])
        for t in answer.exception.exception.traceback:
            self.assertEqual(t.filename, "<python-input-0>")

    def test_globals_are_kept_across_feeds_and_suspensions(self):
        self.outcome(self.feed("a = 2\ndef twice(v):\n    return v * 2\n"), "complete")
        call = self.outcome(self.feed("b = twice(ext(a))"), "function_call")
        self.assertEqual(call.values.nodes[call.args[0]].int, 2)
        self.outcome(self.resume(call.call_id, *value_result(pb.OrvikNode(int=10))), "complete")
        # A failing feed keeps what it stored before its error.
        self.assert_error(self.feed("c = a + b\nraise LookupError('x')"), "LookupError: x")
        answer = self.feed("[a, b, c]")
        complete = self.outcome(answer, "complete")
        items = complete.values.nodes[complete.root].list.items
        self.assertEqual([complete.values.nodes[i].int for i in items], [2, 20, 22])
        # Feeds are numbered whether they fail or not.
        self.assertEqual(self.feed("1/0").exception.exception.traceback[0].filename, "<python-input-4>")


class ResumeRequests(HostSession):
    def suspend_call(self):
        return self.outcome(self.feed("x = ext()\nx"), "function_call")

    def test_refusals_keep_the_wait(self):
        value = pb.ExtFunctionResult(return_value=0)
        one = arena(pb.OrvikNode(int=1))
        refusals = [
            ("resume_call", pb.ResumeCall(call_id=7, result=value, values=one), "ResumeCall call_id 7 does not match 0"),
            ("resume_call", pb.ResumeCall(call_id=0), "ResumeCall has no result"),
            ("resume_call", pb.ResumeCall(call_id=0, result=pb.ExtFunctionResult(not_handled=pb.NotHandled())),
             "NotHandled is only valid answering a suspended OS call"),
            ("resume_call", pb.ResumeCall(call_id=0, result=pb.ExtFunctionResult(return_value=3), values=one),
             "invalid result: invalid value for Arena: value root 3 is out of range for an arena of 1 nodes"),
            ("resume_name_lookup", pb.ResumeNameLookup(undefined=pb.Empty()),
             "ResumeNameLookup without a suspended name lookup"),
            ("resume_futures", pb.ResumeFutures(results=[pb.FutureResult(call_id=0, result=value)], values=one),
             "ResumeFutures without suspended futures"),
            ("abort_feed", pb.AbortFeed(), "AbortFeed has no exception"),
        ]
        call = self.suspend_call()
        for kind, message, text in refusals:
            with self.subTest(text):
                answer = self.request(**{kind: message})
                self.assert_error(answer, "RuntimeError: " + PV + text, frames=0)
        # The feed still waits for call 0.
        self.assertEqual(self.complete_value(self.resume(call.call_id, *value_result(pb.OrvikNode(int=3)))).int, 3)

    def test_refusals_without_a_suspended_feed(self):
        refusals = [
            ("resume_call", pb.ResumeCall(call_id=0, result=pb.ExtFunctionResult(return_value=0)),
             "ResumeCall without a suspended function/OS call"),
            ("resume_name_lookup", pb.ResumeNameLookup(undefined=pb.Empty()),
             "ResumeNameLookup without a suspended name lookup"),
            # The results are converted before the state is looked at.
            ("resume_futures", pb.ResumeFutures(results=[pb.FutureResult(call_id=1, result=pb.ExtFunctionResult(
                return_value=5))], values=arena(pb.OrvikNode(int=1), pb.OrvikNode(int=2), pb.OrvikNode(int=3))),
             "invalid results: invalid value for Arena: value root 5 is out of range for an arena of 3 nodes"),
            ("resume_futures", pb.ResumeFutures(), "ResumeFutures without suspended futures"),
            ("abort_feed", pb.AbortFeed(exception=raised("KeyError", "k")), "AbortFeed without a suspended feed"),
        ]
        self.outcome(self.feed("a = 1"), "complete")
        for kind, message, text in refusals:
            with self.subTest(text):
                self.assert_error(self.request(**{kind: message}), "RuntimeError: " + PV + text, frames=0)
        self.assertEqual(self.complete_value(self.feed("a")).int, 1)

    def test_a_feed_while_suspended_is_refused(self):
        call = self.suspend_call()
        self.assert_error(self.feed("1"), "RuntimeError: " + PV + "Feed without a session ready for input")
        self.assertEqual(self.complete_value(self.resume(call.call_id, *value_result(pb.OrvikNode(int=4)))).int, 4)

    def test_abort_feed_raises_where_the_run_waits_and_cannot_be_caught(self):
        self.outcome(self.feed("try:\n    ext()\nexcept BaseException:\n    print('caught')\n"), "function_call")
        answer = self.request(abort_feed=pb.AbortFeed(exception=raised("KeyboardInterrupt", "stop")))
        self.assert_error(answer, "KeyboardInterrupt: stop", frames=1)
        self.assertEqual(answer.exception.exception.traceback[0].start.line, 2)
        self.assertEqual(self.printed, [])
        self.outcome(self.feed("1"), "complete")

    def test_abort_feed_during_a_name_lookup(self):
        self.outcome(self.feed("zz"), "name_lookup")
        self.assert_error(self.request(abort_feed=pb.AbortFeed(exception=raised("SystemExit", "bye"))), "SystemExit: bye")

    def test_dump_of_a_suspended_feed_answers_its_snapshot_and_the_feed_goes_on(self):
        call = self.suspend_call()
        answer = self.request(dump=pb.Dump())
        self.assertEqual(answer.WhichOneof("outcome"), "dump", answer)
        self.assertEqual(answer.dump.state[:8], b"ORVIK\x00\x11\x00")
        self.assertEqual(self.complete_value(self.resume(call.call_id, *value_result(pb.OrvikNode(int=6)))).int, 6)


class Awaits(HostSession):
    def test_awaits_in_the_main_task(self):
        self.outcome(self.feed("async def f(x):\n    return x + 1\n"
                               "async def g():\n    return await f(1) * 10\n"), "complete")
        cases = [
            ("await g()", None, 20),
            ("await 5", "TypeError: 'int' object can't be awaited", None),
            ("class C:\n    pass\nawait C()", "TypeError: 'C' object can't be awaited", None),
            ("c = f(1)\nfirst = await c\nawait c", "RuntimeError: cannot reuse already awaited coroutine", None),
        ]
        for code, error, value in cases:
            with self.subTest(code):
                answer = self.feed(code)
                if error:
                    self.assert_error(answer, error)
                else:
                    self.assertEqual(self.complete_value(answer).int, value)
        # The coroutine's first await ran before the second failed.
        self.assertEqual(self.complete_value(self.feed("first")).int, 2)


class HostFutures(HostSession):
    """Calls of async host functions answered with futures, resolved by ResumeFutures."""

    def async_feed(self, code):
        return self.request(feed=pb.Feed(code=code, skip_type_check=True, async_functions=["ext"]))

    def answer_with_future(self, answer):
        call = self.outcome(answer, "function_call")
        return self.resume(call.call_id, pb.ExtFunctionResult(future=call.call_id)), call

    def resolve(self, *results, nodes=()):
        message = pb.ResumeFutures(results=[pb.FutureResult(call_id=c, result=r) for c, r in results])
        if nodes:
            message.values.CopyFrom(arena(*nodes))
        return self.request(resume_futures=message)

    def test_two_futures_are_listed_in_ascending_order_and_resolved_in_any_order(self):
        code = "a = ext(1)\nb = ext(2)\nx = await a\ny = await b\n[x, y]"
        answer, first = self.answer_with_future(self.async_feed(code))
        self.assertFalse(first.allow_eager_await, "the call is not awaited at once")
        answer, second = self.answer_with_future(answer)
        wait = self.outcome(answer, "resolve_futures")
        self.assertEqual(list(wait.pending_call_ids), [first.call_id, second.call_id])
        self.assertEqual(wait.position.filename, "<python-input-0>")
        # Answered last first; an id that is not pending changes nothing.
        answer = self.resolve((second.call_id, pb.ExtFunctionResult(return_value=0)),
                              (99, pb.ExtFunctionResult(return_value=1)),
                              (first.call_id, pb.ExtFunctionResult(return_value=1)),
                              nodes=(pb.OrvikNode(string="two"), pb.OrvikNode(string="one")))
        complete = self.outcome(answer, "complete")
        items = complete.values.nodes[complete.root].list.items
        self.assertEqual([complete.values.nodes[i].string for i in items], ["one", "two"])

    def test_a_partial_answer_waits_again_for_the_rest(self):
        answer, first = self.answer_with_future(self.async_feed("a = ext(1)\nb = ext(2)\n(await b) + (await a)"))
        answer, second = self.answer_with_future(answer)
        self.outcome(answer, "resolve_futures")
        answer = self.resolve((second.call_id, pb.ExtFunctionResult(return_value=0)), nodes=(pb.OrvikNode(int=40),))
        self.assertEqual(list(self.outcome(answer, "resolve_futures").pending_call_ids), [first.call_id])
        # An answer that is itself a future is ignored.
        answer = self.resolve((first.call_id, pb.ExtFunctionResult(future=first.call_id)))
        self.assertEqual(list(self.outcome(answer, "resolve_futures").pending_call_ids), [first.call_id])
        answer = self.resolve((first.call_id, pb.ExtFunctionResult(return_value=0)), nodes=(pb.OrvikNode(int=2),))
        self.assertEqual(self.complete_value(answer).int, 42)

    def test_failed_futures_raise_at_their_await(self):
        code = ("async def run():\n"
                "    f = ext()\n"
                "    try:\n"
                "        return await f\n"
                "    except Exception as e:\n"
                "        return repr(e)\n"
                "await run()")
        cases = [
            (pb.ExtFunctionResult(exception=raised("ValueError", "no")), "ValueError('no')"),
            (pb.ExtFunctionResult(error="helper"), "NameError(\"name 'helper' is not defined\")"),
            (pb.ExtFunctionResult(module_file=pb.ModuleFile(path="m.py", source="")),
             "RuntimeError('only an import can be answered with a module file')"),
        ]
        for result, text in cases:
            with self.subTest(text):
                answer, call = self.answer_with_future(self.async_feed(code))
                self.outcome(answer, "resolve_futures")
                self.assertEqual(self.complete_value(self.resolve((call.call_id, result))).string, text)

    def test_an_awaited_call_may_be_answered_eagerly(self):
        call = self.outcome(self.async_feed("r = await ext(2)\nr * 2"), "function_call")
        self.assertTrue(call.allow_eager_await)
        answer = self.resolve((call.call_id, pb.ExtFunctionResult(return_value=0)), nodes=(pb.OrvikNode(int=7),))
        self.assertEqual(self.complete_value(answer).int, 14)
        call = self.outcome(self.async_feed("await ext()"), "function_call")
        answer = self.resolve((call.call_id, pb.ExtFunctionResult(exception=raised("KeyError", "gone"))))
        self.assertEqual(self.exception_text(answer).split(":")[0], "KeyError")

    def test_a_value_that_cannot_be_imported_stops_the_request(self):
        answer, call = self.answer_with_future(self.async_feed("await ext()"))
        self.outcome(answer, "resolve_futures")
        answer = self.resolve((call.call_id, pb.ExtFunctionResult(return_value=0)), nodes=(pb.OrvikNode(repr="<x>"),))
        self.assert_error(answer, f"RuntimeError: Invalid return value for call {call.call_id}: "
                                  "'Repr' is not a valid input value")

    def test_abort_feed_while_waiting_for_futures_cannot_be_caught(self):
        code = "try:\n    await ext()\nexcept BaseException:\n    print('caught')\n"
        answer, _ = self.answer_with_future(self.async_feed(code))
        self.outcome(answer, "resolve_futures")
        answer = self.request(abort_feed=pb.AbortFeed(exception=raised("KeyboardInterrupt", "stop")))
        self.assert_error(answer, "KeyboardInterrupt: stop")
        self.assertEqual(self.printed, [])
        self.outcome(self.feed("1"), "complete")


class HostModules(HostSession):
    """Module files the host answers imports with, whose bodies stop for the host in turn."""

    def import_call(self, answer, module):
        call = self.outcome(answer, "os_call")
        self.assertEqual(call.WhichOneof("call"), "import_module")
        self.assertEqual(call.import_module.module, module)
        return call

    def module_file(self, call, path, source):
        result = pb.ExtFunctionResult(module_file=pb.ModuleFile(path=path, source=source))
        return self.resume(call.call_id, result)

    def host_function(self, code):
        """Feeds code whose first step asks for the global `ext` and answers it with a host function."""
        lookup = self.outcome(self.feed(code), "name_lookup")
        self.assertEqual(lookup.name, "ext")
        return self.request(resume_name_lookup=pb.ResumeNameLookup(
            value=0, values=arena(pb.OrvikNode(function=pb.Function(name="ext")))))

    def test_a_host_module_calls_a_host_function(self):
        # A module sees only its own namespace: the host function reaches it through another module.
        answer = self.host_function("hook = ext\nimport config\nconfig.hook = hook\nimport m\nprint('after', m.y)\nm.y")
        answer = self.module_file(self.import_call(answer, "config"), "/h/config.py", "hook = None\n")
        source = "import config\nprint('m runs')\ny = config.hook(2) + 1\n"
        ext = self.outcome(self.module_file(self.import_call(answer, "m"), "/h/m.py", source), "function_call")
        self.assertEqual((ext.function_name, ext.position.filename), ("ext", "/h/m.py"))
        self.assertEqual([ext.values.nodes[i].int for i in ext.args], [2])
        answer = self.resume(ext.call_id, *value_result(pb.OrvikNode(int=40)))
        self.assertEqual(self.complete_value(answer).int, 41)
        self.assertEqual("".join(self.printed), "m runs\nafter 41\n")
        # The module is registered: a second import does not ask again.
        self.assertEqual(self.complete_value(self.feed("import m\nm.y * 2")).int, 82)

    def test_a_host_module_imports_another_host_module(self):
        outer = self.import_call(self.feed("from a import z\nz"), "a")
        inner = self.import_call(self.module_file(outer, "/h/a.py", "import b\nz = b.w * 3\n"), "b")
        self.assertEqual(list(inner.import_module.search_path), ["/"])
        answer = self.complete_value(self.module_file(inner, "/h/b.py", "w = 5\n"))
        self.assertEqual(answer.int, 15)

    def test_an_error_answer_inside_a_module_unregisters_it(self):
        answer = self.host_function("hook = ext\nimport config\nconfig.hook = hook")
        self.outcome(self.module_file(self.import_call(answer, "config"), "/h/config.py", "hook = None\n"), "complete")
        source = "import config\ny = config.hook()\n"
        ext = self.outcome(self.module_file(self.import_call(self.feed("import m"), "m"), "/h/m.py", source),
                           "function_call")
        answer = self.resume(ext.call_id, pb.ExtFunctionResult(exception=raised("OSError", "host down")))
        self.assert_error(answer, "OSError: host down")
        # The failed module is asked for again, and this time its body completes.
        call = self.import_call(self.feed("import m\nm.y"), "m")
        ext = self.outcome(self.module_file(call, "/h/m.py", source), "function_call")
        self.assertEqual(self.complete_value(self.resume(ext.call_id, *value_result(pb.OrvikNode(int=3)))).int, 3)

    def test_answers_to_an_import(self):
        cases = [
            ("import m", pb.ExtFunctionResult(error="m"), "ModuleNotFoundError: No module named 'm'"),
            ("import m", pb.ExtFunctionResult(exception=raised("PermissionError", "no")), "PermissionError: no"),
            ("import m", pb.ExtFunctionResult(module_file=pb.ModuleFile(path="/h/m.py", source="x = (")),
             None),
        ]
        for code, result, text in cases:
            with self.subTest(result=str(result)):
                call = self.import_call(self.feed(code), "m")
                answer = self.resume(call.call_id, result)
                if text is None:
                    self.assertEqual(self.exception_text(answer).split(":")[0], "SyntaxError")
                else:
                    self.assert_error(answer, text)


if __name__ == "__main__":
    unittest.main()
