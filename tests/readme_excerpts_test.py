"""readme_excerpts_test.py SOURCE_DIR: every report excerpt that README.md
quotes comes from the example report it names, so that its figures cannot go
stale.

An excerpt is a fenced block right after a line
    <!-- excerpt of examples/NAME -->
Its lines, decoded from the report's Shift_JIS and split at its CR LF, must
appear in the report in that order; a line "..." stands for lines left out,
and the lines between two of them must follow one another in the report. A
fenced block that holds a report line ("データファイル = " or a
coefficient) without such a marker fails too.
"""
import pathlib
import re
import sys

source = pathlib.Path(sys.argv[1])
readme = (source / "README.md").read_text(encoding="utf-8").split("\n")
marker = re.compile(r"^<!-- excerpt of (examples/\S+) -->$")
failures = []
excerpts = 0


def report_lines(name):
    data = (source / name).read_bytes()
    assert data.endswith(b"\r\n") and b"\n" not in data.replace(b"\r\n", b""), f"{name} is not CR LF text"
    return data.decode("cp932").split("\r\n")[:-1]


def check(name, block, line_number):
    lines = report_lines(name)
    at = 0
    runs = [[]]
    for line in block:
        if line == "...":
            runs.append([])
        else:
            runs[-1].append(line)
    for run in runs:
        if not run:
            continue
        found = next((i for i in range(at, len(lines) - len(run) + 1) if lines[i:i + len(run)] == run), None)
        if found is None:
            failures.append(f"README.md:{line_number}: these lines are not in {name} (in this order, after line {at}):\n  "
                            + "\n  ".join(run))
            return
        at = found + len(run)


i = 0
while i < len(readme):
    if readme[i].startswith("```"):
        start = i
        i += 1
        while i < len(readme) and not readme[i].startswith("```"):
            i += 1
        block = readme[start + 1:i]
        named = marker.match(readme[start - 1]) if start > 0 else None
        if named:
            excerpts += 1
            check(named.group(1), block, start + 1)
        elif any("データファイル = " in line or "相関係数" in line for line in block):
            failures.append(f"README.md:{start + 1}: a report excerpt without '<!-- excerpt of examples/... -->' above it")
    i += 1

if excerpts == 0:
    failures.append("README.md quotes no marked report excerpt")
for failure in failures:
    print("FAIL", failure)
if not failures:
    print(f"{excerpts} report excerpts in README.md match examples/")
sys.exit(1 if failures else 0)
