// The script host and its run-time object model: the program (TfsScript)
// with its table of named items, variables, routines, host classes and
// their members, designators that evaluate chains such as Memo1.Lines[2],
// and the statement objects a compiled script is made of.
//
// Values are Variants. Objects cross between scripts and the host as object
// Variants (Variant::FromObject); the integer 0 (nil) stands for no object,
// and any other integer where an object is expected is a script error.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "Classes.h"
#include "MemoryUse.h"
#include "TypInfo.h"
#include "Variant.h"
#include "fs_itools.h"

class TStrings;
class TfsScript;
class TfsStatement;
class TfsParamItem;
class TfsProcVariable;
class TfsClassVariable;
class TfsMethodHelper;
class TfsCustomEvent;
class TfsDesignator;
class TfsXMLItem;
struct IDispatch;

// Errors raised by the script engine while a script runs (bad indexes,
// object references that are no objects, automation calls).
TOVANI_EXCEPTION(EfsScriptError, Exception)

// The class library's errors a script meets (a Variant that does not
// convert, an invalid typecast, an assignment a class refuses, a text that
// is no number, a list index, arithmetic) put in the program's words, as
// the script engine's own errors are: a run that ends with one (the main
// block, a routine or event handler the host calls), a compile that meets
// one and a script's except block give its Chinese text. Other errors keep
// theirs.
void fsLocalizeError(Exception& E);

// The object an object Variant refers to: nil for Null, Empty, nil (0) and
// an object Variant of nil; EfsScriptError for any other value.
TObject* fsVariantToObject(const Variant& V);

// The longest string a script may build, in bytes: scripts index strings
// with Integers. Longer ones end the run with EfsScriptError; a string
// that fits yet would pass the run's memory bound is refused by that bound
// (fsCheckMemoryRequest). A variable so that tests can reach it quickly.
inline size_t fsMaxStringSize = size_t(INT32_MAX);
void fsCheckStringSize(size_t Size);

// What a script run may hold: what it took since the outermost run began
// (TfsMemoryRun, TMemoryMark), against fsMemoryBound or, while that is 0, the
// machine's bound (a quarter of its memory), whatever earlier runs freed and
// the process kept. A run that holds more ends with EfsScriptError. Once
// loop passes, routine bodies and the bytes Variants were given have used
// up the budget (MemoryMeasureBudget: every few thousand passes, sooner
// while the run grows), the memory is measured when the last measure is
// paid for (TMemoryMark::MeasurePaidFor), when the bytes counted since
// come to a 64th of the bound, or when the last measure's figure and what
// came since would reach the bound; a request of a megabyte or more
// (fsCheckMemoryRequest) is refused when it would not fit what is left,
// measured when the last measure's figure and what came since leave no
// room for it. Script event handlers the host fires open a run of their
// own.
inline int64_t fsMemoryBound = 0;
void fsMemoryCheckDue();
// Charges Units of work to the budget; measures when it is used up.
inline void fsMemoryTick(int64_t Units = 1) {
  ChargeMemoryBudget(Units);
  if (MemoryMeasureBudget.load(std::memory_order_relaxed) < 0) [[unlikely]]
    fsMemoryCheckDue();
}
// Loop passes are charged in batches of kfsPassBatch, counted by the loop;
// the charge is out of line so that the loop's own code stays as tight as
// it was.
constexpr unsigned kfsPassBatch = 256;
[[gnu::noinline, gnu::cold]] void fsMemoryPassBatch();
// Measures when the budget is used up, charging nothing: statements of a
// list and host routines ask after they ran, so that a run measures also
// where no loop pass or routine body comes (a main block of straight
// statements, each of which copies or builds values).
inline void fsMemoryCheckIfDue() {
  if (MemoryMeasureBudget.load(std::memory_order_relaxed) < 0) [[unlikely]]
    fsMemoryCheckDue();
}
// Raises EfsScriptError when Bytes more would take the run past its bound.
// Host routines ask before they build (a list from a text, a copy of a
// stream): a request of a megabyte or more is weighed at once
// (TMemoryMark::MeasureDue), a smaller one counts toward the next measure
// (one unit per kilobyte).
void fsCheckMemoryRequest(int64_t Bytes);

// Runs Call, a host routine that may decode pictures (a picture loaded from
// a file or a stream, a report or report objects read with the pictures
// they hold, a JPEG drawn or copied into a bitmap), so that each picture it
// decodes first asks the run's memory (fsCheckMemoryRequest) for what its
// decoding takes, read from the picture's header (TGraphicMemoryScope). A
// picture that does not fit ends the run with the memory error before it
// is decoded, also where the routine would drop a picture it cannot read
// and go on.
void fsPictureCall(const std::function<void()>& Call);
// The span of a script run; the outermost one marks the memory when it
// began, the inner ones (routines the host calls while the run
// goes on) count against the same mark. Base: what the run's program
// holds from a compile made outside any run (TfsScript::CompiledMemory),
// which the outermost run holds as well. A compile is held to the same
// bound, within a run or on its own (TfsScript::Compile): the memory
// error then ends the compile.
class TfsMemoryRun {
 public:
  explicit TfsMemoryRun(Int64 Base = 0);
  ~TfsMemoryRun();
  TfsMemoryRun(const TfsMemoryRun&) = delete;
  TfsMemoryRun& operator=(const TfsMemoryRun&) = delete;
  // Called once the run's work is done: the outermost run measures what it
  // holds when windows of its own were shown or resized while it ran
  // (OwnWindowSurfaceChanges: their surfaces, which no request may have
  // weighed, however few passes the run made), and ends with the memory
  // error when that is over its bound.
  void End();
};
// The "+" of scripts (and the string concatenation operator), with strings
// kept within fsMaxStringSize.
Variant fsAdd(const Variant& L, const Variant& R);
Variant fsStrCat(const Variant& L, const Variant& R);
// Objects as script values. fsObjectToVariant makes the value of an object
// (nil, fsNil, for none) and enters the object in the registry of live
// objects; fsVariantToObject raises EfsScriptError "对象已经被释放" (the
// object has already been freed) for a value whose object is gone, however it went (freed by
// the script, its owner, its parent item or the host), also when a later
// object took its address. Object values that came from elsewhere
// (Variant::FromObject without a tag) are taken as they are.
Variant fsObjectToVariant(const TObject* Obj);
// The two objects last found live, under their tags, the latest first: a
// script uses one object several times in a row (a chain's step, then the
// member it reads), or two in turn (Sender, Sender.Font), and an object
// keeps its tag while it lives, so the registry is searched once for them.
// Forgotten when the object goes.
struct TfsLastLive {
  const TObject* Object = nullptr;
  uint32_t Tag = 0;
};
inline TfsLastLive fsLastLive[2];
bool fsSearchLiveObject(const TObject* Obj, uint32_t Tag);
inline bool fsIsLiveObject(const TObject* Obj, uint32_t Tag) {
  if (Obj == fsLastLive[0].Object && Tag == fsLastLive[0].Tag) [[likely]]
    return true;
  return fsSearchLiveObject(Obj, Tag);
}

// Work the engine counts for its tests, which check that a common path
// leaves it out: the members looked up by name for the class of an object
// a chain behind a Variant met (once a class, not once an evaluation), and
// the searches of the registry of live objects (an object used several
// times in a row is found without one), and the levels of a variable's
// value kept as they were for a chain whose indexes ran while the
// variable was written (a read of the variable keeps none).
struct TfsWorkCounts {
  uint64_t MemberLookups = 0;
  uint64_t ObjectSearches = 0;
  uint64_t HeldLevelsKept = 0;
};
inline TfsWorkCounts fsWorkCounts;
// The objects scripts made: a script frees only those (and the elements of
// XML trees it made); fsFreeScriptObject raises EfsScriptError for any
// other object.
void fsNoteScriptObject(TObject* Obj);
// The object is no longer the script's to free (a constructor replaced it).
void fsForgetScriptObject(const TObject* Obj);
void fsFreeScriptObject(TObject* Obj);
// A host whose objects may be in use while a script runs (a report's objects
// while its pages are built from them) registers a check for their class
// and its descendants; the check raises EfsScriptError when Obj may not be
// freed now. A script's Free asks it of the object and of every component
// the object owns, which would go with it, before anything is freed.
using TfsFreeCheck = void (*)(TObject* Obj);
void fsRegisterFreeCheck(TClass Cls, TfsFreeCheck Check);
// A host whose published properties build much from what a script gives
// them (a text split into many lines) registers a request for their class
// and its descendants: a script's write of a published property calls it
// before the value is set, and it asks the run's memory for what the
// setter will build (fsCheckMemoryRequest), which raises EfsScriptError
// when that would take the run past its bound.
using TfsPropertyRequest = void (*)(TObject* Instance, const String& PropName, const Variant& Value);
void fsRegisterPropertyRequest(TClass Cls, TfsPropertyRequest Request);

// Handler shapes of host routines and handler-served properties.
using TfsCallerMethodHandler = std::function<Variant(TObject* Instance, TClass ClassType,
                                                     const String& MethodName, TfsMethodHelper* Caller)>;
using TfsArrayMethodHandler = std::function<Variant(TObject* Instance, TClass ClassType,
                                                    const String& MethodName, Variant& Params)>;
using TfsPropertyGetter = std::function<Variant(TObject* Instance, TClass ClassType, const String& PropName)>;
using TfsPropertySetter =
    std::function<void(TObject* Instance, TClass ClassType, const String& PropName, const Variant& Value)>;

// Events of the host.
using TfsRunLineEvent = std::function<void(TfsScript* Sender, const String& UnitName, const String& SourcePos)>;
using TfsGetUnitEvent = std::function<void(TfsScript* Sender, const String& UnitName, String& UnitText)>;
using TfsGetVariableValueEvent = std::function<Variant(const String& VarName, TfsVarType VarTyp, Variant& OldValue)>;

// The line hook of a program: a TfsRunLineEvent that counts the hooks set
// on all programs, so that running statements look for a hook only while
// some program has one.
inline int fsRunLineHooks = 0;
class TfsRunLineHook {
 public:
  TfsRunLineHook() = default;
  TfsRunLineHook(const TfsRunLineHook&) = delete;
  TfsRunLineHook& operator=(const TfsRunLineHook&) = delete;
  ~TfsRunLineHook() { Set(nullptr); }
  TfsRunLineHook& operator=(TfsRunLineEvent Event) {
    Set(std::move(Event));
    return *this;
  }
  explicit operator bool() const { return bool(FEvent); }
  void operator()(TfsScript* Sender, const String& UnitName, const String& SourcePos) const {
    FEvent(Sender, UnitName, SourcePos);
  }

 private:
  void Set(TfsRunLineEvent Event) {
    fsRunLineHooks -= FEvent ? 1 : 0;
    FEvent = std::move(Event);
    fsRunLineHooks += FEvent ? 1 : 0;
  }
  TfsRunLineEvent FEvent;
};

// How many times a line hook was called: a loop pass that leaves it
// unchanged ran no statement the hook heard of.
inline unsigned fsRunLineCalls = 0;

// Makes Program the one whose statements are running (Execute makes it
// its main program, a routine call the routine's program); gives the one
// before. A routine called from a terminated program starts terminated,
// and one that ends terminated terminates the program that called it.
TfsScript* fsSwapRunningProgram(TfsScript* Program);

// Makes the event adapter of one host event type for an instance and the
// script procedure that handles the event.
using TfsEventClass = TfsCustomEvent* (*)(TObject* Instance, TfsProcVariable* Handler);

// The native stack. Scripts are evaluated by recursion that follows their
// nesting (routine calls, expressions, statements) on the stack of the
// running thread, whose size the host does not choose (1 MB for the main
// thread here), so no fixed limit on depth or size bounds it. fsCheckStack
// raises EfsScriptError "Stack overflow" while enough of the stack is left
// to unwind and report the error; it costs one comparison with the floor
// measured when a script starts running. Scripts run on one thread at a
// time; a thread whose stack lies below the floor is measured anew when it
// first trips the check.
inline uintptr_t fsStackFloor = UINTPTR_MAX;
// Measures the floor for the calling thread.
void fsMeasureStack();
// Called when the floor was passed: measures again, raises when the
// calling thread's stack is really that low.
void fsStackFloorPassed();
inline void fsCheckStack() {
  char probe;
  if (reinterpret_cast<uintptr_t>(&probe) < fsStackFloor) fsStackFloorPassed();
}

// The AddedBy stamp of everything AddRTTI registers.
inline const void* const fsRTTIStamp = reinterpret_cast<const void*>(1);

// ---------------------------------------------------------------------------
// Items

// An ordered list of owned children.
class TfsItemList : public TObject {
  TOVANI_CLASS(TfsItemList, TObject)
 public:
  TfsItemList() = default;
  ~TfsItemList() override;
  virtual void Clear();
  Integer Add(TObject* Item);
  void Insert(Integer Index, TObject* Item);
  // Takes the child out without freeing it.
  void Remove(TObject* Item);
  Integer Count() const { return Integer(FItems.size()); }
  TObject* Get(Integer Index) const { return FItems[size_t(Index)]; }

 protected:
  friend class TfsDesignator;
  std::vector<TObject*> FItems;
};

// The base of every named item. Its children, when it has any, are its
// parameters.
class TfsCustomVariable : public TfsItemList {
  TOVANI_CLASS(TfsCustomVariable, TfsItemList)
 public:
  TfsCustomVariable(const String& AName, TfsVarType ATyp, const String& ATypeName);

  virtual void WriteValue(const Variant& Value);
  virtual Variant ReadValue();
  Variant Value() { return ReadValue(); }
  void SetValue(const Variant& V) { WriteValue(V); }

  TfsParamItem* Params(Integer Index) const;
  Integer ParamCount() const { return Count(); }
  Integer RequiredParamCount() const;
  String KindName() const { return ::KindName(Typ, TypeName); }

  const String& Name() const { return FName; }
  const String& UpperName() const { return FUpperName; }
  // The stored value, bypassing coercion and value handlers, to change it.
  Variant& StoredValue() {
    Changing();
    return FValue;
  }
  // The same, to read it: a read changes nothing a chain holds.
  const Variant& Stored() const { return FValue; }
  // Called before the stored value changes (every write, through any of the
  // accessors here): a level of it that a chain behind a Variant holds while
  // its indexes run (A[j][F(i)]) is kept as it was for that chain first.
  [[gnu::always_inline]] void Changing() {
    if (FHeld) [[unlikely]]
      KeepHeld();
  }
  // Whether the item is a plain one (a parameter) or a variable, which keeps
  // its value as the stored value, not a descendant that makes its own.
  bool KeepsItsValue() { return Access() != acVirtual; }

  // What ReadValue gives: a reference to the stored value where that is
  // what ReadValue would copy, otherwise ReadValue's answer kept in Tmp.
  // The running script reads its variables this way without copies.
  [[gnu::always_inline]] const Variant& ReadRef(Variant& Tmp) {
    if (const Variant* v = PlainRef()) return *v;
    Tmp = ReadValue();
    return Tmp;
  }
  // The stored value where ReadValue would give a copy of it, else nil
  // (ReadValue must answer). Callers that mostly read plain values keep
  // no temporary for the common case.
  [[gnu::always_inline]] const Variant* PlainRef() {
    if (FAccess == acPlain || (FAccess == acVariable && !OnGetVarValue)) [[likely]]
      return &FValue;
    return OtherRef();
  }
  // Where WriteValue stores any value as given: the stored value of a
  // writable plain item (a parameter), else nil.
  [[gnu::always_inline]] Variant* PlainSlot() { return Access() == acPlain && !IsReadOnly ? Slot() : nullptr; }
  // Where WriteValue stores an Integer unchanged: the stored value, else
  // nil (WriteValue must decide, or the item is read-only).
  [[gnu::always_inline]] Variant* IntegerSlot() {
    switch (Access()) {
      case acPlain: return IsReadOnly ? nullptr : Slot();
      case acVariable: return IsReadOnly || Typ == fvtBool || Typ == fvtFloat || Typ == fvtString ? nullptr : Slot();
      default: return nullptr;
    }
  }
  // Where WriteValue stores Value unchanged: the stored value, else nil
  // (WriteValue must decide, or the item is read-only).
  [[gnu::always_inline]] Variant* SlotFor(const Variant& Value) {
    switch (Access()) {
      case acPlain: return IsReadOnly ? nullptr : Slot();
      case acVariable: return !IsReadOnly && KindKeptAsIs(Value) ? Slot() : nullptr;
      default: return nullptr;
    }
  }
  // WriteValue of a value the caller gives up: moved into place where
  // WriteValue would store it unchanged.
  [[gnu::always_inline]] void Assign(Variant&& Value) {
    if (Variant* slot = SlotFor(Value)) [[likely]] {
      *slot = std::move(Value);
      return;
    }
    if (!IsReadOnly || Access() == acVirtual) WriteValue(Value);
  }

  TfsVarType Typ;
  String TypeName;
  bool IsReadOnly = false;
  bool IsMacro = false;
  bool NeedResult = true;

 private:
  // Chains that hold a level of the stored value while their indexes run
  // and have not kept it yet (see Changing).
  uint32_t FHeld = 0;
  friend class TfsVariantChain;

 public:
  TfsCustomVariable* RefItem = nullptr;   // Result of a function, array helper, designated variable
  const void* AddedBy = nullptr;
  String SourcePos, SourceUnit;
  TfsGetVariableValueEvent OnGetVarValue;

 protected:
  String FName, FUpperName;
  Variant FValue;

 private:
  // How reads and writes reach the value, known from the item's exact
  // class (a descendant may override ReadValue and WriteValue): acPlain
  // items keep it in FValue as given (parameters, the base class),
  // acVariable items are TfsVariable, acVirtual items need the virtual calls.
  enum : uint8_t { acUnknown, acPlain, acVariable, acVirtual };
  uint8_t FAccess = acUnknown;
  uint8_t Access() {
    if (FAccess == acUnknown) FAccess = ClassifyAccess();
    return FAccess;
  }
  uint8_t ClassifyAccess() const;
  [[gnu::always_inline]] Variant* Slot() {
    Changing();
    return &FValue;
  }
  // Keeps, for each chain that holds a level of the stored value, that
  // level as it is now (the value is about to change).
  [[gnu::noinline, gnu::cold]] void KeepHeld();
  // PlainRef of an item read through ReadValue, or not classified yet:
  // out of line, so that the callers' common path calls nothing.
  [[gnu::noinline]] const Variant* OtherRef();
  // A TfsVariable stores a value of this kind unconverted.
  bool KindKeptAsIs(const Variant& Value) const {
    switch (Typ) {
      case fvtInt: return Value.VType() == varInteger;
      case fvtBool: return Value.VType() == varBoolean;
      case fvtFloat: return Value.VType() == varDouble;
      case fvtString: return Value.VType() == varString;
      default: return true;
    }
  }
};

// Variables and constants of scripts and hosts.
class TfsVariable : public TfsCustomVariable {
  TOVANI_CLASS(TfsVariable, TfsCustomVariable)
 public:
  using TfsCustomVariable::TfsCustomVariable;
  // Converts to the variable's kind before storing (ignored when read-only).
  void WriteValue(const Variant& Value) override;
  // The stored value, or the value handler's non-Null answer.
  Variant ReadValue() override;
};

// A set type (AddEnumSet): its elements are constants of its own type
// whose values are bits, 1 for the first, 2 for the second and so on, so
// that a set is the union of its elements' bits, as the host keeps a set
// property's value. Elements holds the bits of all its elements.
class TfsSetType : public TfsVariable {
  TOVANI_CLASS(TfsSetType, TfsVariable)
 public:
  TfsSetType(const String& AName, uint32_t AElements);
  uint32_t Elements;
};

// The set type TypeName names in Prog or its parents; nil when it names
// none (an enumeration, a class, Integer).
TfsSetType* fsFindSetType(TfsScript* Prog, const String& TypeName);

// The bits of a set value: a set or element (its bits), a set
// constructor's array of elements (their union, lo, Null, hi a range of
// elements), nil, Null or Empty (the empty set). Anything else, or a bit
// outside Elements (unless 0), raises EfsScriptError naming TypeName.
uint32_t fsSetBits(const Variant& Value, const String& TypeName, uint32_t Elements);
// The operators on sets.
enum class TfsSetOp { Union, Difference, Intersection, Equal, NotEqual, Subset, Superset, In };
// L Op R on the bits of two set values (fsSetBits): a union, difference or
// intersection is an Integer of the set's bits where the operator had a
// set type (Typed), else the array of its elements, one bit each in their
// order, as a constructor gives it; a comparison a Boolean. Elements
// bounds the operands of a union, difference or intersection (0: any
// positive Integer); an equality with a side that is no set is false.
Variant fsSetOperation(TfsSetOp Op, const Variant& L, const Variant& R, const String& TypeName, uint32_t Elements,
                       bool Typed);
// The elements from Lo to Hi, both bits of single elements: every bit from
// the lowest of Lo to the highest of Hi; none when Hi comes before Lo.
uint32_t fsSetRange(uint32_t Lo, uint32_t Hi);

// A value that holds a set carries the set's mark wherever it is kept (a
// Variant, an untyped variable, a routine's result, an array): the top
// bit, and the number of its type's elements in the lowest five bits (0
// where the type is not known). A type's elements are its lowest bits, one
// each, so their number names them all, up to the 31 a set may hold. A set
// property's, variable's or routine's value, an element, a set operation's
// result and a constructor of elements are marked; an operand typed
// Integer, and the value an Integer target is given, are not. Only
// Integers and arrays hold sets: an Empty or Null value is no set's,
// whatever its mark.
constexpr uint32_t fsSetMarkBit = 0x80000000u;
// Beside the top bit, a lone element (fsBold kept in a Variant): two
// elements compared with <= and >= keep their order, as they do where
// they are named.
constexpr uint32_t fsElementMarkBit = 0x40000000u;
constexpr uint32_t fsSetCountBits = 0x1Fu;
// The mark of a set of the type whose elements are Elements (a lone
// element's with Element).
constexpr uint32_t fsSetMark(uint32_t Elements, bool Element = false) {
  return fsSetMarkBit | (Element ? fsElementMarkBit : 0) | uint32_t(Elements ? 32 - __builtin_clz(Elements) : 0);
}
inline bool fsHoldsSet(const Variant& V) {
  if (!(V.Mark() & fsSetMarkBit)) [[likely]]
    return false;
  switch (V.Kind()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      return true;
    default: return V.IsArray();
  }
}
// The elements of the set type a value holding a set is marked with (0
// where not known).
inline uint32_t fsMarkedElements(const Variant& V) {
  return fsHoldsSet(V) ? (uint32_t(1) << (V.Mark() & fsSetCountBits)) - 1 : 0;
}
inline bool fsHoldsElement(const Variant& V) {
  return (V.Mark() & fsElementMarkBit) && fsHoldsSet(V) && !V.IsArray();
}
// nil is the Integer 0 with a mark of its own (no set's: its top bit is
// clear), so that it still compares and converts as 0 where an object is
// asked, while Format, which has no number to print for it, can tell it.
constexpr uint32_t fsNilMark = 0x20000000u;
inline Variant fsNil() {
  Variant v(Integer(0));
  v.SetMark(fsNilMark);
  return v;
}
inline bool fsIsNil(const Variant& V) { return V.Mark() == fsNilMark && V.Kind() == varInteger; }
// A value kept where a number is kept (a report variable): nil is the
// Integer 0 there, as an Integer variable, parameter or result holds it.
inline Variant fsNilAsNumber(const Variant& V) { return fsIsNil(V) ? Variant(Integer(0)) : V; }
// V marked as a set of the type whose elements are Elements.
Variant fsMarkedSet(const Variant& V, uint32_t Elements);
// The elements that bound a set operation on L and R: the typed side's
// set's (Elements, where not 0), else those of the types the values are
// marked with, together.
uint32_t fsOperandsElements(uint32_t Elements, const Variant& L, const Variant& R);
// Whether V, met by a set of the type whose elements are Elements for +
// or -, is taken as that set's bits: anything but a number that cannot be
// one of its sets (a whole number with a bit outside Elements or below 0,
// a real number), which keeps the Integer meaning there. A set, nil, Null
// and Empty are; a text or an array is left to fsSetBits to judge.
bool fsNumberIsBits(const Variant& V, uint32_t Elements);
// Op between two values where a side may hold a set: LSet and RSet tell
// the sides typed as sets (TypeName, Elements: their type). A side typed
// as a set, or holding one, makes it a set operation (Out, true):
// - beside another set (of any type: each within its own elements);
// - a side typed as a set beside a plain number whose bits are all its
//   elements (fsNumberIsBits), for + and - (the number's bits), as it
//   takes a literal's; any side holding a set beside Empty or Null, for +
//   and - (the empty set); the other operators, and a set's Integer only
//   kept in a Variant beside a number, keep the Integer meaning (false),
//   except a constructor's array of elements, which meets a number as a
//   set for + - *, <= and >=, and for = and <> where the number can be a
//   set's bits;
// - an array that holds no set is no set: the operator keeps its Variant
//   meaning (false), as it does where no side holds a set; so do = and <>
//   between two arrays of no set type (element by element).
// LElement and RElement tell a side typed as a lone element (fsBold): two
// elements, typed or kept, keep their order for <= and >=.
bool fsMixedSetOperation(TfsSetOp Op, const Variant& L, bool LSet, const Variant& R, bool RSet,
                         const String& TypeName, uint32_t Elements, Variant& Out, bool LElement = false,
                         bool RElement = false);

// A Char or String variable declared in a script: keeps its text natively.
class TfsStringVariable : public TfsVariable {
  TOVANI_CLASS(TfsStringVariable, TfsVariable)
 public:
  using TfsVariable::TfsVariable;
  void WriteValue(const Variant& Value) override;
  Variant ReadValue() override;
  String& Str() { return FStr; }

 private:
  String FStr;
};

class TfsTypeVariable : public TfsCustomVariable {
  TOVANI_CLASS(TfsTypeVariable, TfsCustomVariable)
 public:
  using TfsCustomVariable::TfsCustomVariable;
};

class TfsParamItem : public TfsCustomVariable {
  TOVANI_CLASS(TfsParamItem, TfsCustomVariable)
 public:
  TfsParamItem(const String& AName, TfsVarType ATyp, const String& ATypeName, bool AIsOptional,
               bool AIsVarParam);
  Variant DefValue;
  bool IsOptional;
  bool IsVarParam;
};

// A procedure or function declared in a script. Reading its value runs it
// with the arguments already written into its parameters.
class TfsProcVariable : public TfsCustomVariable {
  TOVANI_CLASS(TfsProcVariable, TfsCustomVariable)
 public:
  TfsProcVariable(const String& AName, TfsVarType ATyp, const String& ATypeName, TfsScript* AParent,
                  bool AIsFunc = true);
  ~TfsProcVariable() override;
  Variant ReadValue() override;

  TfsScript* Prog() const { return FProgram; }
  bool IsFunc() const { return FIsFunc; }
  bool Executing = false;
  // ReadValue without its stack check (the caller made it).
  [[gnu::always_inline]] inline Variant Run();
  // The host's call by name: writes the elements of Values (a Variant
  // array; anything else passes nothing) into the parameters, runs the
  // routine and gives its value; with Back, the parameters' values after
  // the run go into its elements. A routine entered again this way while
  // it runs (the host was called from its body) keeps the running
  // activation's locals and parameters, as a recursive script call does.
  Variant CallFromHost(const Variant& Values, Variant* Back);

  // A recursive call keeps the outer activation's locals (variables and
  // parameters of the child program, in table order): SaveLocals stacks
  // their values and gives the mark RestoreLocals writes them back from.
  [[gnu::always_inline]] inline size_t SaveLocals();
  [[gnu::always_inline]] inline void RestoreLocals(size_t Mark);
  // The same for a call that keeps the locals in its own frame: a routine
  // with at most FrameLocals locals, each saved as it is stored (the
  // common recursive routine), has them copied into Frame and moved back
  // from there, without the shared stack.
  static constexpr size_t FrameLocals = 4;
  // Filled by SaveLocals(TSavedLocals&): a call that is not recursive
  // leaves it as it is.
  struct TSavedLocals {
    alignas(Variant) unsigned char Frame[sizeof(Variant) * FrameLocals];
    size_t Count;        // values in Frame
    size_t Mark;         // or the mark of the shared stack
    unsigned Version;    // the table's version when they were saved
    bool InFrame;
    Variant* Slots() { return reinterpret_cast<Variant*>(Frame); }
  };
  [[gnu::always_inline]] inline void SaveLocals(TSavedLocals& Saved);
  [[gnu::always_inline]] inline void RestoreLocals(TSavedLocals& Saved);

 private:
  void FindLocals();
  // RestoreLocals of a frame after the table changed.
  void RestoreChangedLocals(TSavedLocals& Saved);
  TfsScript* FProgram;
  bool FIsFunc;
  // A local as the recursion stack keeps it: the stored value of a
  // parameter or plain variable, saved and put back as it is stored (no
  // conversion, no value handler); other variables through their reads
  // and writes.
  struct TLocal {
    Variant* Stored;
    TfsCustomVariable* Item;
  };
  std::vector<TLocal> FLocals;
  bool FAllStored = false;   // every local is saved as it is stored
  // The locals' count where a frame keeps them (FAllStored, at most
  // FrameLocals), else more than FrameLocals.
  uint8_t FFrameCount = FrameLocals + 1;
  unsigned FLocalsVersion = ~0u;
  std::vector<Variant> FSaved;
  size_t FSavedTop = 0;   // slots of FSaved in use
};

// Base of compiled expressions; an expression also keeps its source text,
// which macro routines receive instead of the value.
class TfsCustomExpression : public TfsCustomVariable {
  TOVANI_CLASS(TfsCustomExpression, TfsCustomVariable)
 public:
  using TfsCustomVariable::TfsCustomVariable;
  // The value, as ReadRef gives it (Tmp is Empty on entry).
  virtual const Variant& Eval(Variant& Tmp) {
    Tmp = ReadValue();
    return Tmp;
  }
  // Evaluating changes nothing: no routine is called.
  virtual bool IsPure() const { return false; }
  // The value as a Boolean (conditions).
  virtual bool Test() {
    Variant t;
    return Eval(t).AsBoolean();
  }
  // The designator the expression consists of (a by-reference argument's
  // place), or nil.
  virtual TfsDesignator* Designated() const { return nullptr; }
  // The expression whose Eval and Test answer for this one: the root of a
  // compiled tree, so that the running script skips the wrapper's call.
  TfsCustomExpression* Evaluator() const { return FEvaluator; }
  String Source;

 protected:
  TfsCustomExpression* FEvaluator = this;
};

// ---------------------------------------------------------------------------
// Members of host classes

class TfsCustomHelper : public TfsCustomVariable {
  TOVANI_CLASS(TfsCustomHelper, TfsCustomVariable)
 public:
  using TfsCustomVariable::TfsCustomVariable;
  TfsCustomVariable* ParentRef = nullptr;
  Variant ParentValue;
  TfsScript* Prog = nullptr;
};

class TfsPropertyHelper : public TfsCustomHelper {
  TOVANI_CLASS(TfsPropertyHelper, TfsCustomHelper)
 public:
  using TfsCustomHelper::TfsCustomHelper;
  Variant ReadValue() override;
  void WriteValue(const Variant& Value) override;

  TClass ClassRef = nullptr;
  bool IsPublished = false;
  // A published property's type as the class publishes it; the kind and
  // type name scripts see follow from it (TfsClassVariable::
  // SettlePublishedTypes).
  const TTypeInfo* PropType = nullptr;
  TfsPropertyGetter OnGetValue;
  TfsPropertySetter OnSetValue;
};

// A host routine or method (also the index methods of indexed properties).
class TfsMethodHelper : public TfsCustomHelper {
  TOVANI_CLASS(TfsMethodHelper, TfsCustomHelper)
 public:
  TfsMethodHelper(const String& Syntax, TfsScript* Script);
  Variant ReadValue() override;
  void WriteValue(const Variant& Value) override;

  // Value of parameter i; i = parameter count gives the value being
  // assigned to an indexed property.
  Variant ParamValue(Integer Index);
  void SetParamValue(Integer Index, const Variant& Value);

  String Syntax, Category, Description;
  TClass ClassRef = nullptr;
  bool IndexMethod = false;
  TfsArrayMethodHandler OnCall;
  TfsCallerMethodHandler OnCallCaller;

 private:
  Variant FSetValue;
  String FGetName;   // the name an index method's handler gets when read
};

class TfsComponentHelper : public TfsCustomHelper {
  TOVANI_CLASS(TfsComponentHelper, TfsCustomHelper)
 public:
  explicit TfsComponentHelper(TComponent* AComponent);
  Variant ReadValue() override;
  void WriteValue(const Variant&) override {}

 private:
  TComponent* FComponent;
};

class TfsEventHelper : public TfsCustomHelper {
  TOVANI_CLASS(TfsEventHelper, TfsCustomHelper)
 public:
  TfsEventHelper(const String& AName, TfsEventClass AEvent);
  Variant ReadValue() override { return Variant(String()); }
  void WriteValue(const Variant& Value) override;
  TClass ClassRef = nullptr;

 private:
  TfsEventClass FEvent;
};

// Element access of Variant arrays of 1 to 3 dimensions: the array is the
// stored value of the parent item where that is a variable or a
// parameter, else the value the chain gave before (an element of an
// element, of a property's or a call's value). Indexes beyond the array's
// dimensions index the element (B[1, 0], R++Orodiv's B[1][0], of an
// array of arrays).
class TfsArrayHelper : public TfsCustomHelper {
  TOVANI_CLASS(TfsArrayHelper, TfsCustomHelper)
 public:
  TfsArrayHelper(const String& AName, Integer DimCount, TfsVarType Typ, const String& TypeName);
  Variant ReadValue() override;
  void WriteValue(const Variant& Value) override;

  // Whether an element's array is the value Item stores, written in place;
  // for any other parent it is a value the chain gave.
  static bool ArrayStoredBy(TfsCustomVariable* Item);
  // The element of Array that Indexes name (those up to the first Null:
  // the indexes left out), Null when Array is no array of 1 to 3
  // dimensions or a level below it one of more; and the same written,
  // where a write into an array of more dimensions is refused and one
  // into no array is no write.
  static Variant ElementOf(const Variant& Array, const Variant* Indexes, Integer Count);
  static void PutElementOf(Variant& Array, const Variant* Indexes, Integer Count, const Variant& Value);
  // Goes down from Array by the indexes Idx, each level taking as many as
  // it has dimensions (1 to 3), and gives the element reached; Taken is how
  // many it took: fewer than Count where the next level has more
  // dimensions than indexes are left, or is an array of more than three
  // (IsOtherArray). A level that is no array with indexes left for it is
  // refused ("Variant is not an array").
  static const Variant* Descend(const Variant& Array, const Integer* Idx, Integer Count, Integer& Taken);
  // The same by the indexes Pending (Integers a level took in a step
  // before, fewer than its dimensions), then Values, each taken as an
  // Integer when an array level takes it; a level that is no array (a
  // string, an object) stops the descent: the values left are its (a
  // character, the default property: R++Orodiv writes A[i][j] as the one
  // step A[i, j]), and so does an array of more than three dimensions.
  // Taken counts Pending and Values together.
  static const Variant* DescendBy(const Variant& Array, const Integer* Pending, Integer NPending,
                                  const Variant* Values, Integer NValues, Integer& Taken);
  // The element all of Indexes name from Array down, and the same written
  // where it is; too few for a level are refused ("Array needs N indexes").
  // An element of an array of more than three dimensions reads as Null.
  static Variant FlatElement(const Variant& Array, const Variant* Indexes, Integer Count);
  static void PutFlatElement(Variant& Array, const Variant* Indexes, Integer Count, const Variant& Value);
  // Refusals of the above.
  [[noreturn]] static void NoArray();
  [[noreturn]] static void TooFewIndexes(Integer Dims);
  // A write into an element of A, an array of more than three dimensions.
  [[noreturn]] static void OtherArrayWrite(const Variant& A);
  // The dimensions of an array of 1 to 3, else 0.
  static Integer Dimensions(const Variant& A);
  // Whether A is an array of another count of dimensions (more than
  // three): scripts read its elements as Null and may not write them.
  static bool IsOtherArray(const Variant& A);

 private:
  // The value of index parameter I (plain items, written straight).
  const Variant& Index(Integer I) const { return static_cast<TfsCustomVariable*>(Get(I))->Stored(); }
  // The index parameters' values.
  Integer Indexes(Variant (&Out)[3]);
  // The indexes of an element of Array, as many as it has dimensions (1 to
  // 3), with no more given; false for any other case.
  bool IndexesOf(const Variant& Array, Integer (&Out)[3], Integer& Dims);
};

// Character access of strings (1-based).
class TfsStringHelper : public TfsCustomHelper {
  TOVANI_CLASS(TfsStringHelper, TfsCustomHelper)
 public:
  TfsStringHelper();
  Variant ReadValue() override;
  void WriteValue(const Variant& Value) override;
};

// An automation object a script holds (made by CreateOleObject or given
// by an automation call): its dispatch interface, kept referenced while
// the script program that owns the object lives.
class TfsAutomationObject : public TObject {
  TOVANI_CLASS(TfsAutomationObject, TObject)
 public:
  explicit TfsAutomationObject(IDispatch* ADispatch = nullptr);
  ~TfsAutomationObject() override;
  IDispatch* Dispatch() const { return FDispatch; }

 private:
  IDispatch* FDispatch;
};

// CreateOleObject: the automation object of a programmatic name, owned by
// the main program of Prog.
Variant fsCreateOleObject(const String& ClassName, TfsScript* Prog);
bool fsIsAutomationObject(const Variant& V);

// A late-bound member of an automation object, called through IDispatch:
// read as a method (or property get when a result is wanted), written as
// a property put. Failures raise EfsScriptError "OLE error ...".
class TfsOLEHelper : public TfsCustomHelper {
  TOVANI_CLASS(TfsOLEHelper, TfsCustomHelper)
 public:
  explicit TfsOLEHelper(const String& AName);
  Variant ReadValue() override;
  void WriteValue(const Variant& Value) override;

 private:
  Variant Invoke(bool PropertyPut, const Variant& NewValue);
};

// A host class: its members (published properties first), its default
// property and the typecast parameter.
class TfsClassVariable : public TfsCustomVariable {
  TOVANI_CLASS(TfsClassVariable, TfsCustomVariable)
 public:
  // ScriptName: the name scripts know the class by, when not its own.
  TfsClassVariable(TClass AClass, const String& Ancestor, const String& ScriptName = String());
  ~TfsClassVariable() override;
  // The object a typecast names, or a new default-made instance of the
  // class (Null when the class cannot be made by name).
  Variant ReadValue() override;

  void AddConstructor(const String& Syntax, const TfsCallerMethodHandler& Handler);
  TfsMethodHelper* AddMethod(const String& Syntax, const TfsCallerMethodHandler& Handler);
  TfsPropertyHelper* AddProperty(const String& Name, const String& Typ, const TfsPropertyGetter& Getter,
                                 const TfsPropertySetter& Setter = nullptr);
  TfsMethodHelper* AddIndexProperty(const String& Name, const String& Params, const String& Typ,
                                    const TfsCallerMethodHandler& Handler, bool IsReadOnly = false);
  TfsMethodHelper* AddDefaultProperty(const String& Name, const String& Params, const String& Typ,
                                      const TfsCallerMethodHandler& Handler, bool IsReadOnly = false);
  TfsEventHelper* AddEvent(const String& Name, TfsEventClass Event);
  TfsComponentHelper* AddComponent(TComponent* Component);
  void AddPublishedProperties(TClass AClass);
  // Gives every published property the kind and type name its program
  // knows: a class property the script class registered for its class or
  // the nearest ancestor; an enumeration or a set the type registered
  // under its name (a set also by its elements' names), or Integer when
  // none is.
  void SettlePublishedTypes();
  // Member by name (ASCII case ignored), then in the ancestors; nil when none.
  TfsCustomHelper* FindMember(const String& Name);
  TfsCustomHelper* Members(Integer Index) const;
  Integer MembersCount() const { return FMembers.Count(); }

  TClass ClassRef;
  String AncestorName;
  TfsCustomHelper* DefProperty = nullptr;
  TfsScript* Prog = nullptr;

 private:
  void AddMember(TfsCustomHelper* Member);
  TfsItemList FMembers;
};

// An event adapter: connects one host event of an instance to a script
// procedure. Descendants for concrete event types build the class
// library's event value that calls CallHandler with the event's arguments.
class TfsCustomEvent : public TObject {
  TOVANI_CLASS(TfsCustomEvent, TObject)
 public:
  TfsCustomEvent(TObject* AObject, TfsProcVariable* AHandler) : FInstance(AObject), FHandler(AHandler) {}
  // The event value to store in the instance's event property.
  virtual TMethod HandlerMethod() = 0;
  // Runs the procedure with the arguments, unless it is running already.
  void CallHandler(const std::vector<Variant>& Params);
  TfsProcVariable* Handler() const { return FHandler; }
  TObject* Instance() const { return FInstance; }

 private:
  TObject* FInstance;
  TfsProcVariable* FHandler;
};

// ---------------------------------------------------------------------------
// Designators

class TfsDesignatorItem : public TfsItemList {
  TOVANI_CLASS(TfsDesignatorItem, TfsItemList)
 public:
  TfsCustomExpression* Args(Integer Index) const { return static_cast<TfsCustomExpression*>(Get(Index)); }
  TfsCustomVariable* Ref = nullptr;
  String SourcePos;
  bool Flag = false;   // the step took bracketed arguments as its index

  // The steps behind a Variant value (a TfsVariantChain) when the step
  // holds them: Ref is then this.
  std::unique_ptr<TfsCustomVariable> OwnedRef;

  // What Ref is, found on the first evaluation (Ref is final by then).
  enum TStepKind : uint8_t { skUnknown, skDesignator, skProc, skHelper, skOther, skChain };
  TStepKind StepKind() {
    if (FKind == skUnknown) FKind = Classify();
    return FKind;
  }
  // How the step's arguments pass by reference: not at all, only through
  // plain variables (written back through the variable), or also through
  // other places (an array element, a string's character, a property, an
  // indexed property), which are fixed when the argument is evaluated.
  enum TByReference : int8_t { brUnknown = -1, brNone, brVariables, brPlaces };
  TByReference ByReference() {
    if (FByReference == brUnknown) FByReference = FindByReference();
    return FByReference;
  }
  // Some argument is passed to a by-reference parameter of Ref.
  bool PassesByReference() { return ByReference() != brNone; }

 private:
  TStepKind Classify() const;
  TByReference FindByReference() const;
  TStepKind FKind = skUnknown;
  TByReference FByReference = brUnknown;
};

// Where a by-reference argument writes back: the item its last step names,
// with what that step acts on (the array variable, the object) and its
// arguments (the indexes) as they were when the argument was evaluated at
// the call. The value the routine leaves goes there, whatever the index
// expressions would give after the call, and they run once.
// A character of a string is the place of its string plus the position:
// the string is read again there when the character is written, so that
// what the routine did to the string meanwhile stays, and it is written
// back to that place (not through a member another evaluation has moved).
struct TfsPlace {
  TfsCustomVariable* Target = nullptr;   // nil: the argument names no place (a call's value)
  TfsCustomVariable* ParentRef = nullptr;
  Variant ParentValue;
  std::vector<Variant> Args;
  bool CharOfString = false;   // Target is a string variable, Args[0] the character's position
  bool Member = false;         // Target is a member (a TfsCustomHelper) acting on its parent
  // A character of any other string: the place of the string, Args[0] the
  // position (Target nil).
  std::unique_ptr<TfsPlace> StringPlace;
  // An element of an array no variable stores (an element of an element,
  // of a property's value): the place of the array, Args the indexes
  // (Target nil). It is written by writing the array, with the element
  // replaced, back to that place.
  std::unique_ptr<TfsPlace> ArrayPlace;
  // An element reached through the steps behind a Variant value: Args are
  // the indexes of every level down from the array at ArrayPlace, or, with
  // no ArrayPlace, from the array Target (a variable or a parameter)
  // stores. A variable's element is read and written where it is.
  bool Flat = false;
  // Empty again, keeping the room its arguments took (places are reused
  // call after call).
  void Reset() {
    Target = ParentRef = nullptr;
    ParentValue = Variant();
    Args.clear();
    CharOfString = Member = Flat = false;
    StringPlace.reset();
    ArrayPlace.reset();
  }
};

// The steps of a chain behind a value only the run knows, a Variant's
// (A[i][j], A[i].Tag, o.Count, V.Items[k]): what each step means follows
// from the value it acts on, each time the chain is evaluated: an element of
// an array (the indexes of several steps go down as many levels: A[i][j] is
// A[i, j]), a character of a string, a member of the object's own class or
// its default property, a member of an automation object. A value that has
// no such step is refused in words. An element is reached where its array
// is, read and written without copying what holds it.
class TfsVariantChain : public TfsCustomVariable {
  TOVANI_CLASS(TfsVariantChain, TfsCustomVariable)
 public:
  explicit TfsVariantChain(TfsScript* AProgram);
  ~TfsVariantChain() override;

  struct TStep {
    String Name;        // a member's name; "[" for an index
    String SourcePos;
    std::vector<TfsCustomExpression*> Args;   // owned
    bool Pure = true;   // evaluating the arguments calls no routine
    bool IsIndex = false;   // an index, not a member
    // What the step meant for the classes of the objects it last acted on,
    // the latest first: the member (nil: none, an owned component may have
    // the name), whether it is an indexed property, or an automation
    // object's member. An object of one of these classes reads its member
    // here, looked up nowhere. A class is told by its C++ type, which the
    // object gives without a call (one class of the registry may have
    // several).
    struct TMet {
      const std::type_info* Type = nullptr;
      TfsCustomHelper* Member = nullptr;
      bool IndexMethod = false;
      bool Automation = false;
      bool VarParams = false;   // the member gives values back through its arguments
    };
    static constexpr int MetClasses = 4;
    TMet Met[MetClasses];
    std::unique_ptr<TfsOLEHelper> Automation;
    bool Index() const { return IsIndex; }
  };
  // Adds a step (Name "[" for an index); its arguments follow.
  void AddStep(const String& Name, const String& SourcePos);
  void AddArgument(TfsCustomExpression* Arg);
  Integer StepCount() const { return Integer(FSteps.size()); }

  // Where the chain starts: what the steps before it name.
  struct TStart {
    // A variable or a parameter whose stored value the chain goes on from,
    // in place, after the indexes into it the steps before gave (an
    // element of a declared array); nil: Value.
    TfsCustomVariable* Root = nullptr;
    std::vector<Variant> Indexes;
    Variant Value;
    // Where Value is (writes and places); nil: a value of no place.
    std::unique_ptr<TfsPlace> Place;
    TfsCustomVariable* Prev = nullptr;   // the item of the step before
  };
  enum TMode { cmRead, cmWrite, cmPlace };
  // Reads the chain (its value), writes NewValue where it names, or fixes
  // that place in Place and gives the value there. Each argument is
  // evaluated once, left to right.
  // From: the step to begin with, Start naming what the steps before gave.
  Variant Evaluate(TStart& Start, TMode Mode, const Variant& NewValue, TfsPlace* Place, bool ChainNeedResult,
                   Integer From = 0);
  // Every step is an index and every index pure (A[i][j], A[i, j]).
  bool ElementsOnly() const { return FElementsOnly; }
  // The first step is a member (o.Count, Sender.Font.Size, o.Strings[k]).
  bool MemberFirst() const { return FMemberFirst; }
  // The chain is one member without arguments (o.Count, Sender.Tag).
  bool OneMember() const { return FOneMember; }
  // For such a chain, the member of the class of the object Value holds
  // (Prev's value), made to act on it; nil where Value holds no object,
  // or the member takes an index or arguments, or there is none (the
  // chain's own evaluation then says what it means).
  TfsCustomHelper* MemberActingOn(const Variant& Value, TfsCustomVariable* Prev);
  // Such a chain read from Start, the value of Prev (ReadValue's answer),
  // or its last member written (Mode cmWrite): a member of an object of a
  // class met before, with the index it takes and its arguments, is read
  // or written as it is, nothing built for it; from a step that is
  // anything else on (an automation member, an element of a member's
  // value, a member that gives values back through its arguments),
  // Evaluate goes on.
  Variant EvaluateMembers(const Variant& Start, TfsCustomVariable* Prev, TMode Mode, const Variant& NewValue,
                          bool ChainNeedResult);
  // For such a chain behind a variable's or a parameter's array, after the
  // indexes of Pre (a declared array's step, or nil): the element read into
  // Value, or Value written there, where it is. False, having changed
  // nothing, where a level is no array (Evaluate then finds what the steps
  // mean); the pure indexes may be evaluated again.
  bool ReadElement(TfsCustomVariable* Root, TfsDesignatorItem* Pre, Variant& Value);
  bool WriteElement(TfsCustomVariable* Root, TfsDesignatorItem* Pre, const Variant& Value);

 private:
  TfsScript* FProgram;
  std::vector<TStep> FSteps;
  bool FElementsOnly = true;
  bool FMemberFirst = false;
  bool FOneMember = false;
  // The values of the indexes of an element reached by indexes alone, each
  // evaluated where it is kept: only as many are made as there are.
  struct TIndexValues {
    static constexpr Integer Max = 8;
    alignas(Variant) unsigned char Raw[Max * sizeof(Variant)];
    Integer Count = 0;
    TIndexValues() = default;
    TIndexValues(const TIndexValues&) = delete;
    TIndexValues& operator=(const TIndexValues&) = delete;
    ~TIndexValues() {
      for (Integer k = 0; k < Count; ++k) (*this)[k].~Variant();
    }
    Variant& operator[](Integer I) { return reinterpret_cast<Variant*>(Raw)[I]; }
    // E evaluated into the next value; false when Max are kept already.
    bool Add(TfsCustomExpression* E);
  };
  // The indexes of Pre and of every step, evaluated into Values; false
  // when there are more than it keeps.
  bool IndexValues(TfsDesignatorItem* Pre, TIndexValues& Values);
  // What the step means for Object's class: from the classes met before,
  // or found and kept for the next evaluation.
  const TStep::TMet& MemberOf(TStep& Step, TObject* Object);
  [[gnu::noinline]] const TStep::TMet& MemberMet(TStep& Step, TObject* Object);
  TfsOLEHelper* AutomationMember(Integer K, Integer Args);
};

enum TfsDesignatorKind { dkOther, dkVariable, dkStringArray, dkArray };

class TfsDesignator : public TfsCustomVariable {
  TOVANI_CLASS(TfsDesignator, TfsCustomVariable)
 public:
  explicit TfsDesignator(TfsScript* AProgram);
  ~TfsDesignator() override;
  Variant ReadValue() override;
  void WriteValue(const Variant& Value) override;

  Variant CalculateChain(const Variant& NewValue, bool Write);
  // The chain of one step calling script routine R, read: its value is
  // made in Result, which is Empty on entry.
  Variant& CallRoutine(TfsDesignatorItem* Step, TfsProcVariable* R, Variant& Result);
  // What ReadValue gives, with a call of one script routine taken straight.
  Variant ReadChain() {
    BindLate();
    if (Count() == 1) {
      TfsDesignatorItem* step = Items(0);
      if (step->StepKind() == TfsDesignatorItem::skProc) {
        Variant value;
        CallRoutine(step, static_cast<TfsProcVariable*>(step->Ref), value);
        return value;
      }
    }
    return CalculateChain(Variant(), false);
  }
  // The designator as a by-reference argument: fixes the place it names
  // (evaluating its indexes and the chain before its last step once) and
  // gives the value there.
  Variant ReadPlace(TfsPlace& Place);
  // Writes Value to the place ReadPlace fixed.
  void WritePlace(TfsPlace& Place, const Variant& Value) { WritePlaceOf(Place, Value, FProgram); }
  // The value at a place ReadPlace fixed, read again.
  Variant ReadAt(TfsPlace& Place) { return ReadAtPlace(Place, FProgram); }
  // The same for any place, its members acting for Prog.
  static void WritePlaceOf(TfsPlace& Place, const Variant& Value, TfsScript* Prog);
  static Variant ReadAtPlace(TfsPlace& Place, TfsScript* Prog);
  // Whether ReadPlace fixes a place (the chain does not end in a call).
  bool NamesPlace();
  // Whether evaluating the chain up to its last item calls nothing: every
  // step before the last is a variable and every index is pure.
  bool StepsPure() const;
  void SettleKind();
  void AdoptFrom(TfsDesignator* Source);
  // Resolves a chain the translator deferred until run time.
  void BindLate() {
    if (FLateBindingXML) BindLateNow();
  }
  TfsDesignatorItem* Items(Integer Index) const { return static_cast<TfsDesignatorItem*>(Get(Index)); }
  TfsDesignatorKind Kind() const { return FKind; }
  // The parameter a chain of one step without arguments names (a
  // routine's parameter read in its body), whose value the chain reads as
  // it is stored; nil for any other chain.
  TfsCustomVariable* PlainParameter() const;
  TfsScript* Prog() const { return FProgram; }
  // Keeps a copy of the designator's intermediate element for BindLate.
  void SetLateBinding(const TfsXMLItem* Element);
  bool HasLateBinding() const { return FLateBindingXML != nullptr; }
  // The steps behind a Variant value the chain ends in, or nil.
  TfsVariantChain* Chain() const { return FChain; }

 protected:
  TfsDesignatorKind FKind = dkOther;
  TfsScript* FProgram;
  // Steps From to To - 1 of the chain, read, or the last one written when
  // Write; Value and Prev carry the value and item of the step before.
  [[gnu::always_inline]] inline void EvaluateSteps(Integer From, Integer To, Variant& Value, TfsCustomVariable*& Prev,
                                                   const Variant& NewValue, bool Write);
  TfsCustomVariable* FRef1 = nullptr;
  TfsDesignatorItem* FRef2 = nullptr;
  TfsXMLItem* FLateBindingXML = nullptr;
  TfsVariantChain* FChain = nullptr;

 private:
  void BindLateNow();
  // The chain's steps behind a Variant value, from what the steps before
  // them name, read, written or fixed as a place.
  Variant EvaluateChain(TfsVariantChain::TMode Mode, const Variant& NewValue, TfsPlace* Place);
  // Whether the chain ends in an element of an array that its step before
  // gave as a value (no variable stores it).
  bool EndsInElementOfValue() const;
  // A chain of one member without arguments of the object a variable or a
  // parameter holds (o.Count, Sender.Tag := i), the commonest: that
  // member, acting on it; nil for any other chain.
  [[gnu::always_inline]] inline TfsCustomHelper* MemberOfVariable();
  // The place the first N steps of a general chain name, fixed, and the
  // value there.
  Variant ReadPlaceOfSteps(Integer N, TfsPlace& Place);
  // Whether the chain ends in a character of a string its steps before
  // name (the string helper's step).
  bool EndsInCharacter() const;
};

class TfsVariableDesignator : public TfsDesignator {
  TOVANI_CLASS(TfsVariableDesignator, TfsDesignator)
 public:
  using TfsDesignator::TfsDesignator;
  Variant ReadValue() override { return RefItem->ReadValue(); }
  void WriteValue(const Variant& Value) override { RefItem->WriteValue(Value); }
};

class TfsStringDesignator : public TfsDesignator {
  TOVANI_CLASS(TfsStringDesignator, TfsDesignator)
 public:
  using TfsDesignator::TfsDesignator;
  Variant ReadValue() override;
  void WriteValue(const Variant& Value) override;
};

class TfsArrayDesignator : public TfsDesignator {
  TOVANI_CLASS(TfsArrayDesignator, TfsDesignator)
 public:
  using TfsDesignator::TfsDesignator;
  Variant ReadValue() override;
  void WriteValue(const Variant& Value) override;

 private:
  // Writes the indexes into the array's helper and makes it act on the
  // array.
  void Prepare();
  // Whether an index after the first may call a routine, found at the
  // first evaluation.
  enum : uint8_t { liUnknown, liPure, liCalling } FLaterIndexes = liUnknown;
};

// The labels of a case branch or the right side of "in": element
// expressions, a range lo..hi kept as lo, nil, hi.
class TfsSetExpression : public TfsCustomVariable {
  TOVANI_CLASS(TfsSetExpression, TfsCustomVariable)
 public:
  TfsSetExpression();
  Variant ReadValue() override;
  bool Contains(const Variant& Value);
  TfsCustomVariable* Element(Integer Index) const { return static_cast<TfsCustomVariable*>(Get(Index)); }
};

// ---------------------------------------------------------------------------
// Statements

class TfsStatement : public TfsItemList {
  TOVANI_CLASS(TfsStatement, TfsItemList)
 public:
  TfsStatement(TfsScript* AProgram, const String& UnitName, const String& SourcePos);
  // Runs the children in order (a statement list).
  virtual void Execute();
  // TfsStatement::Execute without the call for a list of one statement
  // (most branches, loop bodies and routine bodies).
  inline void ExecuteList();
  // ExecuteList for a caller that has just checked the stack itself (the
  // body of a routine call); each body counts toward the run's memory
  // check.
  inline void ExecuteBody();
  TfsStatement* Items(Integer Index) const { return static_cast<TfsStatement*>(Get(Index)); }
  TfsScript* Prog() const { return FProgram; }
  // A condition's value as a Boolean.
  static bool Test(TfsCustomExpression* Condition) { return Condition->Evaluator()->Test(); }
  const String& SourcePos() const { return FSourcePos; }
  const String& UnitName() const { return FUnitName; }

 protected:
  // Reports the statement to the line hook; false when the program was
  // terminated and the statement must do nothing. Inline: every statement
  // asks, and mostly no program has a hook.
  inline bool Announce();
  // The end of a loop's pass. A pass that ran no statement the line hook
  // heard of (an empty body, a lone continue) has the loop announce itself
  // again, so that the hook hears from every pass and can end the run;
  // Mark is fsRunLineCalls at the start of the pass. False when the
  // program was terminated.
  bool PassHeard(unsigned Mark) { return !fsRunLineHooks || fsRunLineCalls != Mark || Announce(); }
  // Counts a loop's pass toward the run's memory check (Passes is the
  // loop's own count).
  static void PassDone(unsigned& Passes) {
    if (++Passes % kfsPassBatch == 0) [[unlikely]]
      fsMemoryPassBatch();
  }
  TfsScript* FProgram;
  String FSourcePos, FUnitName;

 private:
  void AnnounceToHook();
};

class TfsAssignmentStmt : public TfsStatement {
  TOVANI_CLASS(TfsAssignmentStmt, TfsStatement)
 public:
  using TfsStatement::TfsStatement;
  ~TfsAssignmentStmt() override;
  void Execute() override;
  void BindDirect();
  TfsDesignator* Designator = nullptr;
  TfsCustomExpression* Expression = nullptr;

 protected:
  // The compound assignments: target op source, op being '+', '-', '*'
  // or '/', as the expression's compound operator gives it.
  [[gnu::always_inline]] inline void ExecuteCompound(char Op);
  // ExecuteCompound with the target's value copied first.
  [[gnu::noinline]] void ExecuteCompoundCopy(char Op);
  // ExecuteCompound of a target whose indexes or chain the source or
  // their own evaluation may change: its place fixed once, before the
  // source.
  [[gnu::noinline]] void ExecuteCompoundPlaced(char Op);
  // Stores target Op source.
  [[gnu::always_inline]] inline void Combine(char Op, const Variant& V, const Variant& E);
  // Target Op source, by the compound operator.
  [[gnu::noinline]] Variant Combined(const Variant& V, const Variant& E);
  // The source's value as ReadRef gives it.
  [[gnu::always_inline]] const Variant& Source(Variant& Tmp) {
    return FExpr == Expression ? Expression->Evaluator()->Eval(Tmp) : FExpr->ReadRef(Tmp);
  }
  TfsCustomVariable* FVar = nullptr;
  TfsCustomVariable* FExpr = nullptr;
  bool FSourcePure = false;
  bool FPlaced = false;
  // The compound operator is a plain +, - or *, which two Integers meet
  // as Integers unless FMixedSet (its FMixed: 1 where marks decide, 2
  // where a side is typed as a set) says a set meaning may hold.
  bool FIntegerCompound = false;
  uint8_t FMixedSet = 0;
};

class TfsAssignPlusStmt : public TfsAssignmentStmt {
  TOVANI_CLASS(TfsAssignPlusStmt, TfsAssignmentStmt)
 public:
  using TfsAssignmentStmt::TfsAssignmentStmt;
  void Execute() override;
};
class TfsAssignMinusStmt : public TfsAssignmentStmt {
  TOVANI_CLASS(TfsAssignMinusStmt, TfsAssignmentStmt)
 public:
  using TfsAssignmentStmt::TfsAssignmentStmt;
  void Execute() override;
};
class TfsAssignMulStmt : public TfsAssignmentStmt {
  TOVANI_CLASS(TfsAssignMulStmt, TfsAssignmentStmt)
 public:
  using TfsAssignmentStmt::TfsAssignmentStmt;
  void Execute() override;
};
class TfsAssignDivStmt : public TfsAssignmentStmt {
  TOVANI_CLASS(TfsAssignDivStmt, TfsAssignmentStmt)
 public:
  using TfsAssignmentStmt::TfsAssignmentStmt;
  void Execute() override;
};

class TfsCallStmt : public TfsStatement {
  TOVANI_CLASS(TfsCallStmt, TfsStatement)
 public:
  using TfsStatement::TfsStatement;
  ~TfsCallStmt() override;
  void Execute() override;
  TfsDesignator* Designator = nullptr;
  String Modificator;   // "", "+" or "-"
};

class TfsIfStmt : public TfsStatement {
  TOVANI_CLASS(TfsIfStmt, TfsStatement)
 public:
  TfsIfStmt(TfsScript* AProgram, const String& UnitName, const String& SourcePos);
  ~TfsIfStmt() override;
  void Execute() override;
  TfsCustomExpression* Condition = nullptr;
  TfsStatement* ElseStmt;
};

class TfsCaseSelector : public TfsStatement {
  TOVANI_CLASS(TfsCaseSelector, TfsStatement)
 public:
  using TfsStatement::TfsStatement;
  ~TfsCaseSelector() override;
  TfsSetExpression* SetExpression = nullptr;
};

class TfsCaseStmt : public TfsStatement {
  TOVANI_CLASS(TfsCaseStmt, TfsStatement)
 public:
  TfsCaseStmt(TfsScript* AProgram, const String& UnitName, const String& SourcePos);
  ~TfsCaseStmt() override;
  void Execute() override;
  TfsCustomExpression* Condition = nullptr;
  TfsStatement* ElseStmt;
};

class TfsRepeatStmt : public TfsStatement {
  TOVANI_CLASS(TfsRepeatStmt, TfsStatement)
 public:
  using TfsStatement::TfsStatement;
  ~TfsRepeatStmt() override;
  void Execute() override;
  TfsCustomExpression* Condition = nullptr;
  bool InverseCondition = false;
};

class TfsWhileStmt : public TfsStatement {
  TOVANI_CLASS(TfsWhileStmt, TfsStatement)
 public:
  using TfsStatement::TfsStatement;
  ~TfsWhileStmt() override;
  void Execute() override;
  TfsCustomExpression* Condition = nullptr;
};

class TfsForStmt : public TfsStatement {
  TOVANI_CLASS(TfsForStmt, TfsStatement)
 public:
  using TfsStatement::TfsStatement;
  ~TfsForStmt() override;
  void Execute() override;
  TfsCustomExpression* BeginValue = nullptr;
  TfsCustomExpression* EndValue = nullptr;
  bool Down = false;
  TfsCustomVariable* Variable = nullptr;
};

class TfsVbForStmt : public TfsStatement {
  TOVANI_CLASS(TfsVbForStmt, TfsStatement)
 public:
  using TfsStatement::TfsStatement;
  ~TfsVbForStmt() override;
  void Execute() override;
  TfsCustomExpression* BeginValue = nullptr;
  TfsCustomExpression* EndValue = nullptr;
  TfsCustomExpression* Step = nullptr;
  TfsCustomVariable* Variable = nullptr;
};

class TfsCppForStmt : public TfsStatement {
  TOVANI_CLASS(TfsCppForStmt, TfsStatement)
 public:
  TfsCppForStmt(TfsScript* AProgram, const String& UnitName, const String& SourcePos);
  ~TfsCppForStmt() override;
  void Execute() override;
  TfsStatement* FirstStmt;
  TfsCustomExpression* Condition = nullptr;
  TfsStatement* SecondStmt;
};

class TfsTryStmt : public TfsStatement {
  TOVANI_CLASS(TfsTryStmt, TfsStatement)
 public:
  TfsTryStmt(TfsScript* AProgram, const String& UnitName, const String& SourcePos);
  ~TfsTryStmt() override;
  void Execute() override;
  bool IsExcept = false;
  TfsStatement* ExceptStmt;
};

class TfsBreakStmt : public TfsStatement {
  TOVANI_CLASS(TfsBreakStmt, TfsStatement)
 public:
  using TfsStatement::TfsStatement;
  void Execute() override;
};
class TfsContinueStmt : public TfsStatement {
  TOVANI_CLASS(TfsContinueStmt, TfsStatement)
 public:
  using TfsStatement::TfsStatement;
  void Execute() override;
};
class TfsExitStmt : public TfsStatement {
  TOVANI_CLASS(TfsExitStmt, TfsStatement)
 public:
  using TfsStatement::TfsStatement;
  void Execute() override;
};

class TfsWithStmt : public TfsStatement {
  TOVANI_CLASS(TfsWithStmt, TfsStatement)
 public:
  using TfsStatement::TfsStatement;
  ~TfsWithStmt() override;
  void Execute() override;
  TfsDesignator* Designator = nullptr;
  TfsCustomVariable* Variable = nullptr;
};

// ---------------------------------------------------------------------------
// Registration modules

// A registration module registers types, classes, routines and objects into
// a program in its constructor; the program owns it afterwards.
class TfsRTTIModule : public TObject {
  TOVANI_CLASS(TfsRTTIModule, TObject)
 public:
  explicit TfsRTTIModule(TfsScript* AScript) : FScript(AScript) {}
  TfsScript* Script() const { return FScript; }

 private:
  TfsScript* FScript;
};

using TfsRTTIModuleClass = TfsRTTIModule* (*)(TfsScript* Script);
// The process-wide module registry; the built-in routines module is first.
std::vector<TfsRTTIModuleClass>& RTTIModuleClasses();
void fsRegisterRTTIModule(TfsRTTIModuleClass Module);
void fsUnregisterRTTIModule(TfsRTTIModuleClass Module);

// ---------------------------------------------------------------------------
// The script host

class TfsScript : public TComponent {
  TOVANI_CLASS(TfsScript, TComponent)
 public:
  explicit TfsScript(TComponent* AOwner = nullptr);
  ~TfsScript() override;

  // Item table: names compare without regard to case; the newest entry of
  // a name hides the older ones. The table owns its objects. Entries keep
  // the order they were added in; a hash index finds names, so that adding
  // and finding stay cheap however many items a script declares.
  void Add(const String& Name, TObject* Item);
  void Remove(TObject* Item);
  Integer Count() const { return Integer(FItems.size()); }
  TObject* Items(Integer Index) const { return FItems[size_t(Index)].Obj; }
  // Changes whenever an entry is added or removed (for caches of entries).
  unsigned TableVersion() const { return FTableVersion; }
  TfsCustomVariable* FindLocal(const String& Name) const;
  TfsCustomVariable* Find(const String& Name) const;
  TfsClassVariable* FindClass(const String& Name) const;
  // The class item registered for a class (by its class reference, the
  // newest), here or in a parent; nil when none is.
  TfsClassVariable* FindClassOf(TClass Class) const;
  // The class item scripts know a class by: the class's own (by its name,
  // or registered for it under another name), else its nearest ancestor's;
  // nil when none is known.
  TfsClassVariable* ScriptClassOf(TClass Class) const;
  TfsVarType TypeOf(const String& TypeName) const;

  void Clear();
  void RemoveItems(const void* Owner);
  void ClearItems(const void* Owner);
  void ClearRTTI();
  void AddRTTI();

  // Compile errors are recorded in ErrorText/ErrorLocation/ErrorUnitName,
  // never raised (only an unknown language is raised). A compile that
  // holds more memory than a run may is refused so.
  bool Compile();
  // What the compiles of this program and its parents made outside any
  // run keep (measured when each ended): their runs hold it too.
  Int64 CompiledMemory() const;
  void Execute();
  Variant CallFunction(const String& Name, const Variant& Params);
  Variant CallFunctionVarParams(const String& Name, Variant& Params);
  void Terminate();
  void DoRunLine(const String& UnitName, const String& SourcePos);
  void SetVariable(const String& Name, const Variant& Value);

  // Registration.
  // ScriptName: the name scripts know the class by, when not its own (a
  // class standing for a library class under the name scripts use).
  virtual TfsClassVariable* AddClass(TClass AClass, const String& Ancestor, const String& ScriptName = String());
  virtual void AddConst(const String& Name, const String& Typ, const Variant& Value);
  virtual void AddEnum(const String& Typ, const String& Names);
  virtual void AddEnumSet(const String& Typ, const String& Names);
  virtual void AddForm(TComponent* Form);
  virtual void AddComponent(TComponent* Form);
  virtual void AddMethod(const String& Syntax, const TfsCallerMethodHandler& Handler,
                         const String& Category = String(), const String& Description = String());
  virtual void AddMethodOldStyle(const String& Syntax, const TfsArrayMethodHandler& Handler,
                                 const String& Category = String(), const String& Description = String());
  virtual void AddObject(const String& Name, TObject* Obj);
  virtual void AddVariable(const String& Name, const String& Typ, const Variant& Value);
  virtual void AddType(const String& TypeName, TfsVarType Typ);

  TStrings* Lines() const { return FLines; }
  void SetLines(TStrings* Value);
  const String& SyntaxType() const { return FSyntaxType; }
  void SetSyntaxType(const String& Value) { FSyntaxType = Value; }
  TfsScript* Parent() const { return FParent; }
  void SetParent(TfsScript* Value) { FParent = Value; }
  TfsStatement* Statement() const { return FStatement; }
  TStrings* IncludePath() const { return FIncludePath; }

  TfsGetUnitEvent OnGetILUnit;
  TfsGetUnitEvent OnGetUnit;
  TfsRunLineHook OnRunLine;
  TfsGetVariableValueEvent OnGetVarValue;

  String ErrorText, ErrorLocation, ErrorUnitName;
  const void* AddedBy = nullptr;
  bool ExtendedCharset = false;
  bool IsMainProgram = false;
  TfsScript* ProgramRunning = nullptr;
  bool IsRunning = false;
  // Break, continue, exit and terminated signals of the running statements.
  bool BreakFlag = false, ContinueFlag = false, ExitFlag = false, Terminated = false;

  // Statement lines per unit: "3,5,9," (each line once).
  void RecordStatementLine(const String& UnitName, const String& SourcePos);
  String StatementLines(const String& UnitName) const;

 private:
  struct Entry {
    String Key;   // upper-case name
    TObject* Obj;
  };
  void TerminateAll(TfsScript* Script);
  // Takes every entry whose object Doomed accepts out of the table, then
  // frees those objects, the newest first.
  void DeleteWhere(const std::function<bool(TObject*)>& Doomed);
  void IndexEntry(const Entry& E);
  void RebuildIndex();

  std::vector<Entry> FItems;                        // in the order added
  std::unordered_map<String, TObject*> FIndex;      // upper-case name to its newest entry
  unsigned FTableVersion = 0;
  // Class items by class reference, made for FindClassOf at a table version.
  mutable std::unordered_map<TClass, TfsClassVariable*> FClassesByRef;
  mutable unsigned FClassesByRefVersion = ~0u;
  TfsScript* FParent = nullptr;
  TStrings* FLines;
  TStrings* FIncludePath;
  String FSyntaxType = "PascalScript";
  TfsStatement* FStatement;
  Int64 FCompiledMemory = 0;
  bool FRTTIAdded = false;
  std::map<String, std::pair<String, std::set<Integer>>> FStatementLines;
};

// Upper-cases ASCII letters (script names compare this way).
String fsUpperName(const String& S);

inline bool TfsStatement::Announce() {
  if (fsRunLineHooks) [[unlikely]]
    AnnounceToHook();
  return !FProgram->Terminated;
}

inline void TfsStatement::ExecuteList() {
  if (Count() != 1) return TfsStatement::Execute();
  fsCheckStack();
  if (!FProgram->Terminated) Items(0)->Execute();
}

inline void TfsStatement::ExecuteBody() {
  fsMemoryTick();
  if (Count() != 1) return TfsStatement::Execute();
  if (!FProgram->Terminated) Items(0)->Execute();
}
