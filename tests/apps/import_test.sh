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
pairstat: bad.csv:3:2: "abc": 数値ではないので取り込みを止めました。数値にするか、その行を飛ばすなら空のセルか NA にしてください'
if [ $status -eq 1 ] && [ "$(cat err.txt)" = "$want" ] && [ ! -s out.txt ] && [ ! -e bad.txt ]; then
  pass
else
  fail "bad field: status $status, stderr: $(cat err.txt)"
fi
# A column that is not there is the range failure.
"$pairstat" import --columns 1,4 book.csv four.txt 2>err.txt; status=$?
[ $status -eq 1 ] && [ "$(sed -n 2p err.txt)" = "pairstat: book.csv: 列 4 はありません (3 列です)" ] && pass ||
  fail "no such column: status $status, stderr: $(cat err.txt)"

# R's write.csv (tests/apps/r_csv, made by make.R there): the row names are
# left out and the first two numeric columns taken, so momentpair's report
# gives R's figures, each to the report's five decimals. The figures, from R:
#   mean(cars$speed), mean(cars$dist), sd(cars$speed), sd(cars$dist), cor(cars$speed, cars$dist)
#   and the same for women$height, women$weight and for mtcars$mpg, mtcars$cyl.
r_csv=$(dirname "$(realpath "$0")")/r_csv
while read -r name pairs mean_x mean_y sd_x sd_y r; do
  out=$("$pairstat" import "$r_csv/$name.csv" "$name.txt" 2>err.txt) && "$pairstat" moment "$name.txt" "$name-report.txt" 2>>err.txt
  status=$?
  want_out="$name.txt: $pairs 組、終わりの値 -99 (1 列目は行の名前なので使いませんでした)"
  figures=$(iconv -f CP932 -t UTF-8 "$name-report.txt" 2>/dev/null |
    sed -n -e 's/^平均値(X) *= *//p' -e 's/^平均値(Y) *= *//p' -e 's/^標準偏差(不偏)(X) *= *//p' \
      -e 's/^標準偏差(不偏)(Y) *= *//p' -e 's/^相関係数 *= *//p' | tr -d '\r' | tr '\n' ' ')
  # The report's five decimals are R's figure rounded: within half their unit.
  if [ $status -eq 0 ] && [ "$out" = "$want_out" ] &&
    awk -v got="$figures" -v want="$mean_x $sd_x $mean_y $sd_y $r" 'BEGIN {
      n = split(got, g, " "); split(want, w, " "); if (n != 5) exit 1
      for (i = 1; i <= 5; i++) { d = g[i] - w[i]; if (d < 0) d = -d; if (d > 0.0000050001) exit 1 }
    }'; then
    pass
  else
    fail "R's $name.csv: status $status, stdout: $out, figures: $figures, stderr: $(cat err.txt)"
  fi
done <<'TABLE'
cars 50 15.4 42.98 5.28764443523478 25.76937749202589 0.80689490068921
women 15 65 136.733333333333320 4.472135954999580 15.498694261437761 0.995494767784216
mtcars 32 20.090625 6.1875 6.026948052089104 1.785921646946544 -0.852161959426613
TABLE

# The summary is checked as it is written: a full standard output fails.
if [ -w /dev/full ]; then
  "$pairstat" import book.csv full.txt >/dev/full 2>err.txt; status=$?
  [ $status -eq 1 ] && [ "$(cat err.txt)" = "pairstat: I/O ｴﾗｰ (112)
pairstat: 標準出力: ディスクがいっぱいです。空きを作るか、別の場所に書いてください" ] && pass ||
    fail "summary to a full disk: status $status, stderr: $(cat err.txt)"
fi

# A spreadsheet of 64 MB is taken in within about 200 MB of address space:
# the import keeps the file and the two columns it takes, not every field
# (a row of 64 M empty fields, rows of text in other columns).
{
  printf 'a,b,c\n1,2,x\n3,4,y\n'
  head -c $((32 * 1024 * 1024)) /dev/zero | tr '\0' ','
  printf '\n'
  yes ',,text' | head -c $((31 * 1024 * 1024))
} >big.csv
# A sanitizer's shadow memory takes far more address space than any limit.
if ! ldd "$pairstat" 2>/dev/null | grep -q libasan; then
  out=$( (ulimit -v 220000 && "$pairstat" import big.csv big.txt) 2>err.txt); status=$?
  [ $status -eq 0 ] && [[ "$out" == "big.txt: 2 組、終わりの値 -99 (空のセルか NA の "*" 行は飛ばしました)" ]] && pass ||
    fail "64 MB under a 220 MB limit: status $status, stdout: $out, stderr: $(cat err.txt)"
fi
# More than 64 MB is refused before more is read: /dev/zero as the spreadsheet.
out=$(timeout 60 "$pairstat" import /dev/zero zero.txt 2>err.txt); status=$?
[ $status -eq 1 ] && [ "$(sed -n 2p err.txt)" = "pairstat: /dev/zero: ファイルが大きすぎます (64 MB まで)。必要な行と列だけにしてください" ] &&
  pass || fail "/dev/zero as a spreadsheet: status $status, stderr: $(cat err.txt)"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
