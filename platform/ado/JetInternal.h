// What the units of the Jet dialect ask of each other and nobody else does:
// the schema (JetSchema.cpp) reads a view's columns through the translator
// (JetSQL.cpp); the translator and the functions (JetFunctions.cpp) read
// texts as the comparison of texts (JetText.cpp) reads them; the translator
// asks which of Jet's functions the connection has. Each is described where
// it is defined.
#pragma once
#include <cstddef>
#include <set>
#include <vector>
#include "JetSchema.h"
#include "System.h"

// JetSchema.cpp: the kind a declared type gives a column, and whether it
// holds whole numbers.
TJetKind KindOfDecl(const String& decl, bool& whole);

// JetSQL.cpp: the columns a view's SELECT computes (its text as the file
// keeps it), each with the kind of its expression as SQLite computes it
// (with the translation); false where they cannot be told.
bool ViewColumns(const String& sql, const TJetSchema& schema, std::vector<TJetSchema::TColumn>& out);
// Whether a view's text names an object (a word, or a name in brackets,
// backquotes or double quotes), by its name in capitals.
bool ViewNames(const String& sql, const std::set<String>& upperNames);

// JetStack.cpp: the bytes of the running thread's stack below the caller.
size_t ThreadStackLeft();

// JetFunctions.cpp: whether Jet's function of that name (in capitals) with
// that many arguments is one the connection has.
bool IsJetFunction(const String& upper, size_t args);

// JetText.cpp: one character of a UTF-8 buffer, i moved past it (a byte that
// begins no character stands for itself); the part of a text every text
// the collation takes for equal to it begins with.
char32_t DecodeAt(const char* s, size_t n, size_t& i);
size_t JetFixedPrefix(const char* s, size_t n);

// JetText.cpp: Jet's LIKE, a pattern folded once and matched against texts.
struct LikePattern {
  std::vector<char32_t> P;
  std::vector<bool> Literal;   // a full-width "*" or "?" folded: no wildcard
};
LikePattern FoldLikePattern(const String& pattern);
// Whether the text s[0, n) matches; Stopped when `stop` (asked now and then
// with `arg`, when given) said to give up.
enum class TLikeMatch { No, Yes, Stopped };
TLikeMatch JetLikeMatch(const char* s, size_t n, const LikePattern& lp, bool (*stop)(void*) = nullptr,
                        void* arg = nullptr);

// JetText.cpp: a text's key (JetSortKey) written in two steps: how many
// bytes from the start stand in it as they are, then the key into a buffer
// of KeyRoom(n) bytes; WriteKey answers its length.
size_t KeySame(const char* s, size_t n);
// The most bytes the key of n bytes takes: a character folds to one of at
// most four bytes.
constexpr size_t KeyRoom(size_t n) { return 4 * n; }
size_t WriteKey(const char* s, size_t n, size_t same, char* out);
