#!/usr/bin/python3
"""End-to-end tests of Dump and Load through real worker processes: every program of
data/snapshot_resume/programs runs once to its end, answered by the host of host.py (its
functions for host calls, its names for name lookups, module files and files from tree/ for
operating-system calls), and its printed text with its uncaught exception must equal CPython's
(goldens.json, made by make_goldens.py with CPython 3.11). Then, for every stop of that run, a
new worker runs it to that stop and dumps it, and another new worker loads the snapshot, must
answer the load with the same stop, and is answered on to the end: the text printed before the
dump and after the load, the final answer and the number of stops must be those of the run
never dumped.

The host client's own road (`orvik_host.py dump`, then `load`) is checked the same way
on a program of operating-system calls. Dumps of the corpus at a seeding and at a deferred
native call, forged in place, are refused by Load with their texts.

Adding a program is adding its file to programs/ (and any modules or files it reads to tree/),
then running make_goldens.py; the programs of src/orvik/snapshot/tests/data/suspended_modules
that stop for `ext` alone are part of the corpus too (host.programs). A program whose stops
include one the writer cannot write names
the stops to dump at in a first line "# dump at: 1 3"; a leading comment line
"# os policy: host_sleep host_random" configures both workers with the host answering sleeps
and the random generators' entropy. The host keeps the futures it owes (host.py says how it
resolves them) across the dump: the loaded worker is answered by the host that ran the first.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import REPO, WORKER, orvik_host, pb, printed_chunks  # noqa: E402

DATA = os.path.join(REPO, "src", "orvik_proto", "tests", "data", "snapshot_resume")
TREE = os.path.realpath(os.path.join(DATA, "tree"))
sys.path.insert(0, DATA)
import host  # noqa: E402

SUSPENSIONS = orvik_host.SUSPENSIONS
CONFIGURE = dict(protocol_version=orvik_host.PROTOCOL_VERSION, script_name="main.py")


# -- Values between the host's Python and the wire's arena

def to_python(nodes, i):
    node = nodes[i]
    kind = node.WhichOneof("kind")
    if kind == "none":
        return None
    if kind in ("bool", "int", "float", "string", "bytes"):
        return getattr(node, kind)
    if kind in ("list", "tuple"):
        items = [to_python(nodes, k) for k in getattr(node, kind).items]
        return items if kind == "list" else tuple(items)
    if kind == "dict":
        return {to_python(nodes, p.key): to_python(nodes, p.value) for p in node.dict.pairs}
    raise AssertionError(f"the host does not take a {kind} node")


def to_arena(value):
    """The arena holding `value` and its root's id."""
    nodes = []

    def add(v):
        node = pb.OrvikNode()
        if v is None:
            node.none.SetInParent()
        elif isinstance(v, bool):
            node.bool = v
        elif isinstance(v, int):
            node.int = v
        elif isinstance(v, float):
            node.float = v
        elif isinstance(v, str):
            node.string = v
        elif isinstance(v, bytes):
            node.bytes = v
        elif isinstance(v, (list, tuple)):
            items = [add(x) for x in v]
            getattr(node, "list" if isinstance(v, list) else "tuple").items.extend(items)
        elif isinstance(v, dict):
            pairs = [pb.NodePair(key=add(k), value=add(x)) for k, x in v.items()]
            node.dict.pairs.extend(pairs)
        else:
            raise AssertionError(f"the host does not send a {type(v).__name__}")
        nodes.append(node)
        return len(nodes) - 1

    root = add(value)
    return pb.Arena(node_count=len(nodes), nodes=nodes), root


class Host(orvik_host.OsAnswers):
    """The answers of host.py, and files and module files from tree/; the futures it owes (for
    `later` and for the sleeps it answers), each with the time on its own clock at which it
    resolves, its value and the order it began in."""

    def __init__(self):
        super().__init__(pb, root=TREE)
        self.now = 0.0
        self.started = 0
        self.owed = {}  # call id -> (end, order, value)

    def owe(self, call_id, seconds, value):
        self.started += 1
        self.owed[call_id] = (self.now + seconds, self.started, value)
        return pb.ExtFunctionResult(future=call_id)

    def resolve(self, pending):
        """The futures among `pending` that end first (all that end then), in the order they began."""
        ours = sorted((self.owed[c][:2], c) for c in pending if c in self.owed)
        assert ours, f"the worker waits on futures {list(pending)} this host does not owe"
        self.now = max(self.now, ours[0][0][0])
        due = [c for (end, _), c in ours if end <= self.now]
        # One arena holds every value: a list of them, each result naming its item.
        values, root = to_arena([self.owed.pop(c)[2] for c in due])
        items = values.nodes[root].list.items
        results = [pb.FutureResult(call_id=c, result=pb.ExtFunctionResult(return_value=items[i]))
                   for i, c in enumerate(due)]
        return pb.ResumeFutures(results=results, values=values)

    def request_for(self, answer):
        """The request that answers a stop."""
        outcome = answer.WhichOneof("outcome")
        if outcome == "resolve_futures":
            return pb.ClientRequest(resume_futures=self.resolve(answer.resolve_futures.pending_call_ids))
        if outcome == "function_call":
            call = answer.function_call
            nodes = call.values.nodes
            args = [to_python(nodes, i) for i in call.args]
            kwargs = {to_python(nodes, p.key): to_python(nodes, p.value) for p in call.kwargs}
            resume = pb.ResumeCall(call_id=call.call_id)
            if call.function_name in host.FUTURES:
                seconds, value = host.FUTURES[call.function_name](*args, **kwargs)
                resume.result.CopyFrom(self.owe(call.call_id, seconds, value))
                return pb.ClientRequest(resume_call=resume)
            function = host.FUNCTIONS.get(call.function_name)
            if function is None:
                resume.result.CopyFrom(pb.ExtFunctionResult(error=call.function_name))
            else:
                try:
                    values, root = to_arena(function(*args, **kwargs))
                    resume.result.CopyFrom(pb.ExtFunctionResult(return_value=root))
                    resume.values.CopyFrom(values)
                except Exception as e:
                    resume.result.CopyFrom(pb.ExtFunctionResult(
                        exception=pb.RaisedException(exc_type=type(e).__name__, message=str(e))))
            return pb.ClientRequest(resume_call=resume)
        if outcome == "name_lookup":
            name = answer.name_lookup.name
            if name not in host.NAMES:
                return pb.ClientRequest(resume_name_lookup=pb.ResumeNameLookup(undefined=pb.Empty()))
            values, root = to_arena(host.NAMES[name])
            return pb.ClientRequest(resume_name_lookup=pb.ResumeNameLookup(values=values, value=root))
        if outcome == "os_call":
            call = answer.os_call
            kind = call.WhichOneof("call")
            if kind in ("async_sleep", "async_system_sleep"):
                result = self.owe(call.call_id, getattr(call, kind).delay, None)
                return pb.ClientRequest(resume_call=pb.ResumeCall(call_id=call.call_id, result=result))
            if kind == "urandom":
                values, root = to_arena(host.ENTROPY[:call.urandom.size])
                return pb.ClientRequest(resume_call=pb.ResumeCall(
                    call_id=call.call_id, result=pb.ExtFunctionResult(return_value=root), values=values))
            result, values = self.answer(answer.os_call)
            resume = pb.ResumeCall(call_id=answer.os_call.call_id, result=result)
            if values is not None:
                resume.values.CopyFrom(values)
            return pb.ClientRequest(resume_call=resume)
        raise AssertionError(f"no answer to a {outcome} stop")


def stop_form(answer):
    """What identifies a stop or an end: the outcome and its payload, without the usage figures
    (times differ from run to run)."""
    outcome = answer.WhichOneof("outcome")
    return outcome, getattr(answer, outcome).SerializeToString(deterministic=True)


def end_text(answer):
    """What the run ended with, as the goldens show it."""
    outcome = answer.WhichOneof("outcome")
    if outcome == "exception":
        e = answer.exception.exception
        return f"{e.exc_type}: {e.message}\n" if e.message else f"{e.exc_type}\n"
    return "" if outcome == "complete" else f"<outcome {outcome}>\n"


class Run:
    """One worker and the text it printed."""

    def __init__(self, configure):
        self.worker = orvik_host.Worker([WORKER], pb)
        self.printed = []
        self.first = self.call(pb.ClientRequest(configure=configure))

    def call(self, request):
        answer, early = self.worker.call(request)
        for response in early:
            self.printed.extend(printed_chunks(response))
        assert answer is not None, "the worker ended"
        return answer

    def answer_to_end(self, answer, host_answers, stop_limit=None):
        """Answers stops until the run ends, or until its stop number `stop_limit`; returns the
        last answer and the stops met."""
        stops = []
        while answer.WhichOneof("outcome") in SUSPENSIONS:
            stops.append(answer)
            if stop_limit is not None and len(stops) == stop_limit:
                break
            answer = self.call(host_answers.request_for(answer))
        return answer, stops

    def close(self, test):
        self.call(pb.ClientRequest(shutdown=pb.Shutdown()))
        code, stderr = self.worker.finish()
        self.worker.__exit__(None, None, None)
        test.assertEqual(code, 0, stderr)


def feed_of(code):
    return pb.Feed(code=code, skip_type_check=True, cwd=TREE)


def configure_of(code, **fields):
    """The Configure of a program: its os policy as its leading comments give it."""
    names = host.policies(code)
    policy = pb.OsPolicy()
    if "host_sleep" in names:
        policy.sleep.call_host.SetInParent()
    if "host_random" in names:
        policy.random_call_host.SetInParent()
    return pb.Configure(**CONFIGURE, os_policy=policy, **fields)


def dump_points(code, stop_count):
    first = code.split("\n", 1)[0]
    if first.startswith("# dump at:"):
        return [int(n) for n in first[len("# dump at:"):].split()]
    return list(range(1, stop_count + 1))


# Names some dump of a program must hold (the records of its stops), so that it stops where it
# says it does.
FORMS = {
    "async_host_futures": ["ExternalFuture", "Resolved"],
    "async_gather": ["GatherFuture", "Awaited", "pending_children", "GatherSlot"],
    "async_tasks_and_wait": ["WaitFuture", "FirstCompleted", "WaitSlot", "from_future"],
    "async_machine_sleeps": ["AsyncSystemSleep", "DiscardResult", "SleepResult", "late", "Wait"],
    "async_host_sleeps": ["AsyncSleep", "SleepResult", "slept", "Wait", "timed_out"],
    "random_host_seed": ["SeedRandom", "Instance", "Global", "Randint", "Choices"],
    "file_loads": ["JsonLoad", "LoadThenCall", "Reader", "CsvDictReader", "Tomllib", "Inline"],
    "os_effects": ["Lexists", "SamefileSecond", "Chdir"],
}


class SnapshotResume(unittest.TestCase):
    maxDiff = None

    def uninterrupted(self, code):
        run = Run(configure_of(code))
        end, stops = run.answer_to_end(run.call(pb.ClientRequest(feed=feed_of(code))), Host())
        run.close(self)
        return "".join(run.printed), end, stops

    def dumped_at(self, code, k):
        """Runs to stop k, dumps, and returns the snapshot, the stop, the text printed so far and
        the host that answered."""
        run = Run(configure_of(code))
        answers = Host()
        stop, stops = run.answer_to_end(run.call(pb.ClientRequest(feed=feed_of(code))), answers, k)
        self.assertEqual(len(stops), k)
        answer = run.call(pb.ClientRequest(dump=pb.Dump()))
        self.assertEqual(answer.WhichOneof("outcome"), "dump", answer)
        # Dump leaves the run where it was: it still answers as before.
        self.assertEqual(run.call(pb.ClientRequest(dump=pb.Dump())).dump.state, answer.dump.state)
        run.close(self)
        return answer.dump.state, stop, "".join(run.printed), answers

    def test_every_program_resumes_at_every_stop_after_a_load_in_a_new_worker(self):
        with open(os.path.join(DATA, "goldens.json")) as f:
            goldens = json.load(f)
        programs = host.programs(DATA)
        self.assertEqual(sorted(programs), sorted(goldens))
        for name, path in sorted(programs.items()):
            with open(path) as f:
                code = f.read()
            printed, end, stops = self.uninterrupted(code)
            with self.subTest(name):
                self.assertEqual(printed + end_text(end), goldens[name])
                self.assertTrue(stops, "a program of this corpus stops for the host")
            unseen = set(FORMS.get(name, ()))
            for k in dump_points(code, len(stops)):
                with self.subTest(name, stop=k, kind=stops[k - 1].WhichOneof("outcome")):
                    state, stop, before, answers = self.dumped_at(code, k)
                    unseen = {form for form in unseen if form.encode() not in state}
                    run = Run(configure_of(code, load=pb.Load(state=state)))
                    # The load answers with the stop the dump was made at, and the script name.
                    self.assertEqual(stop_form(run.first), stop_form(stop))
                    self.assertEqual(run.first.script_name, "main.py")
                    resumed_end, resumed_stops = run.answer_to_end(run.first, answers)
                    run.close(self)
                    self.assertEqual(before + "".join(run.printed), printed)
                    self.assertEqual(stop_form(resumed_end), stop_form(end))
                    self.assertEqual(len(resumed_stops), len(stops) - k + 1)
            with self.subTest(name):
                self.assertEqual(unseen, set(), "no dump holds these")


class ForgedStops(unittest.TestCase):
    """Real dumps of the corpus at a stop, one record changed in place, refused by a new worker's
    Load with the reason; the worker answers the next request."""

    dumped_at = SnapshotResume.dumped_at

    def forged_at(self, program, stop, old, new):
        with open(host.programs(DATA)[program]) as f:
            code = f.read()
        state, _, _, _ = self.dumped_at(code, stop)
        self.assertEqual(state.count(old), 1, f"one {old!r} in the dump")
        return code, state.replace(old, new)

    def test_forged_effects_are_refused(self):
        cases = [
            # Stop 2 of random_host_seed waits for the module generator's entropy, stop 3 for the
            # first Random object's: its id turned to the shared empty tuple's.
            ("random_host_seed", 3, b"\x68Instance", b"\x68Instance\x00",
             "snapshot generator waiting for its seed, 0, is no Random object"),
            # Stop 4 of file_loads is csv.reader's file: the deferred call turned to csv.writer,
            # which reads no file.
            ("file_loads", 4, b"\x68callable\xa1\x61M\xa1\x63Csv\x66Reader",
             b"\x68callable\xa1\x61M\xa1\x63Csv\x66Writer",
             "snapshot call waiting on a file's contents is to a callable that reads no file"),
        ]
        for program, stop, old, new, text in cases:
            with self.subTest(program, stop=stop):
                code, state = self.forged_at(program, stop, old, new)
                if new.endswith(b"\x00"):
                    # The generator's id, a one-byte integer after the key, is replaced.
                    at = state.index(new) + len(new)
                    self.assertLess(state[at], 0x18)
                    state = state[:at] + state[at + 1:]
                run = Run(configure_of(code, load=pb.Load(state=state)))
                self.assertEqual(run.first.WhichOneof("outcome"), "exception", run.first)
                message = run.first.exception.exception.message
                self.assertTrue(message.startswith("protocol violation: failed to load session: "), message)
                self.assertIn(text, message)
                # The worker is not started by a refused load: it runs a feed.
                after = run.call(pb.ClientRequest(feed=pb.Feed(code="1 + 1", skip_type_check=True, cwd=TREE)))
                self.assertEqual(after.WhichOneof("outcome"), "complete", after)
                run.close(self)


class HostClient(unittest.TestCase):
    PROGRAM = ("import os\nfrom pathlib import Path\nprint('start', os.path.exists('data.txt'))\n"
               "print(Path('data.txt').read_text().strip())\nprint('end', os.path.isdir('.'))\n")

    def host(self, folder, *args):
        done = subprocess.run([sys.executable, os.path.join(REPO, "tools", "orvik_host.py"), *args, "--worker", WORKER],
                              cwd=folder, capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout, done.stderr

    def test_a_run_dumped_to_a_file_goes_on_in_a_new_worker(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "prog.py"), "w") as f:
                f.write(self.PROGRAM)
            with open(os.path.join(folder, "data.txt"), "w") as f:
                f.write("from the file\n")
            code, whole, _ = self.host(folder, "run", "prog.py")
            self.assertEqual((code, whole), (0, "start True\nfrom the file\nend True\n"))
            for stop in (1, 2, 3):
                with self.subTest(stop=stop):
                    code, before, stderr = self.host(folder, "dump", "prog.py", "prog.snapshot", "--at", str(stop))
                    self.assertEqual(code, 0, stderr)
                    self.assertIn("prog.snapshot", stderr)
                    code, after, stderr = self.host(folder, "load", "prog.snapshot")
                    self.assertEqual(code, 0, stderr)
                    self.assertEqual(before + after, whole)
            # A snapshot of a run that completed is an idle session: a file given to `load` runs in it.
            code, _, _ = self.host(folder, "dump", "prog.py", "idle.snapshot", "--at", "99")
            with open(os.path.join(folder, "next.py"), "w") as f:
                f.write("print('still', Path('data.txt').exists())\n")
            self.assertEqual(self.host(folder, "load", "idle.snapshot", "next.py")[:2], (0, "still True\n"))
            # A file that is no snapshot is refused with the worker's reason.
            code, _, stderr = self.host(folder, "load", "prog.py")
            self.assertEqual(code, 1)
            self.assertIn("failed to load session: not a orvik dump", stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
