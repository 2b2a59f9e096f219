// Compares the decoders with vectors produced by a browser-grade TextDecoder
// (golden/decoder_vectors.tsv, made by golden/generate_vectors.mjs).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/decoders.hpp"
#include "test_support.hpp"

namespace velumen::files {
namespace {

using testing::bytes_from_hex;
using testing::hex_of;

// Runs each decoder over stored pairs of input and expected output. The tab-separated file is
// parsed on first use into groups by encoding name, and the tests share that one copy. The
// little-endian group also serves the big-endian decoder, with its byte pairs swapped.
struct Vector {
  std::string input;
  std::string expected;
};

std::map<std::string, std::vector<Vector>> load_vectors() {
  // If the file cannot be opened the loop never runs and the map stays empty, which the lookups in
  // the tests then report.
  std::ifstream in(std::string(VELUMEN_SOURCE_DIR) + "/tests/host/files/golden/decoder_vectors.tsv");
  std::map<std::string, std::vector<Vector>> vectors;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    // A field that is absent or empty stays an empty string, so an empty input is a valid vector.
    std::string encoding, input, expected;
    std::getline(fields, encoding, '\t');
    std::getline(fields, input, '\t');
    std::getline(fields, expected, '\t');
    vectors[encoding].push_back({bytes_from_hex(input), bytes_from_hex(expected)});
  }
  return vectors;
}

const std::map<std::string, std::vector<Vector>>& vectors() {
  static const auto loaded = load_vectors();
  return loaded;
}

// Reports the first few differences in full rather than thousands of lines.
void expect_all_match(const std::string& encoding, std::string (*decode)(std::string_view),
                      bool swap_to_big_endian = false) {
  const auto found = vectors().find(encoding);
  // Has to be an ASSERT, because going on would dereference the end iterator.
  ASSERT_NE(found, vectors().end()) << "no vectors for " << encoding << " (is the file there?)";
  int differences = 0;
  for (const Vector& v : found->second) {
    std::string input = v.input;
    if (swap_to_big_endian) {
      // A final odd byte stays where it is: 41 00 42 becomes 00 41 42.
      for (std::size_t i = 0; i + 1 < input.size(); i += 2) std::swap(input[i], input[i + 1]);
    }
    const std::string actual = decode(input);
    // The counter moves only on a mismatch. From the sixth on, differences are counted but not
    // printed, and the total is checked at the end.
    if (actual != v.expected && ++differences <= 5) {
      ADD_FAILURE() << encoding << " input " << hex_of(input) << "\n  expected " << hex_of(v.expected)
                    << "\n  actual   " << hex_of(actual);
    }
  }
  EXPECT_EQ(differences, 0) << "vectors that differ";
}

TEST(GoldenVectors, Gb18030) { expect_all_match("gb18030", decode_gb18030); }
TEST(GoldenVectors, Utf8) { expect_all_match("utf-8", decode_utf8); }
TEST(GoldenVectors, Utf16Le) { expect_all_match("utf-16le", decode_utf16le); }
// The same units with their bytes swapped must decode the same way big-endian.
TEST(GoldenVectors, Utf16BeFromSwappedPairs) { expect_all_match("utf-16le", decode_utf16be, true); }

TEST(GoldenVectors, StrictTestAgreesWithTheReplacingDecoder) {
  // Input is well-formed exactly when the browser's decoder gives it back unchanged.
  const auto found = vectors().find("utf-8");
  ASSERT_NE(found, vectors().end());
  for (const Vector& v : found->second) {
    // Each fault is decoded to U+FFFD, which alters the bytes, while a U+FFFD already in the input
    // comes back as it was and counts as well-formed.
    EXPECT_EQ(is_well_formed_utf8(v.input), v.input == v.expected) << hex_of(v.input);
    EXPECT_EQ(detail::is_well_formed_utf8_scalar(v.input), v.input == v.expected) << hex_of(v.input);
  }
}

}  // namespace
}  // namespace velumen::files
