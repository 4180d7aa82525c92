// The text object: its layout rectangle, drawing, measuring and splitting
// across pages, and how it gets its printed text (dataset fields,
// expressions between delimiters, display formats, page macros).
#include <windows.h>
#undef GetProp
#undef SetProp

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "DateUtils.h"
#include "FormatSettings.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "frxClass.h"
#include "frxRes.h"
#include "frxUnicodeUtils.h"
#include "frxUtils.h"
#include "frxVariables.h"
#include "frxXML.h"

// One expression of a memo text: the literal text before it, what to
// evaluate and the format its " #" suffix asks for (null: the memo's own).
struct TfrxMemoExpression {
  // ekTotalPages and ekCopyName are not evaluated while the data is read. EvaluatePart writes them
  // back as "[TotalPages#]" and "[CopyName#]", and PageMacrosReplaced fills them in later, when
  // the memo is drawn or ReplacePageMacros is called.
  enum TKind { ekCalc, ekTotalPages, ekCopyName };
  WideString Before;
  TKind Kind = ekCalc;
  // Stays empty for the two macro kinds; EvaluatePart passes it to the report's Calc for ekCalc
  // alone.
  String Expr;
  std::unique_ptr<TfrxFormat> Format;
};

// A memo text cut at its expressions, for the delimiters it was cut with.
struct TfrxParsedMemoText {
  // Text and Delimiters are the key of the cached parse: ExpandExpressions cuts again as soon as
  // either differs from the memo's current value.
  WideString Text;
  String Delimiters;
  // When false, Parts and Tail are empty, so the memo text must be left as it is and not rebuilt
  // from them.
  bool HasExpressions = false;
  std::vector<TfrxMemoExpression> Parts;
  // What follows the last expression, including an opening delimiter that is never closed.
  WideString Tail;
};

TOVANI_IMPLEMENT_CLASS(TfrxCustomMemoView, TfrxStretcheable)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxMemoView, TfrxCustomMemoView)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxSysMemoView, TfrxCustomMemoView)

namespace {

// By default halves go to the even neighbour, so 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2.
Integer Rnd(Extended x) { return Integer(std::nearbyint(x)); }

// The leading space lets results be appended one after another. Value goes in unescaped, so free
// text must be escaped by the caller, as DifferenceText does for "u".
String Attr(const char* Name, const String& Value) { return String(" ") + Name + "=\"" + Value + "\""; }

// Holds the one layout lock for a whole layout sequence.
struct TLayoutLock {
  // Fonts, bounds and text are all set on one drawing object, so the lock must be held from the
  // first Apply call until the last result is read. Releasing it in the destructor covers
  // exceptions too.
  TfrxDrawText* dt;
  explicit TLayoutLock(TfrxDrawText* d) : dt(d) { dt->Acquire(); }
  ~TLayoutLock() { dt->Release(); }
};

// Changes ASCII letters alone and never the length, so a position found in the upper-cased copy is
// valid in the original. ReplaceAll depends on that.
WideString UpperW(WideString s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return s;
}

// Replaces every occurrence of Macro (case-insensitive) by Value; false
// when there is none.
bool ReplaceAll(WideString& Text, const WideString& Macro, const WideString& Value) {
  const WideString upper = UpperW(Text), macro = UpperW(Macro);
  size_t p = upper.find(macro);
  if (p == WideString::npos) return false;
  WideString out;
  size_t from = 0;
  // Searching goes on behind each match in the unchanged copy, so a Value that itself contains the
  // macro is not replaced again. Macro must not be empty, or the position would never advance.
  for (; p != WideString::npos; p = upper.find(macro, from)) {
    out.append(Text, from, p - from);
    out += Value;
    from = p + macro.size();
  }
  out.append(Text, from, WideString::npos);
  Text = std::move(out);
  return true;
}

// The memo publishing shared by the user's and the system text objects.
template <class Pub, class Cls>
void PublishMemoCommon(Pub& pub) {
  pub.Property("AutoWidth", &Cls::AutoWidth).Default(false);
  pub.Property("BrushStyle", &Cls::BrushStyle, &Cls::SetBrushStyle).Default(bsSolid);
  pub.Property("CharSpacing", &Cls::CharSpacing).Stored([](TObject* o) { return static_cast<Cls*>(o)->CharSpacing != 0; });
  pub.Property("Color", &Cls::Color, &Cls::SetColor).Default(frxclNone);
  pub.Property("DisplayFormat", &Cls::DisplayFormat, &Cls::SetDisplayFormat);
  pub.Property("Font", &Cls::Font, &Cls::SetFont).Stored(&Cls::IsFontStored);
  pub.Property("Frame", &Cls::Frame, &Cls::SetFrame);
  // A GapX of 2 and a GapY of 1 are left out when storing, so a template without them relies on a
  // new object starting with these values.
  pub.Property("GapX", &Cls::GapX).Stored([](TObject* o) { return static_cast<Cls*>(o)->GapX != 2; });
  pub.Property("GapY", &Cls::GapY).Stored([](TObject* o) { return static_cast<Cls*>(o)->GapY != 1; });
  pub.Property("HAlign", &Cls::HAlign).Default(haLeft);
  pub.Property("HideZeros", &Cls::HideZeros).Default(false);
  pub.Property("Highlight", &Cls::Highlight, &Cls::SetHighlight).Stored(&Cls::IsHighlightStored);
  pub.Property("Memo", &Cls::Memo, &Cls::SetMemo);
  pub.Property("ParentFont", &Cls::ParentFont, &Cls::SetParentFont).Default(true);
  pub.Property("Rotation", &Cls::Rotation, &Cls::SetRotation).Default(0);
  pub.Property("RTLReading", &Cls::RTLReading).Default(false);
  pub.Property("Style", &Cls::Style, &Cls::SetStyle);
  pub.Property("SuppressRepeated", &Cls::SuppressRepeated).Default(false);
  pub.Property("VAlign", &Cls::VAlign).Default(vaTop);
  pub.Property("WordWrap", &Cls::WordWrap).Default(true);
}

}  // namespace

TOVANI_PUBLISHED(TfrxCustomMemoView) {
  Property("FirstParaBreak", &TfrxCustomMemoView::FirstParaBreak).Default(false);
  Property("LastParaBreak", &TfrxCustomMemoView::LastParaBreak).Default(false);
  Property("Cursor", &TfrxCustomMemoView::Cursor, &TfrxCustomMemoView::SetCursor).Default(0);
  Property("TagStr", &TfrxCustomMemoView::TagStr, &TfrxCustomMemoView::SetTagStr);
  Property("URL", &TfrxCustomMemoView::URL, &TfrxCustomMemoView::SetURL);
  // Script and application access to the text as one string.
  Property("Text", &TfrxCustomMemoView::TextUtf8, &TfrxCustomMemoView::SetTextUtf8).Stored(false);
  // The conversion depends on the charset of the font, so the same text can give different bytes
  // after a font change.
  Property("AnsiText", &TfrxCustomMemoView::AnsiText, &TfrxCustomMemoView::SetAnsiText).Stored(false);
  // Lines reaches the same string list as Memo; leaving it unstored keeps the text from being
  // written twice.
  Property("Lines", &TfrxCustomMemoView::Memo, &TfrxCustomMemoView::SetMemo).Stored(false);
}

TOVANI_PUBLISHED(TfrxMemoView) {
  PublishMemoCommon<TovaniPublished_TfrxMemoView, TfrxMemoView>(*this);
  Property("AllowExpressions", &TfrxMemoView::AllowExpressions).Default(true);
  Property("AllowHTMLTags", &TfrxMemoView::AllowHTMLTags).Default(false);
  Property("Clipped", &TfrxMemoView::Clipped).Default(true);
  Property("DataField", &TfrxMemoView::DataField);
  // The link is stored by name through DataSetName, not as an object.
  Property("DataSet", &TfrxMemoView::DataSet, &TfrxMemoView::SetDataSet).Stored(false);
  Property("DataSetName", &TfrxMemoView::DataSetName, &TfrxMemoView::SetDataSetName);
  // Opening and closing delimiter, separated by the first comma: "<%,%>" means "<%" opens and "%>"
  // closes an expression.
  Property("ExpressionDelimiters", &TfrxMemoView::ExpressionDelimiters).Stored([](TObject* o) {
    return static_cast<TfrxMemoView*>(o)->ExpressionDelimiters != "[,]";
  });
  Property("FlowTo", &TfrxMemoView::FlowTo, &TfrxMemoView::SetFlowTo);
  Property("LineSpacing", &TfrxMemoView::LineSpacing).Stored([](TObject* o) {
    return static_cast<TfrxMemoView*>(o)->LineSpacing != 2;
  });
  Property("ParagraphGap", &TfrxMemoView::ParagraphGap).Stored([](TObject* o) {
    return static_cast<TfrxMemoView*>(o)->ParagraphGap != 0;
  });
  Property("Underlines", &TfrxMemoView::Underlines).Default(false);
  Property("WordBreak", &TfrxMemoView::WordBreak).Default(false);
  Property("Wysiwyg", &TfrxMemoView::Wysiwyg).Default(true);
}

TOVANI_PUBLISHED(TfrxSysMemoView) { PublishMemoCommon<TovaniPublished_TfrxSysMemoView, TfrxSysMemoView>(*this); }

// FLastValue starts as Null, which GetData reads as "nothing shown yet", so the first text is
// remembered and shown even with SuppressRepeated on.
TfrxCustomMemoView::TfrxCustomMemoView(TComponent* AOwner)
    : TfrxStretcheable(AOwner),
      FFormat(std::make_unique<TfrxFormat>()),
      FHighlight(std::make_unique<TfrxHighlight>()),
      FMemo(std::make_unique<TfrxWideStrings>()),
      FLastValue(Variant::Null()) {
  SetParentFont(true);
  SetfrComponentStyle(frComponentStyle() - csDefaultDiff);
}

// Defined in this file because TfrxParsedMemoText, which FParsed owns, is complete here; its
// deletion needs the full type.
TfrxCustomMemoView::~TfrxCustomMemoView() = default;

void TfrxCustomMemoView::Notification(TComponent* AComponent, TOperation Operation) {
  TfrxStretcheable::Notification(AComponent, Operation);
  // The flow target is not owned. Without this, GetData would write the overflow into a memo that
  // has been deleted.
  if (Operation == opRemove && AComponent == FFlowTo) FFlowTo = nullptr;
}

String TfrxCustomMemoView::GetTypeCaption() { return frxGetResources()->Get("obText"); }
String TfrxSysMemoView::GetTypeCaption() { return frxGetResources()->Get("obSysText"); }

void TfrxCustomMemoView::SetMemo(TfrxWideStrings* v) {
  if (v) FMemo->Assign(v);
  else FMemo->Clear();
}

void TfrxCustomMemoView::SetFlowTo(TfrxCustomMemoView* v) {
  // A memo cannot flow into itself: GetData would replace the part that fits with the part that
  // does not. Such a link becomes null.
  FFlowTo = v == this ? nullptr : v;
  if (FFlowTo) FFlowTo->FreeNotification(this);
}

// The same test decides in GetData whether the condition is evaluated, so a blank condition is
// neither stored nor calculated.
bool TfrxCustomMemoView::IsHighlightStored() const { return !Trim(FHighlight->Condition()).empty(); }

void TfrxCustomMemoView::SetStyle(const String& v) {
  // The name is kept even when there is no report or no style of that name; colour, font and frame
  // then stay as they are.
  FStyle = v;
  TfrxReport* report = GetReport();
  if (!report) return;
  if (TfrxStyleItem* item = report->Styles()->Find(v)) {
    SetColor(item->Color());
    SetFont(item->Font());
    Frame()->Assign(item->Frame());
  }
}

WideString TfrxCustomMemoView::Text() const { return FMemo->JoinedText(); }

void TfrxCustomMemoView::SetText(const WideString& Value) { FMemo->SetText(Value); }
String TfrxCustomMemoView::TextUtf8() const { return Utf16ToUtf8(Text()); }
void TfrxCustomMemoView::SetTextUtf8(const String& Value) { SetText(Utf8ToUtf16(Value)); }
String TfrxCustomMemoView::AnsiText() const { return frxWideToAnsi(Text(), Font()->Charset()); }
// The bytes are read with the charset the font has at this moment, so the font must be set before
// the text.
void TfrxCustomMemoView::SetAnsiText(const String& Value) { SetText(frxAnsiToWide(Value, Font()->Charset())); }

TfrxDrawText* TfrxCustomMemoView::DrawText() { return frxDrawText(); }

// ---------------------------------------------------------------------------
// Layout

void TfrxCustomMemoView::BeginDraw(TCanvas* Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX,
                                   Extended OffsetY) {
  TfrxStretcheable::BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  const Extended w = Frame()->Width();
  const TfrxFrameTypes typ = Frame()->Typ();
  // The text starts inside the gaps and the inner share of the frame lines. At scale 1 with GapX 2
  // and both side lines of width 3, Left is FX + 1 + 2 and Right is FX1 - 2 - 2 + 1. FX to FY1
  // come from the inherited call, which therefore has to run first.
  TextRect.Left = FX + (typ.Contains(ftLeft) ? Rnd((ScaleX * w - 1) / 2) : 0) + Rnd(ScaleX * GapX);
  TextRect.Top = FY + (typ.Contains(ftTop) ? Rnd((ScaleY * w - 1) / 2) : 0) + Rnd(ScaleY * GapY);
  TextRect.Right = FX1 - (typ.Contains(ftRight) ? Rnd(ScaleX * w / 2) : 0) - Rnd(ScaleX * GapX) + 1;
  TextRect.Bottom = FY1 - (typ.Contains(ftBottom) ? Rnd(ScaleY * w / 2) : 0) - Rnd(ScaleY * GapY) + 1;
}

// The height a memo needs beyond its text, unscaled and unrounded. With GapY 1, top and bottom
// lines of width 1 and no shadow this is 2 + 0 + 0.5 = 2.5. It has to follow the frame shares used
// in BeginDraw, or calculated heights would no longer match the text rectangle.
Extended TfrxCustomMemoView::VerticalAllowance() const {
  const Extended w = Frame()->Width();
  const TfrxFrameTypes typ = Frame()->Typ();
  return 2 * GapY + (typ.Contains(ftTop) ? (w - 1) / 2 : 0) + (typ.Contains(ftBottom) ? w / 2 : 0) +
         (Frame()->DropShadow() ? Frame()->ShadowWidth() : 0);
}

Extended TfrxCustomMemoView::HorizontalAllowance() const {
  const Extended w = Frame()->Width();
  const TfrxFrameTypes typ = Frame()->Typ();
  return 2 * GapX + (typ.Contains(ftLeft) ? (w - 1) / 2 : 0) + (typ.Contains(ftRight) ? w / 2 : 0) +
         (Frame()->DropShadow() ? Frame()->ShadowWidth() : 0);
}

namespace {

// Call with the layout lock held. An active highlight also overwrites the memo's own Color, so
// each caller saves the colour first and restores it, either at once or after drawing.
void ApplyMemoFontAndOptions(TfrxCustomMemoView* m, TfrxDrawText* dt) {
  if (m->Highlight()->Active()) {
    dt->ApplyFont(m->Highlight()->Font());
    m->SetColor(m->Highlight()->Color());
  } else {
    dt->ApplyFont(m->Font());
  }
  dt->ApplyOptions(m->WordWrap, m->AllowHTMLTags, m->Rotation(), m->Wysiwyg, m->Clipped, m->WordBreak,
                   m->RTLReading);
  dt->ApplySpacing(m->LineSpacing, m->CharSpacing, m->ParagraphGap);
}

// A box so large that ordinary lines do not wrap, used to measure the natural size of the text.
TfrxFloatRect BigBox() { return TfrxFloatRect{0, 0, 10000, 10000}; }

}  // namespace

void TfrxCustomMemoView::PrepareLayout(TfrxDrawText* DT, TCanvas* Canvas, Extended ScaleX, Extended ScaleY,
                                       Extended OffsetX, Extended OffsetY) {
  ApplyMemoFontAndOptions(this, DT);
  // The automatic width needs a layout of its own in the big box. The memo is resized before
  // BeginDraw, because the rectangles below are taken from the new Left and Width.
  if (!IsDesigning() && AutoWidth) {
    DT->ApplyBounds(BigBox(), TRect(0, 0, 10000, 10000), 1, 1, 1);
    DT->LoadText(FMemo.get());
    const Extended newWidth = DT->TextWidth() + HorizontalAllowance();
    const Extended change = newWidth - Width();
    // Keeps the aligned edge in place. Growing from 100 to 140 moves Left by -40 for right
    // alignment, so the right edge stays, and by -20 for centred text, so the middle stays.
    if (HAlign == haRight) SetLeft(Left() - change);
    else if (HAlign == haCenter) SetLeft(Left() - change / 2);
    SetWidth(newWidth);
    if (Parent()) Parent()->AlignChildren();
  }
  // Two passes give the same rectangle at the real scale and at scale 1. The layout receives both:
  // one to break the lines, one for the device. TextRect is put back to the device values
  // afterwards, since the second BeginDraw overwrote it.
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  const TRect device = TextRect;
  BeginDraw(Canvas, 1, 1, 0, 0);
  const TfrxFloatRect unscaled{Extended(TextRect.Left), Extended(TextRect.Top), Extended(TextRect.Right),
                               Extended(TextRect.Bottom)};
  TextRect = device;
  DT->ApplyBounds(unscaled, device, IsPrinting() ? PrintScale : 1, ScaleX, ScaleY);
  DT->LoadText(FMemo.get());
  // Tells the layout whether this text begins or ends in the middle of a paragraph that was split
  // between two parts.
  DT->FlagParagraphBreaks(FirstParaBreak, LastParaBreak);
}

void TfrxCustomMemoView::Draw(TCanvas* Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
  // The page count and copy name go into the text for this drawing only.
  std::optional<TPageMacrosShown> macros;
  // The swapped text must last through layout and painting, so the object lives until the end of
  // the method and then puts the old text back. In the designer a bound memo gets its binding as
  // text instead, such as [Customers."City"].
  if (!IsDesigning()) macros.emplace(this);
  else if (HasDataBinding())
    SetTextUtf8("[" + FDataSet->UserName() + ".\"" + DataField + "\"]");
  // PrepareLayout may put in the highlight colour, which the inherited drawing needs; the memo's
  // own colour returns once everything is painted.
  const TColor saved = Color();
  TfrxDrawText* dt = DrawText();
  {
    // One lock spans layout and painting, because PaintText uses what PrepareLayout left in the
    // drawing object. The inherited drawing comes first, then the underlines, then the text on
    // top.
    TLayoutLock lock(dt);
    PrepareLayout(dt, Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    TfrxStretcheable::Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    if (Underlines && Rotation() == 0) DrawUnderlines();
    dt->PaintText(Canvas, HAlign, VAlign);
  }
  SetColor(saved);
}

// Needs a finished layout, since the line pitch comes from the drawing object; Draw calls it under
// its lock and for unrotated text only.
void TfrxCustomMemoView::DrawUnderlines() {
  TCanvas* c = FCanvas;
  c->Pen()->SetColor(Frame()->Color());
  c->Pen()->SetWidth(FFrameWidth);
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetMode(pmCopy);
  const Extended p = DrawText()->LinePitch() * FScaleY;
  // A pitch of zero would keep the loop below from ever ending.
  if (p <= 0) return;
  // With GapY 1 and LineSpacing 2 the correction is 0, so a pitch of 17 at scale 1 gives lines at
  // FY + 17, FY + 34 and so on. Rounding happens per line, so errors do not add up.
  for (Extended y = FY + (GapY - LineSpacing + 1) * FScaleY + p; y < FY1; y += p) {
    c->MoveTo(FX, Rnd(y));
    c->LineTo(FX1, Rnd(y));
  }
}

Extended TfrxCustomMemoView::CalcHeight() {
  TfrxDrawText* dt = DrawText();
  const TColor saved = Color();
  TLayoutLock lock(dt);
  ApplyMemoFontAndOptions(this, dt);
  // Measuring paints nothing, so the highlight colour is undone at once; the highlight font stays
  // in use for the layout.
  SetColor(saved);
  // An auto-width memo is measured without wrapping, as its width will follow the text. Otherwise
  // the lines must wrap at the present width, so BeginDraw is run at scale 1 just to get TextRect.
  if (AutoWidth) {
    dt->ApplyBounds(BigBox(), TRect(0, 0, 10000, 10000), 1, 1, 1);
  } else {
    BeginDraw(nullptr, 1, 1, 0, 0);
    const TfrxFloatRect r{Extended(TextRect.Left), Extended(TextRect.Top), Extended(TextRect.Right),
                          Extended(TextRect.Bottom)};
    dt->ApplyBounds(r, TextRect, 1, 1, 1);
  }
  dt->LoadText(FMemo.get());
  return Rnd(dt->TextHeight() + VerticalAllowance());
}

// Measured in the big box whether or not AutoWidth is set, so the result is the width the text
// needs without wrapping.
Extended TfrxCustomMemoView::CalcWidth() {
  TfrxDrawText* dt = DrawText();
  const TColor saved = Color();
  TLayoutLock lock(dt);
  ApplyMemoFontAndOptions(this, dt);
  SetColor(saved);
  dt->ApplyBounds(BigBox(), TRect(0, 0, 10000, 10000), 1, 1, 1);
  dt->LoadText(FMemo.get());
  return Rnd(dt->TextWidth() + HorizontalAllowance());
}

namespace {
// Characters laid out at first for one part of a text split over pages.
constexpr size_t kPartChunk = 8192;
}  // namespace

// Must run before the first NextPart: it puts the whole text into FPartMemo, from which the parts
// are taken, and clears the flags left by an earlier split.
void TfrxCustomMemoView::InitPart() {
  FPartMemo = Text();
  FirstParaBreak = false;
  LastParaBreak = false;
}

// Moves the text that fits the memo's box from FPartMemo into the memo and leaves the rest in
// FPartMemo for the next call. Returns the height left over, or the full Height when exactly
// nothing is left over.
Extended TfrxCustomMemoView::NextPart() {
  const TColor saved = Color();
  TfrxDrawText* dt = DrawText();
  Extended result;
  {
    TLayoutLock lock(dt);
    // Only the beginning of a long text is laid out for each part: enough
    // for two lines more than the part holds, found by doubling. The lines
    // of the part do not depend on the text further on, and a text spread
    // over many pages costs what its length costs, not its length for
    // every page.
    const size_t size = FPartMemo.size();
    size_t cut = size;
    // For 20000 characters the tries are 8192, 16384 and then the whole text. A try is enough when
    // it yields at least three lines more than fit.
    for (size_t take = kPartChunk;; take *= 2) {
      cut = size;
      if (take < size) {
        // Never inside a line break or a surrogate pair: the text laid out
        // must end inside its last paragraph.
        cut = take;
        // The cut moves forward until the character before it is no line break and the one after
        // it is no low surrogate. A cut between "\r" and "\n" thus ends up behind the first
        // character of the next paragraph.
        while (cut < size && (FPartMemo[cut - 1] == u'\r' || FPartMemo[cut - 1] == u'\n' ||
                              (FPartMemo[cut] >= 0xDC00 && FPartMemo[cut] <= 0xDFFF)))
          ++cut;
      }
      SetText(cut < size ? FPartMemo.substr(0, cut) : FPartMemo);
      PrepareLayout(dt, nullptr, 1, 1, 0, 0);
      if (cut >= size || dt->LineCount() > dt->FittingLineCount() + 2) break;
    }
    bool paragraphBreak = false;
    // paragraphBreak reports that the split fell inside a paragraph; it becomes LastParaBreak
    // below.
    WideString overflow = dt->TakeOverflow(paragraphBreak);
    if (cut < size) {
      // The layout ended the cut paragraph; the text goes on.
      if (overflow.size() >= 2 && overflow.compare(overflow.size() - 2, 2, u"\r\n") == 0)
        overflow.resize(overflow.size() - 2);
      // The remainder is joined directly to the overflow. With the line break of the layout still
      // there, a paragraph would be broken at the place where the chunk was cut.
      overflow.append(FPartMemo, cut, WideString::npos);
    }
    FPartMemo = std::move(overflow);
    SetText(dt->FittingText());
    LastParaBreak = paragraphBreak;
    result = dt->SpareHeight();
    if (result == 0) result = Height();
  }
  SetColor(saved);
  return result;
}

// Builds the attributes in which the memo differs from its template; the text is written in any
// case. It also changes state: the paragraph flags move on to the next part, so for a split text
// it must be called once per part and in order. For a template that is no memo, just text and
// flags are added here.
String TfrxCustomMemoView::DifferenceText(TfrxComponent* ATemplate) {
  String s = TfrxStretcheable::DifferenceText(ATemplate);
  auto* t = ATemplate->Is<TfrxCustomMemoView>() ? static_cast<TfrxCustomMemoView*>(ATemplate) : nullptr;
  auto b = [](bool v) { return String(v ? "1" : "0"); };
  if (t) {
    if (AutoWidth != t->AutoWidth) s += Attr("AutoWidth", b(AutoWidth));
    if (frxFloatDiff(CharSpacing, t->CharSpacing)) s += Attr("CharSpacing", FloatToStr(CharSpacing));
    if (frxFloatDiff(GapX, t->GapX)) s += Attr("GapX", FloatToStr(GapX));
    if (frxFloatDiff(GapY, t->GapY)) s += Attr("GapY", FloatToStr(GapY));
    if (HAlign != t->HAlign) s += Attr("HAlign", IntToStr(Integer(HAlign)));
    if (FHighlight->Active() != t->FHighlight->Active()) s += Attr("Highlight.Active", b(FHighlight->Active()));
    if (frxFloatDiff(LineSpacing, t->LineSpacing)) s += Attr("LineSpacing", FloatToStr(LineSpacing));
  }
  s += Attr("u", frxEscapeXMLText(Utf16ToUtf8(Text())));
  if (t) {
    if (frxFloatDiff(ParagraphGap, t->ParagraphGap)) s += Attr("ParagraphGap", FloatToStr(ParagraphGap));
    if (FRotation != t->FRotation) s += Attr("Rotation", IntToStr(FRotation));
    if (RTLReading != t->RTLReading) s += Attr("RTLReading", b(RTLReading));
    if (Underlines != t->Underlines) s += Attr("Underlines", b(Underlines));
    if (VAlign != t->VAlign) s += Attr("VAlign", IntToStr(Integer(VAlign)));
    if (WordWrap != t->WordWrap) s += Attr("WordWrap", b(WordWrap));
  }
  if (FirstParaBreak) s += Attr("FirstParaBreak", "1");
  if (LastParaBreak) s += Attr("LastParaBreak", "1");
  // The next part of a split continues the paragraph the cut fell into.
  FirstParaBreak = LastParaBreak;
  LastParaBreak = false;
  return s;
}

// ---------------------------------------------------------------------------
// Values

void TfrxCustomMemoView::BeforePrint() {
  TfrxStretcheable::BeforePrint();
  // GetData replaces the text by its evaluated form, so the expressions are kept here and
  // AfterPrint brings them back for the next record. A bound memo needs no copy, as its text comes
  // from the field each time.
  if (!HasDataBinding()) FSavedText = Text();
}

void TfrxCustomMemoView::AfterPrint() {
  if (!HasDataBinding()) SetText(FSavedText);
  TfrxStretcheable::AfterPrint();
}

// The steps build on each other: the value is fetched and formatted, handed to the script, used
// for the highlight, compared with the last one, and finally split into the flow target.
void TfrxCustomMemoView::GetData() {
  TfrxStretcheable::GetData();
  TfrxReport* report = GetReport();
  if (!report) return;
  if (HasDataBinding()) {
    if (FDataSet->IsBlobField(DataField)) {
      // Blob text goes straight into the lines, without the display format or HideZeros, and Value
      // keeps what it held before.
      FDataSet->AssignBlobTo(DataField, FMemo.get());
    } else {
      Value = FDataSet->GetValue(DataField);
      WideString text = FFormat->Kind != fkText ? FormatValue(Value) : FDataSet->GetDisplayText(DataField);
      // Strings are exempt, so a text field holding "0" stays visible while a numeric 0 becomes
      // empty. A value that cannot be converted to a number keeps its text.
      if (HideZeros && !VarIsStr(Value) && !Value.IsNull() && !Value.IsEmpty()) {
        try {
          if (Value.AsDouble() == 0) text.clear();
        } catch (const Exception&) {
        }
      }
      SetText(text);
    }
  } else if (AllowExpressions) {
    ExpandExpressions();
  }
  // Has to precede the highlight condition, so that the condition can refer to the value of this
  // record.
  report->SetScriptValue(Value);
  FHighlight->SetActive(false);
  if (!Trim(FHighlight->Condition()).empty()) {
    Variant v = report->Calc(FHighlight->Condition());
    bool active = false;
    try {
      // Null, empty and non-Boolean results all count as "not highlighted".
      active = !v.IsNull() && !v.IsEmpty() && v.AsBoolean();
    } catch (const Exception&) {
      active = false;
    }
    FHighlight->SetActive(active);
  }
  if (SuppressRepeated) {
    const String text = TextUtf8();
    // Compares with the last text that was shown: A, A, B prints A, nothing, B. FLastValue is not
    // touched by a suppressed text, so a third A in a row is suppressed as well.
    if (!FLastValue.IsNull() && VarToStr(FLastValue) == text) SetText(WideString());
    else FLastValue = Variant(text);
  }
  // The memo keeps what fits its box and the target gets all the rest. That text is already
  // evaluated, so expressions are switched off in the target; brackets coming from the data would
  // otherwise be calculated.
  if (FFlowTo) {
    InitPart();
    NextPart();
    FFlowTo->SetText(FPartMemo);
    FFlowTo->AllowExpressions = false;
  }
}

namespace {

// The expression between delimiters, with the format of a " #" suffix such
// as " #n%2.2f" or " #dyyyy-mm-dd" taken off.
TfrxMemoExpression ParseExpression(const WideString& Source) {
  TfrxMemoExpression part;
  WideString expr = Source;
  const size_t hash = Source.find(u" #");
  if (hash != WideString::npos) {
    WideString suffix = Source.substr(hash + 2);
    // A ")" behind the " #" means that it belongs to the expression, for example to a string
    // argument of a function, and is no format suffix.
    if (suffix.find(u')') == WideString::npos) {
      expr = Source.substr(0, hash);
      part.Format = std::make_unique<TfrxFormat>();
      TfrxFormat& f = *part.Format;
      if (!suffix.empty()) {
        switch (suffix[0]) {
          case u'B': case u'b': f.Kind = fkBoolean; break;
          case u'D': case u'd': case u'T': case u't': f.Kind = fkDateTime; break;
          case u'N': case u'n': f.Kind = fkNumeric; break;
          default: break;
        }
        WideString text = suffix.substr(1, 255);
        // The separator written in the format is the one to print, while the format itself needs a
        // dot: " #n%2,2f" gives the separator "," and the format "%2.2f", so 3.14159 prints as
        // 3,14.
        if (f.Kind == fkNumeric) {
          for (char16_t& c : text)
            if (c == u',' || c == u'-' || c == u'.') {
              f.DecimalSeparator = Utf16ToUtf8(WideString(1, c));
              c = u'.';
            }
        }
        f.FormatStr = Utf16ToUtf8(text);
      }
    }
  }
  const WideString upper = UpperW(expr);
  if (upper == u"TOTALPAGES#") part.Kind = TfrxMemoExpression::ekTotalPages;
  else if (upper == u"COPYNAME#") part.Kind = TfrxMemoExpression::ekCopyName;
  else part.Expr = Utf16ToUtf8(expr);
  return part;
}

// Cuts Text at every expression between the delimiters ("[,]"); the text of
// a value is never looked at again, so the cuts depend on the text alone.
void ParseMemoText(TfrxParsedMemoText& Parsed, const WideString& Text, const String& Delimiters) {
  Parsed.Text = Text;
  Parsed.Delimiters = Delimiters;
  Parsed.Parts.clear();
  Parsed.Tail.clear();
  const size_t comma = Delimiters.find(',');
  const WideString open = Utf8ToUtf16(Delimiters.substr(0, comma));
  const WideString close = comma == String::npos ? WideString() : Utf8ToUtf16(Delimiters.substr(comma + 1, 255));
  // Delimiters without a comma have no closing part; the text then counts as having no
  // expressions.
  Parsed.HasExpressions = !open.empty() && !close.empty() && Text.find(open) != WideString::npos;
  if (!Parsed.HasExpressions) return;
  size_t from = 0;
  while (from < Text.size()) {
    const size_t at = Text.find(open, from);
    if (at == WideString::npos) break;
    // Positions are 1-based here. In "No [a] of" the bracket is at index 3, so start is 4; end
    // comes back as 6, Before is "No ", and the search goes on at index 6 with " of".
    Integer start = Integer(at) + 1, end = start;
    WideString inner = frxExtractBracketedWide(Text, open, close, start, end);
    // No closing delimiter was found; the rest becomes the tail.
    if (end == start) break;
    TfrxMemoExpression part = ParseExpression(inner);
    part.Before = Text.substr(from, size_t(start - 1) - from);
    Parsed.Parts.push_back(std::move(part));
    from = size_t(end);
  }
  // An opening delimiter left open takes the text to its end.
  if (from < Text.size()) Parsed.Tail = Text.substr(from);
}

}  // namespace

void TfrxCustomMemoView::ExpandExpressions() {
  const WideString s = Text();
  if (!FParsed) FParsed = std::make_unique<TfrxParsedMemoText>();
  // The text is the same for each record once AfterPrint has restored it, so it is normally cut
  // once and then just evaluated.
  if (FParsed->Text != s || FParsed->Delimiters != ExpressionDelimiters)
    ParseMemoText(*FParsed, s, ExpressionDelimiters);
  if (!FParsed->HasExpressions) return;
  TfrxReport* report = GetReport();
  WideString out;
  for (const TfrxMemoExpression& part : FParsed->Parts) {
    out += part.Before;
    out += EvaluatePart(report, part);
  }
  out += FParsed->Tail;
  SetText(out);
}

// Evaluates a single expression given without delimiters, including a format suffix. As a side
// effect Value changes, and a calculated expression needs the memo to belong to a report.
WideString TfrxCustomMemoView::EvaluateExpression(const WideString& Expr) {
  return EvaluatePart(GetReport(), ParseExpression(Expr));
}

// Leaves the result in Value, so after a text with several expressions GetData hands the value of
// the last one to the script.
WideString TfrxCustomMemoView::EvaluatePart(TfrxReport* Report, const TfrxMemoExpression& Part) {
  switch (Part.Kind) {
    // Written with square brackets whatever ExpressionDelimiters says, because PageMacrosReplaced
    // looks for exactly this form.
    case TfrxMemoExpression::ekTotalPages: Value = Variant(String("[TotalPages#]")); break;
    case TfrxMemoExpression::ekCopyName: Value = Variant(String("[CopyName#]")); break;
    default: Value = Report->Calc(Part.Expr); break;
  }
  if (HideZeros && !VarIsStr(Value) && !Value.IsNull() && !Value.IsEmpty()) {
    try {
      if (Value.AsDouble() == 0) return WideString();
    } catch (const Exception&) {
    }
  }
  return FormatValue(Value, Part.Format.get());
}

// A null Format means the memo's own, and a null value gives an empty text. When formatting
// throws, the value is shown in its plain form instead of stopping the report.
WideString TfrxCustomMemoView::FormatValue(const Variant& V, TfrxFormat* Format) {
  if (!Format) Format = FFormat.get();
  if (V.IsNull()) return WideString();
  auto plain = [&]() -> WideString {
    try {
      return Utf8ToUtf16(VarToStr(V));
    } catch (const Exception&) {
      return WideString();
    }
  };
  try {
    String s;
    switch (Format->Kind) {
      case fkNumeric: {
        const String& f = Format->FormatStr;
        // A "#" marks a picture such as "#,##0.00"; otherwise the text is a printf-like format.
        // Integer conversions need an integer argument, so 7.9 with "%d" is truncated to 7.
        if (f.find('#') != String::npos) s = VarFormatFloat(f, V);
        else if (f.find('d') != String::npos || f.find('u') != String::npos)
          s = ::Format(f, {VarIsOrdinal(V) ? V.AsInt64() : Int64(std::trunc(V.AsDouble()))});
        else s = ::Format(f, {V.AsDouble()});
        const char sys = FormatSettings().DecimalSeparator;
        // The formatted text carries the system separator, which is exchanged here. The exchange
        // works byte by byte, hence the test for a single-byte separator.
        if (Format->DecimalSeparator.size() == 1 && Format->DecimalSeparator[0] != sys)
          std::replace(s.begin(), s.end(), sys, Format->DecimalSeparator[0]);
        break;
      }
      case fkDateTime: s = FormatDateTime(Format->FormatStr, V.AsDateTime()); break;
      case fkBoolean: {
        // The format lists the false text first: "No,Yes" shows "No" for false and "Yes" for true.
        // Without a comma, true gives an empty text.
        const String& f = Format->FormatStr;
        const size_t comma = f.find(',');
        bool yes = false;
        try {
          yes = V == Variant(true);
        } catch (const Exception&) {
        }
        if (yes) s = comma == String::npos ? String() : f.substr(comma + 1, 255);
        else s = f.substr(0, comma);
        break;
      }
      default: return plain();
    }
    return Utf8ToUtf16(s);
  } catch (const Exception&) {
    return plain();
  }
}

bool TfrxCustomMemoView::PageMacrosReplaced(WideString& S) const {
  // Most texts hold no macro at all: nothing to look up for them.
  if (!AllowExpressions || S.find(u'[') == WideString::npos) return false;
  bool changed = ReplaceAll(S, u"[TOTALPAGES#]", Utf8ToUtf16(IntToStr(TotalPages)));
  if (UpperW(S).find(u"[COPYNAME#]") != WideString::npos) {
    const String copyName = VarToStr(frxGlobalVariables()->Variables("CopyName" + IntToStr(CopyNo)));
    // ReplaceAll stands before the "||" on purpose: the other way round it would be skipped
    // whenever the page count had already been replaced.
    changed = ReplaceAll(S, u"[COPYNAME#]", Utf8ToUtf16(copyName)) || changed;
  }
  return changed;
}

TfrxCustomMemoView::TPageMacrosShown::TPageMacrosShown(TfrxCustomMemoView* Memo) {
  WideString s = Memo->Text();
  // With nothing to replace, FMemo is not set and the destructor leaves the text alone.
  if (!Memo->PageMacrosReplaced(s)) return;
  FMemo = Memo;
  FKept = Memo->Text();
  Memo->SetText(s);
}

TfrxCustomMemoView::TPageMacrosShown::~TPageMacrosShown() {
  if (FMemo) FMemo->SetText(FKept);
}

// Unlike TPageMacrosShown, this changes the memo text for good.
void TfrxCustomMemoView::ReplacePageMacros() {
  WideString s = Text();
  if (PageMacrosReplaced(s)) SetText(s);
}

// Replaces in a copy, so the memo keeps its own text.
String TfrxCustomMemoView::GetPlainText() {
  WideString s = Text();
  if (AllowExpressions) ReplaceAll(s, u"[TOTALPAGES]", Utf8ToUtf16(IntToStr(TotalPages)));
  return Utf16ToUtf8(s);
}
