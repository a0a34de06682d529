#!/usr/bin/env python3
"""Timings of the Python package against the C press, and its throughput in threads.

    PYTHONPATH=build/release/python python3 bench/python_press.py \
        [--c-bench build/release/bench/tolvane_bench]

Per press: Remote.press of key 0 on the samples (the air conditioner with AcState()), next to
the C press of the same binary and key (tolvane_bench's ac_key/0_power, cmd_key/tv_sub1,
cmd_key/box_sub2, run here when --c-bench names it). Threads: presses, batches of press_many,
recognitions of one press and of a long capture, and batches of recognize_many (of lists of ints,
and of array('I') buffers read in place) on one Remote per thread, 1 and 8 threads for the same
wall time, as the total rate of 8 threads divided by the rate of 1, with the load average of the
machine before and after. --unlock-threshold-ns sets the work from which calls release the
interpreter lock (0: every recognition and batch releases it, as before the threshold).
Nothing here is a test: the figures depend on the machine.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import threading
import time
import timeit
from array import array
from pathlib import Path
from typing import Callable, Dict, List, Sequence

import tolvane

SAMPLES = Path(__file__).resolve().parent.parent / "samples"
C_NAMES = {"ac_sample": "ac_key/0_power", "tv_sub1": "cmd_key/tv_sub1", "box_sub2": "cmd_key/box_sub2"}


def per_call_ns(stmt: str, names: Dict[str, object], number: int = 20000, repeat: int = 7) -> float:
    """The best of `repeat` runs of a statement, per run; the statement is compiled into timeit's
    loop, so no Python function call of the harness is counted."""
    return min(timeit.repeat(stmt, globals=names, number=number, repeat=repeat)) / number * 1e9


def c_press_ns(bench: str) -> Dict[str, float]:
    pattern = "^(" + "|".join(C_NAMES.values()) + ")$"
    out = subprocess.run([bench, f"--benchmark_filter={pattern}", "--benchmark_format=json",
                          "--benchmark_min_time=0.3", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    return {b["run_name"]: b["real_time"] for b in json.loads(out)["benchmarks"]
            if b.get("aggregate_name") == "median"}


def rate(threads: int, work: Callable[[tolvane.Remote], int], name: str, seconds: float = 1.0) -> float:
    """Operations per second of `threads` threads, each on its own Remote, for `seconds`."""
    remotes = [tolvane.Remote.open(SAMPLES / f"{name}.bin") for _ in range(threads)]
    counts = [0] * threads
    stop = threading.Event()
    start = threading.Barrier(threads + 1)

    def run(i: int) -> None:
        start.wait()
        while not stop.is_set():
            counts[i] += work(remotes[i])

    pool = [threading.Thread(target=run, args=(i,)) for i in range(threads)]
    for t in pool:
        t.start()
    start.wait()
    began = time.perf_counter()
    time.sleep(seconds)
    stop.set()
    for t in pool:
        t.join()
    elapsed = time.perf_counter() - began
    for r in remotes:
        r.close()
    return sum(counts) / elapsed


def main() -> int:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--c-bench", help="tolvane_bench of the same build, for the C figures")
    parser.add_argument("--seconds", type=float, default=1.0, help="wall time per thread figure")
    parser.add_argument("--unlock-threshold-ns", type=int,
                        help="expected work from which calls release the interpreter lock")
    args = parser.parse_args()
    if args.unlock_threshold_ns is not None:
        tolvane._tolvane.set_unlock_threshold_ns(args.unlock_threshold_ns)

    c = c_press_ns(args.c_bench) if args.c_bench else {}
    state = tolvane.AcState()
    print(f"{'press':<24}{'python ns':>10}{'C ns':>8}{'ratio':>7}")
    for name in C_NAMES:
        with tolvane.Remote.open(SAMPLES / f"{name}.bin") as r:
            names: Dict[str, object] = {"press": r.press, "state": state}
            stmt = "press(0, state)" if r.is_ac else "press(0)"
            per_call_ns(stmt, names, 10, 1)
            ns = per_call_ns(stmt, names)
            c_ns = c.get(C_NAMES[name])
            shown = f"{c_ns:8.1f}{ns / c_ns:7.1f}" if c_ns else f"{'-':>8}{'-':>7}"
            print(f"{name + ' key 0':<24}{ns:10.0f}{shown}")
        with tolvane.Remote.open(SAMPLES / f"{name}.bin") as r:
            names = {"press_many": r.press_many, "batch": [(0, state if r.is_ac else None)] * 100}
            print(f"{name + ' press_many':<24}{per_call_ns('press_many(batch)', names, 200) / 100:10.0f}"
                  f"{'':>8}{'':>7}  (per press, batches of 100)")

    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        capture = list(ac.press(0, state).durations)
    buffer = array("I", capture)
    # The press 64 times, 100 ms apart: one capture of 13,567 durations, as a held button gives.
    long_capture = (capture + [100000]) * 63 + capture
    long_buffer = array("I", long_capture)
    batch = [(0, state)] * 100
    works: Dict[str, Callable[[tolvane.Remote], int]] = {
        "press": lambda r: (r.press(0, state), 1)[1],
        "press_many (100)": lambda r: len(r.press_many(batch)),
        "press_many (1000)": lambda r: len(r.press_many(batch * 10)),
        "recognize": lambda r: (r.recognize(capture), 1)[1],
        "recognize array('I')": lambda r: (r.recognize(buffer), 1)[1],
        "recognize 64 frames": lambda r: (r.recognize(long_capture), 1)[1],
        "  of array('I')": lambda r: (r.recognize(long_buffer), 1)[1],
    }

    def batch_of(captures: List[Sequence[int]]) -> Callable[[tolvane.Remote], int]:
        return lambda r: len(r.recognize_many(captures))

    for n in (5, 20, 100):
        works[f"recognize_many ({n})"] = batch_of([capture] * n)
        works[f"  of array('I') ({n})"] = batch_of([buffer] * n)
    print(f"\n{'ac_sample, threads':<24}{'1 thread /s':>14}{'8 threads /s':>14}{'8 / 1':>7}"
          f"   threshold {tolvane._tolvane.unlock_threshold_ns()} ns")
    for label, work in works.items():
        before = os.getloadavg()[0]
        one = rate(1, work, "ac_sample", args.seconds)
        eight = rate(8, work, "ac_sample", args.seconds)
        print(f"{label:<24}{one:14.0f}{eight:14.0f}{eight / one:7.2f}"
              f"   load {before:.1f} to {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
