#!/usr/bin/python3
"""Writes the whole-dump seeds of the snapshot fuzz target (fuzz/snapshot/seeds/00_dump_*): real
dumps made by the worker, of idle sessions and of feeds stopped at a host call, a name lookup and
an operating-system call, each behind the selector byte 0 (the road of whole dumps).

    /usr/bin/python3 fuzz/snapshot/make_dump_seeds.py build/test/bin/nax-orvik-worker

Run with Debian's python3 (python3-protobuf); the worker's generated orvik_pb2 is found beside it.
"""
import os
import sys

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(root, "tools"))
import orvik_host  # noqa: E402

IDLE = {
    "empty": "",
    "containers": "xs = [1, 'two', (3, 4.5), {'k': [None, True]}, {6, 7}, b'eight']\nys = xs[:2]\n",
    "classes": ("class P:\n    def __init__(self, v):\n        self.v = v\n    def twice(self):\n"
                "        return self.v * 2\np = P(3)\nf = p.twice\ng = lambda a, b=2: a + b\n"),
    "modules": ("import itertools, random, collections\nc = itertools.count(5)\nnext(c)\nr = random.Random(1)\n"
                "d = collections.deque([1, 2], maxlen=3)\ntry:\n    1 / 0\nexcept ZeroDivisionError as e:\n"
                "    err = e\n"),
}
STOPPED = {
    "call": "def f(x):\n    try:\n        return ext(x) + 1\n    finally:\n        print('done')\nf(2)\n",
    "lookup": "def g():\n    return [v for v in (1, 2) if v < LIMIT]\ng()\n",
    "os": "import os\nfound = os.path.exists('a.txt')\n",
}


def main():
    worker_path = sys.argv[1]
    pb = orvik_host.load_protocol(worker=worker_path)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")
    for name, code in list(IDLE.items()) + list(STOPPED.items()):
        with orvik_host.Worker([worker_path], pb) as worker:
            worker.call(pb.ClientRequest(configure=pb.Configure(protocol_version=9, script_name="main.py")))
            answer, _ = worker.call(pb.ClientRequest(feed=pb.Feed(code=code, skip_type_check=True)))
            expected = "complete" if name in IDLE else ("function_call", "name_lookup", "os_call")
            assert answer.WhichOneof("outcome") in expected, answer
            dump, _ = worker.call(pb.ClientRequest(dump=pb.Dump()))
            assert dump.WhichOneof("outcome") == "dump", dump
            worker.call(pb.ClientRequest(shutdown=pb.Shutdown()))
            worker.finish()
        with open(os.path.join(out, f"00_dump_{name}"), "wb") as f:
            f.write(b"\x00" + dump.dump.state)
        print(name, len(dump.dump.state), "bytes")


if __name__ == "__main__":
    main()
