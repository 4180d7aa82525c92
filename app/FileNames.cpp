#include "FileNames.h"

#include <nettle/sha2.h>

#include <algorithm>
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

// The hash that tells long names apart: the first 160 bits of the name's
// SHA-256, in hex. No two names are known that give one value, nor can a
// pair be found, so two numbers that are cut alike still name two files.
String NameDigest(const String& s) {
  sha256_ctx ctx;
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_init(&ctx);
  sha256_update(&ctx, s.size(), reinterpret_cast<const uint8_t*>(s.data()));
  sha256_digest(&ctx, sizeof digest, digest);
  String hex;
  for (size_t i = 0; i < 20; ++i) {
    char two[4];
    std::snprintf(two, sizeof two, "%02X", digest[i]);
    hex += two;
  }
  return hex;
}

// The 32-bit FNV-1a hash in hex that the build before told long names
// apart by; two numbers can be found that share it, so it is only read.
String EarlierNameHash(const String& s) {
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(h));
  return hex;
}

// An escaped name cut to its first bytes, at a whole character and outside
// an escape, so that "~~" and Hash fit in MaxNameBytes.
String CutWithHash(String Escaped, const String& Hash) {
  size_t cut = MaxNameBytes - 2 - Hash.size();
  while (cut > 0 && (static_cast<unsigned char>(Escaped[cut]) & 0xC0) == 0x80) --cut;
  for (size_t back = 1; back <= 2 && cut >= back; ++back)
    if (Escaped[cut - back] == EscapeMark) {
      cut -= back;
      break;
    }
  Escaped.resize(cut);
  return Escaped + String(2, EscapeMark) + Hash;
}

// Name escaped, before a long one is cut.
String EscapedName(const String& Name);

// Whether `name` can be looked up as it stands: one file name that stays
// in the folder it is put in (no path separator, not "." or ".."), holds
// only characters a file name may hold, and is no device name. Trailing
// dots and spaces are allowed: the extension follows them.
bool StaysInFolder(const String& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 200 || IsReservedDeviceName(name)) return false;
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c)) return false;
    size_t n = WholeCharBytes(name, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The name the build before the escaped names made of a number: every
// character a file name cannot hold became "_", trailing dots and spaces
// went, a device name got a leading "_", a long name was cut (with no
// hash), and an empty one was "_".
String UnderscoreFileName(const String& Name) {
  String out;
  out.reserve(Name.size());
  for (char c : Name) {
    auto u = static_cast<unsigned char>(c);
    out += u < 0x20 || u == 0x7F || std::strchr("\\/:*?\"<>|", c) ? '_' : c;
  }
  if (out.size() > MaxNameBytes) {
    size_t cut = MaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  if (out.empty()) return "_";
  if (IsReservedDeviceName(out)) out = "_" + out;
  return out;
}

// The path the earliest builds read for a number holding "/" or "\": they
// put the number into Pictures\<number>.jpg as it stood, so its separators
// made folders. Empty when a part would not stay inside the folder: an
// empty part (a leading, trailing or doubled separator), ".", "..", a
// drive, a device name; a part before the last may not end in a dot or a
// space either (Windows drops those: ".. " would be "..").
String FolderPathName(const String& Name) {
  if (Name.size() > 200) return String();
  String path;
  size_t start = 0;
  for (;;) {
    const size_t end = Name.find_first_of("/\\", start);
    const String part = Name.substr(start, end == String::npos ? String::npos : end - start);
    if (!StaysInFolder(part)) return String();
    if (end == String::npos) return path + part;
    if (part.back() == '.' || part.back() == ' ') return String();
    path += part + "\\";
    start = end + 1;
  }
}

}  // namespace

String PlainFileName(const String& Name) {
  if (NeedsNoChange(Name)) return Name;
  if (Name.empty()) return String(1, EscapeMark);
  // Told apart from other long names by the hash ("~~" appears in no
  // escaped name).
  String out = EscapedName(Name);
  return out.size() > MaxNameBytes ? CutWithHash(std::move(out), NameDigest(Name)) : out;
}

namespace {
String EscapedName(const String& Name) {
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
  return out;
}
}  // namespace

std::vector<String> StoredFileNames(const String& Name) {
  std::vector<String> names{PlainFileName(Name)};
  auto add = [&](const String& name) {
    if (StaysInFolder(name) && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  add(Name);
  add(UnderscoreFileName(Name));
  // A long number's name as the build before hashed it.
  if (!NeedsNoChange(Name) && !Name.empty())
    if (String escaped = EscapedName(Name); escaped.size() > MaxNameBytes)
      add(CutWithHash(std::move(escaped), EarlierNameHash(Name)));
  if (Name.find_first_of("/\\") != String::npos)
    if (String path = FolderPathName(Name); !path.empty()) names.push_back(path);
  return names;
}
