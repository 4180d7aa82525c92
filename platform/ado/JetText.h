// Jet's comparison of texts, the collation "jet" of every connection, and
// what goes with it: the folding of characters, UCase and LCase, the key
// by which the translation sorts and groups texts. (In JetText.cpp.)
#pragma once
#include <cstddef>
#include "System.h"

// Jet's comparison of texts, the collation "jet" of every connection:
// without regard to case, and full-width Latin letters, digits and signs
// the same as their ASCII forms; otherwise by code point (Chinese text in
// the order it always had). Negative, 0 or positive.
int JetCompareText(const char* a, size_t na, const char* b, size_t nb);
// One character as that comparison sees it.
char32_t JetFoldChar(char32_t c);
// A text in upper or lower case as Jet's UCase and LCase write it: each
// character changed into one character (ß, whose upper case is two
// letters, stays ß), so the text keeps its length.
String JetUpperCase(const String& s);
String JetLowerCase(const String& s);
// A text's key under that comparison (the SQL function jet_key, by which
// the translation sorts and groups texts): two keys compare byte for byte
// as the comparison compares their texts, equal where it calls them equal.
String JetSortKey(const char* s, size_t n);
