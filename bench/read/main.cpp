// The host's own share of a file read: read_and_decode of each file, median of several runs in
// milliseconds, one line per file ("<ms> <path>"). bench/pipeline/read.bench.ts prints these
// beside the time the page waits for the same files.
//
//   bench-read-decode RUNS PATH...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files/read_and_decode.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: bench-read-decode RUNS PATH...\n", stderr);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  for (int file = 2; file < argc; ++file) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const auto decoded = velumen::files::read_and_decode(argv[file]);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      if (!decoded) {
        std::fprintf(stderr, "%s: %s\n", argv[file], decoded.error().c_str());
        return 1;
      }
      times.push_back(took.count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    std::printf("%.2f %s\n", times[runs / 2], argv[file]);
  }
  return 0;
}
