// ICU sort keys + std::sort: the order of the texts (indexes), ties by index.
#pragma once
#include <string>
#include <vector>

std::vector<int> IcuSortOrder(const std::vector<std::string>& texts);

// ICU sort keys of UTF-8 texts (case ignored: secondary strength), compared
// as byte strings.
std::vector<std::string> IcuSortKeys(const std::vector<std::string>& texts, bool ignoreCase);
