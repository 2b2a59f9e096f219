// Build-time generator: turns the WHATWG index files for gb18030 into C++ arrays.
//
//   generate-gb18030-tables INDEX_FILE RANGES_FILE OUTPUT_CPP
//
// Both inputs are "pointer<TAB>0xCODE..." lines with '#' comments. The index must list every
// pointer of the two-byte area exactly once and in order; the ranges must be sorted. Anything
// else stops the build rather than producing a decoder with holes in it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kTwoByteCount = 126 * 190;  // leads 0x81..0xFE, 190 trails each

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "generate-gb18030-tables: " << why << "\n";
  std::exit(1);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> read_pairs(const char* path) {
  std::ifstream in(path);
  if (!in) fail(std::string("cannot open ") + path);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::uint64_t pointer = 0;
    std::string code;
    if (!(fields >> pointer >> code) || code.size() < 3 || code.compare(0, 2, "0x") != 0) {
      fail(std::string(path) + ":" + std::to_string(number) + ": malformed line");
    }
    char* rest = nullptr;
    unsigned long value = std::strtoul(code.c_str() + 2, &rest, 16);
    if (*rest != '\0' || value > 0x10FFFF || pointer > 0xFFFFFFFFu) {
      fail(std::string(path) + ":" + std::to_string(number) + ": bad value");
    }
    pairs.emplace_back(static_cast<std::uint32_t>(pointer), static_cast<std::uint32_t>(value));
  }
  return pairs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) fail("usage: generate-gb18030-tables INDEX_FILE RANGES_FILE OUTPUT_CPP");
  const auto index = read_pairs(argv[1]);
  const auto ranges = read_pairs(argv[2]);

  if (index.size() != kTwoByteCount) fail("index has " + std::to_string(index.size()) + " entries");
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (index[i].first != i) fail("index pointer " + std::to_string(i) + " missing or out of order");
    // The two-byte decoder stores BMP code points above ASCII only.
    if (index[i].second < 0x80 || index[i].second > 0xFFFF) fail("index code point out of range");
  }
  if (ranges.empty() || ranges.front().first != 0) fail("ranges must start at pointer 0");
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].first <= ranges[i - 1].first || ranges[i].second <= ranges[i - 1].second) {
      fail("ranges are not sorted");
    }
  }

  std::ostringstream out;
  out << "// Generated from index-gb18030.txt and index-gb18030-ranges.txt; do not edit.\n"
         "#include \"files/gb18030_tables.hpp\"\n\n"
         "namespace velumen::files::gb18030 {\n\n"
         "const std::uint16_t kIndex[kIndexSize] = {";
  for (std::size_t i = 0; i < index.size(); ++i) {
    out << (i % 12 == 0 ? "\n   " : "") << " 0x" << std::hex << index[i].second << std::dec << ",";
  }
  out << "\n};\n\nconst RangeEntry kRanges[] = {";
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    out << (i % 6 == 0 ? "\n   " : "") << " {" << ranges[i].first << ", 0x" << std::hex
        << ranges[i].second << std::dec << "},";
  }
  out << "\n};\n\nconst std::size_t kRangesSize = " << ranges.size()
      << ";\n\n}  // namespace velumen::files::gb18030\n";

  std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
  if (!file) fail(std::string("cannot write ") + argv[3]);
  file << out.str();
  if (!file.flush()) fail(std::string("cannot write ") + argv[3]);
  return 0;
}
