#include "rank/ranks.h"

#include "core/extended.h"

namespace pairstat {
namespace {

TStoredReal& RankOf(TPairRecord& record, Key key) { return key == Key::X ? record.RankX : record.RankY; }

}  // namespace

bool TiedWith(const TRecordTable& table, int n, Key key, int s, int j) {
  static const Extended kTolerance = Extended::FromDecimal("1e-6");
  if (j >= n) return false;
  const Extended first = KeyOf(table[s], key);
  const Extended next = KeyOf(table[j + 1], key);
  return Abs(first - next) <= kTolerance * (Abs(first) + Abs(next));
}

void AssignAverageRanks(TRecordTable& table, int n, Key key) {
  int s = 1;
  do {
    int e = s;
    while (TiedWith(table, n, key, s, e)) e = e + 1;
    const TStoredReal rank((s + e) * Extended(0.5));
    for (int i = s; i <= e; ++i) RankOf(table[i], key) = rank;
    s = e + 1;
  } while (s <= n);
}

TStoredReal RankCorrelation(const TRecordTable& table, int n) {
  const TStoredReal m((n + 1) * Extended(0.5));
  TStoredReal sxy;
  TStoredReal sxx;
  TStoredReal syy;
  for (int i = 1; i <= n; ++i) {
    const Extended dx = Extended(table[i].RankX) - m;
    const Extended dy = Extended(table[i].RankY) - m;
    sxy = TStoredReal(sxy + dx * dy);
    sxx = TStoredReal(sxx + Square(dx));
    syy = TStoredReal(syy + Square(dy));
  }
  return TStoredReal(sxy / Sqrt(Extended(sxx) * syy));
}

}  // namespace pairstat
