#!/usr/bin/python3
"""Start-up: `scripts/run examples/hello.py` against `/usr/bin/python3 examples/hello.py`, and
the worker's own start (its answer to Configure, and its resident memory then).

The commands run alternately, ROUNDS times each, so that all see the same load; each time is the
wall clock of the whole command, from spawning it to its exit. Also timed, for where the time
goes: the runner alone (build/release/bin/orvik_run, without scripts/run's set-up and build
checks) and the reference host (tools/orvik_host.py run, a CPython process importing
python3-protobuf). The worker is started ROUNDS times more on its own: the time from spawning it
to reading its answer to a Configure, and its resident set (VmRSS, VmHWM) right after.

    bench/startup.py [ROUNDS] [--write]

--write puts the figures into bench/README.md (between its "startup figures" markers). Run with
Debian's /usr/bin/python3 after `scripts/run examples/hello.py` has built the programs.
"""

import datetime
import os
import pathlib
import statistics
import struct
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
BIN = ROOT / "build/release/bin"
WORKER = BIN / "nax-orvik-worker"
HELLO = "examples/hello.py"
BEGIN = "<!-- startup figures: begin (bench/startup.py --write) -->"
END = "<!-- startup figures: end -->"

COMMANDS = {
    "scripts/run examples/hello.py": ["scripts/run", HELLO],
    "/usr/bin/python3 examples/hello.py": ["/usr/bin/python3", HELLO],
    "orvik_run examples/hello.py (the runner alone)": [str(BIN / "orvik_run"), HELLO],
    "orvik_host.py run examples/hello.py (the reference host)":
        ["/usr/bin/python3", "tools/orvik_host.py", "run", "--worker", str(WORKER), HELLO],
}


def wall_ms(command):
    start = time.perf_counter()
    subprocess.run(command, cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - start) * 1000


# A Configure of protocol version 9 with the script name "hello.py", as the runner sends it:
# ClientRequest.configure (field 1) { script_name (1): "hello.py", protocol_version (9): 9 }.
CONFIGURE = bytes([0x0a, 0x0c, 0x0a, 0x08]) + b"hello.py" + bytes([0x48, 0x09])
CONFIGURE_FRAME = struct.pack("<I", len(CONFIGURE)) + CONFIGURE
ACK = bytes([0x52, 0x00])  # ServerResponse.ack (field 10), empty


def worker_start():
    """Milliseconds from spawning the worker to its Ack of a Configure; VmRSS and VmHWM (kB)."""
    start = time.perf_counter()
    process = subprocess.Popen([str(WORKER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    os.write(process.stdin.fileno(), CONFIGURE_FRAME)
    header = os.read(process.stdout.fileno(), 4)
    body = os.read(process.stdout.fileno(), struct.unpack("<I", header)[0])
    elapsed = (time.perf_counter() - start) * 1000
    if not body.startswith(ACK):
        raise SystemExit(f"the worker did not acknowledge Configure: {body!r}")
    status = pathlib.Path(f"/proc/{process.pid}/status").read_text()
    memory = {line.split(":")[0]: int(line.split()[1]) for line in status.splitlines()
              if line.startswith(("VmRSS:", "VmHWM:"))}
    process.stdin.close()
    process.wait()
    process.stdout.close()
    return elapsed, memory["VmRSS"], memory["VmHWM"]


def summary(values):
    values = sorted(values)
    return statistics.median(values), values[len(values) // 10], values[0]


def main():
    rounds = int(next((a for a in sys.argv[1:] if a.isdigit()), "60"))
    write = "--write" in sys.argv[1:]
    expected = subprocess.run(["/usr/bin/python3", HELLO], cwd=ROOT, capture_output=True).stdout
    got = subprocess.run(["scripts/run", HELLO], cwd=ROOT, capture_output=True).stdout
    if got != expected:
        raise SystemExit(f"scripts/run printed {got!r}, python3 {expected!r}")
    times = {name: [] for name in COMMANDS}
    for _ in range(rounds):
        for name, command in COMMANDS.items():
            times[name].append(wall_ms(command))
    starts, rss, hwm = [], [], []
    for _ in range(rounds):
        elapsed, resident, peak = worker_start()
        starts.append(elapsed)
        rss.append(resident)
        hwm.append(peak)

    load = os.getloadavg()[0]
    commit = subprocess.run(["git", "rev-parse", "--short", "HEAD"], cwd=ROOT, capture_output=True,
                            text=True).stdout.strip()
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    lines = [f"{when}, commit {commit}, {os.cpu_count()} cores, load average {load:.1f} at the end, "
             f"{rounds} rounds (median, tenth percentile, fastest):", "",
             "| command | median | p10 | fastest |", "|---|---|---|---|"]
    for name, values in times.items():
        median, p10, best = summary(values)
        lines.append(f"| `{name}` | {median:.1f} ms | {p10:.1f} ms | {best:.1f} ms |")
    run_median = statistics.median(times["scripts/run examples/hello.py"])
    python_median = statistics.median(times["/usr/bin/python3 examples/hello.py"])
    median, p10, best = summary(starts)
    lines += ["", f"`scripts/run` / `python3`, medians: {run_median / python_median:.2f}.", "",
              f"The worker alone, from spawning it to its answer to Configure: median {median:.2f} ms, "
              f"p10 {p10:.2f} ms, fastest {best:.2f} ms; resident then: VmRSS median "
              f"{statistics.median(rss) / 1024:.2f} MB (largest {max(rss) / 1024:.2f} MB), VmHWM median "
              f"{statistics.median(hwm) / 1024:.2f} MB."]
    text = "\n".join(lines)
    print(text)
    if write:
        readme = ROOT / "bench/README.md"
        content = readme.read_text()
        if BEGIN not in content or END not in content:
            raise SystemExit("bench/README.md has no startup figures markers")
        head, rest = content.split(BEGIN, 1)
        _, tail = rest.split(END, 1)
        readme.write_text(head + BEGIN + "\n" + text + "\n" + END + tail)


if __name__ == "__main__":
    main()
