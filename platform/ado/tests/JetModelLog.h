// The log of the generated Jet cases: with JET_MODEL_LOG naming a file,
// every generated query is written there with what the build answered, so
// that the answers of two builds to the same cases can be compared line by
// line.
#pragma once
#include <cstdio>
#include <cstdlib>
#include "System.h"

inline void LogJetCase(const String& jet, const String& answer) {
  static FILE* log = [] {
    const char* name = std::getenv("JET_MODEL_LOG");
    return name && *name ? std::fopen(name, "w") : nullptr;
  }();
  if (!log) return;
  std::fprintf(log, "%s\t%s\n", jet.c_str(), answer.c_str());
  std::fflush(log);
}
