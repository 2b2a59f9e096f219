// Start-up benchmark: time from exec to the first frame with text in the window's top strip, and
// the resident memory of the whole process tree 5 s after start; median of several runs, for the
// program and for a bare web view side by side. Run on an X display (bench/startup/run does).
// The page may draw its bars before its script has shown a document, so a program that marks its
// window once the page reports its first document drawn is also timed to that mark; a program
// without the mark (the bare web view) counts its first frame with text.
// Usage: bench-startup RUNS PROGRAM...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_watch.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Text drawn on a page in the top 40 rows of the screen (windows open at the origin): mostly
// light pixels, as a page is, and some dark ones. The bare root window is black.
bool text_drawn(Display* display) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, 1200, 40, AllPlanes, ZPixmap);
  if (!image) return false;
  long light = 0, dark = 0;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      unsigned r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
      unsigned luma = (r * 299 + g * 587 + b * 114) / 1000;
      if (luma < 80) ++dark;
      if (luma > 200) ++light;
    }
  }
  const long total = static_cast<long>(image->width) * image->height;
  XDestroyImage(image);
  return dark > 0 && light > total / 2;
}

// Kibibytes of the field (VmRSS in status, Pss in smaps_rollup).
long field_kib(const fs::path& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return 0;
}

struct Run {
  double first_frame_ms = -1;
  double document_ms = -1;
  double rss_mib = 0, pss_mib = 0;
};

Run run_once(const std::string& program, const fs::path& home, Display* display) {
  Run result;
  const auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setpgid(0, 0);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto since_start = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  while (Clock::now() - start < std::chrono::seconds(20)) {
    if (result.first_frame_ms < 0 && text_drawn(display)) result.first_frame_ms = since_start();
    if (result.document_ms < 0 && velumen_bench::page_marked_shown(display)) result.document_ms = since_start();
    if (result.first_frame_ms >= 0 && result.document_ms >= 0) break;
    // Past 5 s with text drawn and no mark: a program that never marks its window.
    if (result.first_frame_ms >= 0 && Clock::now() - start > std::chrono::seconds(5)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (result.document_ms < 0) result.document_ms = result.first_frame_ms;
  result.document_ms = std::max(result.document_ms, result.first_frame_ms);
  std::this_thread::sleep_until(start + std::chrono::seconds(5));
  for (int pid : velumen_bench::process_tree(child)) {
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    result.rss_mib += field_kib(proc / "status", "VmRSS:") / 1024.0;
    result.pss_mib += field_kib(proc / "smaps_rollup", "Pss:") / 1024.0;
  }
  kill(-child, SIGTERM);
  for (int pid : velumen_bench::process_tree(child)) kill(pid, SIGTERM);
  waitpid(child, nullptr, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return result;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench-startup RUNS PROGRAM...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "bench-startup: no X display\n");
    return 2;
  }
  // A window may go between listing the windows and reading its mark: that is no failure.
  XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  const int runs = std::max(1, std::atoi(argv[1]));
  std::printf("%-28s %10s %12s %10s %10s %s\n", "program", "frame ms", "document ms", "RSS MiB", "PSS MiB",
              "(median of runs)");
  // The programs take turns run by run, so a change in the machine's load reaches them all alike.
  struct Program {
    std::string path;
    fs::path home;
    std::vector<double> frames, documents, rss, pss;
  };
  std::vector<Program> programs;
  for (int p = 2; p < argc; ++p) {
    char pattern[] = "/tmp/velumen-bench-XXXXXX";
    programs.push_back({argv[p], mkdtemp(pattern), {}, {}, {}, {}});
    run_once(programs.back().path, programs.back().home, display);  // warm the profile and the file cache
  }
  for (int i = 0; i < runs; ++i) {
    for (auto& program : programs) {
      Run r = run_once(program.path, program.home, display);
      program.frames.push_back(r.first_frame_ms);
      program.documents.push_back(r.document_ms);
      program.rss.push_back(r.rss_mib);
      program.pss.push_back(r.pss_mib);
    }
  }
  for (auto& program : programs) {
    fs::remove_all(program.home);
    std::printf("%-28s %10.0f %12.0f %10.0f %10.0f\n", fs::path(program.path).filename().c_str(),
                median(program.frames), median(program.documents), median(program.rss), median(program.pss));
  }
  // Each program against the last one named (bench/startup/run names the bare web view last).
  const auto name = [](const Program& program) { return fs::path(program.path).filename().string(); };
  const double base = median(programs.back().documents);
  for (std::size_t p = 0; p + 1 < programs.size() && base > 0; ++p) {
    std::printf("%s / %s, to the document shown: %.2f x\n", name(programs[p]).c_str(), name(programs.back()).c_str(),
                median(programs[p].documents) / base);
  }
  XCloseDisplay(display);
  return 0;
}
