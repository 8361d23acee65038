#!/usr/bin/python3
"""End-to-end tests of print output leaving during long work: a line printed before a loop that
prints nothing reaches the host once the session's flush interval has passed, while the loop
still runs, not with the feed's answer. The frames are read one by one as the worker sends them
and stamped with the host's monotonic clock.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, orvik_host, pb  # noqa: E402

# How long the loop below is made to run (timed on a short loop first), and how much earlier than
# the answer the first line must come for the test to tell streamed output from output sent with
# the answer: the calibration may err under a changing load, so the gap asked for is smaller.
LOOP_SECONDS = 3.0
MIN_GAP_SECONDS = 1.0
# Room for the host's and the worker's scheduling on a shared machine, beyond the interval
# itself (a periodic check comes every 256 instructions, microseconds apart).
SLACK_SECONDS = 1.0


def loop_program(rounds):
    return (f'print("first")\n'
            f'total = 0\n'
            f'for i in range({rounds}):\n'
            f'    total += i % 7\n'
            f'print("end", total)\n'
            f'total\n')


class PrintDuringLongWork(WorkerCase):
    configure_on_setup = False

    def timed_feed(self, code):
        """Sends a feed; returns (seconds after the send, response) for every frame up to and
        including the answer."""
        start = time.monotonic()
        self.worker.send(pb.ClientRequest(feed=pb.Feed(code=code, skip_type_check=True)))
        frames = []
        while True:
            response = self.worker.recv()
            self.assertIsNotNone(response, "the worker ended")
            frames.append((time.monotonic() - start, response))
            if response.WhichOneof("outcome") != "print":
                return frames

    def rounds_for(self, seconds):
        """A loop length that runs at least `seconds` in this worker, found by timing a short one."""
        rounds = 100_000
        while True:
            frames = self.timed_feed(loop_program(rounds))
            took = frames[-1][0]
            if took >= 0.25:
                return int(rounds * seconds / took * 1.2)
            rounds *= 4

    def test_a_print_before_a_long_loop_leaves_within_the_flush_interval(self):
        for flush_ms in (5, 100):
            with self.subTest(flush_ms=flush_ms):
                configure = pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION,
                                         print_flush_interval_ms=flush_ms)
                self.start_worker(configure)
                frames = self.timed_feed(loop_program(self.rounds_for(LOOP_SECONDS)))
                answer_at, answer = frames[-1]
                self.assertEqual(answer.WhichOneof("outcome"), "complete", answer)
                prints = [(at, "".join(c.text for c in r.print.chunks)) for at, r in frames[:-1]]
                self.assertEqual(prints[0][1], "first\n")
                timing = f"the first line came {prints[0][0]:.3f} s after the send, the answer {answer_at:.3f} s"
                self.assertLess(prints[0][0], flush_ms / 1000 + SLACK_SECONDS, timing)
                self.assertGreaterEqual(answer_at - prints[0][0], MIN_GAP_SECONDS, timing)
                self.assertEqual("".join(text for _, text in prints[1:]).split()[0], "end")
                self.stop_worker()

    def test_line_mode_sends_the_line_at_the_print(self):
        self.start_worker(pb.Configure(protocol_version=orvik_host.PROTOCOL_VERSION,
                                       print_flush_interval_ms=0))
        frames = self.timed_feed(loop_program(self.rounds_for(LOOP_SECONDS)))
        self.assertEqual("".join(c.text for c in frames[0][1].print.chunks), "first\n")
        self.assertLess(frames[0][0], SLACK_SECONDS)
        self.assertGreaterEqual(frames[-1][0] - frames[0][0], MIN_GAP_SECONDS)


if __name__ == "__main__":
    unittest.main()
