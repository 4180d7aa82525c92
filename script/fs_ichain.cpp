// The steps of a chain behind a Variant value: what each step means is
// found from the value it acts on, each time the chain is evaluated.
#include <memory>
#include <new>

#include "Classes.h"
#include "SysUtils.h"
#include "fs_iinterpreter.h"
#include "fs_itools.h"

TOVANI_IMPLEMENT_CLASS(TfsVariantChain, TfsCustomVariable)

TfsVariantChain::TfsVariantChain(TfsScript* AProgram)
    : TfsCustomVariable(String(), fvtVariant, String()), FProgram(AProgram) {}

TfsVariantChain::~TfsVariantChain() {
  for (TStep& s : FSteps)
    for (TfsCustomExpression* a : s.Args) delete a;
}

void TfsVariantChain::AddStep(const String& Name, const String& SourcePos) {
  FSteps.emplace_back();
  FSteps.back().Name = Name;
  FSteps.back().SourcePos = SourcePos;
  FSteps.back().IsIndex = Name == "[";
  if (FSteps.size() == 1) FMemberFirst = !FSteps.back().IsIndex;
  if (!FSteps.back().IsIndex) FElementsOnly = false;
  FOneMember = FSteps.size() == 1 && FMemberFirst;
}

void TfsVariantChain::AddArgument(TfsCustomExpression* Arg) {
  TStep& s = FSteps.back();
  s.Args.push_back(Arg);
  FOneMember = false;
  if (!Arg->IsPure()) s.Pure = FElementsOnly = false;
}

// Names of this source's own (the sources are compiled in batches).
namespace variantchain {

String Quoted(const String& S) { return "'" + fsMessageText(S) + "'"; }

const char* const SAutomationIndex = "自动化对象没有默认属性, 不能用下标 [ ] 读写";

// What a value is, for the step that acts on it.
enum TShape { shNull, shArray, shString, shAutomation, shObject };

TShape ShapeOf(const Variant& V) {
  const TVarType t = V.Deref().VType();
  if (t == varObject) [[likely]]
    return shObject;
  if (t == varNull || t == varEmpty) return shNull;
  if (t & varArray) return shArray;
  if (VarIsStr(V)) return shString;
  const TVarType k = t & varTypeMask;
  if (k == varDispatch || k == varUnknown) return shAutomation;
  // An object (an automation object's too: its class tells, MemberOf), nil,
  // or a value that is neither (refused where it is taken as an object).
  return shObject;
}

// A few values or indexes, kept where the walk is (more go to the heap).
template <class T, int N>
struct Few {
  T Inline[N];
  std::vector<T> More;
  Integer Count = 0;
  void Add(const T& V) {
    if (Count < N) {
      Inline[Count++] = V;
      return;
    }
    if (Count == N) More.assign(Inline, Inline + N);
    More.push_back(V);
    ++Count;
  }
  T* Data() { return Count <= N ? Inline : More.data(); }
  T& operator[](Integer I) { return Data()[I]; }
  void Clear() {
    Count = 0;
    More.clear();
  }
};

Variant Evaluated(TfsCustomExpression* E) {
  Variant t;
  const Variant& v = E->Evaluator()->Eval(t);
  return &v == &t ? std::move(t) : Variant(v);
}

void CheckCharIndex(Integer Index, const String& S) {
  if (Index < 1 || Index > Integer(S.size()))
    throw EfsScriptError("字符串下标 " + IntToStr(Index) + " 超出范围 (1.." + IntToStr(Integer(S.size())) + ")");
}

const Variant& ElementAt(const Variant& A, const Integer* Idx, Integer Dims) {
  switch (Dims) {
    case 1: return A.GetElement(Idx[0]);
    case 2: return A.GetElement({Idx[0], Idx[1]});
    default: return A.GetElement({Idx[0], Idx[1], Idx[2]});
  }
}

// A level of a variable's value that a chain holds while the indexes of
// its next step run (A[j][F(i)]: the row A[j] while F runs): the chain
// reads it where it is, not a copy, unless script code writes the variable
// meanwhile, which keeps a copy of the level as it was first (KeepHeld).
// Held levels are a stack: a chain evaluated inside an index holds its own
// above the outer chain's.
struct THeld {
  TfsCustomVariable* Root;
  const Integer* Path;   // the indexes from Root's value down to the level
  Integer PathCount;
  Variant Kept;
  bool WasKept = false;
  THeld* Below;
};
THeld* HeldTop = nullptr;

// The level Path names in Value, or nil where it names none (Value no
// longer has that shape).
const Variant* LevelAt(const Variant& Value, const Integer* Path, Integer Count) {
  if (Count == 0) return &Value;
  try {
    Integer taken;
    const Variant* level = TfsArrayHelper::Descend(Value, Path, Count, taken);
    return taken == Count ? level : nullptr;
  } catch (const Exception&) {
    return nullptr;
  }
}

}  // namespace variantchain

void TfsCustomVariable::KeepHeld() {
  using namespace variantchain;
  for (THeld* h = HeldTop; h; h = h->Below) {
    if (h->Root != this) continue;
    // Each keeping keeps every level of the value then held: the levels
    // below one kept were kept with it.
    if (h->WasKept) break;
    if (const Variant* level = LevelAt(FValue, h->Path, h->PathCount)) {
      h->Kept = *level;
      ++fsWorkCounts.HeldLevelsKept;
    }
    h->WasKept = true;
    --FHeld;
  }
}

inline bool TfsVariantChain::TIndexValues::Add(TfsCustomExpression* E) {
  if (Count == Max) return false;
  // Counted once made, so that an evaluation that throws leaves it to be
  // ended with the others.
  Variant* t = new (Raw + Count * sizeof(Variant)) Variant;
  ++Count;
  const Variant& v = E->Evaluator()->Eval(*t);
  if (&v != t) *t = v;
  return true;
}

bool TfsVariantChain::IndexValues(TfsDesignatorItem* Pre, TIndexValues& Values) {
  if (Pre)
    for (Integer k = 0; k < Pre->Count(); ++k)
      if (!Values.Add(Pre->Args(k))) return false;
  for (TStep& step : FSteps)
    for (TfsCustomExpression* a : step.Args)
      if (!Values.Add(a)) return false;
  return true;
}

bool TfsVariantChain::ReadElement(TfsCustomVariable* Root, TfsDesignatorItem* Pre, Variant& Value) {
  using namespace variantchain;
  TIndexValues values;
  if (!IndexValues(Pre, values)) return false;
  const Integer n = values.Count;
  const Variant* a = Root->PlainRef();
  Integer idx[3];
  for (Integer used = 0; used < n;) {
    const Integer dims = TfsArrayHelper::Dimensions(*a);
    if (!dims || n - used < dims) return false;
    for (Integer t = 0; t < dims; ++t) idx[t] = values[used + t].AsInteger();
    a = &ElementAt(*a, idx, dims);
    used += dims;
  }
  Value = *a;
  return true;
}

bool TfsVariantChain::WriteElement(TfsCustomVariable* Root, TfsDesignatorItem* Pre, const Variant& Value) {
  using namespace variantchain;
  if (Root->IsReadOnly) return false;
  TIndexValues values;
  if (!IndexValues(Pre, values)) return false;
  const Integer n = values.Count;
  Variant* a = &Root->StoredValue();
  Integer idx[3];
  for (Integer used = 0;;) {
    const Integer dims = TfsArrayHelper::Dimensions(*a);
    if (!dims || n - used < dims) return false;
    for (Integer t = 0; t < dims; ++t) idx[t] = values[used + t].AsInteger();
    used += dims;
    if (used == n) {
      switch (dims) {
        case 1: a->PutElement(idx[0], Value); break;
        case 2: a->PutElement({idx[0], idx[1]}, Value); break;
        default: a->PutElement({idx[0], idx[1], idx[2]}, Value); break;
      }
      return true;
    }
    // An element of an array held by a variable: no constant, written in place.
    a = &const_cast<Variant&>(ElementAt(*a, idx, dims));
  }
}

inline const TfsVariantChain::TStep::TMet& TfsVariantChain::MemberOf(TStep& Step, TObject* Object) {
  if (Step.Met[0].Type == &typeid(*Object)) [[likely]]
    return Step.Met[0];
  return MemberMet(Step, Object);
}

const TfsVariantChain::TStep::TMet& TfsVariantChain::MemberMet(TStep& Step, TObject* Object) {
  using namespace variantchain;
  const std::type_info* type = &typeid(*Object);
  TStep::TMet* met = Step.Met;
  for (int k = 1; k < TStep::MetClasses; ++k)
    if (met[k].Type == type) {
      // The latest first: a chain over objects of one class finds it at once.
      std::swap(met[0], met[k]);
      return met[0];
    }
  ++fsWorkCounts.MemberLookups;
  const TClass cls = Object->ClassType();
  TStep::TMet found;
  found.Type = type;
  if (dynamic_cast<TfsAutomationObject*>(Object)) {
    found.Automation = true;
  } else {
    // The class scripts know the object by (a memo's lines are the script's
    // TWideStrings), or its nearest known ancestor.
    TfsClassVariable* known = FProgram->ScriptClassOf(cls);
    if (!known) throw EfsScriptError(SUnknownType + Quoted(Object->ClassName()));
    found.Member = Step.Index() ? known->DefProperty : known->FindMember(Step.Name);
    if (!found.Member && Step.Index()) throw EfsScriptError(Format(SClassError, {fsMessageText(known->Name())}));
    auto* method = dynamic_cast<TfsMethodHelper*>(found.Member);
    found.IndexMethod = method && method->IndexMethod;
    if (found.Member)
      for (Integer i = 0; i < found.Member->Count(); ++i)
        if (found.Member->Params(i)->IsVarParam) found.VarParams = true;
  }
  std::move_backward(met, met + TStep::MetClasses - 1, met + TStep::MetClasses);
  met[0] = found;
  return met[0];
}

TfsCustomHelper* TfsVariantChain::MemberActingOn(const Variant& Value, TfsCustomVariable* Prev) {
  using namespace variantchain;
  if (Value.Deref().VType() != varObject) return nullptr;
  TObject* object = fsVariantToObject(Value);
  if (!object) return nullptr;
  const TStep::TMet& met = MemberOf(FSteps[0], object);
  TfsCustomHelper* r = met.Member;
  if (!r || met.IndexMethod || r->IsMacro || r->Count() != 0) return nullptr;
  r->ParentValue = Value;
  r->ParentRef = Prev;
  r->Prog = FProgram;
  return r;
}

TfsOLEHelper* TfsVariantChain::AutomationMember(Integer K, Integer Args) {
  TStep& step = FSteps[size_t(K)];
  if (!step.Automation || step.Automation->Count() != Args) {
    step.Automation = std::make_unique<TfsOLEHelper>(step.Name);
    for (Integer i = 0; i < Args; ++i) step.Automation->Add(new TfsParamItem(String(), fvtVariant, String(), false, false));
  }
  return step.Automation.get();
}

Variant TfsVariantChain::EvaluateMembers(const Variant& Start, TfsCustomVariable* Prev, TMode Mode,
                                         const Variant& NewValue, bool ChainNeedResult) {
  using namespace variantchain;
  const Variant* cur = &Start;
  Variant own;
  const Integer m = StepCount();
  for (Integer k = 0; k < m;) {
    TStep& step = FSteps[size_t(k)];
    const TStep::TMet* met = nullptr;
    if (!step.Index() && cur->Deref().VType() == varObject) [[likely]]
      if (TObject* object = fsVariantToObject(*cur)) met = &MemberOf(step, object);
    TfsCustomHelper* r = met ? met->Member : nullptr;
    // The index an indexed property takes.
    Integer next = k + 1;
    const TStep* index = nullptr;
    if (r && met->IndexMethod && next < m && FSteps[size_t(next)].Index()) index = &FSteps[size_t(next++)];
    const Integer n = Integer(step.Args.size()) + (index ? Integer(index->Args.size()) : 0);
    if (!r || (met->IndexMethod && !index) || met->VarParams || r->IsMacro ||
        (n != r->Count() && (n > r->Count() || n < r->RequiredParamCount())) ||
        (next < m && FSteps[size_t(next)].Index())) [[unlikely]] {
      // Anything else (nil, a value of another kind, an automation object,
      // an owned component, an element of the member's value, arguments
      // given back or taken as text, or too many or too few): the chain's
      // own evaluation, from this step on.
      TStart s;
      s.Value = cur == &own ? std::move(own) : *cur;
      s.Prev = Prev;
      return Evaluate(s, Mode, NewValue, nullptr, ChainNeedResult, k);
    }
    if (n == 0 && r->Count() == 0) {
      // A property read or written as it is (o.Count, Sender.Tag).
      r->ParentValue = *cur;
    } else {
      // Of the object as it is before its arguments are evaluated; every
      // argument is evaluated before the member takes any.
      Variant target(*cur);
      Few<Variant, 4> vals;
      for (TfsCustomExpression* a : step.Args) vals.Add(Evaluated(a));
      if (index)
        for (TfsCustomExpression* a : index->Args) vals.Add(Evaluated(a));
      for (Integer i = 0; i < r->Count(); ++i)
        r->Params(i)->Assign(i < n ? Variant(vals[i]) : Variant(r->Params(i)->DefValue));
      r->ParentValue = std::move(target);
    }
    r->ParentRef = Prev;
    r->Prog = FProgram;
    const bool last = next == m;
    if (Mode == cmWrite && last) {
      r->WriteValue(NewValue);
      return Variant();
    }
    r->NeedResult = last ? ChainNeedResult : true;
    Variant result = r->ReadValue();
    own = std::move(result);
    cur = &own;
    Prev = r;
    k = next;
  }
  return own;
}

Variant TfsVariantChain::Evaluate(TStart& S, TMode Mode, const Variant& NewValue, TfsPlace* Out,
                                  bool ChainNeedResult, Integer From) {
  using namespace variantchain;
  fsCheckStack();
  const bool places = Mode != cmRead;
  // The current value: where it is (cur), and whether that is where script
  // code may change it (shared: a variable's value), or a value held here.
  Variant own;
  const Variant* cur;
  bool shared;
  // Every argument evaluated so far is pure: a shared value still is where
  // the indexes before named it.
  bool pure = true;
  // Indexes an array level took so far, fewer than its dimensions.
  Integer pending[3];
  Integer npending = 0;
  // The place of the current value (places only): base, then the indexes
  // flat down from it; base is Root when atRoot.
  TfsPlace base;
  bool atRoot = false;
  Few<Integer, 8> flat;
  // While shared: the indexes from the variable's value down to cur.
  Few<Integer, 8> path;
  TfsCustomVariable* prev = S.Prev;
  const Integer m = StepCount();
  // An index reached an array of more than three dimensions (at step K):
  // its element, and what the indexes right behind it name, read as Null;
  // a write there, or a place fixed there, is refused.
  bool otherArray = false;
  auto reachedOtherArray = [&](Integer K) {
    Integer end = K + 1;
    while (end < m && FSteps[size_t(end)].Index()) ++end;
    if (Mode != cmRead && end == m) TfsArrayHelper::OtherArrayWrite(*cur);
    own = Variant::Null();
    cur = &own;
    shared = false;
    otherArray = true;
  };
  // The place of the current value, made a place of its own.
  auto place = [&]() {
    if (!atRoot && flat.Count == 0) return std::move(base);
    TfsPlace p;
    p.Flat = true;
    for (Integer i = 0; i < flat.Count; ++i) p.Args.push_back(Variant(flat[i]));
    if (atRoot) {
      p.Target = S.Root;
      if (flat.Count == 0) p.Flat = false;
    } else {
      p.ArrayPlace = std::make_unique<TfsPlace>(std::move(base));
    }
    return p;
  };
  auto newBase = [&](TfsPlace&& P) {
    base = std::move(P);
    atRoot = false;
    flat.Clear();
  };

  if (S.Root) {
    cur = S.Root->PlainRef();
    shared = true;
    atRoot = places;
    const Integer n = Integer(S.Indexes.size());
    if (n > 0) {
      Few<Integer, 8> idx;
      for (const Variant& v : S.Indexes) idx.Add(v.AsInteger());
      Integer taken;
      cur = TfsArrayHelper::Descend(*cur, idx.Data(), n, taken);
      if (taken < n && TfsArrayHelper::IsOtherArray(*cur)) {
        reachedOtherArray(From - 1);
      } else {
        if (taken < n) TfsArrayHelper::TooFewIndexes(TfsArrayHelper::Dimensions(*cur));
        for (Integer i = 0; i < n; ++i) path.Add(idx[i]);
        if (places)
          for (Integer i = 0; i < n; ++i) flat.Add(idx[i]);
      }
    }
  } else {
    own = std::move(S.Value);
    cur = &own;
    shared = false;
    if (places && S.Place) base = std::move(*S.Place);
  }

  for (Integer k = From; k < m; ++k) {
    TStep& step = FSteps[size_t(k)];
    if (step.Index()) {
      // A variable's array is read after the first index, as an element of
      // a declared array is; anything else is the value as it was before
      // the index changes it.
      const bool rootArray = k == 0 && S.Root && S.Indexes.empty();
      Few<Variant, 3> vals;
      if (shared && !step.Pure && !rootArray) {
        // The level stays where it is while the indexes run; a write to
        // the variable meanwhile keeps it as it was (the one copy made).
        THeld held{S.Root, path.Data(), path.Count, Variant(), false, HeldTop};
        HeldTop = &held;
        ++S.Root->FHeld;
        struct TRelease {
          THeld& H;
          ~TRelease() {
            HeldTop = H.Below;
            if (!H.WasKept) --H.Root->FHeld;
          }
        } release{held};
        for (TfsCustomExpression* a : step.Args) vals.Add(Evaluated(a));
        if (held.WasKept) {
          own = std::move(held.Kept);
          cur = &own;
          shared = false;
        } else {
          // Found again where the indexes before named it.
          cur = LevelAt(*S.Root->PlainRef(), path.Data(), path.Count);
          if (!cur) TfsArrayHelper::NoArray();
        }
      } else {
        for (TfsCustomExpression* a : step.Args) vals.Add(Evaluated(a));
      }
      pure = pure && step.Pure;
      // Behind an array of more dimensions: evaluated, and Null.
      if (otherArray) continue;
      // Each level takes what it takes of the indexes, from the first not
      // taken (from), and the rest go on to the value it gives: an array
      // level as many as it has dimensions, a string one (a character), an
      // object its default property's (R++Orodiv writes A[i][j] as the one
      // step A[i, j], whatever the element is).
      for (Integer from = 0; from < vals.Count;) {
        const TShape shape = npending ? shArray : ShapeOf(*cur);
        const Integer left = vals.Count - from;
        // The step is the chain's last and this level takes what is left.
        auto lastWith = [&](Integer Taking) { return k + 1 == m && Taking == left; };
        switch (shape) {
          case shArray: {
            Integer taken;
            const Variant* e = TfsArrayHelper::DescendBy(*cur, pending, npending, vals.Data() + from, left, taken);
            if (taken < npending + left && TfsArrayHelper::IsOtherArray(*e)) {
              cur = e;
              reachedOtherArray(k);
              from = vals.Count;
              break;
            }
            // What a level that is no array is left goes on to it.
            const Integer rest = taken < npending + left && !TfsArrayHelper::Dimensions(*e) ? npending + left - taken : 0;
            const bool last = lastWith(left - rest);
            Few<Integer, 8> idx;
            for (Integer i = 0; i < npending; ++i) idx.Add(pending[i]);
            for (Integer i = from; i < vals.Count - rest; ++i) idx.Add(vals[i].AsInteger());
            const Integer n = idx.Count;
            if (places)
              for (Integer i = npending; i < n; ++i) flat.Add(idx[i]);
            if (Mode == cmWrite && last) {
              if (shared && pure) {
                // Where the indexes before named it, which nothing has moved.
                if (!S.Root->IsReadOnly) {
                  S.Root->Changing();
                  Few<Variant, 8> all;
                  for (Integer i = 0; i < n; ++i) all.Add(Variant(idx[i]));
                  TfsArrayHelper::PutFlatElement(const_cast<Variant&>(*cur), all.Data(), n, NewValue);
                }
              } else {
                TfsPlace p = place();
                TfsDesignator::WritePlaceOf(p, NewValue, FProgram);
              }
              return Variant();
            }
            if (shared)
              for (Integer i = 0; i < taken; ++i) path.Add(idx[i]);
            npending = n - taken;
            // A level short of its indexes takes the next step's.
            if (npending && (last || !FSteps[size_t(k + 1)].Index()))
              TfsArrayHelper::TooFewIndexes(TfsArrayHelper::Dimensions(*e));
            for (Integer i = 0; i < npending; ++i) pending[i] = idx[taken + i];
            cur = e;
            from = vals.Count - rest;
            break;
          }
          case shString: {
            const bool last = lastWith(1);
            const String s = VarToStr(*cur);
            const Integer i = vals[from].AsInteger();
            CheckCharIndex(i, s);
            if (places) {
              // A character of a character is itself, at its place (a chain of
              // such steps keeps one place).
              const bool ofCharacter = !atRoot && flat.Count == 0 && base.StringPlace && s.size() == 1;
              TfsPlace p;
              if (ofCharacter) {
                p = std::move(base);
              } else {
                p.StringPlace = std::make_unique<TfsPlace>(place());
                p.Args.push_back(vals[from]);
              }
              if (Mode == cmWrite && last) {
                TfsDesignator::WritePlaceOf(p, NewValue, FProgram);
                return Variant();
              }
              newBase(std::move(p));
            }
            Variant c(s.substr(size_t(i - 1), 1));
            own = std::move(c);
            cur = &own;
            shared = false;
            ++from;
            break;
          }
          case shObject: {
            // The default property of the object's class; a number, a date
            // or a Boolean has no elements.
            if (cur->Kind() != varObject) TfsArrayHelper::NoArray();
            Variant target(*cur);
            TObject* object = fsVariantToObject(target);
            if (!object) throw EfsScriptError("Cannot read '[' of nil");
            const TStep::TMet& met = MemberOf(step, object);
            if (met.Automation) throw EfsScriptError(SAutomationIndex);
            TfsCustomHelper* r = met.Member;
            const Integer given = std::min(left, r->Count());
            if (given == 0) throw EfsScriptError(STooManyParams);
            if (given < r->RequiredParamCount()) throw EfsScriptError(SNotEnoughParams);
            const bool last = lastWith(given);
            for (Integer i = 0; i < r->Count(); ++i)
              r->Params(i)->Assign(i < given ? Variant(vals[from + i]) : Variant(r->Params(i)->DefValue));
            r->ParentRef = prev;
            r->ParentValue = target;
            r->Prog = FProgram;
            if (Mode == cmWrite && last) {
              r->WriteValue(NewValue);
              return Variant();
            }
            r->NeedResult = last ? ChainNeedResult : true;
            Variant result = r->ReadValue();
            if (places) {
              TfsPlace p;
              p.Target = r;
              p.Member = true;
              p.ParentRef = prev;
              p.ParentValue = std::move(target);
              for (Integer i = 0; i < r->Count(); ++i)
                p.Args.push_back(i < given ? vals[from + i] : Variant(r->Params(i)->DefValue));
              newBase(std::move(p));
            }
            own = std::move(result);
            cur = &own;
            shared = false;
            prev = r;
            from += given;
            break;
          }
          case shAutomation: throw EfsScriptError(SAutomationIndex);
          default: throw EfsScriptError("Cannot read '[' of a Null value");
        }
      }
      continue;
    }

    // A member: of the value as it is before its arguments are evaluated.
    const TShape shape = ShapeOf(*cur);
    if (shape == shNull) throw EfsScriptError("Cannot read " + Quoted(step.Name) + " of a Null value");
    if (shape == shString) throw EfsScriptError(SStringError);
    if (shape == shArray) throw EfsScriptError(SIndexRequired);
    // What the step means for the object's class, found once a class.
    const TStep::TMet* met = nullptr;
    TObject* object = nullptr;
    if (shape == shObject) {
      object = fsVariantToObject(*cur);
      if (!object) throw EfsScriptError("Cannot read " + Quoted(step.Name) + " of nil");
      met = &MemberOf(step, object);
    }
    const bool last = k + 1 == m;
    TfsCustomHelper* r = met ? met->Member : nullptr;
    if (r && !met->IndexMethod && step.Args.empty() && r->Count() == 0) [[likely]] {
      // A property read or written as it is (o.Count, Sender.Tag): the
      // member acts on the value where it is, nothing is evaluated first.
      r->ParentRef = prev;
      r->ParentValue = *cur;
      r->Prog = FProgram;
      if (Mode == cmWrite && last) {
        r->WriteValue(NewValue);
        return Variant();
      }
      if (places) {
        TfsPlace p;
        p.Target = r;
        p.Member = true;
        p.ParentRef = prev;
        p.ParentValue = *cur;
        newBase(std::move(p));
      }
      r->NeedResult = last ? ChainNeedResult : true;
      Variant result = r->ReadValue();
      own = std::move(result);
      cur = &own;
      shared = false;
      prev = r;
      continue;
    }
    Variant target(*cur);
    // The arguments: the step's own, and the indexes that follow for a
    // member that takes them (an indexed property, an automation member).
    Few<TfsCustomExpression*, 4> args;
    for (TfsCustomExpression* a : step.Args) args.Add(a);
    Integer next = k + 1;
    bool stepPure = step.Pure;
    if (!met || met->Automation) {
      // Every index behind an automation member is its argument.
      for (; next < m && FSteps[size_t(next)].Index(); ++next) {
        for (TfsCustomExpression* a : FSteps[size_t(next)].Args) args.Add(a);
        stepPure = stepPure && FSteps[size_t(next)].Pure;
      }
      r = AutomationMember(k, args.Count);
    } else if (!r) {
      // An owned component of that name.
      auto* component = dynamic_cast<TComponent*>(object);
      TComponent* owned = component ? component->FindComponent(step.Name) : nullptr;
      if (!owned)
        throw EfsScriptError("类 " + fsMessageText(FProgram->ScriptClassOf(object->ClassType())->Name()) +
                             " 没有成员 " + fsMessageText(step.Name));
      if (Mode == cmWrite && last) return Variant();
      if (places) newBase(TfsPlace());
      Variant value = fsObjectToVariant(owned);
      own = std::move(value);
      cur = &own;
      shared = false;
      prev = nullptr;
      continue;
    } else if (met->IndexMethod) {
      // An indexed property takes the index behind it.
      if (next < m && FSteps[size_t(next)].Index()) {
        for (TfsCustomExpression* a : FSteps[size_t(next)].Args) args.Add(a);
        stepPure = stepPure && FSteps[size_t(next)].Pure;
        ++next;
      } else if (next < m) {
        throw EfsScriptError(SIndexRequired);
      }
    }
    const Integer n = args.Count;
    if (n > r->Count()) throw EfsScriptError(STooManyParams);
    if (n < r->RequiredParamCount()) throw EfsScriptError(SNotEnoughParams);
    // Every argument is evaluated before the member takes any.
    Few<Variant, 4> vals;
    for (Integer i = 0; i < n; ++i) vals.Add(r->IsMacro ? Variant(args[i]->Source) : Evaluated(args[i]));
    pure = pure && stepPure;
    for (Integer i = 0; i < r->Count(); ++i)
      r->Params(i)->Assign(i < n ? Variant(vals[i]) : Variant(r->Params(i)->DefValue));
    r->ParentRef = prev;
    r->ParentValue = target;
    r->Prog = FProgram;
    const bool lastArgs = next == m;
    if (Mode == cmWrite && lastArgs) {
      r->WriteValue(NewValue);
      return Variant();
    }
    r->NeedResult = lastArgs ? ChainNeedResult : true;
    Variant result = r->ReadValue();
    // By-reference parameters give their values back to the variables.
    bool byReference = false;
    for (Integer i = 0; i < n; ++i) {
      if (!r->Params(i)->IsVarParam || r->IsMacro) continue;
      byReference = true;
      const Variant back = r->Params(i)->ReadValue();
      if (TfsDesignator* d = args[i]->Designated()) {
        if (!args[i]->IsReadOnly) d->WriteValue(back);
      } else {
        args[i]->WriteValue(back);
      }
    }
    if (places) {
      TfsPlace p;
      if (!byReference) {
        p.Target = r;
        p.Member = true;
        p.ParentRef = prev;
        p.ParentValue = std::move(target);
        for (Integer i = 0; i < r->Count(); ++i) p.Args.push_back(i < n ? vals[i] : Variant(r->Params(i)->DefValue));
      }
      newBase(std::move(p));
    }
    own = std::move(result);
    cur = &own;
    shared = false;
    prev = r;
    k = next - 1;
  }
  if (Mode == cmPlace) *Out = place();
  if (cur == &own) return own;
  return *cur;
}
