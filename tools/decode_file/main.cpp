// Shows how the editor reads a file: decode-file PATH.
#include <cstdio>
#include <string>
#include <string_view>

#include "files/read_and_decode.hpp"

namespace {

bool write_out(std::string_view bytes) {
  // Writes by length, so zero bytes in the text don't end the output.
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: decode-file PATH\n", stderr);
    return 2;
  }
  const auto decoded = velumen::files::read_and_decode(argv[1]);
  if (!decoded) {
    std::fprintf(stderr, "%s\n", decoded.error().c_str());
    return 1;
  }
  // The encoding's name takes the first line, then comes the text. stdout may be buffered, so a
  // full disk might only show up at fflush.
  if (!write_out(decoded->encoding) || !write_out("\n") || !write_out(decoded->text) ||
      std::fflush(stdout) != 0) {
    std::perror("decode-file: writing the text");
    return 1;
  }
  return 0;
}
