// Report scripting: preparing the report's script host before a run, the
// report's own script routines, the evaluation of expressions (plain
// references directly, the rest through cached generated functions) and the
// script events of report objects.
#include <cstring>

#include "Strings.h"
#include "SysUtils.h"
#include "frxClass.h"
#include "frxRes.h"
#include "frxVariables.h"
#include "fs_iinterpreter.h"

// Connects a report with its script host. PrepareScript fills FScript with the report's objects
// and routines and compiles the report's text; it has to run before evaluation and events, because
// it also sets FScriptValue, FScriptSelf and FDirectGet and empties the expression cache. Calc and
// CalcInScript ask ResolveValue first and hand what it cannot resolve to the cache, which compiles
// the expression into a function and runs it. That function may come back through Get, IIF or an
// aggregate, so evaluation nests and ValueDepth limits it. Event methods call script routines by
// name.
TOVANI_IMPLEMENT_CLASS(TfrxExpressionCache, TObject)

namespace {

// Report variables may name other variables; a chain deeper than this is a
// variable that refers to itself.
constexpr int MaxValueDepth = 64;
// Calc, CalcInScript and ResolveValue each hold one level while they work, so following a variable
// through Calc costs two: 64 levels allow 32 nested variables. The count belongs to the thread, so
// one thread's nesting does not use up another's.
thread_local int ValueDepth = 0;

struct TDepthGuard {
  TDepthGuard() {
    if (++ValueDepth > MaxValueDepth) {
      // A constructor that throws gets no destructor call, so the level just taken is given back
      // here; otherwise the count would stay too high for later evaluations.
      --ValueDepth;
      throw Exception("Expression refers to itself (nested more than " + IntToStr(MaxValueDepth) + " levels)");
    }
  }
  ~TDepthGuard() { --ValueDepth; }
};

// Clears AddedBy on each way out of PrepareScript, exceptions included, so that entries made
// afterwards do not carry the report's mark.
struct TAddedByGuard {
  TfsScript* Script;
  ~TAddedByGuard() { Script->AddedBy = nullptr; }
};

// Knows the names in capitals only; the caller converts first.
bool IsAggregateName(const String& s) {
  return s == "SUM" || s == "MIN" || s == "MAX" || s == "AVG" || s == "COUNT";
}

}  // namespace

// ---------------------------------------------------------------------------
// Script preparation

bool TfrxReport::PrepareScript() {
  // The cached functions were compiled against the script as it stood, so they are dropped before
  // its entries are replaced.
  FExpressionCache->Clear();
  FExpressionCache->ScriptLanguage = FScriptLanguage;
  if (FEngine) FEngine->NotifyList()->Clear();

  FScript->ClearItems(this);
  FScript->AddedBy = this;
  FScript->IsMainProgram = true;
  TAddedByGuard guard{FScript.get()};

  auto addObject = [this](const String& name, TObject* obj) {
    if (name.empty()) return;
    // Newer entries of a name hide older ones: report objects come before
    // routines of the same name.
    // The variable's type is the nearest class the script knows.
    String typeName = "TObject";
    // With a null object the loop is skipped and the entry keeps the type TObject, as Outline does
    // without preview pages.
    for (TClass c = obj ? obj->ClassType() : nullptr; c; c = c->Parent)
      if (FScript->FindClass(c->Name)) {
        typeName = c->Name;
        break;
      }
    auto* v = new TfsVariable(name, fvtClass, typeName);
    v->WriteValue(fsObjectToVariant(obj));
    FScript->Add(name, v);
  };

  TList* all = AllObjects();
  for (Integer i = 0; i < all->Count(); ++i) {
    auto* c = static_cast<TfrxComponent*>(all->Items(i));
    c->SetIsDesigning(false);
    c->BeforeStart();
    // Each picture reaches the prepared pages' picture cache once per run.
    if (c->Is<TfrxPictureView>()) static_cast<TfrxPictureView*>(c)->PictureChanged = true;
    addObject(c->Name(), c);
  }
  addObject("Report", this);
  addObject("Engine", FEngine.get());
  addObject("Outline", FPreviewPages ? FPreviewPages->Outline() : nullptr);
  FScript->Add("Value", new TfsVariable("Value", fvtVariant, "Variant"));
  FScript->Add("Self", new TfsVariable("Self", fvtClass, "TfrxView"));
  // Both start as null; SetScriptValue and SetScriptSelf fill them later through the pointers
  // taken below.
  FScript->FindLocal("Value")->StoredValue() = Variant::Null();
  FScript->FindLocal("Self")->StoredValue() = Variant::Null();

  FScript->AddMethod("function Get(Name: String): Variant",
                     [this](TObject*, TClass, const String&, TfsMethodHelper* c) {
                       return DoGetHandler(VarToStr(c->ParamValue(0)));
                     });
  FScript->AddMethod("procedure Set(Name: String; Value: Variant)",
                     [this](TObject*, TClass, const String&, TfsMethodHelper* c) {
                       // A report variable keeps numbers, not the script's nil.
                       FVariables->SetVariables(VarToStr(c->ParamValue(0)), fsNilAsNumber(c->ParamValue(1)));
                       return Variant();
                     });
  // A macrofunction receives its arguments as expression text, so only the chosen branch is
  // evaluated: IIF(<n> = 0, 0, 10 / <n>) with n = 0 yields 0 and does not divide.
  FScript->AddMethod("macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant",
                     [this](TObject*, TClass, const String&, TfsMethodHelper* c) {
                       auto calc = [this](const String& e) {
                         return FScript->IsRunning ? CalcInScript(e) : Calc(e);
                       };
                       Variant cond = calc(VarToStr(c->ParamValue(0)));
                       bool yes = cond.Kind() == varBoolean ? cond.AsBoolean() : cond == Variant(true);
                       return calc(VarToStr(c->ParamValue(yes ? 1 : 2)));
                     });
  // The four share one handler, which tells them apart by the name it is called with; false says
  // that the first argument is the expression.
  for (const char* fn : {"SUM", "AVG", "MIN", "MAX"}) {
    FScript->AddMethod(String("macrofunction ") + fn +
                           "(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant",
                       [this](TObject*, TClass, const String& name, TfsMethodHelper* c) {
                         return DoAggregate(name, c, false);
                       });
  }
  FScript->AddMethod("macrofunction COUNT(Band: Variant = 0; Flags: Integer = 0): Variant",
                     [this](TObject*, TClass, const String& name, TfsMethodHelper* c) {
                       return DoAggregate(name, c, true);
                     });

  // These point into the script's own entries, so they must be fetched again after each
  // ClearItems, which this method does.
  FScriptValue = FScript->FindLocal("Value");
  FScriptSelf = FScript->FindLocal("Self");
  // Remembered before compiling, to find out afterwards whether the report's text declares a Get
  // of its own.
  TfsCustomVariable* ownGet = FScript->FindLocal("Get");
  FDirectGet = false;

  FScript->SetLines(FScriptText.get());
  FScript->SetSyntaxType(FScriptLanguage);
  bool ok = false;
  // An exception from the compiler is turned into ErrorText, so both kinds of failure end in the
  // one error entry below.
  try {
    ok = FScript->Compile();
  } catch (const Exception& e) {
    FScript->ErrorText = e.Message();
  }
  if (!ok)
    FErrors->Add(Format(frxGetResources()->Get("clScrError"), {FScript->ErrorLocation, FScript->ErrorText}));
  // Calc may skip the script for a plain <name> only if the result is the same: the script
  // compiled, Get is still the report's routine, and the cache knows the language. A Get declared
  // in the report's text turns the shortcut off.
  FDirectGet = ok && FScript->Find("Get") == ownGet && FExpressionCache->HasLanguage();
  return ok;
}

// Serves the script's Get. An aggregate call passed as a name, such as "sum (x)", is cut at the
// parenthesis, trimmed and capitalised to SUM and then evaluated as an expression. Another unknown
// name is logged and yields Null without an exception, so the script goes on.
Variant TfrxReport::DoGetHandler(const String& Name) {
  Variant v;
  if (ResolveValue(Name, v)) return v;
  size_t p = Name.find('(');
  if (p != String::npos && IsAggregateName(UpperCase(Trim(Name.substr(0, p)))))
    return FScript->IsRunning ? CalcInScript(Name) : Calc(Name);
  FErrors->Add(frxGetResources()->Get("clUnknownVar") + " " + Name);
  return Variant::Null();
}

// The arguments are texts, as in IIF. COUNT has no expression, so its band is argument 0 and its
// flags argument 1, against 1 and 2 for the others. Band and flags are evaluated here, while the
// expression goes to the engine as text.
Variant TfrxReport::DoAggregate(const String& Name, TfsCustomVariable* CallerItem, bool IsCount) {
  auto* c = static_cast<TfsMethodHelper*>(CallerItem);
  auto calc = [this](const String& e) { return FScript->IsRunning ? CalcInScript(e) : Calc(e); };
  Integer first = IsCount ? 0 : 1;
  String expr = IsCount ? String() : VarToStr(c->ParamValue(0));
  String bandText = Trim(VarToStr(c->ParamValue(first)));
  String flagsText = Trim(VarToStr(c->ParamValue(first + 1)));
  Variant band = bandText.empty() ? Variant(Integer(0)) : calc(bandText);
  Integer flags = flagsText.empty() ? 0 : calc(flagsText).AsInteger();
  TObject* bandObj = fsVariantToObject(band);
  if (bandObj && !bandObj->Is<TfrxComponent>())
    throw EfsScriptError(Name + ": the band argument is no report object");
  // Without an engine there are no rows to sum, and the result is 0.
  if (!FEngine) return Variant(Integer(0));
  return FEngine->GetAggregateValue(Name, expr, static_cast<TfrxComponent*>(bandObj), flags);
}

// ---------------------------------------------------------------------------
// Expressions

namespace {

// The name of an expression that is one reference between < and > with
// nothing the script would read otherwise (quotes, brackets); else empty.
String BracketedName(const String& Expr) {
  // "<Page>" gives "Page". "<a> + <b>" also begins and ends with the right signs, but the inner
  // ">" makes the result empty, so it goes through the script.
  if (Expr.size() < 3 || Expr.front() != '<' || Expr.back() != '>') return String();
  for (size_t i = 1; i + 1 < Expr.size(); ++i)
    if (std::strchr("<>[]'", Expr[i])) return String();
  return Expr.substr(1, Expr.size() - 2);
}

}  // namespace

// Tries the text as a name, then the direct lookup of a bracketed name, then the cached function.
// A failure in the last two is logged in FErrors with the current object's name in front and
// thrown again with the same text.
Variant TfrxReport::Calc(const String& Expr, TfsScript* AScript) {
  TDepthGuard depth;
  Variant v;
  if (ResolveValue(Expr, v)) return v;
  // The script would call Get with the name, which looks it up as here
  // (the script still reports what this finds no value for), and fail as
  // the script fails.
  if (FDirectGet && (!AScript || AScript == FScript.get()))
    if (const String name = BracketedName(Expr); !name.empty()) {
      try {
        if (ResolveValue(name, v)) return v;
      } catch (const Exception& e) {
        String text = CurObject.empty() ? e.Message() : CurObject + ": " + e.Message();
        FErrors->Add(text);
        throw Exception(text);
      }
    }
  String error;
  v = FExpressionCache->Calc(Expr, error, AScript ? AScript : FScript.get());
  if (!error.empty()) {
    String text = CurObject.empty() ? error : CurObject + ": " + error;
    FErrors->Add(text);
    throw Exception(text);
  }
  return v;
}

// The variant for calls made while the script runs: it logs nothing in FErrors and reports a
// failure just by throwing, so the error passes through the running script.
Variant TfrxReport::CalcInScript(const String& Expr) {
  TDepthGuard depth;
  Variant v;
  if (ResolveValue(Expr, v)) return v;
  String error;
  v = FExpressionCache->Calc(Expr, error, FScript.get());
  if (!error.empty()) throw Exception("Error in Calc expression: " + error);
  return v;
}

// Looks in a fixed order, and the first place that knows the name wins: dataset field, system
// variable, OnGetValue, report variable, global variable, script variable. On false Value is left
// as it was.
bool TfrxReport::ResolveValue(const String& Name, Variant& Value) {
  TDepthGuard depth;
  // A dataset field: alias."field".
  TfrxDataSet* ds;
  String field;
  ResolveDataField(Name, ds, field);
  if (ds && !field.empty()) {
    Value = ds->GetValue(field);
    // A Null of another field type stays Null even with ConvertNulls.
    if (FEngineOptions->ConvertNulls && Value.IsNull()) {
      switch (ds->GetFieldType(field)) {
        case fftNumeric: Value = Variant(Integer(0)); break;
        case fftString: Value = Variant(String()); break;
        case fftBoolean: Value = Variant(false); break;
      }
    }
    return true;
  }

  // System variables.
  Integer sys = -1;
  // The position in FSysVariables, not the name, selects the case below, so the order of that list
  // and the case numbers must change together.
  for (Integer i = 0; i < FSysVariables->Count(); ++i)
    if ((*FSysVariables)[i] == Name) sys = i;
  if (sys >= 0) {
    switch (sys) {
      case 0: Value = Variant::FromDate(FEngine ? FEngine->StartDate : 0); break;
      case 1: Value = Variant::FromDate(FEngine ? FEngine->StartTime : 0); break;
      case 2: Value = Variant(FPreviewPages ? FPreviewPages->GetLogicalPageNo() : 0); break;
      case 3: Value = Variant(FPreviewPages ? FPreviewPages->CurPage + 1 : 1); break;
      case 4: Value = Variant(FPreviewPages ? FPreviewPages->GetLogicalTotalPages() : 0); break;
      case 5: Value = Variant(FEngine ? FEngine->TotalPages : 0); break;
      case 6: Value = Variant(FEngine ? FEngine->CurLine : 0); break;
      case 7: Value = Variant(FEngine ? FEngine->CurLineThrough : 0); break;
      default: Value = frxGlobalVariables()->Variables("CopyName0"); break;
    }
    return true;
  }

  if (OnGetValue) {
    // A handler that leaves the value Null or empty has not answered, and the search goes on.
    Variant v = Variant::Null();
    OnGetValue(Name, v);
    if (!v.IsNull() && !v.IsEmpty()) {
      Value = v;
      return true;
    }
  }

  Integer i = FVariables->IndexOf(Name);
  if (i >= 0) {
    const Variant& v = FVariables->Items(i)->Value();
    if (v.Kind() == varString || v.Kind() == varOleStr) {
      // A string variable holds an expression and is evaluated, which is how variables refer to
      // each other. Text with a line break is taken as it stands.
      String text = VarToStr(v);
      Value = text.find("\r\n") != String::npos ? v : Calc(text);
    } else {
      Value = v;
    }
    return true;
  }

  i = frxGlobalVariables()->IndexOf(Name);
  if (i >= 0) {
    Value = frxGlobalVariables()->Items(i)->Value();
    return true;
  }

  // Only plain variables count; the name of a routine is not called here but falls through to
  // false.
  if (TfsCustomVariable* item = FScript->Find(Name)) {
    if (item->Is<TfsVariable>()) {
      Value = item->Value();
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Script events

bool TfrxReport::ScriptRunning() const {
  auto running = [](TfsScript* Script) {
    if (!Script) return false;
    if (Script->IsRunning) return true;
    for (Integer i = 0; i < Script->Count(); ++i)
      if (auto* proc = dynamic_cast<TfsProcVariable*>(Script->Items(i)); proc && proc->Executing) return true;
    return false;
  };
  return running(FScript.get()) || (FExpressionCache && running(FExpressionCache->CacheScript()));
}

// Without Force, events reach the script only while the engine runs. The sender is the single
// argument.
void TfrxReport::CallScriptNotifyEvent(TfrxComponent* Sender, const String& EventName, bool Force) {
  if (EventName.empty() || !(Force || (FEngine && FEngine->Running))) return;
  Variant params = VarArrayCreate({0, 0}, varVariant);
  params.PutElement(0, fsObjectToVariant(Sender));
  FScript->CallFunction(EventName, params);
}

// Hands over Params by reference, so what the routine assigns to its var parameters comes back to
// the caller.
void TfrxReport::CallScriptEvent(const String& EventName, Variant& Params, bool Force) {
  if (EventName.empty() || !(Force || (FEngine && FEngine->Running))) return;
  FScript->CallFunctionVarParams(EventName, Params);
}

// The program's handler comes first, so the script sees what it changed.
void TfrxReport::FireBeforePrint(TfrxReportComponent* Obj) {
  if (OnBeforePrint) OnBeforePrint(Obj);
  CallScriptNotifyEvent(Obj, Obj->OnBeforePrint);
}

void TfrxReport::FireAfterPrint(TfrxReportComponent* Obj) {
  if (OnAfterPrint) OnAfterPrint(Obj);
  CallScriptNotifyEvent(Obj, Obj->OnAfterPrint);
}

// Forced, because clicks in the preview come when the engine may no longer run. Modified travels
// as element 3, is read back after the script and then goes to the program's handler, which can
// still change it.
void TfrxReport::FirePreviewClick(TfrxReportComponent* View, Integer Button, Integer Shift, bool& Modified,
                                  bool IsDoubleClick) {
  Variant params = VarArrayCreate({0, 3}, varVariant);
  params.PutElement(0, fsObjectToVariant(View));
  params.PutElement(1, Variant(Button));
  params.PutElement(2, Variant(Shift));
  params.PutElement(3, Variant(Modified));
  CallScriptEvent(IsDoubleClick ? View->OnPreviewDblClick : View->OnPreviewClick, params, true);
  Modified = params.GetElement(3).AsBoolean();
  if (IsDoubleClick) {
    if (OnDblClickObject) OnDblClickObject(View, Button, Shift, Modified);
  } else if (OnClickObject) {
    OnClickObject(View, Button, Shift, Modified);
  }
}

// The pointer is null until PrepareScript has run; the call then does nothing.
void TfrxReport::SetScriptValue(const Variant& V) {
  if (FScriptValue) FScriptValue->StoredValue() = V;
}

void TfrxReport::SetScriptSelf(TObject* Obj) {
  if (FScriptSelf) FScriptSelf->StoredValue() = fsObjectToVariant(Obj);
}

// ---------------------------------------------------------------------------
// Expression cache

TfrxExpressionCache::TfrxExpressionCache(TfsScript* AScript)
    : FScript(std::make_unique<TfsScript>(nullptr)), FMainScript(AScript) {
  FScript->ExtendedCharset = true;
}

TfrxExpressionCache::~TfrxExpressionCache() = default;

Integer TfrxExpressionCache::Count() const { return Integer(FExpressions.size()); }

// The map holds bare pointers to functions inside FScript, so both have to be emptied together.
void TfrxExpressionCache::Clear() {
  FExpressions.clear();
  FScript->Clear();
}

// The names must match those that Calc has a function pattern for.
bool TfrxExpressionCache::HasLanguage() const {
  for (const char* language : {"PascalScript", "R++Orodiv", "RodidOdazav", "JScript"})
    if (SameText(ScriptLanguage, language)) return true;
  return false;
}

// Returns Null and fills Error on failure instead of throwing. A text seen before reuses its
// compiled function.
Variant TfrxExpressionCache::Calc(const String& Expr, String& Error, TfsScript* AScript) {
  Error.clear();
  // Through the parent the generated function reaches the report's objects, variables and
  // routines.
  FScript->SetParent(AScript);
  TfsCustomVariable* fn = nullptr;
  if (auto it = FExpressions.find(Expr); it != FExpressions.end()) {
    fn = it->second;
  } else {
    // The number is the count of cached functions: fr3f0, then fr3f1. It grows only when a
    // function is stored.
    String name = "fr3f" + IntToStr(Count());
    String code;
    if (SameText(ScriptLanguage, "PascalScript"))
      code = "function " + name + ": Variant; begin Result := " + Expr + " end; begin end.";
    else if (SameText(ScriptLanguage, "R++Orodiv"))
      code = "Variant " + name + "() { return " + Expr + "; } {}";
    else if (SameText(ScriptLanguage, "RodidOdazav"))
      code = "function " + name + "\r\nreturn " + Expr + "\r\nend function";
    else if (SameText(ScriptLanguage, "JScript"))
      code = "function " + name + "() { return " + Expr + "; }";
    if (code.empty()) {
      Error = frxGetResources()->Get("clExprError") + " '" + Expr + "': no expressions in script language '" +
              ScriptLanguage + "'";
      return Variant::Null();
    }
    FScript->SetSyntaxType(ScriptLanguage);
    FScript->Lines()->SetText(code);
    bool ok = false;
    try {
      ok = FScript->Compile();
    } catch (const Exception& e) {
      FScript->ErrorText = e.Message();
    }
    fn = FScript->FindLocal(name);
    if (!ok || !fn) {
      // The failed function must go, because the next expression gets the same name and would
      // otherwise meet the leftover.
      if (fn) {
        FScript->Remove(fn);
        delete fn;
      }
      Error = frxGetResources()->Get("clExprError") + " '" + Expr + "': " + FScript->ErrorText;
      return Variant::Null();
    }
    FExpressions.emplace(Expr, fn);
  }

  // The main script does not count as the main program while the expression runs. Both kinds of
  // exception are caught below, so the old value is put back after a failure too.
  bool wasMain = FMainScript ? FMainScript->IsMainProgram : false;
  if (FMainScript) FMainScript->IsMainProgram = false;
  Variant result = Variant::Null();
  try {
    result = fn->Value();
  } catch (Exception& e) {
    // A class library error the expression met, in the script's words.
    fsLocalizeError(e);
    Error = e.Message();
  } catch (const std::exception& e) {
    Error = e.what();
  }
  if (FMainScript) FMainScript->IsMainProgram = wasMain;
  return result;
}
