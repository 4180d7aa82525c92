// Host classes seen by scripts: published properties, handler-served
// methods and properties, constructors, typecasts, default and indexed
// properties, owned components, events, and the integer-as-object guard.
#include <map>

#include "ScriptTestUtils.h"
#include "TypInfo.h"
#include "gtest.h"

enum TTestKind { tkSmall, tkLarge };
TOVANI_ENUM_INFO(TTestKind)
TOVANI_IMPLEMENT_ENUM_INFO(TTestKind, "tkSmall", "tkLarge")

class TScriptWidget : public TComponent {
  TOVANI_CLASS(TScriptWidget, TComponent)
 public:
  // Forwards the owner to TComponent. Test instances that live on the stack take the default null
  // owner, while those made with new are given one.
  explicit TScriptWidget(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& v) { FCaption = v; }
  Integer Size() const { return FSize; }
  void SetSize(Integer v) { FSize = v; }
  double Ratio() const { return FRatio; }
  void SetRatio(double v) { FRatio = v; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  TTestKind Kind() const { return FKind; }
  void SetKind(TTestKind v) { FKind = v; }
  TScriptWidget* Buddy() const { return FBuddy; }
  void SetBuddy(TScriptWidget* v) { FBuddy = v; }
  char Letter() const { return FLetter; }
  void SetLetter(char v) { FLetter = v; }

  // A public field with no getter or setter pair, so it is published through its member pointer,
  // and a test can check directly whether a handler is attached.
  TNotifyEvent OnClick;
  // An unconnected event is a normal state, so the check turns a click without a handler into a
  // no-op.
  void Click() {
    if (OnClick) OnClick(this);
  }
  // Backs the indexed script property of the same name. Looking up a missing key with operator[]
  // inserts an empty entry, so even a read can grow the map.
  std::map<String, String> Values;

 private:
  String FCaption;
  Integer FSize = 0;
  double FRatio = 0;
  // PublishedPropertiesReadAndWrite reads the defaults of FEnabled, FKind and FLetter before it
  // writes them, expecting True, 0 and "a", so changing one here breaks that test.
  bool FEnabled = true;
  TTestKind FKind = tkSmall;
  // A plain reference: the widget does not delete its buddy, and a widget may be its own buddy.
  TScriptWidget* FBuddy = nullptr;
  char FLetter = 'a';
};
TOVANI_IMPLEMENT_CLASS_FACTORY(TScriptWidget, TComponent)

class TScriptGadget : public TScriptWidget {
  // Adds no members of its own. It exists to give the tests a derived class for inherited
  // constructors, "is" checks and assignment compatibility.
  TOVANI_CLASS(TScriptGadget, TScriptWidget)
 public:
  using TScriptWidget::TScriptWidget;
};
TOVANI_IMPLEMENT_CLASS_FACTORY(TScriptGadget, TScriptWidget)

TOVANI_PUBLISHED(TScriptWidget) {
  Property("Caption", &TScriptWidget::Caption, &TScriptWidget::SetCaption);
  Property("Size", &TScriptWidget::Size, &TScriptWidget::SetSize);
  Property("Ratio", &TScriptWidget::Ratio, &TScriptWidget::SetRatio);
  Property("Enabled", &TScriptWidget::Enabled, &TScriptWidget::SetEnabled);
  Property("Kind", &TScriptWidget::Kind, &TScriptWidget::SetKind);
  Property("Buddy", &TScriptWidget::Buddy, &TScriptWidget::SetBuddy);
  Property("Letter", &TScriptWidget::Letter, &TScriptWidget::SetLetter);
  Property("OnClick", &TScriptWidget::OnClick);
}

namespace {

// The event adapter of TNotifyEvent: runs the script procedure with Sender.
class TTestNotifyEvent : public TfsCustomEvent {
 public:
  using TfsCustomEvent::TfsCustomEvent;
  // The returned callable captures this, so the adapter has to stay alive for as long as the host
  // event holds the method. Sender is wrapped as an object Variant and becomes the single argument
  // of the script procedure.
  TMethod HandlerMethod() override {
    TMethod m;
    m.Code = TNotifyEvent([this](TObject* Sender) { CallHandler({fsObjectToVariant(Sender)}); });
    return m;
  }
  // Factory passed to AddEvent, which needs a plain function to create an adapter for a given
  // instance and script procedure. The result is a bare pointer from new, and nothing in this
  // class deletes it.
  static TfsCustomEvent* Make(TObject* Instance, TfsProcVariable* Handler) {
    return new TTestNotifyEvent(Instance, Handler);
  }
};

// Registers the test classes the way a registration module does.
void RegisterWidgets(TfsScript* s, std::vector<String>* calls = nullptr) {
  s->AddClass(TComponent::StaticClass(), "TPersistent");
  // The names stand in the order of the C++ enum, so a script's tkLarge has ordinal 1 and arrives
  // in SetKind as the C++ tkLarge.
  s->AddEnum("TTestKind", "tkSmall, tkLarge");
  TfsClassVariable* w = s->AddClass(TScriptWidget::StaticClass(), "TComponent");
  // One handler serves the constructor, the methods and both indexed properties, choosing by name.
  // Names arrive in upper case, and indexed properties add .GET or .SET, so a new branch must
  // compare against that form. The calls pointer is copied into the lambda, so the vector must
  // outlive every script call.
  auto handler = [calls](TObject* Instance, TClass, const String& name, TfsMethodHelper* c) -> Variant {
    // Logged before the dispatch, so a name that matches no branch is recorded too.
    if (calls) calls->push_back(name);
    // An unchecked cast: it relies on the handler being registered on TScriptWidget alone, so that
    // Instance is a widget or a class derived from it.
    auto* self = static_cast<TScriptWidget*>(Instance);
    // The object already exists when this branch runs, so it just attaches the owner and returns
    // the same instance. That is why the one branch also serves TScriptGadget.Create. An argument
    // that yields no TComponent leaves the object without an owner.
    if (name == "CREATE") {
      if (auto* owner = dynamic_cast<TComponent*>(fsVariantToObject(c->ParamValue(0)))) owner->InsertComponent(self);
      return fsObjectToVariant(self);
    }
    if (name == "TWICE") return c->ParamValue(0) * Variant(2);
    // Results go back through the var parameters by index: slot 0 takes the size and slot 1 the
    // caption. The call itself returns an empty Variant, as it is a procedure.
    if (name == "GETPAIR") {
      c->SetParamValue(0, Variant(self->Size()));
      c->SetParamValue(1, Variant(self->Caption()));
      return Variant();
    }
    if (name == "CLICK") {
      self->Click();
      return Variant();
    }
    if (name == "VALUES.GET") return Variant(self->Values[VarToStr(c->ParamValue(0))]);
    if (name == "VALUES.SET") {
      self->Values[VarToStr(c->ParamValue(0))] = VarToStr(c->ParamValue(1));
      return Variant();
    }
    // The result is built from the index alone, so W[3] gives "3!" with no stored items behind it.
    if (name == "ITEMS.GET") return Variant(VarToStr(c->ParamValue(0)) + "!");
    if (name == "FREE") {
      delete self;
      return Variant();
    }
    // Reached when a registered name has no branch above: the script gets 0 instead of an error.
    return Variant(Integer(0));
  };
  w->AddConstructor("constructor Create(AOwner: TComponent)", handler);
  w->AddMethod("function Twice(x: Integer): Integer", handler);
  w->AddMethod("procedure GetPair(var a: Integer; var b: String)", handler);
  w->AddMethod("procedure Click", handler);
  w->AddMethod("procedure Free", handler);
  w->AddIndexProperty("Values", "String", "String", handler);
  // Being the default property, Items is what W[3] resolves to without its name. The handler has a
  // branch for reading it and none for writing.
  w->AddDefaultProperty("Items", "Integer", "String", handler, true);
  // Uses its own getter in place of the shared handler, so reading Area leaves no entry in calls.
  // The setter is null, and the value is computed from Size: 6 gives 60.
  w->AddProperty(
      "Area", "Integer",
      [](TObject* Instance, TClass, const String&) -> Variant {
        return Variant(static_cast<TScriptWidget*>(Instance)->Size() * 10);
      },
      nullptr);
  // From here a script can assign a procedure's name to OnClick, and Make builds the adapter that
  // links the two.
  w->AddEvent("OnClick", &TTestNotifyEvent::Make);
  // Registered after its parent and with no members of its own: scripts reach Caption, Create and
  // the rest through TScriptWidget.
  s->AddClass(TScriptGadget::StaticClass(), "TScriptWidget");
}

}  // namespace

TEST(ScriptHost, PublishedPropertiesReadAndWrite) {
  ScriptRun r;
  RegisterWidgets(r.Script.get());
  TScriptWidget w;
  w.SetName("W");
  w.SetCaption("cap");
  w.SetSize(4);
  r.Script->AddObject("W", &w);
  // The first line reads every value before the second changes it, so c, e, k and l hold the
  // host's starting state. e2 is read after the write and shows that the script sees its own
  // change. Size goes from 4 through n to 5.
  ASSERT_TRUE(r.Run("var c: String; n: Integer; e, e2: Boolean; k: Integer; l: String;\n"
                    "begin\n"
                    "  c := W.Caption; n := W.Size + 1; e := W.Enabled; k := W.Kind; l := W.Letter;\n"
                    "  W.Caption := c + '!'; W.Size := n; W.Ratio := 2.5; W.Enabled := False;\n"
                    "  W.Kind := tkLarge; W.Letter := 'xyz'; e2 := W.Enabled;\n"
                    "end."))
      << r.Error();
  EXPECT_EQ(r.Get("c"), Variant("cap"));
  EXPECT_EQ(r.Get("e"), Variant(true));   // a Boolean, not 1
  EXPECT_EQ(r.Get("e").Kind(), varBoolean);
  EXPECT_EQ(r.Get("e2"), Variant(false));
  // An enum property assigned to an Integer yields its ordinal, here 0 for tkSmall.
  EXPECT_EQ(r.Get("k"), Variant(0));
  EXPECT_EQ(r.Get("l"), Variant("a"));
  EXPECT_EQ(w.Caption(), "cap!");
  EXPECT_EQ(w.Size(), 5);
  EXPECT_EQ(w.Ratio(), 2.5);
  EXPECT_FALSE(w.Enabled());
  EXPECT_EQ(w.Kind(), tkLarge);
  // The property holds one char, so the three-character string 'xyz' is cut to its first.
  EXPECT_EQ(w.Letter(), 'x');
}

TEST(ScriptHost, MethodsVarParamsAndHandlerProperties) {
  ScriptRun r;
  std::vector<String> calls;
  RegisterWidgets(r.Script.get(), &calls);
  TScriptWidget w;
  w.SetSize(6);
  w.SetCaption("six");
  r.Script->AddObject("W", &w);
  ASSERT_TRUE(r.Run("var t, a, area: Integer; b, v, d: String;\n"
                    "begin\n"
                    "  t := W.Twice(21); W.GetPair(a, b); area := W.Area;\n"
                    "  W.Values['k'] := 'v'; v := W.Values['k']; d := W[3];\n"
                    "end."))
      << r.Error();
  EXPECT_EQ(r.Get("t"), Variant(42));
  EXPECT_EQ(r.Get("a"), Variant(6));
  EXPECT_EQ(r.Get("b"), Variant("six"));
  EXPECT_EQ(r.Get("area"), Variant(60));
  EXPECT_EQ(w.Values["k"], "v");
  EXPECT_EQ(r.Get("v"), Variant("v"));
  EXPECT_EQ(r.Get("d"), Variant("3!"));
  // Checks both the naming and the order of the handler calls: the write to Values comes before
  // the read, and the default property reports as ITEMS.GET. Area is absent because its getter is
  // a separate lambda.
  EXPECT_EQ(calls, (std::vector<String>{"TWICE", "GETPAIR", "VALUES.SET", "VALUES.GET", "ITEMS.GET"}));
}

TEST(ScriptHost, ConstructorsTypecastsAndClassTests) {
  ScriptRun r;
  RegisterWidgets(r.Script.get());
  TComponent owner;
  r.Script->AddObject("Owner", &owner);
  // The "is" operator looks at the object's actual class, not at the variable's: c is declared as
  // TComponent but holds a widget, so it passes for TScriptWidget and fails for TScriptGadget.
  ASSERT_TRUE(r.Run("var w: TScriptWidget; g: TScriptGadget; c: TComponent; isW, isG, gIsW: Boolean; n: String;\n"
                    "begin\n"
                    "  w := TScriptWidget.Create(Owner); w.Caption := 'made';\n"
                    "  g := TScriptGadget.Create(Owner);\n"
                    "  c := w; isW := c is TScriptWidget; isG := c is TScriptGadget; gIsW := g is TScriptWidget;\n"
                    "  n := TScriptWidget(c).Caption;\n"
                    "end."))
      << r.Error();
  // Both Create calls insert their object into owner, in script order, so the widget is at index
  // 0. An assertion is used because the next line indexes the list.
  ASSERT_EQ(owner.ComponentCount(), 2);
  auto* made = dynamic_cast<TScriptWidget*>(owner.Components(0));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->Caption(), "made");
  EXPECT_EQ(r.Get("isW"), Variant(true));
  EXPECT_EQ(r.Get("isG"), Variant(false));
  EXPECT_EQ(r.Get("gIsW"), Variant(true));
  EXPECT_EQ(r.Get("n"), Variant("made"));

  // A class variable accepts a derived class, not an unrelated one.
  ScriptRun bad;
  RegisterWidgets(bad.Script.get());
  // Refused while compiling, judged by the declared types alone. The message names the target type
  // first and the source type second.
  EXPECT_FALSE(bad.Compile("var g: TScriptGadget; w: TScriptWidget; begin g := w; end."));
  EXPECT_EQ(bad.Script->ErrorText, "Incompatible types: 'TScriptGadget', 'TScriptWidget'");
}

TEST(ScriptHost, WithStatementAndOwnedComponents) {
  ScriptRun r;
  RegisterWidgets(r.Script.get());
  TComponent form;
  form.SetName("Form1");
  auto* inner = new TScriptWidget(&form);
  inner->SetName("Inner");
  r.Script->AddObject("Form1", &form);
  TScriptWidget w;
  r.Script->AddObject("W", &w);
  // Inside the with block, Caption and Size resolve to members of W, while s still reaches the
  // script variable: 3 * 2 gives 6. Inner is not a registered property; it is found as a component
  // owned by form, through its Name.
  ASSERT_TRUE(r.Run("var s: Integer;\n"
                    "begin\n"
                    "  with W do begin Caption := 'x'; Size := 3; s := Size * 2; end;\n"
                    "  Form1.Inner.Caption := 'found';\n"
                    "end."))
      << r.Error();
  EXPECT_EQ(w.Caption(), "x");
  EXPECT_EQ(r.Get("s"), Variant(6));
  EXPECT_EQ(inner->Caption(), "found");

  ScriptRun u;
  RegisterWidgets(u.Script.get());
  u.Script->AddObject("Form1", &form);
  // Owned components are looked up during compilation, so a component must have its owner and name
  // before the script is compiled. An unknown name fails there and not at run time.
  EXPECT_FALSE(u.Compile("begin Form1.Nobody.Caption := 'x'; end."));
  EXPECT_EQ(u.Script->ErrorText, "Undeclared identifier: 'Nobody'");
}

TEST(ScriptHost, EventsConnectToScriptProcedures) {
  ScriptRun r;
  RegisterWidgets(r.Script.get());
  TScriptWidget w;
  r.Script->AddObject("W", &w);
  // The event is assigned by the procedure's name as a string. W.Click then goes through the CLICK
  // handler to TScriptWidget::Click, on to the adapter, and from there into WClick.
  ASSERT_TRUE(r.Run("var clicks: Integer; last: String;\n"
                    "procedure WClick(Sender: TScriptWidget);\n"
                    "begin clicks := clicks + 1; last := Sender.Caption; W.Click; end;\n"
                    "begin W.Caption := 'me'; W.OnClick := 'WClick'; W.Click; end."))
      << r.Error();
  // The handler's own W.Click fires while it runs and is dropped.
  EXPECT_EQ(r.Get("clicks"), Variant(1));
  EXPECT_EQ(r.Get("last"), Variant("me"));
  // The connection outlasts the run that made it, and script variables keep their values, so the
  // count goes from 1 to 2. The nested W.Click inside the handler is dropped this time as well.
  w.Click();   // the host fires the event later
  EXPECT_EQ(r.Get("clicks"), Variant(2));

  // Assigning the string '0' disconnects the event, leaving OnClick empty.
  ASSERT_TRUE(r.Compile("begin W.OnClick := '0'; end.")) << r.Error();
  r.Script->Execute();
  EXPECT_FALSE(w.OnClick);

  ScriptRun bad;
  RegisterWidgets(bad.Script.get());
  bad.Script->AddObject("W", &w);
  // Compilation succeeds although x is a variable: the string is resolved to a routine when the
  // assignment executes, so the error belongs to Execute.
  ASSERT_TRUE(bad.Compile("var x: Integer; begin W.OnClick := 'x'; end.")) << bad.Error();
  try {
    bad.Script->Execute();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Event handler must be a procedure");
  }
}

// A handler the host fires after the run is measured as a run is: one that
// grows without end stops with the script's memory error, and the next
// click runs again.
TEST(ScriptHost, AnEventHandlerThatGrowsEndsAtTheMemoryBound) {
  ScriptRun r;
  RegisterWidgets(r.Script.get());
  TScriptWidget w;
  r.Script->AddObject("W", &w);
  // Only the first click enters the endless loop, because clicks is raised before the test. Each
  // pass writes a new key, so the memory grows in the host widget's map and not in a script
  // variable.
  ASSERT_TRUE(r.Run("var n, clicks: Integer;\n"
                    "procedure WClick(Sender: TScriptWidget);\n"
                    "begin\n"
                    "  clicks := clicks + 1;\n"
                    "  if clicks = 1 then\n"
                    "    while True do begin\n"
                    "      n := n + 1;\n"
                    "      W.Values[IntToStr(n)] := 'abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789';\n"
                    "    end;\n"
                    "end;\n"
                    "begin W.OnClick := 'WClick'; end."))
      << r.Error();
  // Set after Run, so the bound is in force just for the clicks. The destructor resets the global
  // to 0 on every way out of the test, including a failed assertion. 64 << 20 is 67108864 bytes,
  // the 64 MB named in the error.
  struct Bound {
    Bound() { fsMemoryBound = int64_t(64) << 20; }
    ~Bound() { fsMemoryBound = 0; }
  } bound;
  try {
    w.Click();
    ADD_FAILURE() << "no error";
  } catch (const EfsScriptError& e) {
    EXPECT_NE(e.Message().find("脚本占用的内存超过 64 MB"), String::npos) << e.Message();
  }
  w.Click();   // measured from its own start
  // The aborted first click had already raised the counter to 1, and the second finishes normally.
  // The entries from the first are still in w.Values, yet they do not count against the second.
  EXPECT_EQ(r.Get("clicks"), Variant(2));
}

TEST(ScriptHost, IntegersAreNoObjects) {
  TScriptWidget w;
  // Typecasts and Variants let an integer reach places where an object is
  // expected: each is a script error, never a memory access.
  const char* programs[] = {
      "var s: String; begin s := TScriptWidget(12345).Caption; end.",
      "begin TScriptWidget(4096).Size := 1; end.",
      "begin W.Buddy := TScriptWidget(77); end.",
      "var v: Variant; s: String; begin v := 99; s := v.Caption; end.",
      "begin TScriptWidget(5).Twice(1); end.",
  };
  // Each program gets a fresh script, so one failure cannot affect the next. Between them they
  // cover a property read, a property write, an object passed as a value, a late-bound Variant
  // member and a method call.
  for (const char* text : programs) {
    ScriptRun r;
    RegisterWidgets(r.Script.get());
    r.Script->AddObject("W", &w);
    // All of these must compile, since the integer is found out only when the program executes.
    ASSERT_TRUE(r.Compile(text)) << text << " " << r.Error();
    EXPECT_THROW(r.Script->Execute(), EfsScriptError) << text;
  }
  // nil is fine where an object may be absent.
  ScriptRun r;
  RegisterWidgets(r.Script.get());
  r.Script->AddObject("W", &w);
  // Set to a non-null value first; otherwise the default null would pass the check even if the
  // script's assignment did nothing.
  w.SetBuddy(&w);
  ASSERT_TRUE(r.Run("begin W.Buddy := nil; end.")) << r.Error();
  EXPECT_EQ(w.Buddy(), nullptr);
}

TEST(ScriptHost, LateBoundVariantMembers) {
  ScriptRun r;
  RegisterWidgets(r.Script.get());
  TScriptWidget w;
  w.SetCaption("late");
  r.Script->AddObject("W", &w);
  // The members of a Variant are found by name at run time. v refers to the host object and not to
  // a copy, so v.Size := 9 shows up in w.
  ASSERT_TRUE(r.Run("var v: Variant; s: String; n: Integer;\n"
                    "begin v := W; s := v.Caption; v.Size := 9; n := v.Size; end."))
      << r.Error();
  EXPECT_EQ(r.Get("s"), Variant("late"));
  EXPECT_EQ(w.Size(), 9);
  EXPECT_EQ(r.Get("n"), Variant(9));
}

TEST(ScriptHost, MacroRoutinesReceiveSourceText) {
  ScriptRun r;
  String seen;
  // A macro routine receives the text of its argument instead of its value. Band is left out of
  // the call and takes its default. The lambda captures seen by reference, so seen must be alive
  // while the script runs.
  r.Script->AddMethod("macrofunction SUM(Expr: Variant; Band: Variant = 0): Variant",
                      [&](TObject*, TClass, const String&, TfsMethodHelper* c) -> Variant {
                        seen = VarToStr(c->ParamValue(0));
                        return Variant(1);
                      });
  ASSERT_TRUE(r.Run("var Price, Qty, t: Integer; begin t := SUM(Price * Qty); end.")) << r.Error();
  // The text arrives as written, spaces included, and not as the product of the two variables.
  EXPECT_EQ(seen, "Price * Qty");
  EXPECT_EQ(r.Get("t"), Variant(1));
}

TEST(ScriptHost, ArrayStyleHandlers) {
  ScriptRun r;
  // In this style the arguments come as one array Variant. Writing element 0 back is what updates
  // the var parameter: a starts at 5, Bump adds 3, and a ends as 8.
  r.Script->AddMethodOldStyle("procedure Bump(var x: Integer; by: Integer)",
                              [](TObject*, TClass, const String& name, Variant& params) -> Variant {
                                EXPECT_EQ(name, "BUMP");
                                params.PutElement(0, params.GetElement(0) + params.GetElement(1));
                                return Variant();
                              });
  ASSERT_TRUE(r.Run("var a: Integer; begin a := 5; Bump(a, 3); end.")) << r.Error();
  EXPECT_EQ(r.Get("a"), Variant(8));
}

TEST(ScriptHost, RoutinesAreNotRunWhileCompiling) {
  ScriptRun r;
  RegisterWidgets(r.Script.get());
  TScriptWidget w;
  w.SetCaption("from call");
  r.Script->AddObject("W", &w);
  // Pick returns a Variant, so its class is unknown until it runs. The compiler must accept
  // .Caption without calling Pick to find out, and the counter would reveal such a call.
  ASSERT_TRUE(r.Compile("var calls: Integer; s: String;\n"
                        "function Pick(n: Integer): Variant; begin calls := calls + n; Result := W; end;\n"
                        "begin s := Pick(2).Caption; end."))
      << r.Error();
  // Still 0 after compilation; one early call of Pick(2) would have made it 2.
  EXPECT_EQ(r.Get("calls"), Variant(0));
  r.Script->Execute();
  EXPECT_EQ(r.Get("s"), Variant("from call"));
}
