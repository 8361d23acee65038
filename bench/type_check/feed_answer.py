#!/usr/bin/python3
"""The type check through the real worker: how long the release worker takes to answer a Feed
of feed_1000.txt (1,000 lines, one syntax error), from sending the request to reading its
answer, in three ways, the rounds alternating so that all see the same load:

- checked: a session configured with type_check; the answer is the type-check report (Full);
  each feed's text differs from the one before in its last line, so nothing is reused but the
  database itself.
- unchecked: the same feeds with skip_type_check; the interpreter parses the text and answers
  its SyntaxError.
- CPython 3.11: compile() of the same text raising SyntaxError, in this process.

Prints the medians in milliseconds. Run after `scripts/build release`:

    /usr/bin/python3 bench/type_check/feed_answer.py [ROUNDS]
"""
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import orvik_host  # noqa: E402

WORKER = os.path.join(ROOT, "build", "release", "bin", "nax-orvik-worker")
pb = orvik_host.load_protocol(None, WORKER)
rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 200
with open(os.path.join(ROOT, "bench", "type_check", "feed_1000.txt"), encoding="utf-8") as f:
    TEXT = f.read()
TEXTS = [TEXT + f"# variant {i}\n" for i in range(2)]


def worker(type_check):
    w = orvik_host.Worker([WORKER], pb)
    answer, _ = w.call(pb.ClientRequest(configure=pb.Configure(
        protocol_version=orvik_host.PROTOCOL_VERSION, script_name="main.py", type_check=type_check)))
    assert answer.WhichOneof("outcome") == "ack", answer
    return w


def answer_ms(w, text, skip, expected):
    start = time.perf_counter()
    answer, _ = w.call(pb.ClientRequest(feed=pb.Feed(code=text, skip_type_check=skip)))
    took = (time.perf_counter() - start) * 1000
    assert answer.WhichOneof("outcome") == expected, answer
    return took


def cpython_ms(text):
    start = time.perf_counter()
    try:
        compile(text, "main.py", "exec")
    except SyntaxError:
        pass
    return (time.perf_counter() - start) * 1000


checked, unchecked = worker(True), worker(False)
times = {"checked": [], "unchecked": [], "cpython": []}
for i in range(rounds):
    text = TEXTS[i % 2]
    times["checked"].append(answer_ms(checked, text, False, "type_check_report"))
    times["unchecked"].append(answer_ms(unchecked, text, True, "exception"))
    times["cpython"].append(cpython_ms(text))
for w in (checked, unchecked):
    w.finish()
for name, values in times.items():
    print(f"{name:10} median {statistics.median(values):6.3f} ms   fastest {min(values):6.3f} ms")
