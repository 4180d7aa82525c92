/*
 * Reads and writes ini files as a list of text lines, so that comments, blank lines and unknown
 * text survive a change elsewhere in the file. The typed reads and writes of TCustomIniFile
 * convert to and from text and go through ReadString and WriteString, which the two derived
 * classes supply. Both leave the work to TIniDocument, which finds its lines by walking the
 * sections with ForEachSection and parsing them with IsHeader and IsEntry. TMemIniFile keeps one
 * document in memory and writes it to disk in UpdateFile; TIniFile loads the file for each call
 * and saves it after a change.
 */
#include "IniFiles.h"
#include <windows.h>
#include <algorithm>
#include <unordered_set>
#include "DateUtils.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "Utf8.h"

TOVANI_IMPLEMENT_CLASS(TCustomIniFile, TObject)
TOVANI_IMPLEMENT_CLASS(TMemIniFile, TCustomIniFile)
TOVANI_IMPLEMENT_CLASS(TIniFile, TCustomIniFile)

namespace {

bool IsAscii(const String& s) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass as
  // ASCII.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A section or key name looked for: names match without regard to case
// (their lower-case forms are equal). The name looked for is lower-cased
// once for the look-up, not again at each header or key it meets, and a
// name of ASCII characters, whose lower-case form is as long as itself,
// compares with it without lower-casing: a long name looked for among many
// headers takes one pass over the file.
Int64 NameCharactersExamined = 0;

class SoughtName {
 public:
  explicit SoughtName(const String& Name) : FName(Name), FLower(AnsiLowerCase(Name)) {
    NameCharactersExamined += Int64(Name.size());
  }
  bool Matches(const String& Other) const {
    // Strings of one length are compared (twice at the most), others not.
    if (Other.size() == FName.size()) NameCharactersExamined += Int64(Other.size());
    if (Other == FName) return true;
    if (IsAscii(Other)) {
      // The length test also keeps std::equal inside FLower, since it reads as many bytes there as
      // Other has.
      if (Other.size() != FLower.size()) return false;
      NameCharactersExamined += Int64(Other.size());
      // Only the capitals of Other are folded, by adding 32 ('P' 80 becomes 'p' 112); FLower
      // already is lower-case.
      return std::equal(Other.begin(), Other.end(), FLower.begin(),
                        [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a + 32) : a) == b; });
    }
    NameCharactersExamined += Int64(Other.size());
    // Outside ASCII the lower-case form may differ in length, so sizes prove nothing and the whole
    // name is converted.
    return AnsiLowerCase(Other) == FLower;
  }

 private:
  // A reference, not a copy: the string given to the constructor must outlive this object. The
  // look-ups here keep to that by making it a local built from their own parameter.
  const String& FName;
  String FLower;
};

// Blanks are dropped around the brackets and inside them: " [ Main ] " gives "Main", and "[]"
// gives an empty name. The size test comes first because front() and back() need a non-empty
// string. The name is left as it was when the line is no header.
bool IsHeader(const String& line, String& name) {
  String t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  name = Trim(t.substr(1, t.size() - 2));
  return true;
}

// A "key=value" line (or a bare key); false for blank lines, comments and
// section headers.
bool IsEntry(const String& line, String& key, String* value) {
  String t = Trim(line);
  String dummy;
  // The header test comes before the search for "=", so "[a=b]" is a section and not a key "[a".
  if (t.empty() || t[0] == ';' || IsHeader(t, dummy)) return false;
  // The first "=" splits the line, so a value may hold more of them: "a = b=c" gives key "a" and
  // value "b=c". Callers that need just the key pass a null value.
  size_t eq = t.find('=');
  if (eq == String::npos) {
    key = t;
    if (value) value->clear();
  } else {
    key = Trim(t.substr(0, eq));
    if (value) *value = Trim(t.substr(eq + 1));
  }
  return true;
}

bool HasLineBreak(const String& s) { return s.find_first_of("\r\n") != String::npos; }

// Refuses text that would read back as something else. A line break would start a new line, a "="
// in the key would move the split between key and value, and a key starting with "[" or ";" could
// turn the line into a header or a comment. The key is tested trimmed because Write stores it
// trimmed. A "=" in the value is allowed, as IsEntry splits at the first one.
void CheckWritable(const String& Section, const String& Ident, const String& Value) {
  String t = Trim(Ident);
  if (HasLineBreak(Section) || HasLineBreak(Ident) || Ident.find('=') != String::npos ||
      (!t.empty() && (t[0] == '[' || t[0] == ';')))
    throw EIniFileException("Invalid ini file name \"" + Section + "\" / \"" + Ident + "\"");
  if (HasLineBreak(Value))
    throw EIniFileException("Ini file value of \"" + Ident + "\" holds a line break");
}

// Calls f(first, end) for each occurrence of Section: the line range after
// its header up to the next header.
template <class F>
void ForEachSection(const std::vector<String>& lines, const String& Section, F f) {
  const SoughtName sought(Section);
  String name;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!IsHeader(lines[i], name) || !sought.Matches(name)) continue;
    size_t end = i + 1;
    while (end < lines.size() && !IsHeader(lines[end], name)) ++end;
    // The header itself is at first - 1, which EraseSection relies on; a section without lines
    // gives an empty range. The callback may replace a line but must not add or remove any,
    // because the walk goes on with the indexes it has.
    f(i + 1, end);
    // The loop's ++i then lands on the next header. With "[A]", "x=1", "[B]" the range is 1 to 2,
    // i becomes 1, and the walk goes on at 2. A section that occurs again later is therefore met
    // too.
    i = end - 1;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Fills Strings from f inside one update group.
template <class F>
void Fill(TStrings* Strings, F f) {
  Strings->BeginUpdate();
  try {
    Strings->Clear();
    f();
  } catch (...) {
    // EndUpdate must match BeginUpdate even when filling fails, or the list would stay in its
    // update state.
    Strings->EndUpdate();
    throw;
  }
  Strings->EndUpdate();
}

}  // namespace

// ---------------------------------------------------------------------------
// TCustomIniFile

Integer TCustomIniFile::ReadInteger(const String& Section, const String& Ident, Integer Default) {
  String s = Trim(ReadString(Section, Ident, String()));
  // A missing key, an empty value and a blank one all give Default; StrToIntDef does the same for
  // text that is no number.
  if (s.empty()) return Default;
  return StrToIntDef(s, Default);
}

void TCustomIniFile::WriteInteger(const String& Section, const String& Ident, Integer Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const String& Section, const String& Ident, bool Default) {
  // Default travels through ReadInteger as 1 or 0. Any number but 0 counts as true, while a word
  // such as "yes" is no number and gives Default.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

Double TCustomIniFile::ReadFloat(const String& Section, const String& Name, Double Default) {
  Extended value;
  // A missing key arrives here as empty text. The parsed value is used only when the conversion
  // reports success, as it is not initialised before; the date and time reads below work the same
  // way.
  return TryStrToFloat(ReadString(Section, Name, String()), value) ? value : Default;
}

void TCustomIniFile::WriteFloat(const String& Section, const String& Name, Double Value) {
  WriteString(Section, Name, FloatToStr(Value));
}

TDateTime TCustomIniFile::ReadDate(const String& Section, const String& Name, TDateTime Default) {
  TDateTime value;
  return TryStrToDate(ReadString(Section, Name, String()), value) ? value : Default;
}

void TCustomIniFile::WriteDate(const String& Section, const String& Name, TDateTime Value) {
  // The text follows the global format profile, for dates and times alike. A profile changed
  // between writing and reading changes how the stored text is parsed.
  WriteString(Section, Name, DateToStr(Value));
}

TDateTime TCustomIniFile::ReadDateTime(const String& Section, const String& Name,
                                       TDateTime Default) {
  TDateTime value;
  return TryStrToDateTime(ReadString(Section, Name, String()), value) ? value : Default;
}

void TCustomIniFile::WriteDateTime(const String& Section, const String& Name, TDateTime Value) {
  WriteString(Section, Name, DateTimeToStr(Value));
}

TDateTime TCustomIniFile::ReadTime(const String& Section, const String& Name, TDateTime Default) {
  TDateTime value;
  return TryStrToTime(ReadString(Section, Name, String()), value) ? value : Default;
}

void TCustomIniFile::WriteTime(const String& Section, const String& Name, TDateTime Value) {
  WriteString(Section, Name, TimeToStr(Value));
}

// Decodes pairs of hex digits and writes the bytes at the stream's current position, then moves
// back there so that the caller can read them at once. Returns the number of bytes; with none, the
// stream is not touched.
Integer TCustomIniFile::ReadBinaryStream(const String& Section, const String& Name, TStream* Value) {
  String text = ReadString(Section, Name, String());
  String bytes;
  bytes.reserve(text.size() / 2);
  // Stops at the first pair that is not hex and keeps the bytes before it. An odd last digit is
  // ignored: "4A6" gives the one byte 4 * 16 + 10 = 74.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  if (bytes.empty()) return 0;
  Int64 pos = Value->Position();
  Value->WriteBuffer(bytes.data(), static_cast<LongInt>(bytes.size()));
  Value->SetPosition(pos);
  return static_cast<Integer>(bytes.size());
}

// Stores the stream from its current position to its end, not from its start, as two hex digits a
// byte on one line. The position is put back before the text is written.
void TCustomIniFile::WriteBinaryStream(const String& Section, const String& Name, TStream* Value) {
  static const char kHex[] = "0123456789ABCDEF";
  Int64 pos = Value->Position();
  String text;
  char buffer[4096];
  for (;;) {
    LongInt n = Value->Read(buffer, sizeof buffer);
    if (n < 0) throw EReadError("Stream read error");
    if (n == 0) break;
    for (LongInt i = 0; i < n; ++i) {
      // Unsigned, so that both halves index kHex within 0 to 15: 0xAF gives 10 and 15, "AF". A
      // negative char would index in front of the table.
      auto b = static_cast<unsigned char>(buffer[i]);
      text += kHex[b >> 4];
      text += kHex[b & 15];
    }
  }
  Value->SetPosition(pos);
  WriteString(Section, Name, text);
}

// Judges by keys, not by the header: a section that holds only blank lines or comments counts as
// not there.
bool TCustomIniFile::SectionExists(const String& Section) {
  TStringList keys;
  ReadSection(Section, &keys);
  return keys.Count() > 0;
}

// A bare key without "=" counts as present, which ReadString alone cannot tell from an empty
// value.
bool TCustomIniFile::ValueExists(const String& Section, const String& Ident) {
  TStringList keys;
  ReadSection(Section, &keys);
  const SoughtName ident(Ident);
  for (Integer i = 0; i < keys.Count(); ++i)
    if (ident.Matches(keys[i])) return true;
  return false;
}

// ---------------------------------------------------------------------------
// TIniDocument

bool TIniDocument::Find(const String& Section, const String& Ident, String& Value) const {
  // The first match in file order wins, also when the section occurs several times; the flag keeps
  // later occurrences from replacing it. Value is assigned only on a match.
  bool found = false;
  String key, value;
  const SoughtName ident(Ident);
  ForEachSection(FLines, Section, [&](size_t first, size_t end) {
    for (size_t i = first; i < end && !found; ++i)
      if (IsEntry(FLines[i], key, &value) && ident.Matches(key)) {
        Value = value;
        found = true;
      }
  });
  return found;
}

// Replaces the first line with this key in any occurrence of the section. Failing that, the line
// goes to the end of the section's first occurrence, and without such a section a new one is added
// at the end of the document.
void TIniDocument::Write(const String& Section, const String& Ident, const String& Value) {
  CheckWritable(Section, Ident, Value);
  String line = Trim(Ident) + "=" + Value;
  String key;
  bool done = false;
  size_t firstEnd = String::npos;  // insertion point in the first occurrence
  const SoughtName ident(Ident);
  ForEachSection(FLines, Section, [&](size_t first, size_t end) {
    for (size_t i = first; i < end && !done; ++i)
      if (IsEntry(FLines[i], key, nullptr) && ident.Matches(key)) {
        FLines[i] = line;
        done = true;
      }
    if (firstEnd == String::npos) {
      // After the section's last non-blank line, before the blank lines
      // that separate it from the next section.
      firstEnd = end;
      while (firstEnd > first && Trim(FLines[firstEnd - 1]).empty()) --firstEnd;
    }
  });
  if (done) return;
  if (firstEnd != String::npos) {
    // Inserted after the walk, since it shifts the lines behind it. With "[A]", "x=1", "", "[B]"
    // the range is 1 to 3 and the blank line moves firstEnd back to 2, so the new key follows
    // "x=1" and the blank line still precedes "[B]".
    FLines.insert(FLines.begin() + firstEnd, line);
    return;
  }
  // One blank line sets the new section off, unless the document is empty or already ends with
  // one.
  if (!FLines.empty() && !Trim(FLines.back()).empty()) FLines.push_back(String());
  FLines.push_back("[" + Section + "]");
  FLines.push_back(line);
}

// Lists the keys of every occurrence of the section in file order; a key that is there twice is
// listed twice.
void TIniDocument::ReadSection(const String& Section, TStrings* Strings) const {
  Fill(Strings, [&] {
    String key;
    ForEachSection(FLines, Section, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i)
        if (IsEntry(FLines[i], key, nullptr)) Strings->Add(key);
    });
  });
}

void TIniDocument::ReadSections(TStrings* Strings) const {
  Fill(Strings, [&] {
    // Names already listed, by their lower-case form (how names compare):
    // one look-up per header keeps a file of many sections linear.
    std::unordered_set<String> seen;
    String name;
    for (const String& line : FLines) {
      if (!IsHeader(line, name)) continue;
      // The first spelling is the one listed: "[Main]" followed by "[MAIN]" gives just "Main".
      if (seen.insert(AnsiLowerCase(name)).second) Strings->Add(name);
    }
  });
}

void TIniDocument::ReadSectionValues(const String& Section, TStrings* Strings) const {
  Fill(Strings, [&] {
    String key, value;
    ForEachSection(FLines, Section, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i)
        if (IsEntry(FLines[i], key, &value)) Strings->Add(key + "=" + value);
    });
  });
}

void TIniDocument::EraseSection(const String& Section) {
  // Lines are marked first and dropped afterwards, because removing them during the walk would
  // shift the ranges still to come.
  std::vector<bool> erase(FLines.size(), false);
  ForEachSection(FLines, Section, [&](size_t first, size_t end) {
    // Starts at the header, one line before the range; first is at least 1, so this cannot wrap
    // below zero. Comments and blank lines up to the next header go with the section.
    for (size_t i = first - 1; i < end; ++i) erase[i] = true;
  });
  std::vector<String> kept;
  kept.reserve(FLines.size());
  for (size_t i = 0; i < FLines.size(); ++i)
    if (!erase[i]) kept.push_back(std::move(FLines[i]));
  FLines.swap(kept);
}

// Removes just the first match, the one Find would return, so a later duplicate then becomes the
// value read. The result tells TIniFile whether there is anything to save.
bool TIniDocument::DeleteKey(const String& Section, const String& Ident) {
  String key;
  size_t found = String::npos;
  const SoughtName ident(Ident);
  ForEachSection(FLines, Section, [&](size_t first, size_t end) {
    for (size_t i = first; i < end && found == String::npos; ++i)
      if (IsEntry(FLines[i], key, nullptr) && ident.Matches(key)) found = i;
  });
  if (found == String::npos) return false;
  FLines.erase(FLines.begin() + found);
  return true;
}

void TIniDocument::LoadFromFile(const String& FileName) {
  FLines.clear();
  // A missing file is an empty document and no error, so reads give their defaults and a first
  // write can start a new file.
  if (!FileExists(FileName)) return;
  TStringList list;
  list.LoadFromFile(FileName);
  SetStrings(&list);
}

void TIniDocument::SaveToFile(const String& FileName) const {
  TStringList list;
  GetStrings(&list);
  list.SaveToFile(FileName);
}

void TIniDocument::GetStrings(TStrings* List) const {
  Fill(List, [&] {
    for (const String& line : FLines) List->Add(line);
  });
}

void TIniDocument::SetStrings(TStrings* List) {
  std::vector<String> lines;
  lines.reserve(List->Count());
  for (Integer i = 0; i < List->Count(); ++i) lines.push_back(List->Strings(i));
  // The new lines are collected apart and swapped in last, so a failure while reading List leaves
  // the document as it was.
  FLines.swap(lines);
}

// ---------------------------------------------------------------------------
// TMemIniFile

TMemIniFile::TMemIniFile(const String& AFileName) : TCustomIniFile(AFileName) {
  // The file is read once, here; what changes on disk later is not seen by the reads below.
  FDocument.LoadFromFile(AFileName);
}

String TMemIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  String value;
  return FDocument.Find(Section, Ident, value) ? value : Default;
}

void TMemIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  FDocument.Write(Section, Ident, Value);
}

void TMemIniFile::ReadSection(const String& Section, TStrings* Strings) {
  FDocument.ReadSection(Section, Strings);
}

void TMemIniFile::ReadSections(TStrings* Strings) { FDocument.ReadSections(Strings); }

void TMemIniFile::ReadSectionValues(const String& Section, TStrings* Strings) {
  FDocument.ReadSectionValues(Section, Strings);
}

void TMemIniFile::EraseSection(const String& Section) { FDocument.EraseSection(Section); }

void TMemIniFile::DeleteKey(const String& Section, const String& Ident) {
  FDocument.DeleteKey(Section, Ident);
}

// Writes the whole document over the file, including the lines nobody changed.
void TMemIniFile::UpdateFile() { FDocument.SaveToFile(FileName()); }

// Empties the document in memory; the file keeps its content until UpdateFile.
void TMemIniFile::Clear() { FDocument.Lines().clear(); }

void TMemIniFile::GetStrings(TStrings* List) { FDocument.GetStrings(List); }

void TMemIniFile::SetStrings(TStrings* List) { FDocument.SetStrings(List); }

// ---------------------------------------------------------------------------
// TIniFile

TIniDocument TIniFile::Load() const {
  // Each call reads the file anew, so changes made by others between two calls are seen, at the
  // cost of a full read for every value. Many reads in a row are cheaper through TMemIniFile.
  TIniDocument document;
  document.LoadFromFile(FileName());
  return document;
}

void TIniFile::Save(const TIniDocument& Document) const {
  try {
    Document.SaveToFile(FileName());
  } catch (const EStreamError&) {
    throw EIniFileException("Unable to write to " + FileName());
  }
}

String TIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  String value;
  return Load().Find(Section, Ident, value) ? value : Default;
}

void TIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  // Load, change and save happen within one call, so nothing waits in memory. Text that Write
  // refuses throws before Save, and the file stays as it was.
  TIniDocument document = Load();
  document.Write(Section, Ident, Value);
  Save(document);
}

void TIniFile::ReadSection(const String& Section, TStrings* Strings) {
  Load().ReadSection(Section, Strings);
}

void TIniFile::ReadSections(TStrings* Strings) { Load().ReadSections(Strings); }

void TIniFile::ReadSectionValues(const String& Section, TStrings* Strings) {
  Load().ReadSectionValues(Section, Strings);
}

void TIniFile::EraseSection(const String& Section) {
  TIniDocument document = Load();
  size_t before = document.Lines().size();
  document.EraseSection(Section);
  // Erasing a section removes at least its header, so an equal line count means it was not found
  // and the file need not be written.
  if (document.Lines().size() != before) Save(document);
}

void TIniFile::DeleteKey(const String& Section, const String& Ident) {
  TIniDocument document = Load();
  if (document.DeleteKey(Section, Ident)) Save(document);
}

// A running total that is only ever added to; the cost of one operation is the difference between
// two readings.
Int64 IniNameCharactersExamined() { return NameCharactersExamined; }
