// The watch over one of SQLite's operations (SqliteBound.h): a thread of
// its own looks, a few times a second, at the processor time of the thread
// inside a watched step. SQLite calls its progress handler only between
// the operations of a statement's program; one operation over long values
// (a LIKE of a long pattern over a long text, a hundred conversions of a
// long number in one expression, an instr() of half a long text in it)
// cannot be stopped from inside. When such a stretch takes its statement
// past its allowance (or a step without one past its ceiling), the process
// is told in the user's words which table's rules cannot be computed.
//
// The watch waits on the C library's condition variable, not a Wine event:
// a look a tenth of a second costs no request to the Wine server, and while
// no step has been inside for a while it sleeps until one comes in (the
// program's typing shares the server with it).
#include <windows.h>
#include <pthread.h>
#include <sqlite3.h>
#include <time.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include "JetFunctions.h"
#include "LongWork.h"
#include "RecordWords.h"
#include "SqliteBound.h"
#include "UnitFinalization.h"

namespace {

constexpr int64_t DefaultCeiling = 10000000000;   // ten seconds

// The thread inside a watched step, and what it computes. Seq is odd while
// it is inside; Beats counts the calls of the progress handler.
struct TWatchState {
  std::atomic<uint64_t> Seq{0};
  std::atomic<uint64_t> Beats{0};
  std::atomic<sqlite3_stmt*> Statement{nullptr};
  std::atomic<const char*> File{nullptr};
  std::atomic<const String*> What{nullptr};
  std::atomic<int64_t> Ceiling{0};
  // A data layer's step: where its statement's allowance ends on the
  // thread's processor-time clock, growing with each byte it has read of
  // the file (its read tally, each page once: WatchAllowance, Allowance).
  // CreditLock keeps the tally from being read once the step has left.
  std::mutex CreditLock;
  int64_t Started = 0;
  int64_t Base = 0;
  const TReadTally* Read = nullptr;
  std::atomic<pthread_t> Thread{};
  // The watch is telling the process (the thread inside waits meanwhile),
  // and the statement is to stop.
  std::atomic<bool> Ending{false};
  std::atomic<bool> Stop{false};
  std::atomic<int64_t> DefaultCeiling_{DefaultCeiling};
  std::atomic<TWatchEnding> Ending_{nullptr};
  std::atomic<int> Fired{0};
  // The run of one data layer's statement (its steps, one after another),
  // for the wait box: which it is (counted), the Win32 thread that runs it,
  // the window's words for it, when it began (on the monotonic clock),
  // whether it was handed over (Shown) and taken by the box (Handed),
  // and the run the box's 取消 came for while it was between two steps.
  std::atomic<uint64_t> Run{0};
  std::atomic<uint32_t> RunThread{0};
  std::atomic<const char*> RunWords{nullptr};
  std::atomic<int64_t> RunBegan{0};
  std::atomic<uint64_t> Shown{0};
  std::atomic<uint64_t> Handed{0};
  std::atomic<uint64_t> CancelRun{0};
  std::atomic<int64_t> BoxDelay{1000000000};
  std::mutex Lock;   // Said, the watch's thread
  String Said;
  HANDLE Thread_ = nullptr;
  // The watch's looks and sleep, and its end.
  std::mutex WaitLock;
  std::condition_variable Wake;
  bool Quit = false;
  std::atomic<bool> Asleep{false};
};
TWatchState& State() {
  static auto* s = new TWatchState;   // (never destroyed: the watch's thread may still look)
  return *s;
}

thread_local int Depth = 0;

int64_t ProcessorTimeOf(pthread_t thread) {
  clockid_t id;
  if (pthread_getcpuclockid(thread, &id) != 0) return 0;
  timespec t{};
  clock_gettime(id, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Where the allowance of a data layer's step ends on the clock of the
// thread inside, and where its statement started: what it was given and
// has read so far. A sound rule over a long memo (nine nested replace() of
// 64 MB: some ten seconds in one stretch) runs in proportion to the memo,
// and so does its allowance. False for a step without one (the start
// check's). (The tally grows on the thread inside as SQLite reads a page;
// read here a moment late, it only gives a moment less.)
bool Allowance(TWatchState& s, int64_t& end, int64_t& started) {
  std::lock_guard<std::mutex> g(s.CreditLock);
  if (!s.Read) return false;
  end = s.Base + TStatementBound::PerByte * __atomic_load_n(&s.Read->Bytes, __ATOMIC_RELAXED) +
        __atomic_load_n(&s.Read->Walked, __ATOMIC_RELAXED);
  started = s.Started;
  return true;
}

// A stretch past its statement's allowance is ended once it has lasted this
// long: a statement that comes to a look at its progress handler soon
// after is stopped there, in words, rather than the program ended.
constexpr int64_t ShortestStretch = 100000000;

// Seconds as the words say them: "1.8", "12".
String SecondsInWords(int64_t nanoseconds) {
  char said[32];
  if (nanoseconds < 9950000000) std::snprintf(said, sizeof said, "%.1f", double(nanoseconds) / 1e9);
  else std::snprintf(said, sizeof said, "%lld", static_cast<long long>((nanoseconds + 500000000) / 1000000000));
  return said;
}

// The statement run still runs: one of its steps is inside, or a step came
// and went since the box looked last (`seen`: the steps counted then; the
// rows of a read are stepped one by one).
bool RunGoesOn(uint64_t run, std::atomic<uint64_t>& seen) {
  TWatchState& s = State();
  const uint64_t seq = s.Seq.load();
  const bool moved = seen.exchange(seq) != seq;
  return s.Run.load() == run && ((seq & 1) || moved);
}

// The box's 取消 for a statement run: a step inside is interrupted now
// (its connection lives while it is inside: the step leaves under
// CreditLock), one between two steps at its next step.
void CancelRun(uint64_t run) {
  TWatchState& s = State();
  std::lock_guard<std::mutex> g(s.CreditLock);
  if (s.Run.load() != run) return;
  s.CancelRun.store(run);
  sqlite3_stmt* st = s.Statement.load();
  if (!(s.Seq.load() & 1) || !st) return;
  sqlite3* db = sqlite3_db_handle(st);
  if (TStatementBound* b = TStatementBound::Of(db)) b->Cancel();
  else sqlite3_interrupt(db);
}

// What a statement does, in the user's words, where the window gave none:
// "保存产品…", "读取销售单…" (its text prepared on a connection of the
// watch's own: Describe).
String DefaultWords(const String& sql, const String& file);

// A data layer's statement run that has gone on about a second is handed
// to what shows long work, once.
void ShowIfLong(TWatchState& s) {
  const uint64_t run = s.Run.load();
  if (!run || s.Shown.load() == run || !s.File.load()) return;
  if (LongWorkClock() - s.RunBegan.load() < s.BoxDelay.load()) return;
  s.Shown.store(run);
  TLongWorkInfo info;
  info.Thread = s.RunThread.load();
  info.Began = s.RunBegan.load();
  if (const char* words = s.RunWords.load()) {
    info.Words = words;
  } else {
    String sql, file;
    {
      // (Read while the step is inside: the statement lives.)
      std::lock_guard<std::mutex> g(s.CreditLock);
      sqlite3_stmt* st = s.Statement.load();
      const char* text = st && (s.Seq.load() & 1) && s.Run.load() == run ? sqlite3_sql(st) : nullptr;
      const char* named = s.File.load();
      if (text && named) {
        sql = text;
        file = named;
      }
    }
    info.Words = DefaultWords(sql, file);
  }
  auto seen = std::make_shared<std::atomic<uint64_t>>(s.Seq.load());
  info.Running = [run, seen] { return RunGoesOn(run, *seen); };
  info.Cancel = [run] { CancelRun(run); };
  if (ShowLongWork(std::move(info))) s.Handed.store(run);
}

void WaitWhileEnding() {
  while (State().Ending.load()) Sleep(20);
}

// The file as a URI that opens it without locks: the program's own write
// may hold the file's lock while the watch describes what it computes
// (what is read is the schema, which that write does not change).
String UnlockedUri(const String& file) {
  String uri = "file:";
  for (const char c : file) {
    if (c == '%' || c == '?' || c == '#') {
      static const char hex[] = "0123456789ABCDEF";
      uri += '%';
      uri += hex[(static_cast<unsigned char>(c) >> 4) & 15];
      uri += hex[static_cast<unsigned char>(c) & 15];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

// What the stretch computes, in the user's words: from the statement's
// text, prepared on a connection of the watch's own to the same file (the
// thread inside holds its own connection, and maybe the file's lock).
// `plain` tells that it computes nothing a tool added (the statement's own
// work: DescribeRules).
// `lead` says what was not done ("没有保存：", "无法读取："), as a stop of
// the progress handler's says it.
String Describe(const String& sql, const String& file, bool& plain, String& lead) {
  String said = "计算数据库工具另加的规则";
  plain = false;
  lead.clear();
  sqlite3* db = nullptr;
  if (!file.empty() && !sql.empty() &&
      sqlite3_open_v2(UnlockedUri(file).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                      nullptr) == SQLITE_OK) {
    RegisterJetFunctions(db);
    SetRulesAuthorizer(db);
    const TRulesInWords w = DescribeRules(db, sql.c_str());
    plain = w.Plain;
    lead = w.Doing == "读取" ? String("无法读取：") : "没有" + w.Doing + "：";
    if (w.Plain) said = w.Rules;
    else if (!w.Table.empty()) said = "计算" + w.Rules;
  }
  sqlite3_close(db);
  return said;
}

String DefaultWords(const String& sql, const String& file) {
  String doing = "处理", what = "数据";
  sqlite3* db = nullptr;
  if (!file.empty() && !sql.empty() &&
      sqlite3_open_v2(UnlockedUri(file).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                      nullptr) == SQLITE_OK) {
    RegisterJetFunctions(db);
    SetRulesAuthorizer(db);
    const TRulesInWords w = DescribeRules(db, sql.c_str());
    doing = w.Doing;
    if (const TTableWords* words = RecordWordsOf(w.Table))
      if (!words->Record.empty()) what = words->Record;
  }
  sqlite3_close(db);
  return doing + what + "…";
}

// Waits `wait` (a tenth of a second at most), or, after twenty looks that
// found no step inside, until a step comes in. False when the watch is to
// end.
bool NextLook(TWatchState& s, int& idleLooks, int64_t wait) {
  std::unique_lock<std::mutex> l(s.WaitLock);
  if (idleLooks < 20) {
    wait = std::clamp<int64_t>(wait, 10000000, 100000000);
    s.Wake.wait_for(l, std::chrono::nanoseconds(wait), [&] { return s.Quit; });
  } else {
    // (A step coming in sees Asleep after its Seq is odd, or this sees the
    // odd Seq: TWatchedStep.)
    s.Asleep.store(true);
    s.Wake.wait(l, [&] { return s.Quit || (s.Seq.load() & 1); });
    s.Asleep.store(false);
    idleLooks = 0;
  }
  return !s.Quit;
}

DWORD WINAPI Watch(void*) {
  TWatchState& s = State();
  uint64_t lastSeq = 0, lastBeats = 0;
  int64_t since = 0;
  bool watching = false;
  int idleLooks = 0;
  // (A stretch the watch has told of is not told of again.)
  uint64_t toldSeq = 0, toldBeats = 0;
  // (The processor time a stretch of a step with an allowance has before
  // it may be ended: the next look waits about as long, the thread's
  // processor time running no faster than the clock.)
  int64_t wait = 100000000;
  while (NextLook(s, idleLooks, wait)) {
    wait = 100000000;
    const uint64_t seq = s.Seq.load();
    if (!(seq & 1)) {
      // (A step seen since the last look keeps the watch awake.)
      idleLooks = seq == lastSeq ? idleLooks + 1 : 0;
      lastSeq = seq;
      watching = false;
      continue;
    }
    idleLooks = 0;
    ShowIfLong(s);
    const uint64_t beats = s.Beats.load();
    const int64_t cpu = ProcessorTimeOf(s.Thread.load());
    if (seq == toldSeq && beats == toldBeats) continue;
    if (!watching || seq != lastSeq || beats != lastBeats) {
      watching = true;
      lastSeq = seq;
      lastBeats = beats;
      since = cpu;
      continue;
    }
    int64_t end = 0, started = 0, allowed = 0;
    if (Allowance(s, end, started)) {
      // Past the statement's allowance, in a stretch long enough.
      const int64_t left = std::max(end - cpu, since + ShortestStretch - cpu);
      if (left > 0) {
        wait = left;
        continue;
      }
      allowed = end - started;
    } else {
      allowed = s.Ceiling.load();
      if (cpu - since <= allowed) continue;
    }
    // Past the ceiling: the thread inside waits at its next look (a beat or
    // the step's end) until the process has been told; unless the stretch
    // ended just now.
    s.Ending.store(true);
    if (s.Seq.load() != seq || s.Beats.load() != beats) {
      s.Ending.store(false);
      watching = false;
      continue;
    }
    sqlite3_stmt* st = s.Statement.load();
    const char* text = st ? sqlite3_sql(st) : nullptr;
    const String sql = text ? String(text) : String();
    const char* file = s.File.load();
    const String* what = s.What.load();
    bool plain = false;
    String lead;
    const String described = what ? String() : Describe(sql, file ? String(file) : String(), plain, lead);
    const String said =
        what ? *what
             : lead + WordsThen(described, "所需的时间太长（超过 ") +
                   SecondsInWords(allowed) + " 秒），无法完成。数据库文件保持上次保存时的样子，这一次什么也没有写入。" +
                   (plain ? "" : "请用数据库工具检查这些规则。");
    {
      std::lock_guard<std::mutex> g(s.Lock);
      s.Said = said;
    }
    s.Fired.fetch_add(1);
    if (TWatchEnding ending = s.Ending_.load()) ending(said);
    // (Without an ending that ends the process, the statement stops at its
    // next beat.)
    s.Stop.store(true);
    s.Ending.store(false);
    watching = false;
    toldSeq = seq;
    toldBeats = beats;
  }
  return 0;
}

void StopWatch() {
  TWatchState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  if (!s.Thread_) return;
  {
    std::lock_guard<std::mutex> w(s.WaitLock);
    s.Quit = true;
  }
  s.Wake.notify_all();
  // (The program's end after the watch told is run on the watch's thread.)
  if (GetThreadId(s.Thread_) != GetCurrentThreadId()) WaitForSingleObject(s.Thread_, 5000);
  CloseHandle(s.Thread_);
  s.Thread_ = nullptr;
}

void StartWatch() {
  TWatchState& s = State();
  if (s.Thread_) return;
  std::lock_guard<std::mutex> g(s.Lock);
  if (s.Thread_) return;
  s.Quit = false;
  s.Thread_ = CreateThread(nullptr, 0, &Watch, nullptr, 0, nullptr);
  // (Ended while Wine runs, with the units' state.)
  AddUnitFinalization(&StopWatch);
}

}  // namespace

int64_t WatchCeiling() { return State().DefaultCeiling_.load(); }

void SetWatchCeiling(int64_t nanoseconds) { State().DefaultCeiling_.store(nanoseconds > 0 ? nanoseconds : DefaultCeiling); }

void SetWatchEnding(TWatchEnding ending) { State().Ending_.store(ending); }

int WatchFired() { return State().Fired.load(); }

String WatchSaid() {
  std::lock_guard<std::mutex> g(State().Lock);
  return State().Said;
}

void SetLongWorkDelay(int64_t nanoseconds) { State().BoxDelay.store(nanoseconds > 0 ? nanoseconds : 1000000000); }

TWatchedStep::TWatchedStep(sqlite3_stmt* st, const char* file, const String* what, int64_t ceiling) {
  if (Depth++ > 0) return;
  TWatchState& s = State();
  StartWatch();
  s.RunWords.store(WorkWords());
  s.Stop.store(false);
  s.Statement.store(st);
  s.File.store(file);
  s.What.store(what);
  s.Ceiling.store(ceiling > 0 ? ceiling : s.DefaultCeiling_.load());
  {
    std::lock_guard<std::mutex> g(s.CreditLock);
    s.Read = nullptr;
  }
  s.Thread.store(pthread_self());
  s.Seq.fetch_add(1);   // inside
  if (s.Asleep.load()) {
    std::lock_guard<std::mutex> w(s.WaitLock);
    s.Wake.notify_one();
  }
}

TWatchedStep::~TWatchedStep() {
  if (--Depth > 0) return;
  // (What the step freed of large blocks goes back.)
  SqliteKeptBlocksGiveBack();
  TWatchState& s = State();
  {
    // (The box's 取消 interrupts a step only while it is inside: CancelRun.)
    std::lock_guard<std::mutex> g(s.CreditLock);
    s.Read = nullptr;
    s.Seq.fetch_add(1);   // outside
  }
  // (The keys typed while the box showed the statement are the window's:
  // LongWork.h.)
  if (const uint64_t run = s.Run.load(); run && s.Handed.load() == run) ShownWorkEnded();
  if (s.Ending.load()) WaitWhileEnding();
  s.Stop.store(false);
}

bool WatchAllowance(int64_t started, int64_t base, const TReadTally* read, bool fresh) {
  // (A step inside another's is watched as a part of the outer one, under
  // the outer statement's allowance: its tally may end before the outer
  // step.)
  if (Depth != 1) return false;
  TWatchState& s = State();
  std::lock_guard<std::mutex> g(s.CreditLock);
  // (A step of an explicit ceiling, the start check's, keeps it.)
  if (s.Ceiling.load() != s.DefaultCeiling_.load()) return false;
  s.Started = started;
  s.Base = base;
  s.Read = read;
  if (fresh) {
    s.RunBegan.store(LongWorkClock());
    s.RunThread.store(GetCurrentThreadId());
    s.Run.fetch_add(1);
    return false;
  }
  return s.CancelRun.load() == s.Run.load();
}

bool WatchBeat() {
  TWatchState& s = State();
  s.Beats.fetch_add(1, std::memory_order_relaxed);
  if (s.Ending.load(std::memory_order_relaxed)) WaitWhileEnding();
  // (Only a watched step is stopped: what runs outside one is no stretch
  // the watch told of.)
  return Depth > 0 && s.Stop.load(std::memory_order_relaxed);
}
