// Key to pixels, from outside, as a user feels it: an X key event sent through XTEST, the
// document pane's rectangle read every few ms through the X shared-memory extension, and the time
// to its first changed pixel. Each program opens the same generated document, gets a click into
// the text, one key to warm up and then KEYS keys GAP ms apart; the programs take turns on one
// display. The caret does not blink (each program's GTK settings say so), so only the key changes
// the pane.
//
// With --trace each program also gets VELUMEN_ECHO_TRACE, writes a stamp at each step of the
// key's road (the GDK event, GTK's key handler, the page's keydown and frame, GTK's draw of the
// view, the end of GTK's frame), and the steps are printed as the median time after the key.
//
// The pointer stays where it clicked, over the text, unless --park X,Y moves it (keep it inside
// the window: without a window manager the keyboard follows the pointer).
//
// Usage: bench-echo [--sizes B,B] [--keys N] [--gap MS] [--poll MS] [--rounds N] [--trace] [--park X,Y] NAME=PROGRAM...
// Each PROGRAM is started with the document's path as its only argument. VELUMEN_ECHO_STEPS=1
// prints every key's stamps as well; VELUMEN_ECHO_VERBOSE=1 keeps the programs' output.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_watch.hpp"

namespace fs = std::filesystem;

namespace {

// The source pane's text in the program's window at the origin (1200 x 800), clear of the tab
// bar, the gutter, the outline, the preview and the status bar; the bare text view keeps its text
// in the same place.
constexpr int kPaneX = 272, kPaneY = 84, kPaneWidth = 430, kPaneHeight = 680;
constexpr int kClickX = 420, kClickY = 300;

long long now_us(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
long long mono_us() { return now_us(CLOCK_MONOTONIC); }
long long real_us() { return now_us(CLOCK_REALTIME); }
void sleep_ms(double ms) { std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(ms * 1000))); }

// Realistic Markdown of about the size asked: headings, Chinese and English prose, lists, tables,
// code and quotes, the same for every program and every run.
std::string make_document(std::size_t bytes) {
  const char* prose[] = {
      "编辑器把 Markdown 源文本和预览并排显示，修改会立即反映在右侧。",
      "The quick brown fox jumps over the lazy dog while the preview keeps up.",
      "这一段混合了中文与 English words，还有 **粗体**、*斜体* 和 `inline code`。",
      "Links such as [the manual](https://example.com/manual) and ~~old text~~ appear too.",
      "表格、列表和代码块是技术文档中最常见的结构。",
  };
  std::string text = "# 文档 Benchmark document\n";
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 6) {
      case 0: text += "## 第 " + n + " 节 Section " + n + "\n\n" + prose[i % 5] + " " + prose[(i + 1) % 5] + "\n"; break;
      case 1: text += "- 列表项 item " + n + "\n- 第二项 with `code`\n  - 嵌套 nested\n1. first\n2. second\n"; break;
      case 2: text += "| 名称 | 数量 | 说明 |\n|---|---|---|\n| 苹果 " + n + " | " + std::to_string(i * 3) + " | fresh |\n"; break;
      case 3: text += "```ts\nfunction f" + n + "(x: number) {\n  return x * " + n + ";\n}\n```\n"; break;
      case 4: text += "> 引用 quote " + n + ": " + prose[(i + 2) % 5] + "\n"; break;
      default: text += std::string(prose[(i + 3) % 5]) + " " + prose[(i + 4) % 5] + " " + prose[i % 5] + "\n";
    }
    text += "\n";
  }
  return text;
}

// The pane's pixels, read through shared memory.
class PaneReader {
 public:
  explicit PaneReader(Display* display) : display_(display) {
    const int screen = DefaultScreen(display);
    image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, nullptr,
                             &shm_, kPaneWidth, kPaneHeight);
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    XShmAttach(display, &shm_);
    XSync(display, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    reference_.resize(bytes());
  }
  ~PaneReader() {
    XShmDetach(display_, &shm_);
    XDestroyImage(image_);
    shmdt(shm_.shmaddr);
  }
  std::size_t bytes() const { return static_cast<std::size_t>(image_->bytes_per_line) * image_->height; }
  void read() { XShmGetImage(display_, DefaultRootWindow(display_), image_, kPaneX, kPaneY, AllPlanes); }
  void keep() { std::memcpy(reference_.data(), image_->data, bytes()); }
  bool changed() const { return std::memcmp(reference_.data(), image_->data, bytes()) != 0; }
  // True when nothing changed for QUIET ms (within LIMIT ms).
  bool wait_quiet(double quiet_ms, double limit_ms, double poll_ms) {
    const long long start = mono_us();
    read();
    keep();
    long long since = start;
    while (mono_us() - start < limit_ms * 1000) {
      sleep_ms(poll_ms);
      read();
      if (changed()) {
        keep();
        since = mono_us();
      } else if (mono_us() - since >= quiet_ms * 1000) {
        return true;
      }
    }
    return false;
  }

 private:
  Display* display_;
  XShmSegmentInfo shm_{};
  XImage* image_ = nullptr;
  std::vector<char> reference_;
};

struct Key {
  long long sent_real_us;
  double pixels_ms;  // < 0 when nothing changed within the limit
};

struct Options {
  std::vector<std::size_t> sizes{10000, 1000000};
  int keys = 20;
  double gap_ms = 250;
  double poll_ms = 2;
  int rounds = 1;
  bool trace = false;
  std::optional<std::pair<int, int>> park;  // where the pointer goes after the click
};

struct Program {
  std::string name, path;
};

struct Session {
  std::vector<Key> keys;
  std::vector<std::pair<std::string, long long>> stamps;  // from the program's trace
  std::string problem;
};

void press(Display* display, KeyCode code, bool down) {
  XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
  XFlush(display);
}

void click(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// Sends one key and times the pane's first change; the key goes up once the change is seen (or
// after 100 ms), before the server's own repeat could start.
Key send_key(Display* display, PaneReader& pane, KeyCode code, double poll_ms) {
  constexpr double kLimitMs = 1500;
  pane.read();
  pane.keep();
  Key key{real_us(), -1};
  const long long start = mono_us();
  press(display, code, true);
  bool up = false;
  while (mono_us() - start < kLimitMs * 1000) {
    pane.read();
    const long long seen = mono_us();
    if (pane.changed()) {
      key.pixels_ms = (seen - start) / 1000.0;
      break;
    }
    if (!up && seen - start > 100000) {
      press(display, code, false);
      up = true;
    }
    sleep_ms(poll_ms);
  }
  if (!up) press(display, code, false);
  return key;
}

Session run_program(Display* display, PaneReader& pane, const Program& program, std::size_t size,
                    const Options& options) {
  Session session;
  std::string pattern = (fs::temp_directory_path() / "velumen-echo-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "bench-echo: cannot make a temporary folder: %s\n", std::strerror(errno));
    std::exit(1);
  }
  const fs::path home = pattern;
  fs::create_directories(home / ".config/gtk-3.0");
  std::ofstream(home / ".config/gtk-3.0/settings.ini") << "[Settings]\ngtk-cursor-blink=false\n";
  const fs::path document = home / "文档.md";
  std::ofstream(document, std::ios::binary) << make_document(size);
  const fs::path trace = home / "trace";

  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    if (options.trace) setenv("VELUMEN_ECHO_TRACE", trace.c_str(), 1);
    setpgid(0, 0);
    if (!std::getenv("VELUMEN_ECHO_VERBOSE")) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
    }
    execl(program.path.c_str(), program.path.c_str(), document.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  const long long start = mono_us();
  bool shown = false;
  while (!(shown = velumen_bench::page_marked_shown(display)) && mono_us() - start < 60000000) sleep_ms(20);
  if (!shown) session.problem = "the window never said it was shown";
  // The rest of a large document may still be coming in: wait until the pane is still.
  if (shown && !pane.wait_quiet(1000, 30000, options.poll_ms)) session.problem = "the pane never kept still";
  if (session.problem.empty()) {
    click(display, kClickX, kClickY);
    if (options.park) {
      XTestFakeMotionEvent(display, -1, options.park->first, options.park->second, CurrentTime);
      XFlush(display);
    }
    pane.wait_quiet(500, 5000, options.poll_ms);
    const KeyCode code = XKeysymToKeycode(display, XK_x);
    // Keys exactly GAP apart would meet a 60 Hz frame clock at the same phase every time (250 ms
    // is 15 frames): each gap gets up to one frame more, spread evenly over the keys.
    const double frame_ms = 1000.0 / 60;
    for (int i = -1; i < options.keys; ++i) {
      const double gap = options.gap_ms + frame_ms * std::fmod((i + 1) * 0.618034, 1.0);
      const long long sent = mono_us();
      Key key = send_key(display, pane, code, options.poll_ms);
      if (i >= 0) session.keys.push_back(key);
      // The next key goes GAP ms after this one, once the pane has kept still for a while.
      const double left = gap - (mono_us() - sent) / 1000.0;
      pane.wait_quiet(std::min(100.0, std::max(20.0, left)), std::max(left, 20.0) + 2000, options.poll_ms);
      const double still_left = gap - (mono_us() - sent) / 1000.0;
      if (still_left > 0) sleep_ms(still_left);
    }
    sleep_ms(300);  // the last stamps reach the trace
  }

  kill(-child, SIGTERM);
  for (int pid : velumen_bench::process_tree(child)) kill(pid, SIGTERM);
  waitpid(child, nullptr, 0);
  sleep_ms(300);
  if (options.trace) {
    std::ifstream in(trace);
    std::string step;
    long long at;
    while (in >> step >> at) session.stamps.emplace_back(step, at);
  }
  fs::remove_all(home);
  return session;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const std::size_t rank = static_cast<std::size_t>(std::ceil(p * values.size()));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::string size_name(std::size_t bytes) {
  if (bytes >= 1000000) return std::to_string(bytes / 1000000) + " MB";
  if (bytes >= 1000) return std::to_string(bytes / 1000) + " KB";
  return std::to_string(bytes) + " B";
}

// The steps of one key: the first stamp of each kind after the key went and before the next one.
std::map<std::string, std::vector<double>> steps_after_keys(const std::vector<Session>& sessions) {
  std::map<std::string, std::vector<double>> steps;
  for (const Session& session : sessions) {
    for (std::size_t k = 0; k < session.keys.size(); ++k) {
      const long long from = session.keys[k].sent_real_us;
      const long long to = k + 1 < session.keys.size() ? session.keys[k + 1].sent_real_us : from + 1500000;
      std::map<std::string, long long> first;
      const long long seen = session.keys[k].pixels_ms >= 0 ? from + static_cast<long long>(session.keys[k].pixels_ms * 1000) : -1;
      bool ticking = false;
      for (const auto& [step, at] : session.stamps) {
        // The page's clock counts whole milliseconds from its own origin: allow it some slack.
        const long long slack = step.rfind("page-", 0) == 0 ? 5000 : 0;
        // GTK's frames: the one that drew the key, the last before its pixels were seen.
        const bool frame = step.rfind("frame-", 0) == 0 || step == "gtk-draw";
        if (frame && step == "frame-start" && at < from && at > from - 17000) ticking = true;
        if (frame && seen >= 0) {
          if (at >= from && at <= seen) first[step] = at;
        } else if (at >= from - slack && at < to - slack && !first.count(step)) {
          first[step] = at;
        }
      }
      if (ticking) steps["(frame clock running as the key came)"].push_back(0);
      for (const auto& [step, at] : first) steps[step].push_back((at - from) / 1000.0);
      if (std::getenv("VELUMEN_ECHO_STEPS")) {
        std::printf("key %zu: pixels %.1f |", k, session.keys[k].pixels_ms);
        for (const auto& [step, at] : session.stamps) {
          if (at >= from - 5000 && at < to) std::printf(" %s %.1f", step.c_str(), (at - from) / 1000.0);
        }
        std::printf("\n");
      }
      if (session.keys[k].pixels_ms >= 0) steps["pixels"].push_back(session.keys[k].pixels_ms);
    }
  }
  return steps;
}

std::vector<std::size_t> parse_sizes(const std::string& list) {
  std::vector<std::size_t> sizes;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) sizes.push_back(std::stoul(item));
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<Program> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "bench-echo: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--sizes") options.sizes = parse_sizes(value());
    else if (arg == "--keys") options.keys = std::max(1, std::atoi(value().c_str()));
    else if (arg == "--gap") options.gap_ms = std::atof(value().c_str());
    else if (arg == "--poll") options.poll_ms = std::max(0.2, std::atof(value().c_str()));
    else if (arg == "--rounds") options.rounds = std::max(1, std::atoi(value().c_str()));
    else if (arg == "--trace") options.trace = true;
    else if (arg == "--park") {
      int x = 0, y = 0;
      if (std::sscanf(value().c_str(), "%d,%d", &x, &y) != 2) {
        std::fprintf(stderr, "bench-echo: --park needs X,Y\n");
        return 2;
      }
      options.park = std::make_pair(x, y);
    }
    else if (const auto eq = arg.find('='); eq != std::string::npos && eq > 0) programs.push_back({arg.substr(0, eq), arg.substr(eq + 1)});
    else {
      std::fprintf(stderr, "bench-echo: expected NAME=PROGRAM, got '%s'\n", arg.c_str());
      return 2;
    }
  }
  if (programs.empty() || options.sizes.empty()) {
    std::fprintf(stderr, "usage: bench-echo [--sizes B,B] [--keys N] [--gap MS] [--poll MS] [--rounds N] [--trace] [--park X,Y] NAME=PROGRAM...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "bench-echo: no X display\n");
    return 2;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor) || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "bench-echo: the display has no XTEST or no MIT-SHM\n");
    return 2;
  }
  // A window may go between listing the windows and reading its mark: that is no failure.
  XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  auto pane_owner = std::make_unique<PaneReader>(display);
  PaneReader& pane = *pane_owner;

  std::printf("key to pixels: %d keys %.0f to %.0f ms apart after one to warm up, the pane read every %.1f ms, %d round(s), the pointer %s\n",
              options.keys, options.gap_ms, options.gap_ms + 1000.0 / 60, options.poll_ms, options.rounds,
              options.park ? "moved off the text" : "left over the text");
  std::map<std::pair<std::size_t, std::string>, std::vector<Session>> sessions;
  for (std::size_t size : options.sizes) {
    for (int round = 0; round < options.rounds; ++round) {
      for (const Program& program : programs) {
        Session session = run_program(display, pane, program, size, options);
        if (!session.problem.empty()) std::printf("  %s at %s: %s\n", program.name.c_str(), size_name(size).c_str(), session.problem.c_str());
        sessions[{size, program.name}].push_back(std::move(session));
      }
    }
  }

  std::printf("\n%-8s", "ms");
  for (const Program& program : programs) std::printf(" %28s", (program.name + " median/p90/max").c_str());
  std::printf("\n");
  std::map<std::pair<std::size_t, std::string>, double> medians;
  for (std::size_t size : options.sizes) {
    std::printf("%-8s", size_name(size).c_str());
    for (const Program& program : programs) {
      std::vector<double> times;
      int missed = 0;
      for (const Session& session : sessions[{size, program.name}]) {
        for (const Key& key : session.keys) {
          if (key.pixels_ms >= 0) times.push_back(key.pixels_ms);
          else ++missed;
        }
      }
      medians[{size, program.name}] = percentile(times, 0.5);
      char cell[64];
      std::snprintf(cell, sizeof cell, "%.1f / %.1f / %.1f%s", percentile(times, 0.5), percentile(times, 0.9),
                    times.empty() ? NAN : *std::max_element(times.begin(), times.end()), missed ? " !" : "");
      std::printf(" %28s", cell);
      if (missed) std::fprintf(stderr, "%s at %s: %d key(s) never reached the pane\n", program.name.c_str(), size_name(size).c_str(), missed);
    }
    std::printf("\n");
  }
  // Each program's median against the last one named (bench/echo/run names the bare text view last).
  for (std::size_t size : options.sizes) {
    for (std::size_t p = 0; p + 1 < programs.size(); ++p) {
      std::printf("%s / %s at %s: %.2f x\n", programs[p].name.c_str(), programs.back().name.c_str(), size_name(size).c_str(),
                  medians[{size, programs[p].name}] / medians[{size, programs.back().name}]);
    }
  }

  if (options.trace) {
    std::printf("\nthe road of a key, median ms after the X event (keys seen / keys sent); GTK's frame is the one that drew the key\n");
    for (std::size_t size : options.sizes) {
      for (const Program& program : programs) {
        auto steps = steps_after_keys(sessions[{size, program.name}]);
        std::vector<std::pair<double, std::string>> order;
        for (const auto& [step, times] : steps) order.emplace_back(percentile(times, 0.5), step);
        std::sort(order.begin(), order.end());
        std::size_t sent = 0;
        for (const Session& session : sessions[{size, program.name}]) sent += session.keys.size();
        std::printf("%s at %s:", program.name.c_str(), size_name(size).c_str());
        for (const auto& [median, step] : order) {
          if (step[0] == '(') std::printf("  %s %zu/%zu", step.c_str(), steps[step].size(), sent);
          else std::printf("  %s %.1f (%zu/%zu)", step.c_str(), median, steps[step].size(), sent);
        }
        std::printf("\n");
      }
    }
  }
  pane_owner.reset();
  XCloseDisplay(display);
  return 0;
}
