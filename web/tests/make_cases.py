#!/usr/bin/env python3
"""make_cases.py PAIRSTAT OUT [COUNT] [SEED]

Writes into OUT the data files the web pages are checked on, and what the
native PAIRSTAT makes of each: every golden data file (tests/apps/golden,
with its own program), crosscheck.py's hand-made files and COUNT (default
300) of its generated ones from SEED (default 1), each with both programs,
and a few CSV files imported as `pairstat import` does. Each run is
`pairstat KIND NAME NAME-without-ending-report.txt` in OUT, so that the
report's first line names the file as the page names it.

OUT/cases.json lists the runs: {"file", "program", "status", "stderr",
"report", "figures"} (report: the expected report's file in OUT/expected, or
null; figures: `pairstat KIND --json`'s object, or null),
and the imports: {"file", "columns", "status", "stdout", "stderr", "data",
"runs"}, runs being both programs' on the data file made, named as the page
names it ("a.csv" → "a.txt").
"""

import json
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written next to the sources
here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path.insert(0, os.path.join(root, "tests", "apps"))
import crosscheck  # noqa: E402

PROGRAMS = {"rank": "rankpair", "moment": "momentpair"}

# Spreadsheets: name, bytes, columns ("" for the first two).
CSV_FILES = [
    ("heights.csv", "名前,身長,体重\r\n佐藤,162.5,55.2\r\n鈴木,170.1,NA\r\n高橋,158.0,49.8\r\n田中,175.3,70.1\r\n".encode(),
     "身長,体重"),
    ("semicolon.csv", b"a;b;c\n1,5;2;3\n2,5;1;4\n3,5;4;1\n", "1,3"),
    ("plain.tsv", b"1\t2\r\n2\t4\r\n3\t5\r\n4\t4\r\n", ""),
    ("broken.csv", b"x,y\r\n1,2\r\n3,abc\r\n", ""),
]


def report_name(data_name):
    dot = data_name.rfind(".")
    return (data_name[:dot] if dot > 0 else data_name) + "-report.txt"


def data_name(csv_name):
    dot = csv_name.rfind(".")
    data = (csv_name[:dot] if dot > 0 else csv_name) + ".txt"
    return csv_name + ".txt" if data == csv_name else data


def run(pairstat, out, program, name):
    report = os.path.join(out, report_name(name))
    if os.path.exists(report):
        os.remove(report)
    done = subprocess.run([pairstat, program, name, report_name(name)], cwd=out, capture_output=True)
    kept = None
    if os.path.exists(report):
        kept = "%s.%s.report" % (name, program)
        shutil.move(report, os.path.join(out, "expected", kept))
    figures = None
    if done.returncode == 0:
        # The figures beside the report, as pairstat --json gives them.
        shown = subprocess.run([pairstat, program, "--json", "--", name], cwd=out, capture_output=True, check=True)
        figures = json.loads(shown.stdout)
    return {"file": name, "program": PROGRAMS[program], "status": done.returncode,
            "stderr": done.stderr.decode("utf-8", "replace"), "report": kept, "figures": figures}


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    pairstat, out = os.path.abspath(argv[1]), argv[2]
    count = int(argv[3]) if len(argv) > 3 else 300
    seed = int(argv[4]) if len(argv) > 4 else 1
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(os.path.join(out, "expected"))
    runs = []
    golden = os.path.join(root, "tests", "apps", "golden")
    for entry in sorted(os.listdir(golden)):
        if entry.endswith(".dat"):
            shutil.copy(os.path.join(golden, entry), os.path.join(out, entry))
            runs.append(run(pairstat, out, entry.split(".")[-2], entry))
    # A name in Japanese: the report's first line holds it in code page 932.
    shutil.copy(os.path.join(root, "examples", "sample.txt"), os.path.join(out, "身長と体重.txt"))
    files = ["身長と体重.txt"]
    import random
    rng = random.Random(seed)
    generator = crosscheck.Generator(rng)
    edges = crosscheck.edge_files()
    for case in range(len(edges) + count):
        data = edges[case] if case < len(edges) else generator.data_file()
        name = "edge-%02d.txt" % case if case < len(edges) else "seed%d-%03d.txt" % (seed, case - len(edges))
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        files.append(name)
    for name in files:
        for program in PROGRAMS:
            runs.append(run(pairstat, out, program, name))
    imports = []
    for name, data, columns in CSV_FILES:
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        target = name + ".data"
        args = [pairstat, "import"] + (["--columns", columns] if columns else []) + ["--", name, target]
        done = subprocess.run(args, cwd=out, capture_output=True)
        kept = None
        if os.path.exists(os.path.join(out, target)):
            kept = name + ".data"
            shutil.move(os.path.join(out, target), os.path.join(out, "expected", kept))
        made = {"file": name, "columns": columns, "status": done.returncode,
                "stdout": done.stdout.decode("utf-8", "replace"), "stderr": done.stderr.decode("utf-8", "replace"),
                "data": kept, "runs": []}
        if kept:
            # The data file as the page names it, run as any other.
            shutil.copy(os.path.join(out, "expected", kept), os.path.join(out, data_name(name)))
            made["runs"] = [run(pairstat, out, program, data_name(name)) for program in PROGRAMS]
        imports.append(made)
    with open(os.path.join(out, "cases.json"), "w", encoding="utf-8") as f:
        json.dump({"runs": runs, "imports": imports}, f, ensure_ascii=False, indent=1)
    print("make_cases: %d runs, %d imports in %s" % (len(runs), len(imports), out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
