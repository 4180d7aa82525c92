#include "FileNames.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Utf8.h"

namespace {

// The longest name kept, in bytes: with an extension it stays well below
// the 255 bytes a file name may have.
constexpr size_t MaxNameBytes = 120;
constexpr char EscapeMark = '~';

// A device name Windows (and Wine) opens in place of a file, whatever the
// extension and with trailing spaces: "nul.txt", "CONOUT$ .jpg".
bool IsReservedDeviceName(const String& name) {
  String base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
    return true;
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
  const String digit = base.substr(3);
  // COM1..COM9 and the superscript digits ¹ ² ³ Windows also takes.
  return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

bool CannotBeInName(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == EscapeMark || std::strchr("\\/:*?\"<>|", c) != nullptr;
}

// The byte length of the well-formed UTF-8 character at `pos`, 0 for a byte
// that starts none.
size_t WholeCharBytes(const String& s, size_t pos) {
  size_t next = pos;
  char32_t c = Utf8Decode(s, next);
  if (c == 0xFFFD && s.compare(pos, 3, "\xEF\xBF\xBD") != 0) return 0;
  return next - pos;
}

bool NeedsNoChange(const String& name) {
  if (name.empty() || name.size() > MaxNameBytes || name.front() == '.' || name.back() == '.' ||
      name.back() == ' ' || IsReservedDeviceName(name))
    return false;
  for (size_t i = 0; i < name.size();) {
    if (CannotBeInName(static_cast<unsigned char>(name[i]))) return false;
    size_t n = WholeCharBytes(name, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void AppendEscape(String& out, unsigned char c) {
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", c);
  out += EscapeMark;
  out += hex;
}

uint32_t NameHash(const String& s) {   // FNV-1a
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

}  // namespace

String PlainFileName(const String& Name) {
  if (NeedsNoChange(Name)) return Name;
  if (Name.empty()) return String(1, EscapeMark);
  String out;
  out.reserve(Name.size() + 16);
  for (size_t i = 0; i < Name.size();) {
    const auto c = static_cast<unsigned char>(Name[i]);
    const size_t n = CannotBeInName(c) ? 0 : WholeCharBytes(Name, i);
    const bool last = i + n == Name.size();
    if (n == 0 || (i == 0 && c == '.') || (last && (c == '.' || c == ' '))) {
      AppendEscape(out, c);
      ++i;
    } else {
      out.append(Name, i, n);
      i += n;
    }
  }
  // Escaping the first character breaks a device name ("~43ON.txt").
  if (IsReservedDeviceName(out)) {
    const auto first = static_cast<unsigned char>(out[0]);
    out.erase(0, 1);
    String escaped;
    AppendEscape(escaped, first);
    out.insert(0, escaped);
  }
  if (out.size() > MaxNameBytes) {
    // Cut at a whole character and outside an escape, then told apart from
    // other long names by the hash ("~~" appears in no escaped name).
    size_t cut = MaxNameBytes - 10;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    for (size_t back = 1; back <= 2 && cut >= back; ++back)
      if (out[cut - back] == EscapeMark) {
        cut -= back;
        break;
      }
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08X", static_cast<unsigned>(NameHash(Name)));
    out.resize(cut);
    out += String(2, EscapeMark) + hash;
  }
  return out;
}
