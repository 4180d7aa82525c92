#include "FileNames.h"

#include <cctype>
#include <cstring>

namespace {

// The longest name kept, in bytes: with an extension it stays well below
// the 255 bytes a file name may have.
constexpr size_t MaxNameBytes = 120;

bool IsReservedDeviceName(const String& name) {
  // The device names count with any extension ("nul.txt") and trailing spaces.
  String base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

String PlainFileName(const String& Name) {
  String out;
  out.reserve(Name.size());
  for (char c : Name) {
    auto u = static_cast<unsigned char>(c);
    out += u < 0x20 || u == 0x7F || std::strchr("\\/:*?\"<>|", c) ? '_' : c;
  }
  if (out.size() > MaxNameBytes) {
    size_t cut = MaxNameBytes;
    // Back to the first byte of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  if (out.empty()) return "_";
  if (IsReservedDeviceName(out)) out.insert(0, "_");
  return out;
}
