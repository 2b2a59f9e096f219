// The four decoders and the strict UTF-8 test on hand-picked edge cases. The broad comparison
// with a browser-grade decoder is in golden_vectors_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "files/decoders.hpp"
#include "test_support.hpp"

namespace velumen::files {
namespace {

using testing::bytes_from_hex;
using testing::hex_of;
using testing::utf8;

struct Case {
  const char* input_hex;
  std::string expected;
};

using Decoder = std::string (*)(std::string_view);

void expect_decodes(Decoder decode, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input_hex);
    EXPECT_EQ(hex_of(decode(bytes_from_hex(c.input_hex))), hex_of(c.expected));
  }
}

constexpr char32_t R = 0xFFFD;

TEST(Utf8Decoder, ReplacesEachMaximalIllFormedSubsequenceOnce) {
  expect_decodes(decode_utf8, {
      {"", ""},
      {"41 00 0d 0a", utf8({'A', 0, '\r', '\n'})},
      {"c2 80", utf8({0x80})},
      {"df bf", utf8({0x7FF})},
      {"e0 a0 80", utf8({0x800})},
      {"ed 9f bf", utf8({0xD7FF})},
      {"ee 80 80", utf8({0xE000})},
      {"ef bb bf", utf8({0xFEFF})},  // a mark inside the text is text
      {"f0 90 80 80", utf8({0x10000})},
      {"f4 8f bf bf", utf8({0x10FFFF})},
      // Bytes that never start a sequence.
      {"80", utf8({R})},
      {"bf 41", utf8({R, 'A'})},
      {"c0 80", utf8({R, R})},
      {"c1 bf", utf8({R, R})},
      {"f5 80 80 80", utf8({R, R, R, R})},
      {"fe ff", utf8({R, R})},
      // Overlong forms, surrogates and values above U+10FFFF fail at the second byte.
      {"e0 80 80", utf8({R, R, R})},
      {"e0 9f bf", utf8({R, R, R})},
      {"ed a0 80", utf8({R, R, R})},
      {"ed bf bf", utf8({R, R, R})},
      {"f0 80 80 80", utf8({R, R, R, R})},
      {"f0 8f bf bf", utf8({R, R, R, R})},
      {"f4 90 80 80", utf8({R, R, R, R})},
      // A sequence broken later is one replacement, and the breaking byte starts afresh.
      {"e2 82 41", utf8({R, 'A'})},
      {"f0 9f 98 41", utf8({R, 'A'})},
      {"f0 9f 41", utf8({R, 'A'})},
      {"c2 c2 80", utf8({R, 0x80})},
      {"e2 82 e2 82 ac", utf8({R, 0x20AC})},
      // Cut off by the end: one replacement for what is there.
      {"c2", utf8({R})},
      {"e2 82", utf8({R})},
      {"f0 9f 98", utf8({R})},
      {"41 f4 8f bf", utf8({'A', R})},
      // The classic mixed example: a, then F1 80 80, E1 80, C2 as three faults, b, 80, c, 80 BF, d.
      {"61 f1 80 80 e1 80 c2 62 80 63 80 bf 64", utf8({'a', R, R, R, 'b', R, 'c', R, R, 'd'})},
  });
}

TEST(Utf8Decoder, FaultsInsideLongAsciiRunsAreFoundAtEveryOffset) {
  // The ASCII fast path works in blocks; a fault may sit at any position of a block.
  for (std::size_t at = 0; at < 70; ++at) {
    SCOPED_TRACE(at);
    std::string input(70, 'x');
    input[at] = '\xFF';
    std::string expected(70, 'x');
    expected.replace(at, 1, utf8({R}));
    EXPECT_EQ(decode_utf8(input), expected);
  }
}

TEST(StrictUtf8Test, AcceptsExactlyTheWellFormedSequences) {
  struct Verdict {
    const char* input_hex;
    bool well_formed;
  };
  const Verdict verdicts[] = {
      {"", true},
      {"00", true},
      {"7f", true},
      {"c2 80", true},
      {"e0 a0 80", true},
      {"ed 9f bf", true},
      {"ee 80 80", true},
      {"f0 90 80 80", true},
      {"f4 8f bf bf", true},
      {"80", false},
      {"c0 af", false},        // overlong "/"
      {"c1 bf", false},
      {"e0 9f bf", false},     // overlong
      {"ed a0 80", false},     // surrogate D800
      {"ed bf bf", false},     // surrogate DFFF
      {"f0 8f bf bf", false},  // overlong
      {"f4 90 80 80", false},  // above U+10FFFF
      {"f5 80 80 80", false},
      {"ff", false},
      {"e4 bd", false},        // cut off
      {"e4 bd a0 e5 a5", false},
      {"c4 e3 ba c3", false},  // GB18030 for two Chinese characters
  };
  for (const Verdict& v : verdicts) {
    SCOPED_TRACE(v.input_hex);
    EXPECT_EQ(is_well_formed_utf8(bytes_from_hex(v.input_hex)), v.well_formed);
  }
}

TEST(StrictUtf8Test, LooksAtEveryByteAroundTheAsciiBlocks) {
  const std::string good = utf8({0x4F60});   // three bytes, well-formed
  const std::string cut = good.substr(0, 2);  // a sequence that ends too soon
  for (std::size_t at = 0; at <= 80; ++at) {
    SCOPED_TRACE(at);
    std::string text(80, 'a');
    EXPECT_TRUE(is_well_formed_utf8(std::string(text).insert(at, good)));
    EXPECT_FALSE(is_well_formed_utf8(std::string(text).insert(at, "\x80")));
    EXPECT_FALSE(is_well_formed_utf8(std::string(text).insert(at, "\xED\xA0\x80")));
    EXPECT_FALSE(is_well_formed_utf8(text.substr(0, at) + cut));
  }
}

TEST(StrictUtf8Test, VectorAndPortableVersionsAgree) {
  // Random text from pieces that are valid, broken or cut, at every length across several
  // 32-byte blocks, so faults fall on every position of a block and across block edges.
  const std::vector<std::string> pieces = {
      "a", "0123456789abcdef", "\xC3\xA9", "\xE4\xBD\xA0", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
      "\xEF\xBB\xBF", "\x80", "\xBF", "\xC0\x80", "\xC2", "\xE4\xBD", "\xF0\x9F\x98", "\xED\xA0\x80",
      "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80", "\xFF", std::string(1, '\0')};
  std::uint64_t state = 42;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>(state >> 33);
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = next() % 140;
    // Mostly valid pieces, so that many inputs are well-formed and the rest have one or two faults.
    while (text.size() < length) text += pieces[next() % 100 < 90 ? next() % 7 : next() % pieces.size()];
    ASSERT_EQ(is_well_formed_utf8(text), detail::is_well_formed_utf8_scalar(text)) << hex_of(text);
  }
}

TEST(Utf16Decoders, HandleLoneSurrogatesAndOddLengths) {
  // Little-endian inputs; the big-endian decoder gets the same units with their bytes swapped.
  const std::vector<Case> cases = {
      {"", ""},
      {"41 00", "A"},
      {"00 00", std::string(1, '\0')},
      {"ff fe", utf8({0xFEFF})},  // no mark is removed here
      {"e9 00 60 4f", utf8({0xE9, 0x4F60})},
      {"3d d8 00 de", utf8({0x1F600})},
      {"ff db ff df", utf8({0x10FFFF})},
      // A final odd byte is one replacement.
      {"41", utf8({R})},
      {"41 00 42", utf8({'A', R})},
      // A lead surrogate without a trail: one replacement, the next unit decoded on its own.
      {"3d d8", utf8({R})},
      {"3d d8 41 00", utf8({R, 'A'})},
      {"3d d8 3d d8 00 de", utf8({R, 0x1F600})},
      // A lead surrogate and a single byte at the end are one replacement together.
      {"3d d8 41", utf8({R})},
      // A trail surrogate alone.
      {"00 de", utf8({R})},
      {"00 de 3d d8", utf8({R, R})},
      {"00 de 3d d8 00 de 41 00", utf8({R, 0x1F600, 'A'})},
  };
  expect_decodes(decode_utf16le, cases);
  for (const Case& c : cases) {
    std::string swapped = bytes_from_hex(c.input_hex);
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    SCOPED_TRACE(std::string("big-endian of ") + c.input_hex);
    EXPECT_EQ(hex_of(decode_utf16be(swapped)), hex_of(c.expected));
  }
}

TEST(Utf16Decoders, AsciiBlocksBrokenAtEveryOffset) {
  for (std::size_t at = 0; at < 40; ++at) {
    SCOPED_TRACE(at);
    std::string le, be, expected;
    for (std::size_t i = 0; i < 40; ++i) {
      const char32_t unit = i == at ? 0x00E9 : U'a' + (i % 26);
      le += static_cast<char>(unit & 0xFF);
      le += static_cast<char>(unit >> 8);
      be += static_cast<char>(unit >> 8);
      be += static_cast<char>(unit & 0xFF);
      expected += utf8({unit});
    }
    EXPECT_EQ(decode_utf16le(le), expected);
    EXPECT_EQ(decode_utf16be(be), expected);
  }
}

TEST(Gb18030Decoder, SingleAndTwoByteCodes) {
  expect_decodes(decode_gb18030, {
      {"", ""},
      {"41 7f 00", utf8({'A', 0x7F, 0})},
      {"80", utf8({0x20AC})},  // the one single byte above ASCII with a meaning
      {"ff", utf8({R})},
      {"c4 e3 ba c3", utf8({0x4F60, 0x597D})},
      {"81 40", utf8({0x4E02})},       // the first pointer
      {"81 7e 81 80", utf8({0x4E8A, 0x4E90})},  // around the gap at 7F
      {"fe fe", utf8({0xE4C5})},       // the last pointer
      {"a1 a1", utf8({0x3000})},
      {"a3 a0", utf8({0x3000})},       // the index maps this one to the ideographic space too
      {"a2 e3", utf8({0x20AC})},
      // A lead without a proper trail: an ASCII trail is decoded again, any other is swallowed.
      {"81 7f", utf8({R, 0x7F})},
      {"81 20", utf8({R, ' '})},
      {"81 0a", utf8({R, '\n'})},
      {"81 ff", utf8({R})},
      {"81 ff 41", utf8({R, 'A'})},
      {"81", utf8({R})},
      {"41 fe", utf8({'A', R})},
      {"81 81 40", utf8({0x4E96, '@'})},
  });
}

TEST(Gb18030Decoder, FourByteCodes) {
  expect_decodes(decode_gb18030, {
      {"81 30 81 30", utf8({0x80})},         // pointer 0
      {"81 30 81 39", utf8({0x89})},
      {"81 35 f4 37", utf8({0xE7C7})},       // pointer 7457, the standard's special case
      {"81 35 f4 36", utf8({0x1E3E})},       // pointer 7456
      {"81 35 f4 38", utf8({0x1E40})},       // pointer 7458
      {"84 31 a4 39", utf8({0xFFFF})},       // pointer 39419, the last BMP code
      {"90 30 81 30", utf8({0x10000})},      // pointer 189000
      {"e3 32 9a 35", utf8({0x10FFFF})},     // pointer 1237575, the last code of all
      // Well-shaped but without a code point: one replacement for all four bytes.
      {"84 31 a5 30", utf8({R})},            // pointer 39420
      {"84 31 a5 30 41", utf8({R, 'A'})},
      {"8f 39 fe 39", utf8({R})},            // pointer 188999
      {"e3 32 9a 36", utf8({R})},            // pointer 1237576
      {"fe 39 fe 39", utf8({R})},
  });
}

TEST(Gb18030Decoder, CutAndBrokenFourByteCodes) {
  expect_decodes(decode_gb18030, {
      // Cut off by the end: one replacement for all that is there.
      {"81 30", utf8({R})},
      {"81 30 81", utf8({R})},
      {"41 81 30 81", utf8({'A', R})},
      // A wrong third or fourth byte: one replacement for the lead; decoding resumes at the
      // digit after it, and what follows may form a two-byte code.
      {"81 30 20", utf8({R, '0', ' '})},
      {"81 30 ff 30", utf8({R, '0', R, '0'})},
      {"81 30 81 41", utf8({R, '0', 0x4E04})},
      {"81 30 81 81 30", utf8({R, '0', 0x4E96, '0'})},
      {"81 30 81 ff", utf8({R, '0', R})},
  });
}

TEST(Gb18030Decoder, CodesThatGb18030Of2022MovedOutOfThePrivateUseArea) {
  // Eighteen two-byte codes that older tables mapped to private-use code points.
  expect_decodes(decode_gb18030, {
      {"a6 d9", utf8({0xFE10})}, {"a6 da", utf8({0xFE12})}, {"a6 db", utf8({0xFE11})},
      {"a6 dc", utf8({0xFE13})}, {"a6 dd", utf8({0xFE14})}, {"a6 de", utf8({0xFE15})},
      {"a6 df", utf8({0xFE16})}, {"a6 ec", utf8({0xFE17})}, {"a6 ed", utf8({0xFE18})},
      {"a6 f3", utf8({0xFE19})}, {"fe 59", utf8({0x9FB4})}, {"fe 61", utf8({0x9FB5})},
      {"fe 66", utf8({0x9FB6})}, {"fe 67", utf8({0x9FB7})}, {"fe 6d", utf8({0x9FB8})},
      {"fe 7a", utf8({0x43DD})}, {"fe 8d", utf8({0x499B})}, {"fe 9d", utf8({0x4D18})},
      // The four-byte forms of the same characters still decode to them.
      {"84 31 82 36", utf8({0xFE10})},
  });
}

TEST(Gb18030Decoder, AsciiBlocksBrokenAtEveryOffset) {
  for (std::size_t at = 0; at < 40; ++at) {
    SCOPED_TRACE(at);
    const std::string ascii(40, 'q');
    EXPECT_EQ(decode_gb18030(ascii.substr(0, at) + "\xC4\xE3" + ascii.substr(at)),
              ascii.substr(0, at) + utf8({0x4F60}) + ascii.substr(at));
  }
}

TEST(Decoders, OutputStaysWholeAcrossTheInternalBufferSize) {
  // Far more output than the decoders buffer at once, with multi-byte characters straddling
  // every buffer boundary.
  std::string gb, le, expected;
  for (int i = 0; i < 50000; ++i) {
    gb += "\xC4\xE3" "a";
    le += std::string("\x60\x4F" "a\0", 4);
    expected += utf8({0x4F60, 'a'});
  }
  EXPECT_TRUE(decode_gb18030(gb) == expected);
  EXPECT_TRUE(decode_utf16le(le) == expected);
  EXPECT_TRUE(decode_utf8(expected + "\xFF") == expected + utf8({R}));
}

// ---- What the decoders report as lost -------------------------------------------------------

using CountingDecoder = Decoded (*)(std::string_view);

struct CountingDecoderCase {
  const char* name;
  CountingDecoder decode;
  std::string real_replacement;  // how the encoding writes U+FFFD itself
  bool units;                    // the encoding's pattern counts only at even offsets
};

const CountingDecoderCase kCountingDecoders[] = {
    {"UTF-8", decode_utf8_counted, "\xEF\xBF\xBD", false},
    {"UTF-16 LE", decode_utf16le_counted, "\xFD\xFF", true},
    {"UTF-16 BE", decode_utf16be_counted, "\xFF\xFD", true},
    {"GB18030", decode_gb18030_counted, "\x84\x31\xA4\x37", false},
};

std::size_t replacements_in(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("\xEF\xBF\xBD"); at != std::string_view::npos; at = text.find("\xEF\xBF\xBD", at + 3)) ++count;
  return count;
}

// Whether `input` may hold a U+FFFD of its own (for GB18030 the pattern may also be the tail of
// another character: such inputs are only skipped, never misjudged).
bool may_hold_real_replacement(const CountingDecoderCase& decoder, std::string_view input) {
  for (std::size_t at = input.find(decoder.real_replacement); at != std::string_view::npos;
       at = input.find(decoder.real_replacement, at + 1)) {
    if (!decoder.units || at % 2 == 0) return true;
  }
  return false;
}

TEST(DecoderCounts, EachMalformedSequenceCountsOnceAndARealReplacementNotAtAll) {
  struct Case {
    const char* decoder;
    const char* input_hex;
    std::size_t replaced;
  };
  const Case cases[] = {
      {"UTF-8", "", 0},
      {"UTF-8", "ef bf bd", 0},
      {"UTF-8", "41 ef bf bd ef bf bd", 0},
      {"UTF-8", "ef bf bd ff", 1},
      {"UTF-8", "c0 80", 2},
      {"UTF-8", "e0 80 80", 3},
      {"UTF-8", "ed a0 80", 3},
      {"UTF-8", "f0 90 80", 1},  // cut off by the end: one for all of it
      {"UTF-8", "e2 82 41", 1},
      {"UTF-8", "f4 90 80 80", 4},
      {"UTF-16 LE", "fd ff", 0},
      {"UTF-16 LE", "41", 1},
      {"UTF-16 LE", "00 d8", 1},
      {"UTF-16 LE", "00 d8 00", 1},
      {"UTF-16 LE", "00 d8 41 00", 1},
      {"UTF-16 LE", "00 dc 00 dc", 2},
      {"UTF-16 LE", "3d d8 00 de fd ff", 0},
      {"UTF-16 BE", "ff fd", 0},
      {"UTF-16 BE", "d8 00 00 41", 1},
      {"UTF-16 BE", "dc 00 ff fd 00", 2},
      {"GB18030", "84 31 a4 37", 0},
      {"GB18030", "84 31 a4 39", 0},  // the last pointer of the ranges: U+FFFF
      {"GB18030", "84 31 a5 30", 1},  // well shaped, no code point
      {"GB18030", "e3 32 9a 36", 1},
      {"GB18030", "ff", 1},
      {"GB18030", "81", 1},
      {"GB18030", "81 30", 1},
      {"GB18030", "81 30 81", 1},
      {"GB18030", "81 30 41", 1},  // one for the lead; the digit and the letter are text
      {"GB18030", "81 7f", 1},
      {"GB18030", "80 c4 e3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.decoder) + ": " + c.input_hex);
    const auto* decoder = std::find_if(std::begin(kCountingDecoders), std::end(kCountingDecoders),
                                       [&](const auto& d) { return std::string_view(d.name) == c.decoder; });
    ASSERT_NE(decoder, std::end(kCountingDecoders));
    const Decoded decoded = decoder->decode(bytes_from_hex(c.input_hex));
    EXPECT_EQ(decoded.replaced, c.replaced);
  }
}

// Every input of up to two bytes, and many longer ones built from the bytes where the rules
// change: the count is the number of U+FFFD in the text wherever the input holds none itself.
TEST(DecoderCounts, MatchTheReplacementsInTheTextOverManyInputs) {
  std::vector<std::string> inputs;
  for (int a = 0; a < 256; ++a) {
    inputs.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  const unsigned char edges[] = {0x00, 0x30, 0x39, 0x3A, 0x40, 0x41, 0x7E, 0x7F, 0x80, 0x81, 0x84, 0x8F, 0x90,
                                 0x9F, 0xA0, 0xA4, 0xBD, 0xBF, 0xC0, 0xC2, 0xD8, 0xDB, 0xDC, 0xDF, 0xE0, 0xE3,
                                 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFD, 0xFE, 0xFF};
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int n = 0; n < 200000; ++n) {
    std::string input(3 + next() % 10, '\0');
    for (char& byte : input) byte = static_cast<char>(edges[next() % std::size(edges)]);
    inputs.push_back(std::move(input));
  }
  for (const CountingDecoderCase& decoder : kCountingDecoders) {
    SCOPED_TRACE(decoder.name);
    int differences = 0;
    for (const std::string& input : inputs) {
      if (may_hold_real_replacement(decoder, input)) continue;
      const Decoded decoded = decoder.decode(input);
      if (decoded.replaced != replacements_in(decoded.text) && ++differences <= 5) {
        ADD_FAILURE() << "input " << hex_of(input) << " counted " << decoded.replaced << ", text "
                      << hex_of(decoded.text);
      }
    }
    EXPECT_EQ(differences, 0);
  }
}

TEST(DecoderCounts, TheCountedTextIsTheTextAlone) {
  const std::string input = bytes_from_hex("41 ff c4 e3 00 d8 ef bf bd 81 30");
  EXPECT_EQ(decode_utf8_counted(input).text, decode_utf8(input));
  EXPECT_EQ(decode_utf16le_counted(input).text, decode_utf16le(input));
  EXPECT_EQ(decode_utf16be_counted(input).text, decode_utf16be(input));
  EXPECT_EQ(decode_gb18030_counted(input).text, decode_gb18030(input));
}

}  // namespace
}  // namespace velumen::files
