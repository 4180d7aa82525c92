// Rules a database tool's user adds over the products' memos, as the tests
// and benchmarks of a file changed by a tool write them: a tag column of
// forty two-character keywords, nine replacements of punctuation and a
// count of the forty keywords found by instr (SQLite expressions over
// P_Memo).
#pragma once

#include <string>

struct TToolMemoRules {
  std::string Tag;     // CASE WHEN P_Memo LIKE '%皮革0%' THEN 'k0' ... ELSE '其他' END
  std::string Punct;   // replace(replace(... P_Memo ..., '，', ', '), ...)
  std::string Counts;  // (instr(P_Memo, '皮革0') > 0) + ... (forty)
};

inline TToolMemoRules ToolMemoRules() {
  TToolMemoRules r;
  r.Tag = "CASE";
  const char* const keywords[] = {"皮革", "棉布", "丝绸", "陶瓷", "玻璃", "木质", "竹制", "金属", "塑料", "纸质"};
  for (int i = 0; i < 40; ++i)
    r.Tag += " WHEN P_Memo LIKE '%" + std::string(keywords[i % 10]) + std::to_string(i / 10) + "%' THEN 'k" +
             std::to_string(i) + "'";
  r.Tag += " ELSE '其他' END";
  for (int i = 0; i < 40; ++i)
    r.Counts += std::string(i ? " + " : "") + "(instr(P_Memo, '" + keywords[i % 10] + std::to_string(i / 10) + "') > 0)";
  r.Punct = "P_Memo";
  for (int i = 0; i < 9; ++i) r.Punct = "replace(" + r.Punct + ", '，', ', ')";
  return r;
}
