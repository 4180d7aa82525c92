// The script host: item table, registration, compiling and running.
#include "fs_iinterpreter.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "Controls.h"
#include "Graphics.h"
#include "Strings.h"
#include "SysUtils.h"
#include "fs_iilparser.h"
#include "fs_isysrtti.h"

TOVANI_IMPLEMENT_CLASS(TfsRTTIModule, TObject)
TOVANI_IMPLEMENT_CLASS(TfsScript, TComponent)

TOVANI_PUBLISHED(TfsScript) {
  Property("Lines", &TfsScript::Lines, &TfsScript::SetLines);
  Property("SyntaxType", &TfsScript::SyntaxType, &TfsScript::SetSyntaxType);
}

// ---------------------------------------------------------------------------
// Native stack

namespace {
// What must stay free below the deepest check: unwinding, the error
// message, the host's handler, and host routines (text formatting,
// collation) called between two checks.
constexpr uintptr_t StackReserve = 128 * 1024;
}  // namespace

void fsMeasureStack() {
  char probe;
  const auto here = reinterpret_cast<uintptr_t>(&probe);
  const TEB* teb = NtCurrentTeb();
  const auto bottom = reinterpret_cast<uintptr_t>(teb->DeallocationStack);
  const auto top = reinterpret_cast<uintptr_t>(teb->Tib.StackBase);
  if (bottom < here && here <= top) {
    // Small stacks (threads made with a little one) keep a quarter free.
    fsStackFloor = bottom + std::min(StackReserve, (top - bottom) / 4);
  } else {
    // Not on the stack the system knows for this thread: only the limit
    // on nested routine calls guards it.
    fsStackFloor = 0;
  }
}

void fsStackFloorPassed() {
  char probe;
  fsMeasureStack();
  if (reinterpret_cast<uintptr_t>(&probe) < fsStackFloor) throw EfsScriptError("Stack overflow");
}

// ---------------------------------------------------------------------------
// Memory of a run

namespace {
// Runs open and the memory when the outermost one began.
int MemoryRuns = 0;
TMemoryMark MemoryAtStart;
Int64 HeldAtLastCheck = 0;
// What the outermost run's program held when the run began, from its
// compile (TfsScript::CompiledMemory): the run holds that and what it took.
Int64 RunBase = 0;
// Compiles under way (on their own, or within a run), and whether the
// bound ended one: its error is then the compile's.
int CompilesOpen = 0;
bool CompileOverBound = false;
// A compile made outside any run takes only the C++ heap (the text's
// lines, the intermediate program, the compiled objects): it is weighed by
// the heap's blocks taken since its epoch began, a sum of counters, where
// a run's measure walks the heap and the address space. 0: none.
Int64 CompileEpoch = 0;
// Units of the budget between two looks at such a compile's heap.
constexpr int32_t kCompileTicks = 256;
// Units of the budget between two looks at whether a measure is due:
// twice as many after a measure that saw the run grow little, a quarter as
// many after one that saw it grow by more than half a step. A look costs
// a reading of the clock, a pass a dozen nanoseconds; a measure itself
// comes once the last one is paid for (TMemoryMark::MeasurePaidFor: some
// ten microseconds in a tidy heap, far more in one of many free pieces),
// or sooner once the bytes counted since come to a step (so that a run in
// a heap of many pieces cannot build far past its bound unmeasured).
constexpr int32_t kFirstTicks = 16;
constexpr int32_t kMostTicks = 1 << 16;
int32_t TicksBetween = kFirstTicks;
// Requests below a megabyte count toward the ticks.
constexpr Int64 kRequestCheckBytes = Int64(1) << 20;

Int64 Bound() { return fsMemoryBound > 0 ? fsMemoryBound : MachineMemoryBound(); }
// The growth between two measures that makes them come sooner.
Int64 Step() { return std::max<Int64>(Bound() / 64, Int64(64) << 10); }
String Megabytes(Int64 Bytes) { return IntToStr(std::max<Int64>(Bytes, 0) >> 20) + " MB"; }
String BoundText() { return Megabytes(Bound()) + (fsMemoryBound > 0 ? "" : " (本机内存的四分之一)"); }
void NextCheck(int32_t Ticks) { MemoryMeasureBudget.store(Ticks, std::memory_order_relaxed); }
// What the memory error says stopped: a compile or a run.
String Stopped() { return CompilesOpen ? "脚本编译中止" : "脚本运行中止"; }
[[noreturn]] void OverBound(const String& Message) {
  if (CompilesOpen) CompileOverBound = true;
  throw EfsScriptError(Message + ", " + Stopped());
}
[[noreturn]] void OutOfMemory() { OverBound("内存不足"); }
}  // namespace

namespace {
// Requests of a megabyte or more granted since the last measure: each is
// weighed as it comes, against the last measure and what came since.
Int64 GrantedUnmeasured = 0;

// What the run holds for a check that asks for Bytes more: measured when
// due (TMemoryMark::MeasureDue; for the run's own checks, Bytes 0, also
// once the bytes counted since come to a step), else the last measure's
// figure and what was counted and granted since. Measured tells which.
Int64 HeldForCheck(Int64 Bytes, bool& Measured) {
  const Int64 counted = MemoryBytesUnmeasured.load(std::memory_order_relaxed);
  Measured = (Bytes == 0 && counted >= Step()) ||
             MemoryAtStart.MeasureDue(Bytes, Bound() - RunBase, counted + GrantedUnmeasured);
  if (!Measured) return RunBase + MemoryAtStart.HeldAtLastMeasure() + counted + GrantedUnmeasured;
  MemoryBytesUnmeasured.store(0, std::memory_order_relaxed);
  GrantedUnmeasured = 0;
  return RunBase + MemoryAtStart.HeldSince();
}
}  // namespace

void fsMemoryCheckDue() {
  if (!MemoryRuns) {
    if (!CompileEpoch) return NextCheck(kMostTicks);
    NextCheck(kCompileTicks);
    if (HeapTakenSince(CompileEpoch) > Bound()) OverBound("脚本占用的内存超过 " + BoundText());
    return;
  }
  NextCheck(TicksBetween);
  // What the run holds (TMemoryMark): memory an earlier run freed and the
  // process kept is not the run's, though the run may reuse it without the
  // process growing. Measured once the last measure is paid for, once the
  // bytes counted since come to a step, or once what came since would take
  // the run past its bound.
  bool measured = false;
  const Int64 held = HeldForCheck(0, measured);
  if (!measured) return;
  const Int64 grown = held - HeldAtLastCheck;
  HeldAtLastCheck = held;
  TicksBetween = grown > Step() / 2 ? std::max(1, TicksBetween / 4) : std::min(kMostTicks, TicksBetween * 2);
  NextCheck(TicksBetween);
  if (held > Bound()) OverBound("脚本占用的内存超过 " + BoundText());
}

void fsMemoryPassBatch() { fsMemoryTick(kfsPassBatch); }

void fsCheckMemoryRequest(int64_t Bytes) {
  if (Bytes < kRequestCheckBytes) {
    CountUnmeasuredBytes(std::max<int64_t>(Bytes, 0));
    fsMemoryTick(std::max<int64_t>(Bytes, 0) >> 10);
    return;
  }
  // Weighed against the last measure and what came since, measured when
  // that is paid for or leaves no room for the request.
  bool measured = false;
  const Int64 left = Bound() - (MemoryRuns       ? HeldForCheck(Bytes, measured)
                                : CompileEpoch ? std::max<Int64>(HeapTakenSince(CompileEpoch), 0)
                                               : 0);
  if (Bytes > left)
    OverBound("脚本申请 " + Megabytes(Bytes) + " 内存, 超过剩余可用的 " + Megabytes(left) + " (上限 " + BoundText() +
              ")");
  GrantedUnmeasured += Bytes;
}

void fsPictureCall(const std::function<void()>& Call) {
  TGraphicMemoryScope scope([](int64_t Bytes) { fsCheckMemoryRequest(Bytes); });
  try {
    Call();
  } catch (...) {
    if (scope.Refusal().empty()) throw;
  }
  if (!scope.Refusal().empty()) throw EfsScriptError(scope.Refusal());
}

namespace {
Int64 SurfaceChangesAtStart = 0;
}

TfsMemoryRun::TfsMemoryRun(Int64 Base) {
  if (MemoryRuns++) return;
  RunBase = std::max<Int64>(Base, 0);
  SurfaceChangesAtStart = OwnWindowSurfaceChanges();
  MemoryAtStart = TMemoryMark::Now();
  MemoryBytesUnmeasured.store(0, std::memory_order_relaxed);
  GrantedUnmeasured = 0;
  HeldAtLastCheck = 0;
  TicksBetween = kFirstTicks;
  NextCheck(TicksBetween);
}

TfsMemoryRun::~TfsMemoryRun() { --MemoryRuns; }

void TfsMemoryRun::End() {
  if (MemoryRuns != 1 || OwnWindowSurfaceChanges() == SurfaceChangesAtStart) return;
  SurfaceChangesAtStart = OwnWindowSurfaceChanges();
  MemoryBytesUnmeasured.store(0, std::memory_order_relaxed);
  GrantedUnmeasured = 0;
  const Int64 held = RunBase + MemoryAtStart.HeldSince();
  HeldAtLastCheck = held;
  if (held > Bound()) OverBound("脚本占用的内存超过 " + BoundText());
}

// ---------------------------------------------------------------------------
// Module registry

std::vector<TfsRTTIModuleClass>& RTTIModuleClasses() {
  static std::vector<TfsRTTIModuleClass> modules{&TfsSysFunctions::CreateModule};
  return modules;
}

void fsRegisterRTTIModule(TfsRTTIModuleClass Module) {
  auto& m = RTTIModuleClasses();
  if (std::find(m.begin(), m.end(), Module) == m.end()) m.push_back(Module);
}

void fsUnregisterRTTIModule(TfsRTTIModuleClass Module) {
  auto& m = RTTIModuleClasses();
  m.erase(std::remove(m.begin(), m.end(), Module), m.end());
}

// ---------------------------------------------------------------------------
// TfsScript

TfsScript::TfsScript(TComponent* AOwner)
    : TComponent(AOwner), FLines(new TStringList), FIncludePath(new TStringList) {
  FIncludePath->Add(String());
  FStatement = new TfsStatement(this, String(), String());
}

TfsScript::~TfsScript() {
  // Items first: script procedures and event adapters refer to statements
  // and programs that must still exist while they go.
  delete FStatement;
  FStatement = nullptr;
  std::vector<Entry> items;
  items.swap(FItems);
  FIndex.clear();
  for (auto it = items.rbegin(); it != items.rend(); ++it) delete it->Obj;
  delete FLines;
  delete FIncludePath;
}

void TfsScript::IndexEntry(const Entry& E) { FIndex[E.Key] = E.Obj; }

void TfsScript::RebuildIndex() {
  FIndex.clear();
  for (const Entry& e : FItems) IndexEntry(e);
}

void TfsScript::Add(const String& Name, TObject* Item) {
  FItems.push_back(Entry{fsUpperName(Name), Item});
  IndexEntry(FItems.back());
  ++FTableVersion;
  if (auto* v = dynamic_cast<TfsCustomVariable*>(Item)) v->AddedBy = AddedBy;
}

void TfsScript::Remove(TObject* Item) {
  // Items leave mostly soon after they came: search from the newest.
  for (size_t i = FItems.size(); i-- > 0;)
    if (FItems[i].Obj == Item) {
      String key = std::move(FItems[i].Key);
      FItems.erase(FItems.begin() + std::ptrdiff_t(i));
      ++FTableVersion;
      auto it = FIndex.find(key);
      if (it != FIndex.end() && it->second == Item) {
        // The next newest entry of the name becomes visible again.
        FIndex.erase(it);
        for (size_t j = FItems.size(); j-- > 0;)
          if (FItems[j].Key == key) {
            IndexEntry(FItems[j]);
            break;
          }
      }
      return;
    }
}

void TfsScript::DeleteWhere(const std::function<bool(TObject*)>& Doomed) {
  std::vector<TObject*> doomed;
  size_t kept = 0;
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (Doomed(FItems[i].Obj)) doomed.push_back(FItems[i].Obj);
    else if (kept++ != i) FItems[kept - 1] = std::move(FItems[i]);
  }
  if (doomed.empty()) return;
  FItems.resize(kept);
  RebuildIndex();
  ++FTableVersion;
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) delete *it;
}

TfsCustomVariable* TfsScript::FindLocal(const String& Name) const {
  auto it = FIndex.find(fsUpperName(Name));
  return it == FIndex.end() ? nullptr : dynamic_cast<TfsCustomVariable*>(it->second);
}

TfsCustomVariable* TfsScript::Find(const String& Name) const {
  for (const TfsScript* s = this; s; s = s->FParent)
    if (TfsCustomVariable* v = s->FindLocal(Name)) return v;
  return nullptr;
}

TfsClassVariable* TfsScript::FindClass(const String& Name) const {
  return dynamic_cast<TfsClassVariable*>(Find(Name));
}

TfsVarType TfsScript::TypeOf(const String& TypeName) const {
  if (TypeName.empty()) return fvtClass;
  TfsCustomVariable* v = Find(TypeName);
  return v ? v->Typ : fvtClass;
}

void TfsScript::Clear() {
  DeleteWhere([](TObject* o) {
    if (o->Is<TfsRTTIModule>()) return false;
    auto* v = dynamic_cast<TfsCustomVariable*>(o);
    return !(v && v->AddedBy == fsRTTIStamp);
  });
  FStatement->Clear();
  FStatementLines.clear();
  FCompiledMemory = 0;
  ErrorText.clear();
  ErrorLocation.clear();
  ErrorUnitName.clear();
}

void TfsScript::RemoveItems(const void* Owner) {
  DeleteWhere([Owner](TObject* o) {
    auto* v = dynamic_cast<TfsCustomVariable*>(o);
    return v && v->AddedBy == Owner;
  });
}

void TfsScript::ClearItems(const void* Owner) {
  RemoveItems(Owner);
  FStatement->Clear();
}

void TfsScript::ClearRTTI() {
  if (!FRTTIAdded) return;
  DeleteWhere([](TObject* o) {
    auto* v = dynamic_cast<TfsCustomVariable*>(o);
    return o->Is<TfsRTTIModule>() || (v && v->AddedBy == fsRTTIStamp);
  });
  FRTTIAdded = false;
}

void TfsScript::AddRTTI() {
  if (FRTTIAdded) return;
  AddedBy = fsRTTIStamp;
  try {
    for (TfsRTTIModuleClass make : RTTIModuleClasses()) Add(String(), make(this));
  } catch (...) {
    AddedBy = nullptr;
    throw;
  }
  AddedBy = nullptr;
  FRTTIAdded = true;
  for (const Entry& e : FItems)
    if (auto* c = dynamic_cast<TfsClassVariable*>(e.Obj)) c->SettlePublishedTypes();
}

bool TfsScript::Compile() {
  ErrorText.clear();
  ErrorUnitName.clear();
  // Compiling holds memory as a run does (the intermediate program, the
  // statements it builds), against the same bound: the grammar's rules, the
  // intermediate program's elements and the statements built charge the
  // budget of the run it is made in, or, outside any, of the compile
  // itself (CompileEpoch), so that a text too large for the bound is
  // refused, in words, once what the compile holds is over it. What the
  // compiled program keeps counts toward this program's runs
  // (CompiledMemory); within a run it is that run's already.
  const bool outermost = MemoryRuns == 0 && !CompileEpoch;
  {
    ++CompilesOpen;
    CompileOverBound = false;
    if (outermost) {
      CompileEpoch = BeginHeapEpoch();
      NextCheck(kCompileTicks);
    }
    struct TClose {
      bool Outermost;
      ~TClose() {
        --CompilesOpen;
        if (Outermost) CompileEpoch = 0;
      }
    } close{outermost};
    {
      TfsILParser parser(this);
      try {
        parser.LoadGrammar(FSyntaxType);
        if (parser.SourceToIntermediate(FLines->Text())) parser.IntermediateToObjects();
      } catch (const EfsScriptError& e) {
        if (!CompileOverBound) throw;
        ErrorText = e.Message();
        ErrorLocation = parser.Parser()->PositionText();
      } catch (const std::bad_alloc&) {
        ErrorText = "内存不足, " + Stopped();
        ErrorLocation = parser.Parser()->PositionText();
      }
    }
    if (outermost) FCompiledMemory += std::max<Int64>(HeapTakenSince(CompileEpoch), 0);
  }
  if (ErrorText.empty()) {
    ErrorLocation.clear();
    return true;
  }
  return false;
}

void TfsScript::Execute() {
  fsMeasureStack();
  // A break or continue outside any loop ends the statement list it is in;
  // its flag must not outlive the run.
  BreakFlag = ContinueFlag = ExitFlag = false;
  Terminated = false;
  IsRunning = true;
  IsMainProgram = true;
  TfsMemoryRun run(CompiledMemory());
  TfsScript* const caller = fsSwapRunningProgram(this);
  try {
    try {
      FStatement->Execute();
      run.End();
    } catch (const std::bad_alloc&) {
      OutOfMemory();
    } catch (const std::length_error&) {
      OutOfMemory();
    }
  } catch (...) {
    fsSwapRunningProgram(caller);
    BreakFlag = ContinueFlag = ExitFlag = Terminated = IsRunning = false;
    try {
      throw;
    } catch (Exception& e) {
      fsLocalizeError(e);
      throw;
    }
  }
  fsSwapRunningProgram(caller);
  BreakFlag = ContinueFlag = ExitFlag = Terminated = IsRunning = false;
}

namespace {
// A routine the host calls is a run of its own unless one goes on, and
// the C++ library's out-of-memory errors end it as a script error.
template <class Call>
Variant AsHostRun(TfsScript* Prog, Call&& C) {
  TfsMemoryRun run(Prog->CompiledMemory());
  try {
    Variant result = C();
    run.End();
    return result;
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  } catch (const std::length_error&) {
    OutOfMemory();
  } catch (Exception& e) {
    fsLocalizeError(e);
    throw;
  }
}
}  // namespace

Variant TfsScript::CallFunction(const String& Name, const Variant& Params) {
  auto* proc = dynamic_cast<TfsProcVariable*>(FindLocal(Name));
  return proc ? AsHostRun(this, [&] { return proc->CallFromHost(Params, nullptr); }) : Variant::Null();
}

Variant TfsScript::CallFunctionVarParams(const String& Name, Variant& Params) {
  auto* proc = dynamic_cast<TfsProcVariable*>(FindLocal(Name));
  if (!proc) return Variant::Null();
  return AsHostRun(this, [&] { return proc->CallFromHost(Params, Params.IsArray() ? &Params : nullptr); });
}

void TfsScript::TerminateAll(TfsScript* Script) {
  Script->ExitFlag = true;
  Script->Terminated = true;
  for (const Entry& e : Script->FItems)
    if (auto* proc = dynamic_cast<TfsProcVariable*>(e.Obj)) TerminateAll(proc->Prog());
}

void TfsScript::Terminate() { TerminateAll(this); }

Int64 TfsScript::CompiledMemory() const {
  Int64 bytes = 0;
  for (const TfsScript* s = this; s; s = s->FParent) bytes += s->FCompiledMemory;
  return bytes;
}

void TfsScript::DoRunLine(const String& UnitName, const String& SourcePos) {
  for (TfsScript* s = this; s; s = s->FParent)
    if (s->OnRunLine) {
      ++fsRunLineCalls;
      s->OnRunLine(this, UnitName, SourcePos);
      return;
    }
}

void TfsScript::SetVariable(const String& Name, const Variant& Value) {
  if (TfsCustomVariable* v = Find(Name)) v->WriteValue(Value);
  else AddVariable(Name, "Variant", Value);
}

void TfsScript::SetLines(TStrings* Value) { FLines->Assign(Value); }

void TfsScript::RecordStatementLine(const String& UnitName, const String& SourcePos) {
  Integer line, column;
  ParseLineColumn(SourcePos, line, column);
  auto& rec = FStatementLines[fsUpperName(UnitName)];
  if (rec.second.insert(line).second) rec.first += IntToStr(line) + ",";
}

String TfsScript::StatementLines(const String& UnitName) const {
  auto it = FStatementLines.find(fsUpperName(UnitName));
  return it == FStatementLines.end() ? String() : it->second.first;
}

// ---------------------------------------------------------------------------
// Registration

TfsClassVariable* TfsScript::AddClass(TClass AClass, const String& Ancestor, const String& ScriptName) {
  if (!AClass || Find(ScriptName.empty() ? String(AClass->Name) : ScriptName)) return nullptr;
  auto* cls = new TfsClassVariable(AClass, Ancestor, ScriptName);
  cls->Prog = this;
  Add(cls->Name(), cls);
  if (TfsClassVariable* anc = dynamic_cast<TfsClassVariable*>(Find(Ancestor)))
    cls->DefProperty = anc->DefProperty;
  // While the modules register, the types their classes publish may come
  // with a later module: they are settled once all are in (AddRTTI).
  if (AddedBy != fsRTTIStamp) cls->SettlePublishedTypes();
  return cls;
}

TfsClassVariable* TfsScript::ScriptClassOf(TClass Class) const {
  for (TClass c = Class; c; c = c->Parent) {
    TfsClassVariable* known = FindClass(c->Name);
    if (!known || known->ClassRef != c) known = FindClassOf(c);
    if (known) return known;
  }
  return nullptr;
}

TfsClassVariable* TfsScript::FindClassOf(TClass Class) const {
  for (const TfsScript* s = this; s; s = s->FParent) {
    if (s->FClassesByRefVersion != s->FTableVersion) {
      s->FClassesByRef.clear();
      for (const Entry& e : s->FItems)
        if (auto* c = dynamic_cast<TfsClassVariable*>(e.Obj); c && c->ClassRef) s->FClassesByRef[c->ClassRef] = c;
      s->FClassesByRefVersion = s->FTableVersion;
    }
    auto it = s->FClassesByRef.find(Class);
    if (it != s->FClassesByRef.end()) return it->second;
  }
  return nullptr;
}

void TfsScript::AddConst(const String& Name, const String& Typ, const Variant& Value) {
  if (Find(Name)) return;
  auto* v = new TfsVariable(Name, TypeOf(Typ), Typ);
  v->WriteValue(Value);
  v->IsReadOnly = true;
  Add(Name, v);
}

void TfsScript::AddVariable(const String& Name, const String& Typ, const Variant& Value) {
  if (Find(Name)) return;
  auto* v = new TfsVariable(Name, TypeOf(Typ), Typ);
  v->WriteValue(Value);
  v->OnGetVarValue = OnGetVarValue;
  Add(Name, v);
}

void TfsScript::AddObject(const String& Name, TObject* Obj) {
  AddVariable(Name, Obj ? Obj->ClassName() : String("TObject"), fsObjectToVariant(Obj));
}

namespace {
std::vector<String> SplitNames(const String& Names) {
  std::vector<String> r;
  String cur;
  for (char c : Names) {
    if (c == ',' || c == ' ') {
      if (!cur.empty()) r.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) r.push_back(cur);
  return r;
}
}  // namespace

void TfsScript::AddEnum(const String& Typ, const String& Names) {
  Add(Typ, new TfsVariable(Typ, fvtEnum, Typ));
  Integer i = 0;
  for (const String& n : SplitNames(Names)) {
    auto* v = new TfsVariable(n, fvtEnum, Typ);
    v->StoredValue() = Variant(i++);
    v->IsReadOnly = true;
    Add(n, v);
  }
}

void TfsScript::AddEnumSet(const String& Typ, const String& Names) {
  const std::vector<String> names = SplitNames(Names);
  // A set holds at most 31 elements, one bit each, so that every set is a
  // positive Integer.
  if (names.size() > 31) throw EfsScriptError("集合 " + Typ + " 的元素多于 31 个");
  uint32_t all = 0;
  for (size_t i = 0; i < names.size(); ++i) all |= 1u << i;
  Add(Typ, new TfsSetType(Typ, all));
  uint32_t bit = 1;
  for (const String& n : names) {
    auto* v = new TfsVariable(n, fvtEnum, Typ);
    v->StoredValue() = Variant(Integer(bit));
    bit <<= 1;
    v->IsReadOnly = true;
    Add(n, v);
  }
}

void TfsScript::AddMethod(const String& Syntax, const TfsCallerMethodHandler& Handler, const String& Category,
                          const String& Description) {
  auto* m = new TfsMethodHelper(Syntax, this);
  m->OnCallCaller = Handler;
  m->Category = Category;
  m->Description = Description.empty() ? m->Name() : Description;
  Add(m->Name(), m);
}

void TfsScript::AddMethodOldStyle(const String& Syntax, const TfsArrayMethodHandler& Handler,
                                  const String& Category, const String& Description) {
  auto* m = new TfsMethodHelper(Syntax, this);
  m->OnCall = Handler;
  m->Category = Category;
  m->Description = Description.empty() ? m->Name() : Description;
  Add(m->Name(), m);
}

void TfsScript::AddType(const String& TypeName, TfsVarType Typ) {
  if (Find(TypeName)) return;
  Add(TypeName, new TfsTypeVariable(TypeName, Typ, String()));
}

void TfsScript::AddForm(TComponent* Form) {
  if (!Form) return;
  TfsClassVariable* cls = FindClass(Form->ClassName());
  if (!cls) {
    const char* ancestors[] = {"TForm", "TDataModule", "TFrame"};
    for (const char* a : ancestors) {
      TClass ac = FindClassInfo(a);
      if (ac && Form->InheritsFrom(ac)) {
        cls = AddClass(Form->ClassType(), a);
        break;
      }
    }
    if (!cls) return;
  }
  for (TComponent* c : Form->ComponentList()) cls->AddComponent(c);
  AddObject(Form->Name(), Form);
}

void TfsScript::AddComponent(TComponent* Form) { AddForm(Form); }
