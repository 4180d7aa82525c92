// Compiling the generated script programs of each language (script/tests/
// GrammarFormsPrograms.h) that hold none of the forms whose meaning
// changed between builds: statements, blanks, comments and routines as
// report scripts hold them. Run in two builds to compare what compiling
// costs them (only Compile is timed; the program and its host are made
// and freed outside the timing).
#include <memory>
#include <string>
#include <vector>

#include "GrammarFormsHost.h"
#include "GrammarFormsPrograms.h"
#include "benchmark.h"

namespace {

void BM_CompileGeneratedPrograms(benchmark::State& state) {
  const int language = int(state.range(0));
  std::vector<grammarforms::Program> programs;
  for (uint32_t seed = uint32_t(language); programs.size() < 200; seed += 4) {
    grammarforms::Program p = grammarforms::Make(seed);
    if (p.Tags == "-" && (p.Family == "forms" || p.Family == "template")) programs.push_back(std::move(p));
  }
  int64_t bytes = 0;
  for (const auto& p : programs) bytes += int64_t(p.Text.size());
  for (auto _ : state) {
    for (const auto& p : programs) {
      state.PauseTiming();
      auto host = std::make_unique<grammarforms::Host>(p.Language, p.Extended);
      host->Script->Lines()->SetText(p.Text);
      state.ResumeTiming();
      const bool compiled = host->Script->Compile();
      state.PauseTiming();
      if (!compiled) {
        static std::string message;
        message = (host->Script->ErrorText + " at " + host->Script->ErrorLocation).c_str();
        state.SkipWithError(message.c_str());
        return;
      }
      host.reset();
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  state.SetLabel(grammarforms::LanguageNames[language]);
}
BENCHMARK(BM_CompileGeneratedPrograms)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
