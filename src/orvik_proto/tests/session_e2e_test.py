#!/usr/bin/python3
"""End-to-end tests of the session: Configure and its checks, the operating-system policy, Reset,
refusals by state and the memory limit, through the host client and the real worker.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WORKER, orvik_host, pb  # noqa: E402


USAGE_FIELDS = ("max_suspensions", "max_feed_duration_micros", "max_turn_duration_micros",
                "max_total_sleep_micros")


def configure(**fields):
    fields.setdefault("protocol_version", 9)
    return pb.ClientRequest(configure=pb.Configure(**fields))


class SessionTest(unittest.TestCase):
    def setUp(self):
        self.worker = orvik_host.Worker([WORKER], pb)

    def tearDown(self):
        self.worker.__exit__(None, None, None)

    def raw_call(self, request):
        """Sends a request and returns the raw body of its answer."""
        self.worker.send(request)
        return self.worker.recv_body()

    def call(self, request):
        return pb.ServerResponse.FromString(self.raw_call(request))

    def assert_exception(self, response, message, exc_type="RuntimeError"):
        self.assertEqual(response.WhichOneof("outcome"), "exception")
        self.assertEqual(response.exception.exception.exc_type, exc_type)
        self.assertEqual(response.exception.exception.message, message)
        self.assertEqual(len(response.exception.exception.traceback), 0)

    def assert_no_usage(self, response):
        for field in USAGE_FIELDS:
            self.assertFalse(response.HasField(field), field)
        self.assertEqual(response.total_execution_time_micros, 0)
        self.assertEqual(response.feed_execution_time_micros, 0)

    def assert_configuration_error(self, request, message):
        response = self.call(request)
        self.assertEqual(response.WhichOneof("outcome"), "configuration_error")
        self.assertEqual(response.configuration_error.message, message)
        self.assert_no_usage(response)

    def finish(self):
        return self.worker.finish()

    # -- Configure

    def test_accepted_configure_is_answered_with_exactly_the_acknowledgement(self):
        self.assertEqual(self.raw_call(configure()).hex(" "), "52 00 f0 01 00")
        self.assertEqual(self.finish()[0], 0)

    def test_unsupported_protocol_versions_end_the_worker(self):
        for version, hint in ((6, "try updating to a newer client version"),
                              (10, "make sure you are using the correct client version")):
            with self.subTest(version=version), orvik_host.Worker([WORKER], pb) as w:
                w.send(configure(protocol_version=version, feed=pb.Feed(code="")))
                response = w.recv()
                self.assertEqual(response.WhichOneof("outcome"), "error_text")
                self.assertEqual(
                    response.error_text.message,
                    f"unsupported protocol version {version} (server supports protocol versions "
                    f"7 to 9, {hint})")
                self.assertIsNone(w.recv())  # the first action did not run
                self.assertEqual(w.finish()[0], 4)

    def test_second_configure_is_refused(self):
        self.call(configure())
        body = self.raw_call(configure())
        response = pb.ServerResponse.FromString(body)
        self.assert_exception(response,
                              "protocol violation: Configure while a session already exists")
        self.assertTrue(response.HasField("feed_pending"))
        self.assertFalse(response.feed_pending)
        self.assertTrue(body.endswith(bytes.fromhex("e8 01 00")))
        self.assert_no_usage(response)

    def test_execution_clocks(self):
        self.assert_configuration_error(configure(execution_clock=1),
                                        "CPU execution clock is unavailable")
        self.assert_configuration_error(configure(execution_clock=2), "invalid execution_clock")
        self.assertEqual(self.raw_call(configure(execution_clock=0)).hex(" "), "52 00 f0 01 00")

    def test_operating_system_policy_refusals(self):
        refused = [
            (pb.OsPolicy(timezone=pb.SandboxTimeZone(named="Mars/Olympus")),
             "invalid os_policy: invalid value for SandboxTimeZone.named: unknown timezone "
             "'Mars/Olympus'"),
            (pb.OsPolicy(timezone=pb.SandboxTimeZone(named="../../etc/passwd")),
             "invalid os_policy: invalid value for SandboxTimeZone.named: unknown timezone "
             "'../../etc/passwd'"),
            (pb.OsPolicy(timezone=pb.SandboxTimeZone(fixed=pb.TimeZone(offset_seconds=86400))),
             "invalid os_policy: invalid value for TimeZone.offset_seconds: 86400 is outside the "
             "range -86399..=86399"),
            (pb.OsPolicy(random_seed=pb.RandomSeed(float=float("nan"))),
             "invalid os_policy: invalid value for RandomSeed.float: NaN is not finite"),
            (pb.OsPolicy(random_seed=pb.RandomSeed()),
             "invalid os_policy: missing required field RandomSeed.value"),
            (pb.OsPolicy(datetime_fixed=pb.FixedDateTime(microsecond=1000000),
                         timezone=pb.SandboxTimeZone(named="Mars/Olympus")),
             "invalid os_policy: invalid value for FixedDateTime.microsecond: 1000000 is not "
             "below 1000000"),
        ]
        for policy, message in refused:
            with self.subTest(message=message):
                self.assert_configuration_error(configure(os_policy=policy), message)
        accepted = pb.OsPolicy(
            datetime_fixed=pb.FixedDateTime(unix_seconds=-1, microsecond=999999),
            timezone=pb.SandboxTimeZone(named="Europe/Paris"),
            sleep=pb.SleepMode(system=pb.SystemSleep(max_micros=0)),
            random_seed=pb.RandomSeed(int=b"\xff"),
            process_time_elapsed=pb.Empty())
        self.assertEqual(self.raw_call(configure(os_policy=accepted)).hex(" "), "52 00 f0 01 00")

    # -- the other requests

    def test_install_dependencies_is_refused(self):
        response = self.call(pb.ClientRequest(
            install_dependencies=pb.InstallDependencies(requirements=["numpy"])))
        self.assert_exception(response,
                              "dependency installation is only supported by the CPython worker")
        self.assertTrue(response.HasField("feed_pending"))
        self.assertFalse(response.feed_pending)
        self.assert_no_usage(response)

    def test_dump_before_configure_and_reset(self):
        response = self.call(pb.ClientRequest(dump=pb.Dump()))
        self.assert_exception(response, "protocol violation: session has not been configured")
        self.assert_no_usage(response)
        self.call(configure())
        # The Dump builds the interpreter state; from then on answers carry the usage figures.
        response = self.call(pb.ClientRequest(dump=pb.Dump()))
        self.assertEqual(response.WhichOneof("outcome"), "dump", response)
        self.assertEqual(response.dump.state[:8], b"ORVIK\x00\x11\x00")
        self.assertTrue(response.HasField("max_suspensions"))
        self.assertEqual(response.max_suspensions, 1000)
        response = self.call(pb.ClientRequest(
            load=pb.Load(state=b"ORVIK\x00\x11\x00")))
        self.assert_exception(response, "protocol violation: Load requires a session that has "
                                        "not started (a feed has already run)")
        self.assertEqual(self.raw_call(pb.ClientRequest(reset=pb.Reset())).hex(" "), "52 00")
        self.assertEqual(self.raw_call(configure()).hex(" "), "52 00 f0 01 00")
        self.assertEqual(self.finish()[0], 0)

    def test_load_refusals_of_the_reader(self):
        cases = [
            (b"hello", "not a orvik dump"),
            (b"ORVIK\x00\x0c\x00", "dump format version 12 is older than 13, the oldest this "
                                   "build reads"),
            (b"ORVIK\x00\x12\x00", "dump format version 18 is newer than 17, the newest this "
                                   "build reads"),
        ]
        for state, text in cases:
            with self.subTest(text=text):
                response = self.call(pb.ClientRequest(load=pb.Load(state=state)))
                self.assert_exception(response, "protocol violation: failed to load session: " + text)
        # The same as the first action of a Configure, whose clock field the answer carries.
        response = self.call(configure(load=pb.Load(state=b"hello")))
        self.assert_exception(response, "protocol violation: failed to load session: not a orvik dump")
        self.assertTrue(response.HasField("execution_clock"))
        self.assertEqual(response.execution_clock, 0)

    def test_resume_requests_without_a_suspended_feed(self):
        self.call(configure())
        cases = [
            (pb.ClientRequest(resume_call=pb.ResumeCall(call_id=0)),
             "ResumeCall without a suspended function/OS call"),
            (pb.ClientRequest(resume_name_lookup=pb.ResumeNameLookup()),
             "ResumeNameLookup without a suspended name lookup"),
            (pb.ClientRequest(resume_futures=pb.ResumeFutures()),
             "ResumeFutures without suspended futures"),
            (pb.ClientRequest(abort_feed=pb.AbortFeed()), "AbortFeed without a suspended feed"),
        ]
        for request, text in cases:
            with self.subTest(text=text):
                self.assert_exception(self.call(request), "protocol violation: " + text)

    # -- the memory limit follows the configured maximum

    def test_memory_limit_of_a_configured_session(self):
        announced = 5 * 1024 * 1024
        # A body holding only an unknown field 13: it decodes to a request with no kind.
        payload = announced - 1 - 4
        body = bytes([0x6A]) + bytes([0x80 | (payload & 0x7F), 0x80 | ((payload >> 7) & 0x7F),
                                     0x80 | ((payload >> 14) & 0x7F), payload >> 21]) \
            + bytes(payload)
        self.assertEqual(len(body), announced)

        limits = pb.ResourceLimits(max_memory_bytes=0)
        with orvik_host.Worker([WORKER], pb) as w:
            w.send(configure(limits=limits))
            self.assertEqual(w.recv_body().hex(" "), "52 00 f0 01 00")
            w.send_bytes(struct.pack("<I", announced))
            code, stderr = w.finish()
            self.assertEqual(code, 65)
            self.assertEqual(stderr,
                             "orvik worker: allocation of 5242880 bytes exceeds the memory limit\n")
            self.assertIsNone(w.recv_body())

        # Type checking grants 32 MiB of headroom instead of 4 MiB.
        with orvik_host.Worker([WORKER], pb) as w:
            w.send(configure(limits=limits, type_check=True))
            self.assertEqual(w.recv_body().hex(" "), "52 00 f0 01 00")
            w.send_body(body)
            self.assert_exception(w.recv(), "protocol violation: request has no kind")
            self.assertEqual(w.finish()[0], 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
