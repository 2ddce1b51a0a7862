// Spreadsheet import on arbitrary bytes: it never crashes or hangs, it ends
// with a data file or a RunFailure whose detail names the file, and a data
// file it writes reads back through the data reader as exactly the pairs it
// counted, every x above its end value and nothing left out after them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/csv_import.h"
#include "core/data_reader.h"
#include "core/memory_files.h"
#include "core/pair_table.h"
#include "core/run_failure.h"

namespace pairstat::fuzzing {
namespace {

void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

void CheckImport(std::string_view bytes, const CsvColumns& columns) {
  CsvImport done;
  try {
    done = ImportCsv(bytes, "fuzz.csv", columns);
  } catch (const RunFailure& failure) {
    Require(!failure.detail() || failure.detail()->file == "fuzz.csv", "a detail names another file");
    return;
  }
  Require(done.pairs >= 2 && done.pairs < SlotLimit, "a pair count a data file cannot hold");
  MemoryFileSystem files;
  files.Put("data.txt", done.data);
  const std::unique_ptr<DataSource> source = files.OpenData("data.txt");
  DataReader reader(*source);
  reader.SkipHeadings();
  auto table = std::make_unique<TParallelTable>();
  const int n = reader.ReadPairs(*table);
  Require(n == done.pairs, "the data file reads another number of pairs");
  for (int i = 1; i <= n; ++i) Require(table->X(i) > reader.EndValue(), "an x at or below the end value");
  Require(!reader.LeftOut().has_value(), "the data file leaves pairs out");
}

}  // namespace
}  // namespace pairstat::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using pairstat::CsvColumns;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)[&] {
    try {
      return pairstat::CsvShapeOf(bytes).columns;
    } catch (const pairstat::RunFailure&) {
      return 0;
    }
  }
  ();
  pairstat::fuzzing::CheckImport(bytes, CsvColumns{});
  pairstat::fuzzing::CheckImport(bytes, CsvColumns{"2", "1"});
  pairstat::fuzzing::CheckImport(bytes, CsvColumns{"a", "b"});
  return 0;
}
