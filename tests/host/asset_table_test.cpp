/*
 * Checks the asset table first with entries compressed here, then with the table built into the
 * program. The first two tests fix the contract of serve: exact bytes and a content type for a
 * known path, nothing for an unknown path or data that does not decompress. The last test walks
 * the built-in entries and checks that page, scripts and style sheet refer to each other.
 */
#include "assets/asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velumen::assets {
namespace {

std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  // `size` goes in as the room in `out` and comes back as the compressed length, to which the
  // buffer is then cut.
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(AssetTable, ServesEachEntryAsItsExactPlainBytesWithTheTypeOfItsExtension) {
  std::string binary;
  // 131 is odd, so each run of 256 steps yields all byte values once (0, 131, 6, ...), zero bytes
  // included. Text handling or a stop at a zero byte would show as a difference.
  for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 131) % 256));
  struct Case {
    std::string path, plain, type;
  };
  // The cases include a long run that shrinks to very little and ends in "tail", to show a lost
  // end, and an empty file, which must be served as empty and not as missing.
  const std::vector<Case> cases{
      {"/index.html", "<!doctype html><title>页面</title>", "text/html; charset=utf-8"},
      {"/assets/index-Ab12.js", std::string(200000, 'x') + "tail", "text/javascript; charset=utf-8"},
      {"/assets/style-Zz9.css", "body{margin:0}", "text/css; charset=utf-8"},
      {"/assets/KaTeX_Main-Regular-abc.woff2", binary, "font/woff2"},
      {"/assets/KaTeX_Main-Regular-abc.woff", binary.substr(7), "font/woff"},
      {"/assets/KaTeX_Main-Regular-abc.ttf", std::string("\0\1\0\0", 4), "font/ttf"},
      {"/empty.html", "", "text/html; charset=utf-8"},
  };
  std::vector<std::vector<unsigned char>> packed;
  for (const auto& c : cases) packed.push_back(compress(c.plain));
  std::vector<EmbeddedAsset> entries;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Built from bare pointers into `cases` and `packed`, so both are complete before this loop
    // and live until the test ends.
    entries.push_back({cases[i].path.c_str(), packed[i].data(), packed[i].size()});
  }
  const AssetTable table(entries);
  for (const auto& c : cases) {
    auto served = table.serve(c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->bytes, c.plain) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
  }
}

TEST(AssetTable, AnswersNothingForUnknownPathsAndDamagedEntries) {
  const auto good = compress("hello");
  const unsigned char damaged[] = {0x1b, 0xff, 0x00, 0x12, 0x34};
  const EmbeddedAsset entries[] = {{"/index.html", good.data(), good.size()},
                                   {"/broken.js", damaged, sizeof damaged}};
  const AssetTable table(entries);
  // Paths match exactly: a missing or extra slash, or other letter case, finds nothing.
  // "/broken.js" is in the table, but its data cannot be decompressed.
  for (const char* path : {"/missing.html", "index.html", "/index.html/", "/INDEX.HTML", "", "/broken.js"}) {
    EXPECT_FALSE(table.serve(path)) << path;
  }
}

TEST(AssetTable, TheBuiltInTableHoldsThePageItsScriptAndStyleSheetAndTheChunksTheScriptsLoad) {
  const AssetTable table(embedded_assets());
  auto page = table.serve("/index.html");
  ASSERT_TRUE(page);
  EXPECT_NE(page->bytes.find("<title>velumen lite</title>"), std::string::npos);
  std::vector<std::string> scripts, sheets;
  std::string script_text;
  for (const auto& entry : table.entries()) {
    const std::string path = entry.path;
    ASSERT_EQ(path.front(), '/');
    if (path.rfind("/assets/", 0) != 0) continue;
    if (path.ends_with(".js")) {
      scripts.push_back(path);
      auto served = table.serve(path);
      ASSERT_TRUE(served) << path;
      // Joined over all scripts, since a chunk may be loaded by another chunk and not by the
      // page's own script.
      script_text += served->bytes;
    }
    if (path.ends_with(".css")) sheets.push_back(path);
  }
  // The page starts one script and one style sheet; every other script is a chunk that a script
  // imports by its file name, or nothing would ever load it.
  const auto named_in_page = [&](const std::string& path) { return page->bytes.find(path) != std::string::npos; };
  EXPECT_EQ(std::count_if(scripts.begin(), scripts.end(), named_in_page), 1);
  // Fatal on a mismatch, because front() below needs an element.
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_TRUE(named_in_page(sheets.front()));
  for (const auto& path : scripts) {
    if (named_in_page(path)) continue;
    // Chunks are looked up without their folder: "/assets/index-Ab12.js" is searched for as
    // "index-Ab12.js".
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_NE(script_text.find(name), std::string::npos) << "no script loads " << path;
  }
}

}  // namespace
}  // namespace velumen::assets
