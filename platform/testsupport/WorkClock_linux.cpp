// The work clock of the tests' waits and what a started program is doing,
// read from /proc (see WorkClock_linux.h).
#include "WorkClock_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace {

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A small /proc file whole ("" when it cannot be read: the process ended).
std::string ReadSmall(const std::string& Path) {
  std::string out;
  const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(fd);
  return out;
}

std::string LinkTarget(const std::string& Path) {
  char buf[4096];
  const ssize_t n = readlink(Path.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// The numeric entries of a /proc folder (processes, or a process's threads).
std::vector<int> Numbers(const std::string& Folder) {
  std::vector<int> out;
  if (DIR* d = opendir(Folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] >= '1' && e->d_name[0] <= '9') out.push_back(atoi(e->d_name));
    closedir(d);
  }
  return out;
}

// A stat file's command (between the parentheses, which it may itself
// hold) and the fields after it: the state first, the parent's id second.
struct TStat {
  std::string Command;
  std::vector<std::string> Fields;
};
TStat ReadStat(const std::string& Path) {
  TStat st;
  const std::string text = ReadSmall(Path);
  const size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return st;
  st.Command = text.substr(open + 1, close - open - 1);
  for (size_t i = close + 2, j; i < text.size(); i = j + 1) {
    j = text.find_first_of(" \n", i);
    if (j == std::string::npos) j = text.size();
    st.Fields.push_back(text.substr(i, j - i));
  }
  return st;
}

bool CommandHolds(const std::string& CommandLine, const std::vector<std::string>& Marks) {
  if (CommandLine.empty()) return false;
  for (const std::string& m : Marks)
    if (CommandLine.find(m) == std::string::npos) return false;
  return true;
}

// The wineserver of WINEPREFIX: it works in a folder named after the
// prefix's device and inode ("server-DEV-INODE", under TMPDIR).
int FindWineserver(const std::map<int, TStat>& Processes) {
  const char* prefix = getenv("WINEPREFIX");
  struct stat st{};
  if (!prefix || !*prefix || stat(prefix, &st) != 0) return 0;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "/server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  const size_t n = strlen(suffix);
  for (const auto& [pid, stat] : Processes) {
    if (stat.Command != "wineserver" && stat.Command != "wineserver64") continue;
    const std::string cwd = LinkTarget("/proc/" + std::to_string(pid) + "/cwd");
    if (cwd.size() >= n && cwd.compare(cwd.size() - n, n, suffix) == 0) return pid;
  }
  return 0;
}

// The X server of DISPLAY (":N" or ":N.S"): the process holding the
// display's listening socket (the servers the tests start write no lock
// file where it could be read, and are named by no argument).
int FindDisplayServer(const std::map<int, TStat>& Processes) {
  const char* display = getenv("DISPLAY");
  if (!display || display[0] != ':') return 0;
  const std::string number = std::string(display + 1).substr(0, std::strcspn(display + 1, "."));
  const std::string socket = "/tmp/.X11-unix/X" + number;
  std::set<std::string> inodes;
  const std::string table = ReadSmall("/proc/net/unix");
  for (size_t at = 0, end; at < table.size(); at = end + 1) {
    end = table.find('\n', at);
    if (end == std::string::npos) end = table.size();
    char path[256] = "";
    unsigned long flags = 0, inode = 0;
    // "Num: RefCount Protocol Flags Type St Inode Path"; a listening
    // socket has the accept flag (0x10000). The path is the abstract name
    // ("@" first) or the file.
    if (std::sscanf(table.c_str() + at, "%*s %*s %*s %lx %*s %*s %lu %255s", &flags, &inode, path) != 3) continue;
    if (!(flags & 0x10000)) continue;
    const std::string p = path[0] == '@' ? path + 1 : path;
    if (p == socket) inodes.insert("socket:[" + std::to_string(inode) + "]");
  }
  if (inodes.empty()) return 0;
  for (const auto& [pid, stat] : Processes) {
    if (stat.Command.empty() || stat.Command[0] != 'X') continue;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd : Numbers(fds))
      if (inodes.count(LinkTarget(fds + std::to_string(fd)))) return pid;
  }
  return 0;
}

}  // namespace

struct TWorkClock::TState {
  std::vector<std::vector<std::string>> Commands;
  std::vector<std::string> Names;
  std::vector<int> Tree;                                // the processes watched now
  std::map<int, std::pair<uint64_t, uint64_t>> Seen;    // thread: run, delay (ns)
  int64_t Started = NowMs(), At = -1, TreeAt = -1;
  int64_t CountedMs = 0, StarvedMs = 0;
  // Found once for the process (the prefix and the display stay).
  static int Server, Display;

  // A watched command not running yet (a program just started): the
  // processes are looked up again at every advance until it is.
  bool Missing = false;
  void FindTree() {
    std::vector<bool> found(Commands.size(), false);
    std::map<int, TStat> processes;
    for (int pid : Numbers("/proc")) {
      TStat st = ReadStat("/proc/" + std::to_string(pid) + "/stat");
      if (st.Fields.size() >= 2) processes.emplace(pid, std::move(st));
    }
    if (!Server || !processes.count(Server)) Server = FindWineserver(processes);
    if (!Display || !processes.count(Display)) Display = FindDisplayServer(processes);
    std::vector<int> roots{int(getpid())};
    if (Server) roots.push_back(Server);
    if (Display) roots.push_back(Display);
    std::multimap<int, int> children;
    for (const auto& [pid, stat] : processes) {
      children.emplace(atoi(stat.Fields[1].c_str()), pid);
      if (std::find(Names.begin(), Names.end(), stat.Command) != Names.end()) roots.push_back(pid);
      if (!Commands.empty() && pid != getpid()) {
        const std::string line = ReadSmall("/proc/" + std::to_string(pid) + "/cmdline");
        for (size_t c = 0; c < Commands.size(); ++c)
          if (CommandHolds(line, Commands[c])) roots.push_back(pid), found[c] = true;
      }
    }
    Missing = std::find(found.begin(), found.end(), false) != found.end();
    std::set<int> tree;
    while (!roots.empty()) {
      const int pid = roots.back();
      roots.pop_back();
      if (!tree.insert(pid).second) continue;
      auto [from, to] = children.equal_range(pid);
      for (auto it = from; it != to; ++it) roots.push_back(it->second);
    }
    Tree.assign(tree.begin(), tree.end());
  }
};
int TWorkClock::TState::Server = 0;
int TWorkClock::TState::Display = 0;

TWorkClock::TWorkClock() : F(std::make_unique<TState>()) {}
TWorkClock::~TWorkClock() = default;

void TWorkClock::WatchCommand(const std::vector<std::string>& Marks) {
  F->Commands.push_back(Marks);
  F->TreeAt = -1;
}

void TWorkClock::WatchNamed(const std::string& Name) {
  F->Names.push_back(Name);
  F->TreeAt = -1;
}

void TWorkClock::Tick() {
  const int64_t now = NowMs();
  if (F->At >= 0 && now - F->At < 100) return;
  // The processes are looked up again every few seconds: programs come
  // and go.
  if (F->TreeAt < 0 || now - F->TreeAt >= 3000 || F->Missing) {
    F->FindTree();
    F->TreeAt = now;
  }
  // The thread that waited longest for a processor since the last advance
  // sets how much of that time did not count. (The longest, not the sum:
  // threads that wait side by side lose the same time once.) The kernel
  // adds a wait to the run delay only once it is over: a thread runnable
  // now has waited for all of the time it did not run, as far as is known
  // (except the one reading this, which runs).
  const int64_t step = F->At < 0 ? 0 : now - F->At;
  const long self = syscall(SYS_gettid);
  int64_t most = 0;
  std::map<int, std::pair<uint64_t, uint64_t>> seen;
  for (int pid : F->Tree) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    for (int tid : Numbers(tasks)) {
      const std::string task = tasks + std::to_string(tid);
      unsigned long long run = 0, delay = 0;
      if (std::sscanf(ReadSmall(task + "/schedstat").c_str(), "%llu %llu", &run, &delay) != 2) continue;
      const TStat st = ReadStat(task + "/stat");
      if (st.Fields.empty()) continue;
      seen[tid] = {run, delay};
      auto prev = F->Seen.find(tid);
      if (prev == F->Seen.end()) continue;
      int64_t waited = delay > prev->second.second ? int64_t((delay - prev->second.second) / 1000000) : 0;
      if (st.Fields[0] == "R" && tid != self) {
        const int64_t ran = run > prev->second.first ? int64_t((run - prev->second.first) / 1000000) : 0;
        waited = std::max(waited, step - ran);
      }
      most = std::max(most, waited);
    }
  }
  F->Seen.swap(seen);
  if (F->At < 0) {
    // The first advance: the time since the clock was made (one look at
    // the state the wait is for) counts whole.
    F->CountedMs += now - F->Started;
  } else {
    most = std::min(most, step);
    F->CountedMs += step - most;
    F->StarvedMs += most;
  }
  F->At = now;
}

bool TWorkClock::Within(double Seconds) {
  Tick();
  return double(F->CountedMs) < Seconds * 1000;
}

double TWorkClock::Counted() const { return double(F->CountedMs) / 1000; }
double TWorkClock::Starved() const { return double(F->StarvedMs) / 1000; }

std::string TWorkClock::StarvedNote() const {
  if (F->StarvedMs < 1000) return "";
  return " (" + std::to_string(F->StarvedMs / 1000) + " s more waiting for a processor)";
}

namespace test_processes {

int FindByCommand(const std::vector<std::string>& Marks) {
  for (int pid : Numbers("/proc"))
    if (pid != getpid() && CommandHolds(ReadSmall("/proc/" + std::to_string(pid) + "/cmdline"), Marks)) return pid;
  return 0;
}

TLoad Load(int Pid) {
  TLoad load;
  const std::string proc = "/proc/" + std::to_string(Pid);
  // utime and stime are the 14th and 15th fields of the line.
  const TStat st = ReadStat(proc + "/stat");
  if (Pid <= 0 || st.Fields.size() < 13) return load;
  load.Ticks = atol(st.Fields[11].c_str()) + atol(st.Fields[12].c_str());
  load.Known = true;
  for (int tid : Numbers(proc + "/task")) {
    const TStat task = ReadStat(proc + "/task/" + std::to_string(tid) + "/stat");
    if (!task.Fields.empty() && (task.Fields[0] == "R" || task.Fields[0] == "D")) load.Busy = true;
  }
  return load;
}

std::string ThreadsOverASecond(int Pid) {
  if (Pid <= 0) return "(the program's process was not found)";
  const std::string tasks = "/proc/" + std::to_string(Pid) + "/task/";
  struct TSeen {
    std::string Name, States;
    long First = -1, Last = 0;
  };
  std::map<int, TSeen> seen;
  for (int i = 0; i < 10; ++i) {
    for (int tid : Numbers(tasks)) {
      const TStat st = ReadStat(tasks + std::to_string(tid) + "/stat");
      if (st.Fields.size() < 13) continue;
      TSeen& t = seen[tid];
      t.Name = st.Command;
      const long ticks = atol(st.Fields[11].c_str()) + atol(st.Fields[12].c_str());
      if (t.First < 0) t.First = ticks;
      t.Last = ticks;
      t.States += st.Fields[0];
    }
    usleep(100000);
  }
  std::string out = "threads over a second (name: states, ticks taken):";
  for (const auto& [tid, t] : seen)
    out += "\n  " + std::to_string(tid) + " " + t.Name + ": " + t.States + ", " + std::to_string(t.Last - t.First);
  return out;
}

TStandardErrorTo::TStandardErrorTo(const std::string& File) {
  const int fd = open(File.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::fflush(stderr);
  FSaved = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (FSaved >= 0) dup2(fd, 2);
  close(fd);
}

TStandardErrorTo::~TStandardErrorTo() {
  if (FSaved < 0) return;
  std::fflush(stderr);
  dup2(FSaved, 2);
  close(FSaved);
}

std::string NewOutputFile(const std::string& Stem) {
  const char* tmp = getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + Stem + ".XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return "";
  close(fd);
  return path;
}

std::string Tail(const std::string& File, int Lines) {
  const int fd = open(File.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  // (The end is enough: a program that printed without end is shown by
  // its last lines.)
  struct stat st{};
  fstat(fd, &st);
  const off_t from = st.st_size > (256 << 10) ? st.st_size - (256 << 10) : 0;
  lseek(fd, from, SEEK_SET);
  std::string text;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  close(fd);
  size_t end = text.size();
  if (end && text[end - 1] == '\n') --end;
  size_t start = end;
  for (int i = 0; i < Lines; ++i) {
    const size_t line = start == 0 ? std::string::npos : text.rfind('\n', start - 1);
    if (line == std::string::npos) return text;
    start = line;
  }
  return text.substr(start + 1);
}

}  // namespace test_processes
