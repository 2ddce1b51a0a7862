#!/usr/bin/env bash
# import_test.sh PAIRSTAT: `pairstat import` as a user runs it: a spreadsheet
# file becomes a data file whose report is that of the same numbers typed by
# hand; a bad field fails with its message line, then its line and column.
set -u
pairstat=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
passed=0 failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL $*"; }

# A spreadsheet's export: UTF-8 with a byte-order mark, quotes, CR LF, an
# empty cell and an NA, and a third column.
printf '\xEF\xBB\xBF"身長","体重","メモ"\r\n162.5,55.2,a\r\n"170.1",63.8,b\r\n158.0,,c\r\nNA,60,d\r\n181.3,77.0,"e, f"\r\n' > book.csv
printf 'typed by hand\r\n身長  体重\r\n-99\r\n162.5 55.2\r\n170.1 63.8\r\n181.3 77.0\r\n-99\r\n' > typed.txt
out=$("$pairstat" import book.csv data.txt 2>err.txt); status=$?
if [ $status -eq 0 ] && [ ! -s err.txt ] && [ "$out" = "data.txt: 3 組、終わりの値 -99 (空のセルか NA の 2 行は飛ばしました)" ]; then
  pass
else
  fail "import: status $status, stdout: $out, stderr: $(cat err.txt)"
fi
[ "$(sed -n 2p data.txt | iconv -f CP932 -t UTF-8)" = $'身長  体重\r' ] && pass || fail "headings: $(sed -n 2p data.txt | od -c)"
for mode in rank moment; do
  cp typed.txt same.txt && "$pairstat" $mode same.txt typed-report.txt &&
    cp data.txt same.txt && "$pairstat" $mode same.txt imported-report.txt &&
    cmp -s typed-report.txt imported-report.txt && pass || fail "$mode report differs from the typed one"
done

# Columns by name, and from the third column on.
"$pairstat" import --columns 体重,身長 book.csv swapped.txt >/dev/null && [ "$(sed -n 4p swapped.txt)" = $'55.2 162.5\r' ] &&
  pass || fail "columns by name: $(sed -n 4p swapped.txt)"

# A field that is not a number: the message line, then where.
printf 'a,b\n1,2\n3,abc\n' > bad.csv
"$pairstat" import bad.csv bad.txt >out.txt 2>err.txt; status=$?
want='pairstat: 入力値が数値ではありません.
pairstat: bad.csv:3:2: "abc": 数値ではありません。数値にするか、空のセルか NA にしてください (その行は飛ばします)'
if [ $status -eq 1 ] && [ "$(cat err.txt)" = "$want" ] && [ ! -s out.txt ] && [ ! -e bad.txt ]; then
  pass
else
  fail "bad field: status $status, stderr: $(cat err.txt)"
fi
# A column that is not there is the range failure.
"$pairstat" import --columns 1,4 book.csv four.txt 2>err.txt; status=$?
[ $status -eq 1 ] && [ "$(sed -n 2p err.txt)" = "pairstat: book.csv: 列 4 はありません (3 列です)" ] && pass ||
  fail "no such column: status $status, stderr: $(cat err.txt)"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
