#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace pairstat::bench {

// A data file of `pairs` random pairs with 2 to 6 decimals, CR LF line
// ends, closed by -99; the same bytes on every run.
inline std::string RandomDataFile(int pairs, std::uint32_t seed = 1) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(0, 999999);
  std::string file = "benchmark data\r\nx y\r\n-99\r\n";
  for (int i = 0; i < pairs; ++i) {
    file += std::to_string(value(random)) + "." + std::to_string(value(random) % 100) + " " +
            std::to_string(value(random) % 1000) + "." + std::to_string(value(random)) + "\r\n";
  }
  return file + "-99\r\n";
}

}  // namespace pairstat::bench
