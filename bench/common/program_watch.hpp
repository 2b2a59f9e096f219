// What the benchmarks that start the program read of it from outside: the mark it puts on its
// window once its page shows a document, and the processes it started (the web engine's).
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace velumen_bench {

// The mark the program puts on its window (host/shell/gtk/page_state_mark.hpp), read from every
// top-level window: true once one says "shown".
inline bool page_marked_shown(Display* display) {
  static const Atom mark = XInternAtom(display, "_VELUMEN_PAGE", False);
  Window root_return, parent_return;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count)) return false;
  bool shown = false;
  for (unsigned i = 0; i < count && !shown; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, children[i], mark, 0, 16, False, AnyPropertyType, &type, &format, &items, &after,
                           &value) == Success && value) {
      shown = std::string(reinterpret_cast<char*>(value), items) == "shown";
      XFree(value);
    }
  }
  if (children) XFree(children);
  return shown;
}

/** `root` and every process below it, parents before their children. */
inline std::vector<int> process_tree(int root) {
  std::map<int, int> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (!std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid;
    rest >> state >> ppid;
    parents[std::stoi(name)] = ppid;
  }
  std::vector<int> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (auto [pid, ppid] : parents) {
      if (ppid == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

}  // namespace velumen_bench
