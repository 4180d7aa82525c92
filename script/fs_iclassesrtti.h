// Scripts' view of the class library's base classes: objects, persistent
// objects, collections, lists, string lists, streams, components and the
// script engine's own XML model.
#pragma once
#include <functional>
#include "fs_iinterpreter.h"

class TComponent;
class TList;
class TStream;
class TStrings;

class TfsClassesFunctions : public TfsRTTIModule {
  TOVANI_CLASS(TfsClassesFunctions, TfsRTTIModule)
 public:
  explicit TfsClassesFunctions(TfsScript* AScript);
  static TfsRTTIModule* CreateModule(TfsScript* Script) { return new TfsClassesFunctions(Script); }
};

// Enters the module into the registry (once; later calls do nothing).
void fsRegisterClassesRTTI();

// Lists that hold a host's structure (the children of a report object)
// reach scripts as plain TList values. A guard registered for such a list's
// class takes every change a script makes to one (Add, Insert, Items
// written, Delete, Remove, Clear) and makes it the structure's way, or
// raises EfsScriptError for an item the structure cannot hold.
class TfsListGuard {
 public:
  virtual ~TfsListGuard() = default;
  // Item goes in at Index (0 to Count); Replace: it takes the place of the
  // entry at Index (0 to Count - 1).
  virtual void Insert(TList* List, Integer Index, TObject* Item, bool Replace) = 0;
  virtual void Delete(TList* List, Integer Index) = 0;
};
// For lists of ListClass and its descendants; the guard lives as long as
// the process.
void fsRegisterListGuard(TClass ListClass, TfsListGuard* Guard);

// A component class whose constructor does more with its owner than enter
// itself into the owner's components (a report object becomes a child of
// the object it is created on). A script's Create(AOwner) completes an
// instance of that class or its descendants through Create instead, as the
// class's own constructor would. For ComponentClass and its descendants.
using TfsComponentCreate = void (*)(TComponent* Instance, TComponent* AOwner);
void fsRegisterComponentCreate(TClass ComponentClass, TfsComponentCreate Create);

// The object a handler works on: EfsScriptError when there is none or it is
// not of class Cls (a script may hold any object in a variable of any class).
TObject* fsCheckedInstance(TObject* Instance, TClass Cls, const String& Member);
template <class T>
T* fsInstance(TObject* Instance, const String& Member) {
  return static_cast<T*>(fsCheckedInstance(Instance, T::StaticClass(), Member));
}

// What a host routine is about to build, asked of the run's memory before
// it builds it (fsCheckMemoryRequest): a text of line breaks alone makes a
// string list many times its own size.
//
// Counts the lines a list would take from a text fed in pieces and what
// they would hold. A string list (lmStrings) keeps 8-bit lines that end at
// CR, LF or CR LF, as TStrings.Text splits them; a wide list (lmWide) keeps
// UTF-16 lines that end at CR, LF or U+2028 (CR LF U+2028 and the shorter
// runs of these ending one line), as the report's memo texts split them.
class TfsLinesMeasure {
 public:
  enum TLines { lmStrings, lmWide };
  explicit TfsLinesMeasure(TLines Kind = lmStrings) : FKind(Kind) {}
  // 8-bit text; for a wide list UTF-8, decoded as the list decodes it
  // (a malformed byte is one character).
  void Feed(const char* Text, size_t Size);
  // UTF-16LE code units (a wide list); an odd last byte is dropped.
  void FeedUtf16LE(const char* Bytes, size_t Size);
  // What the list of the lines fed takes: its entries and the texts too
  // long to be kept inside an entry.
  Int64 Bytes() const;
  // The characters fed (bytes, or UTF-16 code units for a wide list): the
  // whole text, converted before it is split, takes as many.
  Int64 Units() const;

 private:
  void Char(char32_t C, Int64 Units);
  void DecodeCarry(bool Final);
  TLines FKind;
  Int64 FLines = 0, FHeap = 0, FLength = 0, FUnits = 0;
  bool FAtStart = true, FAfterCR = false, FAfterBreak = false;
  // The bytes of a UTF-8 character cut at the end of the last piece.
  String FCarry;
  bool FOddByte = false;
  char FOdd = 0;
};
// A string list's entries for Count lines of Heap bytes kept apart.
Int64 fsStringListBytes(Int64 Count, Int64 Heap);
// What a string of Size bytes takes as an entry's text beyond the entry.
Int64 fsStringHeapBytes(size_t Size);
// What a UTF-16 string of Units code units takes beyond the entry.
Int64 fsWideStringHeapBytes(Int64 Units);
// Passes what is left in Stream to Piece, a piece at a time, and puts the
// stream back where it was (also when reading fails).
void fsScanStream(TStream* Stream, const std::function<void(const char*, size_t)>& Piece);
// Asks for a string list of Text's lines.
void fsCheckLinesRequest(const String& Text);
// Asks for a string list of the lines of what is left in Stream; the
// stream's position is kept.
void fsCheckStreamLinesRequest(TStream* Stream);
// Asks for a copy of a string list's entries.
void fsCheckListCopyRequest(TStrings* Source);
// Asks for what Count bytes written into Stream at its position add to it
// (a memory stream grows to hold them; other streams keep nothing).
void fsCheckStreamGrowth(TStream* Stream, Int64 Count);
