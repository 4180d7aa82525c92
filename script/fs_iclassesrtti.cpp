/*
 * Publishes object, list, stream, component and XML classes to the script engine, and asks for the
 * memory a call is about to need before host code builds the result. The TfsClassesFunctions
 * constructor registers the classes with three shared handlers. A script access then arrives in
 * CallMethod, ModuleGetProp or ModuleSetProp with the declaring class and the upper-case member
 * name, which together pick the branch. Loads, copies and text assignments first pass through the
 * measuring helpers, where TfsLinesMeasure counts lines and heap bytes without building a list.
 * Two process-wide hook tables, filled by the fsRegister functions, change how list edits and
 * component creation are carried out.
 */
#include "fs_iclassesrtti.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "Contnrs.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "fs_xml.h"

TOVANI_IMPLEMENT_CLASS(TfsClassesFunctions, TfsRTTIModule)

TObject* fsCheckedInstance(TObject* Instance, TClass Cls, const String& Member) {
  // The nil test has to come first, since InheritsFrom is called through the instance.
  if (!Instance) throw EfsScriptError("Member " + Member + " called on nil");
  if (!Instance->InheritsFrom(Cls))
    throw EfsScriptError("Member " + Member + " called on a " + Instance->ClassName() + ", not on a " + Cls->Name);
  return Instance;
}

// Hands over only the factory; the classes get registered when a TfsClassesFunctions is
// constructed for a script.
void fsRegisterClassesRTTI() { fsRegisterRTTIModule(&TfsClassesFunctions::CreateModule); }

// ---------------------------------------------------------------------------
// Memory asked for before a host routine builds

namespace {
// An entry of a string list: its text and its object. The entries lie in
// one array that doubles as it grows.
constexpr Int64 kListEntryBytes = Int64(sizeof(String) + sizeof(void*));
// Texts up to this size live inside the entry; longer ones take a block of
// their own (size, terminator and the heap's own bookkeeping).
constexpr size_t kInlineText = 15;
constexpr Int64 kHeapBlockOverhead = 32;
}  // namespace

// Heap bytes of a text beyond its list entry. A size of 15 gives 0, a size of 16 gives 16 + 32 =
// 48.
Int64 fsStringHeapBytes(size_t Size) { return Size > kInlineText ? Int64(Size) + kHeapBlockOverhead : 0; }

// The same estimate for a text of two-byte units, with one more unit for the terminator. The
// inline limit is 15 / 2 = 7 units: 7 units give 0, 8 units give 2 * 9 + 32 = 50.
Int64 fsWideStringHeapBytes(Int64 Units) {
  return Units > Int64(kInlineText / 2) ? 2 * (Units + 1) + kHeapBlockOverhead : 0;
}

// Total for a list of Count entries whose texts take Heap bytes. The array is charged at its
// capacity, the next power of two, not at its count: 5 entries are charged as 8, while 8 stay 8.
// Without entries just Heap comes back.
Int64 fsStringListBytes(Int64 Count, Int64 Heap) {
  if (Count <= 0) return Heap;
  Int64 capacity = 1;
  while (capacity < Count) capacity <<= 1;
  return capacity * kListEntryBytes + Heap;
}

// Takes the text one character at a time and keeps the state of the line splitting between calls,
// so a CR LF cut in two by a piece border still counts as one break. For "a", CR, LF, LF, "b" the
// result is three lines: "a" opens the first, CR closes it, the first LF is swallowed, the second
// LF opens and closes an empty line, and "b" opens the third.
void TfsLinesMeasure::Char(char32_t C, Int64 Units) {
  // Added before the early returns below, so swallowed break characters still count in Units().
  FUnits += Units;
  const bool wide = FKind == lmWide;
  // The LF of a CR LF ends the line the CR ended; in a wide text so does a
  // U+2028 right behind such a break.
  if (FAfterCR && C == '\n') {
    // FAfterBreak stays set on this path, so that in a wide text a U+2028 behind CR LF is
    // swallowed as well.
    FAfterCR = false;
    return;
  }
  FAfterCR = false;
  if (FAfterBreak && C == 0x2028) {
    FAfterBreak = false;
    return;
  }
  FAfterBreak = false;
  // A line is counted when its first character arrives, not when the previous break is seen. A
  // break at the end of the text therefore adds no empty line after it.
  if (FAtStart) {
    ++FLines;
    FLength = 0;
    FAtStart = false;
  }
  if (C == '\r' || C == '\n' || (wide && C == 0x2028)) {
    // The closed line's text is charged here. FLength holds its units without the break, because
    // break characters never reach the else branch.
    FHeap += wide ? fsWideStringHeapBytes(FLength) : fsStringHeapBytes(size_t(FLength));
    FAtStart = true;
    FAfterCR = C == '\r';
    // Not set by U+2028 itself: two of them in a row make two breaks, the second one ending an
    // empty line.
    FAfterBreak = wide && C != 0x2028;
  } else {
    FLength += Units;
  }
}

// Turns the bytes waiting in FCarry into characters and passes them to Char. Utf8Decode moves p on
// past what it has read, and the loop relies on that to end.
void TfsLinesMeasure::DecodeCarry(bool Final) {
  // A UTF-8 character takes four bytes at most: what is left of a piece
  // short of that waits for the next one, unless no more comes.
  size_t p = 0;
  // At least four bytes must be there before a character is decoded, so up to three stay behind.
  // If a piece ends after two bytes of a three-byte character, those two wait and are decoded
  // together with the next piece.
  while (p < FCarry.size() && (Final || p + 4 <= FCarry.size())) {
    const char32_t c = Utf8Decode(FCarry, p);
    // Units are counted as UTF-16 would hold them: a character from U+10000 up takes a surrogate
    // pair, hence 2.
    Char(c, c >= 0x10000 ? 2 : 1);
  }
  FCarry.erase(0, p);
}

// Adds the next piece of a text; pieces may be cut anywhere. For lmStrings each byte is one unit,
// otherwise the bytes are read as UTF-8 and counted in UTF-16 units.
void TfsLinesMeasure::Feed(const char* Text, size_t Size) {
  if (FKind == lmStrings) {
    // The cast keeps bytes above 0x7F from being sign-extended into huge character values.
    for (size_t i = 0; i < Size; ++i) Char(static_cast<unsigned char>(Text[i]), 1);
    return;
  }
  // Decoded a piece at a time, so that a long text is not copied whole.
  constexpr size_t kPiece = 65536;
  for (size_t at = 0; at < Size;) {
    const size_t n = std::min(kPiece, Size - at);
    // DecodeCarry(false) leaves at most three bytes, so FCarry holds no more than 65536 + 3 bytes
    // here, however long Text is.
    FCarry.append(Text + at, n);
    at += n;
    DecodeCarry(false);
  }
}

// Adds a piece of UTF-16 text, low byte first. Surrogate halves go to Char separately with one
// unit each, which sums to the same 2 that DecodeCarry counts for the whole character.
void TfsLinesMeasure::FeedUtf16LE(const char* Bytes, size_t Size) {
  size_t i = 0;
  if (FOddByte && Size > 0) {
    // Joins the low byte left by the previous piece with the first byte of this one: 0x28 kept and
    // 0x20 arriving give 0x20 << 8 | 0x28 = 0x2028.
    Char(char16_t(static_cast<unsigned char>(FOdd) | static_cast<unsigned char>(Bytes[0]) << 8), 1);
    FOddByte = false;
    i = 1;
  }
  for (; i + 1 < Size; i += 2)
    Char(char16_t(static_cast<unsigned char>(Bytes[i]) | static_cast<unsigned char>(Bytes[i + 1]) << 8), 1);
  // True when a single byte is left over. It is the low half of a unit and waits for the next
  // call.
  if (i < Size) {
    FOddByte = true;
    FOdd = Bytes[i];
  }
}

// Works on a copy, because closing the measure decodes the incomplete bytes in FCarry as if the
// text ended there. The original is unchanged, so more pieces can be fed afterwards.
Int64 TfsLinesMeasure::Bytes() const {
  TfsLinesMeasure m = *this;
  m.DecodeCarry(true);
  // A last line without a break has been counted in FLines, but its text has not been added to
  // FHeap, which Char does only at a break. With FAtStart set there is no such open line.
  const Int64 last = m.FAtStart ? 0
                     : m.FKind == lmWide ? fsWideStringHeapBytes(m.FLength)
                                         : fsStringHeapBytes(size_t(m.FLength));
  return fsStringListBytes(m.FLines, m.FHeap + last);
}

// Closes a copy in the same way as Bytes(), so bytes still waiting in FCarry are counted too.
Int64 TfsLinesMeasure::Units() const {
  TfsLinesMeasure m = *this;
  m.DecodeCarry(true);
  return m.FUnits;
}

// Passes what lies between the stream's position and its end to Piece and leaves the position
// where it was, so a caller can measure a stream and then load from it. Piece may run once, many
// times or, for a nil or exhausted stream, not at all. The pointer it gets is good only during the
// call, since the buffer is reused.
void fsScanStream(TStream* Stream, const std::function<void(const char*, size_t)>& Piece) {
  if (!Stream) return;
  if (auto* memory = dynamic_cast<TMemoryStream*>(Stream)) {
    // Read where it lies.
    const Int64 at = std::min(std::max<Int64>(memory->Position(), 0), memory->Size());
    if (memory->Size() > at) Piece(static_cast<const char*>(memory->Memory()) + at, size_t(memory->Size() - at));
    return;
  }
  const Int64 at = Stream->Position();
  std::vector<char> buffer(65536);
  try {
    for (;;) {
      const LongInt n = Stream->Read(buffer.data(), LongInt(buffer.size()));
      if (n <= 0) break;
      Piece(buffer.data(), size_t(n));
    }
  } catch (...) {
    // The position is put back on failure too, whether Read or Piece threw.
    Stream->SetPosition(at);
    throw;
  }
  Stream->SetPosition(at);
}

void fsCheckLinesRequest(const String& Text) {
  TfsLinesMeasure m;
  m.Feed(Text.data(), Text.size());
  fsCheckMemoryRequest(m.Bytes());
}

// Measures from the current position to the end, and fsScanStream restores the position, so the
// load that follows reads the same bytes.
void fsCheckStreamLinesRequest(TStream* Stream) {
  if (!Stream) return;
  TfsLinesMeasure m;
  fsScanStream(Stream, [&m](const char* Text, size_t Size) { m.Feed(Text, Size); });
  fsCheckMemoryRequest(m.Bytes());
}

// Asks for a copy of Source's entries. Three texts of 4, 20 and 100 bytes need 0 + 52 + 132 = 184
// heap bytes, plus an array of 4 entries.
void fsCheckListCopyRequest(TStrings* Source) {
  if (!Source) return;
  Int64 heap = 0;
  const Integer n = Source->Count();
  for (Integer i = 0; i < n; ++i) heap += fsStringHeapBytes(Source->Strings(i).size());
  fsCheckMemoryRequest(fsStringListBytes(n, heap));
}

// Asks for the bytes by which writing Count bytes at the current position would enlarge a memory
// stream. With size 100, 50 bytes written at position 90 ask for 40, and at position 10 for 0.
// Other kinds of stream ask for nothing, and a negative Count is taken as 0.
void fsCheckStreamGrowth(TStream* Stream, Int64 Count) {
  if (Stream && Stream->InheritsFrom(TMemoryStream::StaticClass()))
    fsCheckMemoryRequest(std::max<Int64>(Stream->Position() + std::max<Int64>(Count, 0) - Stream->Size(), 0));
}

namespace {

// What a host registers for a class and its descendants; registering a
// class again replaces its entry.
template <class T>
class TClassHooks {
 public:
  // A class that is already present keeps its place in the order and gets the new hook, which
  // matters to Of().
  void Set(TClass Cls, T Hook) {
    for (auto& entry : FEntries)
      if (entry.first == Cls) {
        entry.second = Hook;
        return;
      }
    FEntries.emplace_back(Cls, Hook);
  }
  // Entries are tried in the order they were first registered and the first ancestor match wins. A
  // class that needs its own hook has to be registered before any of its ancestors. Obj must not
  // be nil; nullptr means no hook applies.
  T Of(const TObject* Obj) const {
    for (const auto& [cls, hook] : FEntries)
      if (Obj->InheritsFrom(cls)) return hook;
    return nullptr;
  }

 private:
  std::vector<std::pair<TClass, T>> FEntries;
};

// Built on first use, so a host may register guards from its own static initialisers, whatever
// order those run in.
TClassHooks<TfsListGuard*>& ListGuards() {
  static TClassHooks<TfsListGuard*> guards;
  return guards;
}

TfsListGuard* ListGuardOf(TList* List) { return ListGuards().Of(List); }

TClassHooks<TfsComponentCreate>& ComponentCreates() {
  static TClassHooks<TfsComponentCreate> creates;
  return creates;
}

}  // namespace

// The table keeps the bare pointer, so Guard has to live as long as scripts can change lists of
// this class.
void fsRegisterListGuard(TClass ListClass, TfsListGuard* Guard) { ListGuards().Set(ListClass, Guard); }

// For components of this class the hook replaces the plain InsertComponent of the constructor
// branch in CallMethod.
void fsRegisterComponentCreate(TClass ComponentClass, TfsComponentCreate Create) {
  ComponentCreates().Set(ComponentClass, Create);
}

namespace {

// Parameter i as an object of class T or a descendant. Nil passes through as nullptr, so callers
// must allow for it; an object of another class raises an error before the cast is made.
template <class T>
T* Arg(TfsMethodHelper* c, Integer i) {
  TObject* o = fsVariantToObject(c->ParamValue(i));
  if (o && !o->InheritsFrom(T::StaticClass()))
    throw EfsScriptError("A " + String(T::StaticClass()->Name) + " is expected, got a " + o->ClassName());
  return static_cast<T*>(o);
}

String Str(TfsMethodHelper* c, Integer i) { return VarToStr(c->ParamValue(i)); }
Integer Int(TfsMethodHelper* c, Integer i) { return c->ParamValue(i).AsInteger(); }
// Parameter i as a text a list keeps: its copy is asked for first.
String Kept(TfsMethodHelper* c, Integer i) {
  String s = Str(c, i);
  fsCheckMemoryRequest(fsStringHeapBytes(s.size()));
  return s;
}
// The bytes of a file a script loads whole.
Int64 FileBytes(const String& Name) {
  // Closed again on return, before the caller goes on to load the file.
  TFileStream f(Name, fmOpenRead | fmShareDenyWrite);
  return f.Size();
}
Variant Obj(const TObject* o) { return fsObjectToVariant(o); }

// Index checks of the lists scripts reach.
void CheckIndex(Integer Index, Integer Count, const String& What) {
  // Count itself is refused here. Inserts, where it means an append, filter that case out before
  // they call.
  if (Index < 0 || Index >= Count)
    throw EListError(What + " index out of bounds (" + IntToStr(Index) + ")");
}

// An XML tree read from what is left in Stream: an element for each tag
// and the text; the stream's position is kept.
void XmlTreeRequest(TStream* Stream) {
  // An estimate from the raw bytes, with nothing parsed. Each "<" is charged as an item, closing
  // tags included: "<a>x</a>" has 8 bytes and 2 tags, so it asks for 2 items plus 2 * 8 bytes of
  // text.
  Int64 tags = 0, bytes = 0;
  fsScanStream(Stream, [&](const char* Text, size_t Size) {
    bytes += Int64(Size);
    tags += std::count(Text, Text + Size, '<');
  });
  fsCheckMemoryRequest(tags * Int64(sizeof(TfsXMLItem) + 64) + 2 * bytes);
}

// A memory stream grows to the end of what is written at its position,
// wherever a script placed that: the growth is asked of the run's memory
// first.
void MemoryStreamGrowth(TStream* Stream, Int64 Count) {
  // Stream must not be nil and is taken to be a memory stream; the callers test that first.
  fsCheckMemoryRequest(std::max<Int64>(Stream->Position() + std::max<Int64>(Count, 0) - Stream->Size(), 0));
}
void StreamGrowth(TStream* Stream, Int64 Count) { fsCheckStreamGrowth(Stream, Count); }

// Runs a method, constructor or indexed property. ClassType is the class that declared the member,
// compared for equality: Add on a string list arrives under TStrings, not TStringList. M has to be
// upper case, and indexed properties arrive as NAME.GET and NAME.SET, with the index in parameter
// 0 and a new value in parameter 1. Procedures leave their branch and end at the integer 0 below.
Variant CallMethod(TObject* Instance, TClass ClassType, const String& M, TfsMethodHelper* c) {
  if (ClassType == TObject::StaticClass()) {
    if (M == "CREATE") return Obj(Instance);
    if (M == "FREE") {
      if (!Instance) throw EfsScriptError("Member " + M + " called on nil");
      fsFreeScriptObject(Instance);
      return Variant();
    }
    if (M == "CLASSNAME") return Variant(String(fsCheckedInstance(Instance, TObject::StaticClass(), M)->ClassName()));
  } else if (ClassType == TPersistent::StaticClass()) {
    if (M == "ASSIGN") {
      auto* self = fsInstance<TPersistent>(Instance, M);
      TPersistent* source = Arg<TPersistent>(c, 0);
      // A list takes a copy of another list's entries.
      if (self->InheritsFrom(TStrings::StaticClass()) && source && source->InheritsFrom(TStrings::StaticClass()))
        fsCheckListCopyRequest(static_cast<TStrings*>(source));
      // A JPEG copied into a bitmap is decoded.
      fsPictureCall([&] { self->Assign(source); });
    }
  } else if (ClassType == TCollection::StaticClass()) {
    auto* self = fsInstance<TCollection>(Instance, M);
    if (M == "CLEAR") self->Clear();
    else if (M == "ITEMS.GET") {
      CheckIndex(Int(c, 0), self->Count(), "Collection");
      return Obj(self->Items(Int(c, 0)));
    }
  } else if (ClassType == TList::StaticClass()) {
    auto* self = fsInstance<TList>(Instance, M);
    if (M == "INDEXOF") return Variant(self->IndexOf(fsVariantToObject(c->ParamValue(0))));
    if (M == "ITEMS.GET") {
      CheckIndex(Int(c, 0), self->Count(), "List");
      return Obj(static_cast<TObject*>(self->Items(Int(c, 0))));
    }
    // Every change goes through the guard of a list that holds a host's
    // structure.
    TfsListGuard* guard = ListGuardOf(self);
    // The one path for adding and replacing, so a guarded list is never changed behind its guard's
    // back. Replace tells whether the item at Index is overwritten or moved up.
    auto insert = [&](Integer Index, TObject* Item, bool Replace) {
      if (guard) guard->Insert(self, Index, Item, Replace);
      else if (Replace) self->SetItems(Index, Item);
      else self->Insert(Index, Item);
    };
    auto remove = [&](Integer Index) {
      if (guard) guard->Delete(self, Index);
      else self->Delete(Index);
    };
    if (M == "ADD") {
      // Taken before the insertion: the new item's index is the old count, so adding to a list of
      // 3 returns 3.
      const Integer index = self->Count();
      insert(index, fsVariantToObject(c->ParamValue(0)), false);
      return Variant(index);
    }
    if (M == "CLEAR") {
      // A guarded list is emptied item by item from the end, so that the guard sees each removal.
      // The guard's Delete has to shrink the list or throw, or this loop would not end.
      if (!guard) self->Clear();
      else
        while (self->Count() > 0) remove(self->Count() - 1);
    } else if (M == "DELETE") {
      CheckIndex(Int(c, 0), self->Count(), "List");
      remove(Int(c, 0));
    } else if (M == "INSERT") {
      // An index equal to Count appends and is allowed. In a list of 3, index 3 passes and index 4
      // reaches CheckIndex, which raises the error.
      if (Int(c, 0) < 0 || Int(c, 0) > self->Count()) CheckIndex(Int(c, 0), self->Count(), "List");
      insert(Int(c, 0), fsVariantToObject(c->ParamValue(1)), false);
    } else if (M == "REMOVE") {
      // An item that is not in the list leaves it unchanged, and the script gets the negative
      // index back.
      const Integer index = self->IndexOf(fsVariantToObject(c->ParamValue(0)));
      if (index >= 0) remove(index);
      return Variant(index);
    } else if (M == "ITEMS.SET") {
      CheckIndex(Int(c, 0), self->Count(), "List");
      insert(Int(c, 0), fsVariantToObject(c->ParamValue(1)), true);
    }
  } else if (ClassType == TStrings::StaticClass()) {
    auto* self = fsInstance<TStrings>(Instance, M);
    if (M == "ADD") return Variant(self->Add(Kept(c, 0)));
    if (M == "ADDOBJECT") return Variant(self->AddObject(Kept(c, 0), fsVariantToObject(c->ParamValue(1))));
    if (M == "CLEAR") self->Clear();
    else if (M == "DELETE") {
      CheckIndex(Int(c, 0), self->Count(), "String list");
      self->Delete(Int(c, 0));
    } else if (M == "INDEXOF") return Variant(self->IndexOf(Str(c, 0)));
    else if (M == "INDEXOFNAME") return Variant(self->IndexOfName(Str(c, 0)));
    else if (M == "INDEXOFOBJECT") return Variant(self->IndexOfObject(fsVariantToObject(c->ParamValue(0))));
    else if (M == "INSERT") self->Insert(Int(c, 0), Kept(c, 1));
    else if (M == "INSERTOBJECT") self->InsertObject(Int(c, 0), Kept(c, 1), fsVariantToObject(c->ParamValue(2)));
    else if (M == "LOADFROMFILE") {
      // The lines of the file are asked for before the list takes them.
      const String name = Str(c, 0);
      {
        // The inner block closes this handle before LoadFromFile is given the name.
        TFileStream f(name, fmOpenRead | fmShareDenyWrite);
        fsCheckStreamLinesRequest(&f);
      }
      self->LoadFromFile(name);
    } else if (M == "LOADFROMSTREAM") {
      TStream* stream = Arg<TStream>(c, 0);
      fsCheckStreamLinesRequest(stream);
      self->LoadFromStream(stream);
    } else if (M == "SAVETOFILE") self->SaveToFile(Str(c, 0));
    else if (M == "MOVE") {
      CheckIndex(Int(c, 0), self->Count(), "String list");
      CheckIndex(Int(c, 1), self->Count(), "String list");
      self->Move(Int(c, 0), Int(c, 1));
    } else if (M == "SAVETOSTREAM") {
      // The text is made whole first, then written.
      TStream* stream = Arg<TStream>(c, 0);
      Int64 text = 0;
      // Two bytes per line stand for its break: "ab" and "c" make 4 + 3 = 7.
      for (Integer i = 0; i < self->Count(); ++i) text += Int64(self->Strings(i).size()) + 2;
      fsCheckMemoryRequest(text);
      // A second request, on top of the text itself: a memory stream as target grows while the
      // text still exists.
      StreamGrowth(stream, text);
      self->SaveToStream(stream);
    } else if (M == "NAMES.GET") {
      CheckIndex(Int(c, 0), self->Count(), "String list");
      return Variant(self->Names(Int(c, 0)));
    } else if (M == "OBJECTS.GET") {
      CheckIndex(Int(c, 0), self->Count(), "String list");
      return Obj(self->Objects(Int(c, 0)));
    } else if (M == "OBJECTS.SET") {
      CheckIndex(Int(c, 0), self->Count(), "String list");
      self->SetObjects(Int(c, 0), fsVariantToObject(c->ParamValue(1)));
    } else if (M == "VALUES.GET") return Variant(self->Values(Str(c, 0)));
    else if (M == "VALUES.SET") self->SetValues(Kept(c, 0), Kept(c, 1));
    else if (M == "STRINGS.GET") {
      CheckIndex(Int(c, 0), self->Count(), "String list");
      return Variant(self->Strings(Int(c, 0)));
    } else if (M == "STRINGS.SET") {
      CheckIndex(Int(c, 0), self->Count(), "String list");
      self->SetStrings(Int(c, 0), Kept(c, 1));
    }
  } else if (ClassType == TStringList::StaticClass()) {
    auto* self = fsInstance<TStringList>(Instance, M);
    if (M == "FIND") {
      Integer index = 0;
      bool found = self->Find(Str(c, 0), index);
      // Written back whether or not the text was found, since Index is a var parameter of the
      // script function.
      c->SetParamValue(1, Variant(index));
      return Variant(found);
    }
    if (M == "SORT") self->Sort();
  } else if (ClassType == TStream::StaticClass()) {
    auto* self = fsInstance<TStream>(Instance, M);
    if (M == "READ") {
      Integer count = Int(c, 1);
      if (count < 0) throw EfsScriptError("TStream.Read: negative count " + IntToStr(count));
      // The buffer is limited to what the stream can still deliver, not to what the script asks
      // for. With size 100, position 90 and a count of 50, it gets 10 bytes. A position past the
      // end gives 0, and then Read is not called.
      Int64 left = self->Size() - self->Position();
      if (left < 0) left = 0;
      fsCheckStringSize(size_t(std::min<Int64>(count, left)));
      String buffer(size_t(std::min<Int64>(count, left)), '\0');
      Integer n = buffer.empty() ? 0 : self->Read(buffer.data(), Integer(buffer.size()));
      // Read may deliver less than asked; the script's string is cut to the bytes that really
      // came.
      buffer.resize(size_t(n));
      c->SetParamValue(0, Variant(buffer));
      return Variant(n);
    }
    if (M == "WRITE") {
      String buffer = Str(c, 0);
      Integer count = Int(c, 1);
      // Only what the buffer holds can be written.
      if (count < 0 || size_t(count) > buffer.size())
        throw EfsScriptError("TStream.Write: count " + IntToStr(count) + " outside the buffer of " +
                             IntToStr(Integer(buffer.size())) + " bytes");
      if (self->InheritsFrom(TMemoryStream::StaticClass())) MemoryStreamGrowth(self, count);
      return Variant(count == 0 ? 0 : self->Write(buffer.data(), count));
    }
    if (M == "SEEK") return Variant(Integer(self->Seek(Int(c, 0), Word(Int(c, 1)))));
    if (M == "COPYFROM") {
      TStream* source = Arg<TStream>(c, 0);
      if (!source) throw EfsScriptError("TStream.CopyFrom: no source stream");
      const Int64 count = c->ParamValue(1).AsInt64();
      // A count of 0 copies the whole source.
      if (self->InheritsFrom(TMemoryStream::StaticClass()))
        MemoryStreamGrowth(self, count == 0 ? source->Size() : count);
      return Variant(self->CopyFrom(source, count));
    }
  } else if (ClassType == TFileStream::StaticClass()) {
    if (M == "CREATE") {
      // File streams have no default construction: the script's instance
      // is made here.
      delete Instance;
      return Obj(new TFileStream(Str(c, 0), Word(Int(c, 1))));
    }
  } else if (ClassType == TMemoryStream::StaticClass()) {
    auto* self = fsInstance<TMemoryStream>(Instance, M);
    // A memory stream takes the whole of what it loads.
    if (M == "CLEAR") self->Clear();
    else if (M == "LOADFROMSTREAM") {
      TStream* source = Arg<TStream>(c, 0);
      // The loaded contents take the place of the old ones, so only the difference is asked for:
      // 150 bytes into a stream of 100 ask for 50. LOADFROMFILE below reckons the same way.
      if (source) fsCheckMemoryRequest(source->Size() - self->Size());
      self->LoadFromStream(source);
    } else if (M == "LOADFROMFILE") {
      fsCheckMemoryRequest(FileBytes(Str(c, 0)) - self->Size());
      self->LoadFromFile(Str(c, 0));
    } else if (M == "SAVETOSTREAM") {
      TStream* target = Arg<TStream>(c, 0);
      StreamGrowth(target, self->Size());
      self->SaveToStream(target);
    } else if (M == "SAVETOFILE") self->SaveToFile(Str(c, 0));
  } else if (ClassType == TComponent::StaticClass()) {
    if (M == "CREATE") {
      // A class without a way to make its objects (an abstract one) gives
      // the constructor no instance to complete.
      if (!Instance) {
        // The class is looked up just to name it in the message. Each step is tested, because the
        // call may come without a helper or from something other than a class variable.
        auto* cls = c && c->ParentRef && c->ParentRef->Is<TfsClassVariable>()
                        ? static_cast<TfsClassVariable*>(c->ParentRef)
                        : nullptr;
        throw EfsScriptError(cls && cls->ClassRef ? "不能创建 " + String(cls->ClassRef->Name) + " 的对象: 它是抽象类"
                                                  : String("不能创建对象: 它的类是抽象类"));
      }
      auto* self = fsInstance<TComponent>(Instance, M);
      TComponent* owner = Arg<TComponent>(c, 0);
      // With a hook registered, placing the component under its owner is the hook's job, and
      // InsertComponent is not called. The hook runs without an owner too and then gets nullptr.
      if (TfsComponentCreate create = ComponentCreates().Of(self)) create(self, owner);
      else if (owner) owner->InsertComponent(self);
      return Obj(self);
    }
  } else if (ClassType == TfsXMLItem::StaticClass()) {
    // An instance that was already made is kept; otherwise one is created here. TfsXMLDocument
    // does the same.
    if (M == "CREATE") return Obj(Instance ? Instance : new TfsXMLItem);
    auto* self = fsInstance<TfsXMLItem>(Instance, M);
    if (M == "ADDITEM") {
      TfsXMLItem* item = Arg<TfsXMLItem>(c, 0);
      if (!item) throw EfsScriptError("TfsXMLItem.AddItem: no item");
      // Walks from self up to the root. Finding item on the way means it is self or an ancestor,
      // and adding it would close a ring that walks over Parent() could not leave. With root > a >
      // b, adding root to b is caught at the third step.
      for (TfsXMLItem* p = self; p; p = p->Parent())
        if (p == item) throw EfsScriptError("TfsXMLItem.AddItem: an item cannot hold itself");
      self->AddItem(item);
    } else if (M == "CLEAR") self->Clear();
    else if (M == "INSERTITEM") {
      TfsXMLItem* item = Arg<TfsXMLItem>(c, 1);
      if (!item) throw EfsScriptError("TfsXMLItem.InsertItem: no item");
      for (TfsXMLItem* p = self; p; p = p->Parent())
        if (p == item) throw EfsScriptError("TfsXMLItem.InsertItem: an item cannot hold itself");
      // As with TList.Insert, an index equal to Count appends.
      if (Int(c, 0) < 0 || Int(c, 0) > self->Count()) CheckIndex(Int(c, 0), self->Count(), "XML item");
      self->InsertItem(Int(c, 0), item);
    } else if (M == "ADD") return Obj(self->Add());
    else if (M == "FIND") return Variant(self->Find(Str(c, 0)));
    else if (M == "FINDITEM") return Obj(self->FindItem(Str(c, 0)));
    else if (M == "ROOT") return Obj(self->Root());
    else if (M == "ITEMS.GET") return Obj(self->Items(Int(c, 0)));
    else if (M == "PROP.GET") return Variant(self->Prop(Str(c, 0)));
    else if (M == "PROP.SET") self->SetProp(Str(c, 0), Str(c, 1));
  } else if (ClassType == TfsXMLDocument::StaticClass()) {
    if (M == "CREATE") return Obj(Instance ? Instance : new TfsXMLDocument);
    auto* self = fsInstance<TfsXMLDocument>(Instance, M);
    if (M == "SAVETOSTREAM") self->SaveToStream(Arg<TStream>(c, 0));
    else if (M == "LOADFROMSTREAM") {
      TStream* stream = Arg<TStream>(c, 0);
      // The position is kept by the scan, so LoadFromStream starts where the measuring did.
      if (stream) XmlTreeRequest(stream);
      self->LoadFromStream(stream);
    } else if (M == "SAVETOFILE") self->SaveToFile(Str(c, 0));
    else if (M == "LOADFROMFILE") {
      {
        // Opened only to measure; the block closes it before LoadFromFile runs.
        TFileStream f(Str(c, 0), fmOpenRead | fmShareDenyWrite);
        XmlTreeRequest(&f);
      }
      self->LoadFromFile(Str(c, 0));
    }
  }
  // Reached by procedures and by names without a branch.
  return Variant(Integer(0));
}

// Reads the plain properties. As in CallMethod, ClassType is the declaring class and P is upper
// case; a name without a branch reads as the integer 0.
Variant ModuleGetProp(TObject* Instance, TClass ClassType, const String& P) {
  if (ClassType == TCollection::StaticClass()) {
    if (P == "COUNT") return Variant(fsInstance<TCollection>(Instance, P)->Count());
  } else if (ClassType == TList::StaticClass()) {
    if (P == "COUNT") return Variant(fsInstance<TList>(Instance, P)->Count());
  } else if (ClassType == TStrings::StaticClass()) {
    auto* self = fsInstance<TStrings>(Instance, P);
    if (P == "COMMATEXT") return Variant(self->CommaText());
    if (P == "COUNT") return Variant(self->Count());
    if (P == "TEXT") return Variant(self->Text());
  } else if (ClassType == TStringList::StaticClass()) {
    auto* self = fsInstance<TStringList>(Instance, P);
    // Passed as its ordinal, which the script matches with the TDuplicates names registered in the
    // constructor.
    if (P == "DUPLICATES") return Variant(Integer(self->Duplicates()));
    if (P == "SORTED") return Variant(self->Sorted());
  } else if (ClassType == TStream::StaticClass()) {
    auto* self = fsInstance<TStream>(Instance, P);
    if (P == "POSITION") return Variant(self->Position());
    if (P == "SIZE") return Variant(self->Size());
  } else if (ClassType == TComponent::StaticClass()) {
    if (P == "OWNER") return Obj(fsInstance<TComponent>(Instance, P)->Owner());
  } else if (ClassType == TfsXMLItem::StaticClass()) {
    auto* self = fsInstance<TfsXMLItem>(Instance, P);
    if (P == "DATA") return Variant(Integer(self->Data));
    if (P == "COUNT") return Variant(self->Count());
    if (P == "NAME") return Variant(self->Name);
    if (P == "PARENT") return Obj(self->Parent());
    if (P == "TEXT") return Variant(self->Text);
  } else if (ClassType == TfsXMLDocument::StaticClass()) {
    if (P == "ROOT") return Obj(fsInstance<TfsXMLDocument>(Instance, P)->Root());
  }
  return Variant(Integer(0));
}

// The entries a comma text makes: one per comma or run of blanks at most.
void DelimitedRequest(const String& Text) {
  // Starts at 1 because n separators part n + 1 entries: ",,," gives 4. Runs of blanks are not
  // merged, so "a, b" counts 3 and the estimate stays on the high side.
  Int64 items = 1;
  // Compared as unsigned, so that bytes of UTF-8 characters above 0x7F are not negative and taken
  // for blanks.
  for (char ch : Text)
    if (ch == ',' || static_cast<unsigned char>(ch) <= ' ') ++items;
  fsCheckMemoryRequest(fsStringListBytes(items, 2 * Int64(Text.size())));
}

// Writes the plain properties; a name without a branch is ignored. Those registered without a
// setter, such as Count and Size, have no branch here.
void ModuleSetProp(TObject* Instance, TClass ClassType, const String& P, const Variant& V) {
  if (ClassType == TStrings::StaticClass()) {
    auto* self = fsInstance<TStrings>(Instance, P);
    // A text of separators alone makes a list many times its size: the
    // list is asked for before it is built.
    if (P == "COMMATEXT") {
      const String text = VarToStr(V);
      DelimitedRequest(text);
      self->SetCommaText(text);
    } else if (P == "TEXT") {
      const String text = VarToStr(V);
      fsCheckLinesRequest(text);
      self->SetText(text);
    }
  } else if (ClassType == TStringList::StaticClass()) {
    auto* self = fsInstance<TStringList>(Instance, P);
    if (P == "DUPLICATES") {
      // Checked as an integer before the cast, since a script can pass any number where the
      // enumeration is expected.
      Integer d = V.AsInteger();
      if (d < dupIgnore || d > dupError) throw EfsScriptError("Duplicates: no such value " + IntToStr(d));
      self->SetDuplicates(TDuplicates(d));
    } else if (P == "SORTED") self->SetSorted(V.AsBoolean());
  } else if (ClassType == TStream::StaticClass()) {
    // Passed on without a limit, so a position may lie past the end; TStream.Read and the growth
    // checks allow for that.
    if (P == "POSITION") fsInstance<TStream>(Instance, P)->SetPosition(V.AsInt64());
  } else if (ClassType == TfsXMLItem::StaticClass()) {
    auto* self = fsInstance<TfsXMLItem>(Instance, P);
    if (P == "DATA") self->Data = V.AsInteger();
    else if (P == "NAME") self->Name = VarToStr(V);
    else if (P == "TEXT") self->Text = VarToStr(V);
  }
}

}  // namespace

// Registers constants, enumerations and classes with the script. The names in these declarations
// are the other half of the comparisons in the three handlers: a member added or renamed here
// needs the matching upper-case branch there, under the same class.
TfsClassesFunctions::TfsClassesFunctions(TfsScript* S) : TfsRTTIModule(S) {
  // The open and share modes are combined by or-ing: fmOpenRead or fmShareDenyWrite is 0 + 32 =
  // 32. fmCreate fills the whole Word that TFileStream.Create takes as its Mode.
  static const struct { const char* Name; Integer Value; } consts[] = {
      {"fmCreate", 0xFFFF}, {"fmOpenRead", 0}, {"fmOpenWrite", 1}, {"fmOpenReadWrite", 2},
      {"fmShareExclusive", 16}, {"fmShareDenyWrite", 32}, {"fmShareDenyNone", 64},
      {"soFromBeginning", 0}, {"soFromCurrent", 1}, {"soFromEnd", 2}};
  for (const auto& k : consts) S->AddConst(k.Name, "Integer", Variant(k.Value));
  // The order of the names gives their ordinals and has to follow the C++ enumeration, because
  // Duplicates is read and written as a bare integer.
  S->AddEnum("TDuplicates", "dupIgnore, dupAccept, dupError");
  S->AddEnum("TPrinterOrientation", "poPortrait, poLandscape");

  // One set of handlers serves the whole module; the class passed with each call tells them apart.
  TfsCallerMethodHandler m = CallMethod;
  TfsPropertyGetter g = ModuleGetProp;
  TfsPropertySetter st = ModuleSetProp;

  // Parents are given by name, and each is registered ahead of its descendants. Keep that order
  // when adding a class.
  TfsClassVariable* c = S->AddClass(TObject::StaticClass(), "");
  c->AddConstructor("constructor Create", m);
  c->AddMethod("procedure Free", m);
  c->AddMethod("function ClassName: String", m);

  c = S->AddClass(TPersistent::StaticClass(), "TObject");
  c->AddMethod("procedure Assign(Source: TPersistent)", m);
  S->AddClass(TCollectionItem::StaticClass(), "TPersistent");
  c = S->AddClass(TCollection::StaticClass(), "TPersistent");
  c->AddMethod("procedure Clear", m);
  c->AddProperty("Count", "Integer", g);
  // Indexed properties go through the method handler m, as ITEMS.GET here, and not through g and
  // st. The closing true goes with those that have no .SET branch in CallMethod: Items of
  // TCollection and TfsXMLItem, and Names of TStrings.
  c->AddDefaultProperty("Items", "Integer", "TCollectionItem", m, true);

  c = S->AddClass(TList::StaticClass(), "TObject");
  c->AddMethod("function Add(Item: TObject): Integer", m);
  c->AddMethod("procedure Clear", m);
  c->AddMethod("procedure Delete(Index: Integer)", m);
  c->AddMethod("function IndexOf(Item: TObject): Integer", m);
  c->AddMethod("procedure Insert(Index: Integer; Item: TObject)", m);
  c->AddMethod("function Remove(Item: TObject): Integer", m);
  c->AddProperty("Count", "Integer", g);
  c->AddDefaultProperty("Items", "Integer", "TObject", m);

  c = S->AddClass(TStrings::StaticClass(), "TPersistent");
  c->AddMethod("function Add(const S: string): Integer", m);
  c->AddMethod("function AddObject(const S: string; AObject: TObject): Integer", m);
  c->AddMethod("procedure Clear", m);
  c->AddMethod("procedure Delete(Index: Integer)", m);
  c->AddMethod("function IndexOf(const S: string): Integer", m);
  c->AddMethod("function IndexOfName(const Name: string): Integer", m);
  c->AddMethod("function IndexOfObject(AObject: TObject): Integer", m);
  c->AddMethod("procedure Insert(Index: Integer; const S: string)", m);
  c->AddMethod("procedure InsertObject(Index: Integer; const S: string; AObject: TObject)", m);
  c->AddMethod("procedure LoadFromFile(const FileName: string)", m);
  c->AddMethod("procedure LoadFromStream(Stream: TStream)", m);
  c->AddMethod("procedure SaveToFile(const FileName: string)", m);
  c->AddMethod("procedure Move(CurIndex, NewIndex: Integer)", m);
  c->AddMethod("procedure SaveToStream(Stream: TStream)", m);
  c->AddProperty("CommaText", "string", g, st);
  c->AddProperty("Count", "Integer", g);
  c->AddIndexProperty("Names", "Integer", "string", m, true);
  c->AddIndexProperty("Objects", "Integer", "TObject", m);
  c->AddIndexProperty("Values", "String", "string", m);
  c->AddDefaultProperty("Strings", "Integer", "string", m);
  c->AddProperty("Text", "string", g, st);

  c = S->AddClass(TStringList::StaticClass(), "TStrings");
  // The var on Index belongs with the SetParamValue(1, ...) in the FIND branch; parameters are
  // counted from 0.
  c->AddMethod("function Find(s: String; var Index: Integer): Boolean", m);
  c->AddMethod("procedure Sort", m);
  c->AddProperty("Duplicates", "TDuplicates", g, st);
  c->AddProperty("Sorted", "Boolean", g, st);

  c = S->AddClass(TStream::StaticClass(), "TObject");
  // Buffer is a var parameter because the READ branch replaces the whole string, at its new
  // length, instead of filling the one passed in.
  c->AddMethod("function Read(var Buffer: string; Count: Longint): Longint", m);
  c->AddMethod("function Write(Buffer: string; Count: Longint): Longint", m);
  c->AddMethod("function Seek(Offset: Longint; Origin: Word): Longint", m);
  c->AddMethod("function CopyFrom(Source: TStream; Count: Longint): Longint", m);
  c->AddProperty("Position", "Longint", g, st);
  c->AddProperty("Size", "Longint", g);

  c = S->AddClass(TFileStream::StaticClass(), "TStream");
  // Declared here on its own, since the CREATE branch for this class makes the stream itself from
  // the name and mode.
  c->AddConstructor("constructor Create(Filename: String; Mode: Word)", m);
  c = S->AddClass(TMemoryStream::StaticClass(), "TStream");
  c->AddMethod("procedure Clear", m);
  c->AddMethod("procedure LoadFromStream(Stream: TStream)", m);
  c->AddMethod("procedure LoadFromFile(Filename: String)", m);
  c->AddMethod("procedure SaveToStream(Stream: TStream)", m);
  c->AddMethod("procedure SaveToFile(Filename: String)", m);

  c = S->AddClass(TComponent::StaticClass(), "TPersistent");
  // Serves descendants of TComponent as well: the branch completes the instance it is given and
  // picks the hook by that instance's class.
  c->AddConstructor("constructor Create(AOwner: TComponent)", m);
  c->AddProperty("Owner", "TComponent", g);

  c = S->AddClass(TfsXMLItem::StaticClass(), "TObject");
  c->AddConstructor("constructor Create", m);
  c->AddMethod("procedure AddItem(Item: TfsXMLItem)", m);
  c->AddMethod("procedure Clear", m);
  c->AddMethod("procedure InsertItem(Index: Integer; Item: TfsXMLItem)", m);
  c->AddMethod("function Add: TfsXMLItem", m);
  c->AddMethod("function Find(const Name: String): Integer", m);
  c->AddMethod("function FindItem(const Name: String): TfsXMLItem", m);
  c->AddMethod("function Root: TfsXMLItem", m);
  c->AddProperty("Data", "Integer", g, st);
  c->AddProperty("Count", "Integer", g);
  c->AddDefaultProperty("Items", "Integer", "TfsXMLItem", m, true);
  c->AddIndexProperty("Prop", "String", "String", m);
  c->AddProperty("Name", "String", g, st);
  c->AddProperty("Parent", "TfsXMLItem", g);
  c->AddProperty("Text", "String", g, st);

  c = S->AddClass(TfsXMLDocument::StaticClass(), "TObject");
  c->AddConstructor("constructor Create", m);
  c->AddMethod("procedure SaveToStream(Stream: TStream)", m);
  c->AddMethod("procedure LoadFromStream(Stream: TStream)", m);
  c->AddMethod("procedure SaveToFile(const FileName: String)", m);
  c->AddMethod("procedure LoadFromFile(const FileName: String)", m);
  c->AddProperty("Root", "TfsXMLItem", g);
}
