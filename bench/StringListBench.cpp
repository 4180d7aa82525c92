// String list work the program does in bulk: sorting a large list of names
// with the Chinese collation, building a sorted list one Add at a time, and
// finding keys in an ini file.
#include <random>
#include "IniFiles.h"
#include "PairTiming.h"
#include "Strings.h"
#include "benchmark.h"

namespace {

std::vector<String> Names(size_t count) {
  static const char* const kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
  static const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋"};
  std::mt19937 rng(42);
  std::vector<String> names;
  names.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (rng() % 4 == 0)
      names.push_back("Customer " + std::to_string(rng() % 100000));
    else
      names.push_back(String(kSurnames[rng() % 10]) + kGiven[rng() % 10] + kGiven[rng() % 10] +
                      std::to_string(rng() % 1000));
  }
  return names;
}

void BM_StringListSort(benchmark::State& state) {
  auto names = Names(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    TStringList list;
    for (auto& n : names) list.Add(n);
    state.ResumeTiming();
    list.Sort();
    benchmark::DoNotOptimize(list.Count());
  }
}
BENCHMARK(BM_StringListSort)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StringListSortedAdd(benchmark::State& state) {
  auto names = Names(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(dupAccept);
    for (auto& n : names) list.Add(n);
    benchmark::DoNotOptimize(list.Count());
  }
}
BENCHMARK(BM_StringListSortedAdd)->Arg(10000)->Unit(benchmark::kMillisecond);

// A key of a section of a long name (32,767 characters, found in another
// case) in an ini file of 7,600 more headers, beside a key of the last of
// those headers, a short name: the long name is lower-cased once for the
// look-up, so both take one pass over the file (ratio near 1; lower-casing
// the long name again at every header took seconds).
void BM_IniLongSectionName_VsShortName(benchmark::State& state) {
  String upper = "甲", lower = "甲";
  upper += String(32766, 'A');
  lower += String(32766, 'a');
  TStringList lines;
  lines.Add("[" + upper + "]");
  lines.Add("k=v");
  for (int i = 0; i < 7600; ++i) {
    lines.Add("[s" + std::to_string(i) + "]");
    lines.Add("x=" + std::to_string(i));
  }
  TMemIniFile ini{String()};
  ini.SetStrings(&lines);
  std::vector<double> longCpu, shortCpu;
  bool ok = true;
  for (auto _ : state) {
    const Took l = Timed([&] { ok = ok && ini.ReadString(lower, "K", String()) == "v"; });
    const Took s = Timed([&] { ok = ok && ini.ReadString("S7599", "x", String()) == "7599"; });
    longCpu.push_back(l.Cpu);
    shortCpu.push_back(s.Cpu);
    state.SetIterationTime(l.Cpu);
  }
  if (!ok) state.SkipWithError("wrong value");
  if (!shortCpu.empty() && Median(shortCpu) > 0) {
    state.counters["short_ms"] = Median(shortCpu) * 1e3;
    state.counters["ratio"] = Median(longCpu) / Median(shortCpu);
  }
}
BENCHMARK(BM_IniLongSectionName_VsShortName)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
