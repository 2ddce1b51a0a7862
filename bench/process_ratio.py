#!/usr/bin/env python3
"""Whole pairstat processes against cp and against the durable floor.

usage: process_ratio.py PAIRSTAT FLOOR [--runs N] [--folder DIR]...

Writes a data file of 999 pairs into each folder (by default /dev/shm, which
is memory, and the system's temporary folder, on disk) and times, round after
round, `cp DATA COPY`, `FLOOR DATA COPY` (bench/durable_floor.c: the cheapest
durable replacement of a file, O_TMPFILE, flush, link, rename, folder flush),
`PAIRSTAT moment DATA REPORT`, `PAIRSTAT moment --json DATA REPORT` (whose
figures sum the pairs exactly), `PAIRSTAT rank DATA REPORT` and `PAIRSTAT rank
--json DATA REPORT` (the last two also on 9 pairs with ties, where --json
counts the orders), and `PAIRSTAT rank` on 999 measured pairs with repeated
values (rankm), each started with posix_spawn and waited for, in an order
that rotates from round to round. Prints for each the median elapsed time, CPU time (user and system)
and page faults, and the medians of the per-round ratios of elapsed time:
against cp, which flushes nothing, and against the floor, which flushes what
pairstat flushes. In memory the flushes cost nothing and cp is the yardstick;
on disk it is the floor.
"""
import argparse
import os
import random
import shutil
import statistics
import tempfile
import time


def data_file(path):
    rng = random.Random(1)
    lines = ["benchmark data", "x y", "-99"]
    for _ in range(999):
        lines.append(f"{rng.randint(0, 999999)}.{rng.randint(0, 99)} {rng.randint(0, 999)}.{rng.randint(0, 999999)}")
    lines.append("-99")
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())


def measured_file(path):
    """999 pairs as a gauge reads them, two decimals each: X from 400 values
    (12.34 and the like), so that most come two or three times, Y from
    100000, so that a handful come twice."""
    rng = random.Random(2)
    lines = ["measured data", "x y", "-99"]
    for _ in range(999):
        x = rng.randint(1000, 1399)
        y = rng.randint(0, 99999)
        lines.append(f"{x // 100}.{x % 100:02d} {y // 100}.{y % 100:02d}")
    lines.append("-99")
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())


def timed(argv):
    """Elapsed ms, CPU ms and minor page faults of one process."""
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter_ns() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{' '.join(argv)} failed with {status}")
    return elapsed / 1e6, (usage.ru_utime + usage.ru_stime) * 1e3, usage.ru_minflt


def measure(pairstat, floor, folder, runs):
    work = tempfile.mkdtemp(prefix="pairstat-ratio-", dir=folder)
    try:
        data = os.path.join(work, "data.txt")
        data_file(data)
        measured = os.path.join(work, "measured.txt")
        measured_file(measured)
        # 9 pairs with ties in X and Y: --json counts all 9! orders.
        nine = os.path.join(work, "nine.txt")
        with open(nine, "wb") as f:
            f.write(b"nine\r\nx y\r\n-99\r\n1 2\r\n2 2\r\n3 5\r\n3 4\r\n5 7\r\n6 6\r\n7 9\r\n8 8\r\n9 8\r\n-99\r\n")
        commands = {
            "cp": [shutil.which("cp"), data, os.path.join(work, "copy.txt")],
            "floor": [floor, data, os.path.join(work, "floor.txt")],
            "moment": [pairstat, "moment", data, os.path.join(work, "moment.txt")],
            "mjson": [pairstat, "moment", "--json", data, os.path.join(work, "mjson.txt")],
            "rank": [pairstat, "rank", data, os.path.join(work, "rank.txt")],
            "json": [pairstat, "rank", "--json", data, os.path.join(work, "json.txt")],
            "rankm": [pairstat, "rank", measured, os.path.join(work, "rankm.txt")],
            "rank9": [pairstat, "rank", nine, os.path.join(work, "rank9.txt")],
            "json9": [pairstat, "rank", "--json", nine, os.path.join(work, "json9.txt")],
        }
        names = list(commands)
        times = {name: [] for name in names}
        for _ in range(10):  # warm the caches; every target exists from here on
            for name in names:
                timed(commands[name])
        for round_ in range(runs):
            shift = round_ % len(names)
            for name in names[shift:] + names[:shift]:
                times[name].append(timed(commands[name]))
        return times
    finally:
        shutil.rmtree(work)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("pairstat")
    parser.add_argument("floor")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--folder", action="append")
    args = parser.parse_args()
    pairstat = os.path.abspath(args.pairstat)
    floor = os.path.abspath(args.floor)
    folders = args.folder or ["/dev/shm", tempfile.gettempdir()]
    for folder in folders:
        if not os.path.isdir(folder):
            print(f"{folder}: no such folder, skipped")
            continue
        t = measure(pairstat, floor, folder, args.runs)

        def median(name, i):
            return statistics.median(run[i] for run in t[name])

        def ratio(a, b):
            return statistics.median(x[0] / y[0] for x, y in zip(t[a], t[b]))

        print(f"{folder} ({args.runs} paired runs, medians):")
        print(f"  {'':<7} {'elapsed':>9} {'CPU':>9} {'faults':>7} {'/ cp':>6} {'/ floor':>8}")
        for name in t:
            print(f"  {name:<7} {median(name, 0):6.3f} ms {median(name, 1):6.3f} ms {median(name, 2):7.0f}"
                  f" {ratio(name, 'cp'):6.2f} {ratio(name, 'floor'):8.2f}")
        print(f"  rank / moment  {ratio('rank', 'moment'):5.2f}")
        print(f"  rank, measured / distinct pairs   {ratio('rankm', 'rank'):5.2f}")
        print(f"  moment --json / moment, 999 pairs {ratio('mjson', 'moment'):5.2f}")
        print(f"  rank --json / rank, 999 pairs     {ratio('json', 'rank'):5.2f}")
        print(f"  rank --json / rank, 9 tied pairs  {ratio('json9', 'rank9'):5.2f}")


if __name__ == "__main__":
    main()
