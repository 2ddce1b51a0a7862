#pragma once

#include <string>

#include "core/file_access.h"
#include "core/pair_table.h"
#include "core/run_driver.h"
#include "moment/moment_stage.h"
#include "rank/rank_stage.h"

// What each deliverable is made of: its pair table (the type), its
// statistics stage and its report lines. The run driver knows none of them;
// these records are where a stage meets it.

namespace pairstat {

inline const Deliverable<TRecordTable> kRankpairDeliverable{
    .StatisticsStage = RankSummary,
    .layout = kRankLayout,
};

inline const Deliverable<TParallelTable> kMomentpairDeliverable{
    .StatisticsStage = MomentSummary,
    .layout = kMomentLayout,
};

// One run of each deliverable on the real files.
inline RunResult RunRankpair(const std::string& input_path, const std::string& output_path, RunCallbacks& callbacks) {
  DiskFileSystem disk;
  return Run(kRankpairDeliverable, disk, input_path, output_path, callbacks);
}

inline RunResult RunMomentpair(const std::string& input_path, const std::string& output_path, RunCallbacks& callbacks) {
  DiskFileSystem disk;
  return Run(kMomentpairDeliverable, disk, input_path, output_path, callbacks);
}

}  // namespace pairstat
