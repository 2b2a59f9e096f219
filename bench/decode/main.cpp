// Decoding throughput on 100 MB inputs, ours beside ICU and glibc iconv, with memcpy as the
// ceiling. Figures are GB/s of input (1 GB = 1e9 bytes), best of several runs.
//
//   bench-decode [MEGABYTES]
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "files/decoders.hpp"
#include "files/large_buffers.hpp"
#include "files/read_and_decode.hpp"

namespace {

using velumen::files::decode_file_bytes;
using velumen::files::decode_gb18030;
using velumen::files::decode_utf16le;
using velumen::files::is_well_formed_utf8;

// The seed is fixed and every builder draws from this one generator, so equal sizes give equal
// inputs from run to run. An extra draw in one builder shifts the content of all inputs built
// after it.
std::mt19937_64 rng(20240918);
// The upper bound is inclusive, so below(10) gives 0 to 9. n must be at least 1, because 0 - 1
// wraps round to the largest size_t.
std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }

// English Markdown with the odd typographic character, accent, CJK word or emoji: about one
// non-ASCII character every 60 to 100 bytes, as in real notes.
std::string markdown_like(std::size_t size) {
  static const char* words[] = {"the", "editor", "keeps", "every", "document", "in", "a", "tab",
                                "and", "saves", "it", "after", "change", "markdown", "preview",
                                "with", "math", "file", "text", "line", "of", "code", "is", "to"};
  // Each entry consists of whole UTF-8 sequences, two to six bytes in all, so appending one never
  // leaves a partial character.
  static const char* rare[] = {"\xC3\xA9", "\xE2\x80\x94", "\xE2\x80\x9C", "\xE2\x80\x9D",
                               "\xE2\x80\x99", "\xE2\x80\xA6", "\xE4\xB8\xAD\xE6\x96\x87",
                               "\xF0\x9F\x98\x80", "\xC3\xBC", "\xC2\xB0"};
  std::string out;
  out.reserve(size + 256);
  while (out.size() < size) {
    // Three lines in ten get a prefix, and the rest start straight with words.
    switch (below(10)) {
      case 0: out += "## Section "; break;
      case 1: out += "- "; break;
      case 2: out += "```cpp\nint main() { return 0; }\n```\n"; break;
      default: break;
    }
    const std::size_t words_in_line = 6 + below(12);
    for (std::size_t i = 0; i < words_in_line; ++i) {
      out += words[below(std::size(words))];
      // A word with its space averages about 5 bytes and the occasional link adds under 2 more, so
      // one word in 12 puts these roughly 80 bytes apart.
      if (below(12) == 0) out += rare[below(std::size(rare))];
      if (below(20) == 0) out += " [link](https://example.org/page)";
      out += i + 1 < words_in_line ? " " : ".\n";
    }
    if (below(4) == 0) out += "\n";
  }
  // The last line usually runs past size. The cut can split a sequence of up to four bytes, so the
  // loop below removes at most three.
  out.resize(size);
  while (!is_well_formed_utf8(out)) out.pop_back();  // do not end inside a character
  return out;
}

// Chinese prose in GB18030: common characters, full-width punctuation, short lines with the odd
// bit of Markdown and ASCII.
std::string chinese_gb18030(std::size_t size) {
  static const char* punctuation[] = {"\xA3\xAC", "\xA1\xA3", "\xA1\xB0", "\xA1\xB1", "\xA3\xBA"};
  std::string out;
  out.reserve(size + 64);
  while (out.size() < size) {
    if (below(8) == 0) out += "## ";
    const std::size_t characters = 20 + below(40);
    for (std::size_t i = 0; i < characters; ++i) {
      if (below(10) == 0) {
        out += punctuation[below(std::size(punctuation))];
      } else if (below(40) == 0) {
        out += "2024";
      } else {
        // Lead bytes run from 0xB0 to 0xD6 and trail bytes from 0xA1 to 0xFE. Lead 0xD7 is left
        // out because its last few trail bytes have no character in GB2312, the set this range
        // comes from.
        out += static_cast<char>(0xB0 + below(0xD7 - 0xB0));
        out += static_cast<char>(0xA1 + below(0xFE - 0xA1 + 1));
      }
    }
    out += "\n";
  }
  out.resize(size & ~std::size_t{1});
  if (static_cast<unsigned char>(out.back()) >= 0x80) out.back() = '\n';  // no cut character
  return out;
}

std::string utf16le_with_mark(const std::string& utf8) {
  // UTF-16 never needs more units than UTF-8 needs bytes: one to three bytes become one unit, four
  // bytes become two. The extra unit leaves room for the terminating zero.
  std::vector<UChar> units(utf8.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "u_strFromUTF8: %s\n", u_errorName(status));
    std::exit(1);
  }
  std::string out("\xFF\xFE", 2);
  for (int32_t i = 0; i < length; ++i) {
    // Low byte first whatever the machine's own order: unit 0x4E2D is written as 2D 4E.
    out += static_cast<char>(units[i] & 0xFF);
    out += static_cast<char>(units[i] >> 8);
  }
  return out;
}

// An output buffer for the peers, given the same huge-page hint as our own results, so that
// page faults weigh the same on both sides.
std::string output_buffer(std::size_t size) {
  // The reservation comes before resize because resize writes zeros and so touches the pages. The
  // peers call this inside their timed work, so allocating and filling the buffer count towards
  // their time.
  std::string buffer;
  velumen::files::reserve_large(buffer, size);
  buffer.resize(size);
  return buffer;
}

// Best time of `runs` calls, in GB/s of `bytes`; `setup` runs before each call, untimed.
double measure(std::size_t bytes, int runs, const std::function<void()>& work,
               const std::function<void()>& setup = [] {}) {
  // Larger than any real run, so the first one replaces it. The minimum is kept because
  // interruptions by other work can only lengthen a run.
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    setup();
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  // For example, 100,000,000 bytes in 0.05 s gives 2 GB/s.
  return static_cast<double>(bytes) / best / 1e9;
}

// Keeps results alive so the work is not optimised away, and lets outputs be compared.
std::size_t sink_size = 0;

// Converts the whole input to UTF-8 by way of UTF-16, opening and closing both converters within
// the call. ICU calls do nothing once status holds a failure, so the single check after closing
// covers both opens and the conversion.
std::optional<std::string> icu_convert(const char* from, const std::string& input) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* source = ucnv_open(from, &status);
  UConverter* target = ucnv_open("UTF-8", &status);
  // A two-byte GB18030 character becomes at most three bytes of UTF-8, so twice the input leaves
  // room to spare.
  std::string out = output_buffer(input.size() * 2 + 16);
  std::vector<UChar> pivot(1 << 16);
  // Both pivot pointers start at the beginning, which marks the pivot as empty. ICU fills and
  // drains it repeatedly, so 65,536 units serve an input of any length.
  UChar* pivot_source = pivot.data();
  UChar* pivot_target = pivot.data();
  char* out_ptr = out.data();
  const char* in_ptr = input.data();
  // The two true arguments are reset and flush: the call starts from a clean state and treats the
  // end of the input as the end of the text, so a character cut off there is not held back for a
  // later call.
  ucnv_convertEx(target, source, &out_ptr, out.data() + out.size(), &in_ptr, input.data() + input.size(),
                 pivot.data(), &pivot_source, &pivot_target, pivot.data() + pivot.size(), true, true,
                 &status);
  ucnv_close(source);
  ucnv_close(target);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(out_ptr - out.data()));
  return out;
}

std::optional<std::string> iconv_convert(const char* from, const std::string& input) {
  // iconv_open takes the target encoding first and the source second.
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out = output_buffer(input.size() * 2 + 16);
  // glibc declares the input pointer without const, though iconv only reads through it.
  char* in_ptr = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  // iconv moves both pointers and lowers both counts as it goes. Success returns a count of
  // irreversible conversions, so only -1 means failure.
  const std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

bool icu_valid_utf8(const std::string& input) {
  const auto* s = reinterpret_cast<const uint8_t*>(input.data());
  const auto length = static_cast<int64_t>(input.size());
  int64_t i = 0;
  while (i < length) {
    UChar32 c;
    // U8_NEXT moves i past one sequence and sets c negative when it is ill-formed, so the scan
    // stops at the first error.
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::optional<std::string> icu_utf16le(const std::string& input) {
  // The units after the mark, read in place (this machine is little-endian).
  const auto* units = reinterpret_cast<const UChar*>(input.data() + 2);
  const auto count = static_cast<int32_t>((input.size() - 2) / 2);
  // One two-byte unit becomes at most three bytes and a four-byte surrogate pair becomes four, so
  // twice the input is enough even when units are replaced.
  std::string out = output_buffer(input.size() * 2);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Unpaired surrogates become U+FFFD here instead of failing the conversion.
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, units, count, 0xFFFD,
                     nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// A negative figure means that there is no measurement and prints as a dash.
void row(const char* name, double ours, double icu, double iconv_figure, const char* note = "") {
  auto figure = [](double v) {
    // printf reads three figures at once, so each needs its own buffer until the line is printed.
    // Four slots used in turn keep them apart.
    static char text[4][16];
    static int slot = 0;
    char* out = text[slot++ % 4];
    if (v < 0) std::snprintf(out, 16, "%8s", "-");
    else std::snprintf(out, 16, "%8.2f", v);
    return out;
  };
  std::printf("%-44s %s %s %s  %s\n", name, figure(ours), figure(icu), figure(iconv_figure), note);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  // Decimal megabytes, to match the GB of 1e9 bytes used in the rates.
  const std::size_t size = megabytes * 1000 * 1000;
  const int runs = 5;

  std::printf("building inputs of %zu MB...\n", megabytes);
  const std::string markdown = markdown_like(size);
  const std::string chinese_gb = chinese_gb18030(size);
  // Our own decoder supplies this input, untimed. It is up to half as large again as the GB18030
  // bytes, so the validation rates divide by its own size.
  const std::string chinese_utf8 = decode_gb18030(chinese_gb);
  // Mostly ASCII text doubles in UTF-16, so half the size comes out near the full size.
  const std::string markdown_16 = utf16le_with_mark(markdown_like(size / 2));
  const std::string chinese_16 = utf16le_with_mark(decode_gb18030(chinese_gb18030(size / 3 * 2)));

  std::string copy(size, '\0');
  // The constructor has already filled copy with zeros, so its pages are present and the limit is
  // measured without first-touch page faults. Reading one byte back keeps the copy from being
  // dropped.
  const double memcpy_rate = measure(size, runs, [&] {
    std::memcpy(copy.data(), markdown.data(), size);
    sink_size += static_cast<unsigned char>(copy[size / 2]);
  });

  std::printf("\nGB/s of input, best of %d%44s\n", runs, "");
  std::printf("%-44s %8s %8s %8s\n", "", "ours", "ICU", "iconv");
  std::printf("%-44s %8.2f\n", "memcpy (the limit)", memcpy_rate);

  // An empty optional means the peer gave up; otherwise the two outputs are compared byte for
  // byte.
  auto check = [](const std::optional<std::string>& theirs, const std::string& ours) {
    if (!theirs) return "(failed)";
    return *theirs == ours ? "(same output)" : "(output differs)";
  };

  {
    const double ours = measure(markdown.size(), runs, [&] { sink_size += is_well_formed_utf8(markdown); });
    const double icu = measure(markdown.size(), runs, [&] { sink_size += icu_valid_utf8(markdown); });
    const double conv = measure(markdown.size(), 2, [&] { sink_size += iconv_convert("UTF-8", markdown)->size(); });
    row("Markdown-like UTF-8: strict validation", ours, icu, conv, "(iconv: UTF-8 to UTF-8)");
  }
  {
    const double ours = measure(chinese_utf8.size(), runs, [&] { sink_size += is_well_formed_utf8(chinese_utf8); });
    const double icu = measure(chinese_utf8.size(), runs, [&] { sink_size += icu_valid_utf8(chinese_utf8); });
    const double conv = measure(chinese_utf8.size(), 2, [&] { sink_size += iconv_convert("UTF-8", chinese_utf8)->size(); });
    row("Chinese UTF-8: strict validation", ours, icu, conv);
  }
  {
    // The whole read-and-decode step on bytes in memory: test, then the bytes become the text.
    std::string bytes;
    // decode_file_bytes is handed the string by move, so every run needs a fresh copy. The setup
    // step makes it before the clock starts.
    const double ours = measure(
        markdown.size(), runs, [&] { sink_size += decode_file_bytes(std::move(bytes)).text.size(); },
        [&] { bytes = markdown; });
    row("Markdown-like UTF-8: decode_file_bytes", ours, -1, -1, "(test, then the bytes become the text)");
  }
  {
    std::string ours_out;
    // The last result outlives the timing so that the check below can compare it with the peers'
    // output.
    const double ours = measure(chinese_gb.size(), runs, [&] { ours_out = decode_gb18030(chinese_gb); });
    std::optional<std::string> icu_out, iconv_out;
    const double icu = measure(chinese_gb.size(), 3, [&] { icu_out = icu_convert("gb18030", chinese_gb); });
    const double conv = measure(chinese_gb.size(), 3, [&] { iconv_out = iconv_convert("GB18030", chinese_gb); });
    row("Chinese GB18030 to UTF-8", ours, icu, conv, "");
    std::printf("%-44s %8s %8s %8s\n", "", "", check(icu_out, ours_out), check(iconv_out, ours_out));
  }
  // The pairs hold references, so the large inputs are not copied into the list.
  for (const auto& [name, input] : {std::pair<const char*, const std::string&>{"Markdown-like UTF-16LE with mark to UTF-8", markdown_16},
                                    std::pair<const char*, const std::string&>{"Chinese UTF-16LE with mark to UTF-8", chinese_16}}) {
    std::string ours_out;
    // Our decoder gets the units without the mark and icu_utf16le skips the mark itself. iconv
    // gets the whole input, because its "UTF-16" reads the mark to choose the byte order.
    const std::string_view units = std::string_view(input).substr(2);
    const double ours = measure(input.size(), runs, [&] { ours_out = decode_utf16le(units); });
    std::optional<std::string> icu_out, iconv_out;
    const double icu = measure(input.size(), runs, [&] { icu_out = icu_utf16le(input); });
    const double conv = measure(input.size(), 3, [&] { iconv_out = iconv_convert("UTF-16", input); });
    row(name, ours, icu, conv);
    std::printf("%-44s %8s %8s %8s\n", "", "", check(icu_out, ours_out), check(iconv_out, ours_out));
  }
  // Printing a digit of the sum makes the results observable, so the compiler has to keep the work
  // that produced them.
  std::printf("\n(%zu)\n", sink_size % 10);
  return 0;
}
