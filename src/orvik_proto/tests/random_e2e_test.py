#!/usr/bin/python3
"""End-to-end tests of the random module's start policies through the worker: under a seed
policy the module-level functions follow the stream CPython 3.11 gives after seeding with the same
value, while fresh Random objects continue a master stream of their own; under the call-host
policy the first draw asks the host for 2496 bytes with an os.urandom call, the answer's checks
and the replay of the call that asked.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import random
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
import orvik_host  # noqa: E402
from e2e_support import WorkerCase, arena, pb  # noqa: E402

ENTROPY = 2496


def configure(**random_start):
    return pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION, os_policy=pb.OsPolicy(**random_start))


def seed_policy(**value):
    return configure(random_seed=pb.RandomSeed(**value))


def bytes_answer(data):
    return pb.ExtFunctionResult(return_value=0), arena(pb.OrvikNode(bytes=data))


class RandomSession(WorkerCase):
    configure_on_setup = False

    def feed(self, code):
        return self.request(feed=pb.Feed(code="import random\n" + code, skip_type_check=True))

    def resume(self, call_id, answer):
        result, values = answer
        message = pb.ResumeCall(call_id=call_id, result=result)
        if values is not None:
            message.values.CopyFrom(values)
        return self.request(resume_call=message)


    def urandom_call(self, answer):
        self.assertEqual(answer.WhichOneof("outcome"), "os_call", answer)
        call = answer.os_call
        self.assertEqual(call.WhichOneof("call"), "urandom", call)
        self.assertEqual(call.urandom.size, ENTROPY)
        return call.call_id


class SeedPolicy(RandomSession):
    def test_module_functions_follow_cpythons_stream_for_the_policy_seed(self):
        cases = [
            ({"int": (42).to_bytes(1, "little")}, 42),
            ({"int": b""}, 0),
            ({"str": "abc"}, "abc"),
            ({"bytes": b"abc"}, b"abc"),
            ({"float": 0.5}, 0.5),
        ]
        code = "repr((random.random(), random.randrange(1000), random.choice('abcdef'), random.gauss()))"
        for wire, seed in cases:
            with self.subTest(seed=seed):
                self.start_worker(seed_policy(**wire))
                reference = random.Random(seed)
                expected = repr((reference.random(), reference.randrange(1000), reference.choice("abcdef"),
                                 reference.gauss()))
                self.assertEqual(self.result_text(self.feed(code)), expected)
                # The module-level state carries on into the next feed.
                self.assertEqual(self.result_text(self.feed("repr(random.random())")), repr(reference.random()))
                self.stop_worker()

    def test_fresh_generators_take_master_blocks_not_the_policy_stream(self):
        self.start_worker(seed_policy(int=(42).to_bytes(1, "little")))
        answer = self.feed("a, b = random.Random(), random.Random()\n"
                           "random.seed()\n"
                           "repr((a.random(), b.random(), random.random()))")
        first, second, reseeded = eval(self.result_text(answer))
        self.assertEqual(len({first, second, reseeded, random.Random(42).random()}), 4)
        self.stop_worker()
        # The same policy seed gives the same blocks in a new session.
        self.start_worker(seed_policy(int=(42).to_bytes(1, "little")))
        again = self.feed("a, b = random.Random(), random.Random()\nrandom.seed()\n"
                          "repr((a.random(), b.random(), random.random()))")
        self.assertEqual(eval(self.result_text(again)), (first, second, reseeded))


class CallHostPolicy(RandomSession):
    def setUp(self):
        super().setUp()
        self.start_worker(configure(random_call_host=pb.Empty()))

    def test_the_first_draw_asks_the_host_and_is_replayed(self):
        data = bytes(range(256)) * 9 + bytes(range(192))
        words = [int.from_bytes(data[i:i + 4], "little") for i in range(0, ENTROPY, 4)]
        reference = random.Random()
        # The generator is seeded from the 624 words as a key, as seeding with their integer does.
        reference.seed(sum(w << (32 * i) for i, w in enumerate(words)))
        answer = self.feed("repr(random.choice([1, 2, 3]))")
        call_id = self.urandom_call(answer)
        answer = self.resume(call_id, bytes_answer(data))
        self.assertEqual(self.result_text(answer), repr(reference.choice([1, 2, 3])))
        # Seeded now: the next draw asks nothing.
        self.assertEqual(self.result_text(self.feed("repr(random.random())")), repr(reference.random()))

    def test_a_wrong_answer_fails_the_call_and_the_next_draw_asks_again(self):
        cases = [
            (bytes_answer(b"x" * 16), "RuntimeError: 'os.urandom' returned 16 bytes, expected 2496"),
            ((pb.ExtFunctionResult(return_value=0), arena(pb.OrvikNode(string="ab"))),
             "RuntimeError: 'os.urandom' must return bytes, not str"),
        ]
        for reply, expected in cases:
            with self.subTest(expected):
                call_id = self.urandom_call(self.feed("repr(random.random())"))
                self.assertEqual(self.result_text(self.resume(call_id, reply)), expected)
        call_id = self.urandom_call(self.feed("repr(random.getrandbits(8))"))
        answer = self.resume(call_id, bytes_answer(bytes(ENTROPY)))
        self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)

    def test_seed_without_a_value_and_random_objects_ask_the_host(self):
        call_id = self.urandom_call(self.feed("repr(random.seed())"))
        self.assertEqual(self.result_text(self.resume(call_id, bytes_answer(bytes(ENTROPY)))), "None")
        # An unseeded Random object asks for its own generator; a seeded one never does.
        call_id = self.urandom_call(self.feed("r = random.Random()\nrepr(r.randrange(10))"))
        answer = self.resume(call_id, bytes_answer(bytes(range(8)) * 312))
        self.assertIn(self.result_text(answer), [repr(i) for i in range(10)])
        answer = self.feed("repr(random.Random(5).random())")
        self.assertEqual(self.result_text(answer), repr(random.Random(5).random()))


class Limits(RandomSession):
    """Draws that would exceed the limits are refused before they allocate, rejection loops that
    cannot end (NaN parameters) stop at the time limit, and so do the statistics' long sums."""

    def outcome_type(self, answer):
        self.assertEqual(answer.WhichOneof("outcome"), "exception", answer)
        return answer.exception.exception.exc_type

    def test_memory_and_time(self):
        cases = [
            ({"max_memory_bytes": 40 << 20}, "random.getrandbits(10**10)", "MemoryError"),
            ({"max_memory_bytes": 40 << 20}, "random.randbytes(10**9)", "MemoryError"),
            ({"max_memory_bytes": 40 << 20}, "random.choices([1, 2], k=10**9)", "MemoryError"),
            ({"max_memory_bytes": 40 << 20}, "random.sample(range(10**12), 10**8)", "MemoryError"),
            ({"max_feed_duration_micros": 300000}, "random.gammavariate(float('nan'), 1.0)", "TimeoutError"),
            ({"max_feed_duration_micros": 300000}, "random.vonmisesvariate(0.0, float('nan'))", "TimeoutError"),
            ({"max_feed_duration_micros": 100000}, "import statistics\nstatistics.mean(range(10**8))", "TimeoutError"),
            ({"max_feed_duration_micros": 100000}, "import statistics\nstatistics.variance([0.5] * 10**7)",
             "TimeoutError"),
        ]
        for limits, code, expected in cases:
            with self.subTest(code):
                configured = pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION,
                                          limits=pb.ResourceLimits(**limits))
                self.start_worker(configured)
                self.assertEqual(self.outcome_type(self.feed("random.seed(1)\n" + code)), expected)
                # The session is still usable afterwards.
                self.assertEqual(self.result_text(self.feed("repr(random.randrange(1))")), "0")
                self.stop_worker()


if __name__ == "__main__":
    unittest.main()
