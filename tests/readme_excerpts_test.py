"""readme_excerpts_test.py SOURCE_DIR: every report excerpt that README.md or
a page in docs/ quotes comes from the example report it names, so that its
figures cannot go stale, and every relative link of those pages leads to a
file of the tree.

An excerpt is a fenced block right after a line
    <!-- excerpt of examples/NAME -->
Its lines, decoded from the report's Shift_JIS and split at its CR LF, must
appear in the report in that order; a line "..." stands for lines left out,
and the lines between two of them must follow one another in the report. A
fenced block that holds a report line ("データファイル = " or a
coefficient) without such a marker fails too. A link is checked up to its
"#"; addresses with a scheme (https:, mailto:) are left alone.
"""
import pathlib
import re
import sys

source = pathlib.Path(sys.argv[1])
pages = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
marker = re.compile(r"^<!-- excerpt of (examples/\S+) -->$")
link = re.compile(r"\]\(([^)\s]+)\)")
failures = []
excerpts = 0


def report_lines(name):
    data = (source / name).read_bytes()
    assert data.endswith(b"\r\n") and b"\n" not in data.replace(b"\r\n", b""), f"{name} is not CR LF text"
    return data.decode("cp932").split("\r\n")[:-1]


def check(where, name, block):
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
            failures.append(f"{where}: these lines are not in {name} (in this order, after line {at}):\n  "
                            + "\n  ".join(run))
            return
        at = found + len(run)


def check_links(page, text):
    for number, line in enumerate(text, 1):
        for target in link.findall(line):
            if re.match(r"^[a-z]+:", target) or target.startswith("#"):
                continue
            path = target.split("#", 1)[0]
            if not (page.parent / path).exists():
                failures.append(f"{page.relative_to(source)}:{number}: the link {target} leads nowhere")


for page in pages:
    text = page.read_text(encoding="utf-8").split("\n")
    name = page.relative_to(source)
    check_links(page, text)
    i = 0
    while i < len(text):
        if text[i].startswith("```"):
            start = i
            i += 1
            while i < len(text) and not text[i].startswith("```"):
                i += 1
            block = text[start + 1:i]
            named = marker.match(text[start - 1]) if start > 0 else None
            if named:
                excerpts += 1
                check(f"{name}:{start + 1}", named.group(1), block)
            elif any("データファイル = " in line or "相関係数" in line for line in block):
                failures.append(f"{name}:{start + 1}: a report excerpt without '<!-- excerpt of examples/... -->' above it")
        i += 1

if excerpts == 0:
    failures.append("README.md and docs/ quote no marked report excerpt")
for failure in failures:
    print("FAIL", failure)
if not failures:
    print(f"{excerpts} report excerpts in {len(pages)} pages match examples/; every link leads to a file")
sys.exit(1 if failures else 0)
