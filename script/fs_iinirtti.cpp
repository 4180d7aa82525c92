/*
 * Declares the ini file classes to a script and carries out the calls the script makes on them.
 * The TfsIniFunctions constructor registers the classes with one shared handler, CallMethod, which
 * picks its branch by class and then by upper-case method name. The derived classes hand the names
 * they don't treat themselves to the TCustomIniFile branch. Calls that may build large lists first
 * put an estimate to the script's memory bound, so that the script error comes before the memory
 * is taken.
 */
#include "fs_iinirtti.h"

#include <memory>
#include <unordered_map>

#include "IniFiles.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "fs_iclassesrtti.h"

TOVANI_IMPLEMENT_CLASS(TfsIniFunctions, TfsRTTIModule)

void fsRegisterIniRTTI() { fsRegisterRTTIModule(&TfsIniFunctions::CreateModule); }

namespace {

// A nil argument passes through as null, and only an object of the wrong class raises the script
// error. The static_cast relies on that InheritsFrom check having been made.
template <class T>
T* Arg(TfsMethodHelper* c, Integer i) {
  TObject* o = fsVariantToObject(c->ParamValue(i));
  if (o && !o->InheritsFrom(T::StaticClass()))
    throw EfsScriptError("A " + String(T::StaticClass()->Name) + " is expected, got a " + o->ClassName());
  return static_cast<T*>(o);
}

// Turns the null that Arg lets through into an error naming the method, so callers can use the
// result at once.
template <class T>
T* Required(TfsMethodHelper* c, Integer i, const String& M) {
  T* o = Arg<T>(c, i);
  if (!o) throw EfsScriptError(M + ": a " + String(T::StaticClass()->Name) + " is required");
  return o;
}

// Arguments count from 0 in the order of the declaration: for ReadString, 0 is Section, 1 is Ident
// and 2 is Default.
String Str(TfsMethodHelper* c, Integer i) { return VarToStr(c->ParamValue(i)); }

// An ini file kept in memory holds each line as a section or a key and its
// value, in lists and maps of its own: some three times what a string list
// of the lines takes, asked for before it is built.
constexpr Int64 kIniPerListBytes = 3;
void IniLinesRequest(TStream* Stream) {
  if (!Stream) return;
  TfsLinesMeasure m;
  fsScanStream(Stream, [&m](const char* Text, size_t Size) { m.Feed(Text, Size); });
  // Lines measured at 300,000 bytes ask for 900,000, which is under a megabyte and is only counted
  // toward the next check. At 400,000 the request is 1,200,000, and it is weighed at once and
  // refused if it exceeds what is left.
  fsCheckMemoryRequest(kIniPerListBytes * m.Bytes());
}
void IniFileRequest(const String& Name) {
  // A file that does not exist yet has no lines to weigh, so a script may name one it is about to
  // write.
  if (!FileExists(Name)) return;
  // Other programs may read the file during the scan but not write it. The stream closes on
  // return, before the ini call that follows opens the file itself.
  TFileStream f(Name, fmOpenRead | fmShareDenyWrite);
  IniLinesRequest(&f);
}
// A list a script reads out of a file kept in memory (its lines, its
// sections, the keys or values of a section) holds the file's lines at
// most.
void IniCopyRequest(TMemIniFile* Ini) {
  Int64 heap = 0;
  for (const String& line : Ini->Lines()) heap += fsStringHeapBytes(line.size());
  // Counted once, not kIniPerListBytes times, because the script receives a plain string list and
  // not another ini file.
  fsCheckMemoryRequest(fsStringListBytes(Int64(Ini->Lines().size()), heap));
}

// ClassType is compared exactly, not by inheritance, which is why the derived classes call this
// function again with TCustomIniFile. Procedures, and names no branch knows, end at the Integer 0
// on the last line.
Variant CallMethod(TObject* Instance, TClass ClassType, const String& M, TfsMethodHelper* c) {
  if (ClassType == TCustomIniFile::StaticClass()) {
    if (M == "CREATE") {
      // Ini files are made with their file name: the script's instance is made here.
      delete Instance;
      // A script that creates a TCustomIniFile gets a TIniFile, which works on the disk file.
      return fsObjectToVariant(new TIniFile(Str(c, 0)));
    }
    auto* ini = fsInstance<TCustomIniFile>(Instance, M);
    // An ini file on disk is read whole for every call, however little the
    // call reads or writes; one in memory gives copies of its lines.
    if (ini->Is<TMemIniFile>()) {
      // GetStrings is not in this list because the TMemIniFile branch weighs its copy itself.
      if (M == "READSECTION" || M == "READSECTIONS" || M == "READSECTIONVALUES" || M == "READSECTIONVALUESEX" ||
          M == "READTSTRINGS")
        IniCopyRequest(static_cast<TMemIniFile*>(ini));
    } else if (ini->Is<TIniFile>()) {
      IniFileRequest(ini->FileName());
    }
    // Reads return from inside the chain, while writes fall through to the common result at the
    // end. Argument 2 is the default for a read and the value for a write.
    if (M == "READINTEGER") return Variant(ini->ReadInteger(Str(c, 0), Str(c, 1), c->ParamValue(2).AsInteger()));
    if (M == "WRITEINTEGER") ini->WriteInteger(Str(c, 0), Str(c, 1), c->ParamValue(2).AsInteger());
    else if (M == "READBOOL") return Variant(ini->ReadBool(Str(c, 0), Str(c, 1), c->ParamValue(2).AsBoolean()));
    else if (M == "WRITEBOOL") ini->WriteBool(Str(c, 0), Str(c, 1), c->ParamValue(2).AsBoolean());
    else if (M == "READDATE")
      return Variant::FromDate(ini->ReadDate(Str(c, 0), Str(c, 1), c->ParamValue(2).AsDateTime()));
    else if (M == "WRITEDATE") ini->WriteDate(Str(c, 0), Str(c, 1), c->ParamValue(2).AsDateTime());
    else if (M == "READDATETIME")
      return Variant::FromDate(ini->ReadDateTime(Str(c, 0), Str(c, 1), c->ParamValue(2).AsDateTime()));
    else if (M == "WRITEDATETIME") ini->WriteDateTime(Str(c, 0), Str(c, 1), c->ParamValue(2).AsDateTime());
    else if (M == "READFLOAT") return Variant(ini->ReadFloat(Str(c, 0), Str(c, 1), c->ParamValue(2).AsDouble()));
    else if (M == "WRITEFLOAT") ini->WriteFloat(Str(c, 0), Str(c, 1), c->ParamValue(2).AsDouble());
    else if (M == "READTIME")
      return Variant::FromDate(ini->ReadTime(Str(c, 0), Str(c, 1), c->ParamValue(2).AsDateTime()));
    else if (M == "WRITETIME") ini->WriteTime(Str(c, 0), Str(c, 1), c->ParamValue(2).AsDateTime());
    else if (M == "READBINARYSTREAM")
      return Variant(ini->ReadBinaryStream(Str(c, 0), Str(c, 1), Required<TStream>(c, 2, M)));
    else if (M == "WRITEBINARYSTREAM") ini->WriteBinaryStream(Str(c, 0), Str(c, 1), Required<TStream>(c, 2, M));
    else if (M == "SECTIONEXISTS") return Variant(ini->SectionExists(Str(c, 0)));
    else if (M == "VALUEEXISTS") return Variant(ini->ValueExists(Str(c, 0), Str(c, 1)));
    else if (M == "WRITETSTRINGS") {
      // The list is stored as numbered keys and a count: "a" and "b" in section S become [S],
      // Items0=a, Items1=b, Count=2. READTSTRINGS depends on these names.
      String section = Str(c, 0);
      // Checked before anything is erased, so a nil list leaves the section as it was.
      TStrings* list = Required<TStrings>(c, 1, M);
      // A file on disk is read and written once, not at every item.
      std::unique_ptr<TMemIniFile> copy;
      TCustomIniFile* target = ini;
      // For a file on disk the changes go to a temporary copy in memory and reach the disk only
      // through UpdateFile below.
      if (ini->Is<TIniFile>()) target = (copy = std::make_unique<TMemIniFile>(ini->FileName())).get();
      const bool clear = c->ParamValue(2).AsBoolean();
      // Without clearing, old items beyond the new list stay in the section. Writing three over
      // five leaves Items3 and Items4, but Count=3 keeps READTSTRINGS from reaching them.
      if (clear) target->EraseSection(section);
      auto breaks = [](const String& t) { return t.find_first_of("\r\n") != String::npos; };
      // Appending whole lines is right only if the section was just erased, so no key is left to
      // replace, and if the name and each item fit on one line. A line break inside one would turn
      // into extra lines of the file.
      bool appended = clear && target->Is<TMemIniFile>() && !breaks(section);
      for (Integer i = 0; appended && i < list->Count(); ++i) appended = !breaks((*list)[i]);
      if (appended) {
        // The section is gone: its items and count go to the end of the
        // lines in one pass, where writing them one by one puts them.
        auto* mem = static_cast<TMemIniFile*>(target);
        TStringList lines;
        mem->GetStrings(&lines);
        // Puts a blank line between the previous section and the new one, unless the file is empty
        // or already ends in a blank line.
        if (lines.Count() > 0 && !Trim(lines[lines.Count() - 1]).empty()) lines.Add(String());
        lines.Add("[" + section + "]");
        for (Integer i = 0; i < list->Count(); ++i) lines.Add("Items" + IntToStr(i) + "=" + (*list)[i]);
        lines.Add("Count=" + IntToStr(list->Count()));
        mem->SetStrings(&lines);
      } else {
        // Key by key, WriteString replaces the value of a key that is still there, which appending
        // lines could not do.
        for (Integer i = 0; i < list->Count(); ++i) target->WriteString(section, "Items" + IntToStr(i), (*list)[i]);
        target->WriteInteger(section, "Count", list->Count());
      }
      // Only the temporary copy is written out. When the script's own object is a TMemIniFile, its
      // changes stay in memory.
      if (copy) try {
          copy->UpdateFile();
        } catch (const EStreamError&) {
          throw EIniFileException("Unable to write to " + ini->FileName());
        }
    } else if (M == "READTSTRINGS") {
      String section = Str(c, 0);
      TStrings* list = Required<TStrings>(c, 1, M);
      // The section read once; each key's first value, as a read of the
      // key gives it.
      TStringList values;
      ini->ReadSectionValues(section, &values);
      // Keys are lower-cased so that the lookup ignores case, and emplace keeps the entry already
      // present: Items0=a followed by items0=b gives a.
      std::unordered_map<String, String> first;
      for (Integer i = 0; i < values.Count(); ++i) {
        const String& line = values[i];
        // Splits at the first equals sign, so Items0=a=b has the value a=b. A line without one
        // becomes a key with an empty value.
        const size_t eq = line.find('=');
        first.emplace(AnsiLowerCase(line.substr(0, eq)), eq == String::npos ? String() : line.substr(eq + 1));
      }
      const auto at = first.find("count");
      // A missing or non-numeric count is taken as 0: nothing is added, though the list is still
      // cleared if the script asked for that.
      const Integer count = at == first.end() ? 0 : StrToIntDef(Trim(at->second), 0);
      if (c->ParamValue(2).AsBoolean()) list->Clear();
      for (Integer i = 0; i < count; ++i) {
        // A count larger than the keys present ends at the first missing one.
        const auto item = first.find("items" + IntToStr(i));
        // With Count=5 and only Items0, Items1 and Items3 present, two entries are added.
        if (item == first.end()) break;
        list->Add(item->second);
      }
      return Variant(Integer(0));
    } else if (M == "WRITESTRING") ini->WriteString(Str(c, 0), Str(c, 1), Str(c, 2));
    else if (M == "READSTRING") return Variant(ini->ReadString(Str(c, 0), Str(c, 1), Str(c, 2)));
    else if (M == "READSECTIONVALUESEX") {
      TStrings* list = Required<TStrings>(c, 1, M);
      TStringList lines;
      // Read into a list of its own first, because the caller's list is to receive the values
      // without their keys.
      ini->ReadSectionValues(Str(c, 0), &lines);
      list->Clear();
      for (Integer i = 0; i < lines.Count(); ++i) list->Add(lines.Values(lines.Names(i)));
    } else if (M == "DELETEKEY") ini->DeleteKey(Str(c, 0), Str(c, 1));
    else if (M == "READSECTION") ini->ReadSection(Str(c, 0), Required<TStrings>(c, 1, M));
    else if (M == "READSECTIONS") ini->ReadSections(Required<TStrings>(c, 0, M));
    else if (M == "READSECTIONVALUES") ini->ReadSectionValues(Str(c, 0), Required<TStrings>(c, 1, M));
    else if (M == "ERASESECTION") ini->EraseSection(Str(c, 0));
    else if (M == "SAVEINIFILETOSTREAM" || M == "LOADINIFILEFROMSTREAM") {
      // Uses Arg and not Required: saving to or loading from a nil stream does nothing instead of
      // raising an error.
      TStream* stream = Arg<TStream>(c, 0);
      if (!stream) return Variant(Integer(0));
      TStringList lines;
      bool save = M == "SAVEINIFILETOSTREAM";
      // Loading reads the stream's lines into a list, then into the file.
      if (!save) IniLinesRequest(stream);
      if (ini->Is<TMemIniFile>()) {
        auto* mem = static_cast<TMemIniFile*>(ini);
        if (save) {
          mem->GetStrings(&lines);
          lines.SaveToStream(stream);
        } else {
          lines.LoadFromStream(stream);
          // Replaces the whole content in memory; the disk file is not touched here.
          mem->SetStrings(&lines);
        }
      } else if (ini->Is<TIniFile>()) {
        if (save) {
          // A TIniFile is saved from its disk file, and loading overwrites that file. Either way
          // the text passes through a string list, line by line.
          lines.LoadFromFile(ini->FileName());
          lines.SaveToStream(stream);
        } else {
          lines.LoadFromStream(stream);
          lines.SaveToFile(ini->FileName());
        }
      }
    }
  } else if (ClassType == TMemIniFile::StaticClass()) {
    if (M == "CREATE") {
      // The whole file is read into memory.
      const String name = Str(c, 0);
      // Weighed before Instance is deleted, so a refused request leaves the script's instance in
      // place.
      IniFileRequest(name);
      delete Instance;
      return fsObjectToVariant(new TMemIniFile(name));
    }
    auto* ini = fsInstance<TMemIniFile>(Instance, M);
    if (M == "CLEAR") ini->Clear();
    else if (M == "GETSTRINGS") {
      TStrings* list = Required<TStrings>(c, 0, M);
      IniCopyRequest(ini);
      ini->GetStrings(list);
    }
    else if (M == "SETSTRINGS") {
      TStrings* list = Required<TStrings>(c, 0, M);
      // Asks for one list copy three times over, which comes to the same threefold estimate that
      // IniLinesRequest uses for a file.
      for (Int64 k = 0; k < kIniPerListBytes; ++k) fsCheckListCopyRequest(list);
      ini->SetStrings(list);
    }
    else return CallMethod(Instance, TCustomIniFile::StaticClass(), M, c);
  } else if (ClassType == TIniFile::StaticClass()) {
    // TIniFile has no names of its own, so even its Create is answered by the TCustomIniFile
    // branch.
    return CallMethod(Instance, TCustomIniFile::StaticClass(), M, c);
  }
  return Variant(Integer(0));
}

Variant ModuleGetProp(TObject* Instance, TClass ClassType, const String& P) {
  if (ClassType == TCustomIniFile::StaticClass() && P == "FILENAME")
    return Variant(fsInstance<TCustomIniFile>(Instance, P)->FileName());
  return Variant(Integer(0));
}

// The members both ini file classes share beyond TCustomIniFile.
void AddSharedMembers(TfsClassVariable* c, const TfsCallerMethodHandler& m, bool Mem) {
  c->AddMethod("procedure WriteString(const Section, Ident, Value: String)", m);
  c->AddMethod("function ReadString(const Section, Ident, Default: String): String;", m);
  c->AddMethod("procedure ReadSectionValuesEx(const Section: String; Strings: TStrings)", m);
  c->AddMethod("procedure DeleteKey(const Section, Ident: String)", m);
  c->AddMethod("procedure ReadSection(const Section: String; Strings: TStrings)", m);
  c->AddMethod("procedure ReadSections(Strings: TStrings)", m);
  c->AddMethod("procedure ReadSectionValues(const Section: String; Strings: TStrings)", m);
  c->AddMethod("procedure EraseSection(const Section: String)", m);
  // CallMethod knows these three only in its TMemIniFile branch. Declared for TIniFile, they would
  // do nothing and return 0.
  if (Mem) {
    c->AddMethod("procedure Clear", m);
    c->AddMethod("procedure GetStrings(List: TStrings)", m);
    c->AddMethod("procedure SetStrings(List: TStrings)", m);
  }
  c->AddMethod("procedure SaveIniFileToStream(oStream: TStream)", m);
  c->AddMethod("procedure LoadIniFileFromStream(oStream: TStream)", m);
}

}  // namespace

TfsIniFunctions::TfsIniFunctions(TfsScript* S) : TfsRTTIModule(S) {
  TfsCallerMethodHandler m = CallMethod;
  // The base class is registered first because AddClass looks up the ancestor by name to take over
  // its default property.
  TfsClassVariable* c = S->AddClass(TCustomIniFile::StaticClass(), "TObject");
  c->AddConstructor("constructor Create(const FileName: String)", m);
  // Each name declared here needs a matching upper-case comparison in CallMethod, and the
  // parameter order fixes the indexes read there.
  c->AddMethod("function ReadInteger(const Section, Ident: String; Default: LongInt): LongInt", m);
  c->AddMethod("procedure WriteInteger(const Section, Ident: String; Value: LongInt)", m);
  c->AddMethod("function ReadBool(const Section, Ident: String; Default: Boolean): Boolean", m);
  c->AddMethod("procedure WriteBool(const Section, Ident: String; Value: Boolean)", m);
  c->AddMethod("function ReadDate(const Section, Name: String; Default: TDateTime): TDateTime", m);
  c->AddMethod("procedure WriteDate(const Section, Name: String; Value: TDateTime)", m);
  c->AddMethod("function ReadDateTime(const Section, Name: String; Default: TDateTime): TDateTime", m);
  c->AddMethod("procedure WriteDateTime(const Section, Name: String; Value: TDateTime)", m);
  c->AddMethod("function ReadFloat(const Section, Name: String; Default: Double): Double", m);
  c->AddMethod("procedure WriteFloat(const Section, Name: String; Value: Double)", m);
  c->AddMethod("function ReadTime(const Section, Name: String; Default: TDateTime): TDateTime", m);
  c->AddMethod("procedure WriteTime(const Section, Name: String; Value: TDateTime);", m);
  c->AddMethod("function ReadBinaryStream(const Section, Name: String; Value: TStream): Integer", m);
  c->AddMethod("procedure WriteBinaryStream(const Section, Name: String; Value: TStream)", m);
  c->AddMethod("function SectionExists(const Section: String): Boolean", m);
  c->AddMethod("function ValueExists(const Section, Ident: String): Boolean", m);
  // IsClear defaults to True, so a script that leaves it out replaces the section instead of
  // adding to it.
  c->AddMethod("procedure WriteTStrings(const Section :String; Value :TStrings; IsClear :Boolean = True)", m);
  c->AddMethod("function ReadTStrings(const Section :String; Value :TStrings; IsClear :Boolean = True): String;", m);
  c->AddProperty("FileName", "String", ModuleGetProp);

  c = S->AddClass(TMemIniFile::StaticClass(), "TCustomIniFile");
  c->AddConstructor("constructor Create(const FileName: String)", m);
  AddSharedMembers(c, m, true);
  // No constructor is declared here, since the one of TCustomIniFile already makes a TIniFile.
  c = S->AddClass(TIniFile::StaticClass(), "TCustomIniFile");
  AddSharedMembers(c, m, false);
}
