// Aggregates: finding the total calls in footer memos and keeping their
// values while a report is built.
#include "frxAggregate.h"

#include <cstring>

#include "Collation.h"
#include "DBUtil.h"
#include "Strings.h"
#include "SysUtils.h"
#include "frxUtils.h"
#include "frxVariables.h"

namespace {

// Turns aggregate calls written in footer memos into a list of items and keeps their values while
// records are printed. The scan runs from bands to memos to bracketed expressions, and each call
// found becomes one item bound to the data band that feeds it and the band whose printing reads
// it. AddRecord then adds every record to one of three stores: a vertical column's slot, the held
// values between BeginHold and EndHold, or the main total. FindTotal looks an item up again by its
// band, kind, expression and flags. The kind number returned here steers all of this, and a name
// it does not know gets 4, the number of COUNT.
Integer KindOf(const String& Name) {
  String n = UpperCase(Trim(Name));
  if (n == "SUM") return 0;
  if (n == "AVG") return 1;
  if (n == "MIN") return 2;
  if (n == "MAX") return 3;
  return 4;
}

bool IsAggregateWord(const String& W) {
  String n = UpperCase(W);
  return n == "SUM" || n == "AVG" || n == "MIN" || n == "MAX" || n == "COUNT";
}

// Negative, 0 or positive as A orders before, with or after B; a date that
// is no date comes after every date, an amount that is no amount after
// every amount.
int Order(const Variant& A, const Variant& B) {
  // Invalid dates and amounts are settled first, because the plain comparison below knows nothing
  // of their place at the end.
  int order;
  if (OrderInvalidValue(A, B, order)) return order;
  return A < B ? -1 : (B < A ? 1 : 0);
}

// Serves both single values and whole partial totals, so EndHold can merge with it too. AVG adds
// like SUM, as the division waits until Result. On a tie MIN and MAX keep A, the older value.
Variant Combine(Integer Kind, const Variant& A, const Variant& B) {
  switch (Kind) {
    case 0:
    case 1:
      // A total over an amount that is no amount is not known.
      if (VarIsInvalidAmount(A) || VarIsInvalidAmount(B)) return InvalidAmountVariant();
      return A + B;
    case 2: return Order(B, A) < 0 ? B : A;
    case 3: return Order(B, A) > 0 ? B : A;
    default: return A;
  }
}

bool IsWordEnd(char c) {
  // The cast turns a negative char into a huge number, so bytes of UTF-8 letters belong to words.
  // The first test also catches a zero character, which strchr would otherwise match with its
  // terminator.
  return unsigned(c) <= 32 || std::strchr("!#$%&(*+,-./=[]^|", c) != nullptr;
}

// Text nested deeper than this is not scanned further (hostile templates).
constexpr Integer kMaxDepth = 64;

}  // namespace

void TfrxAggregateItem::Reset() {
  // A running total that has counted something survives the reset. ClearAllTotals has to switch
  // Running off for a moment to get past this line.
  if (Running && Count != 0) return;
  Count = 0;
  Value = Variant::Null();
  ColValues.clear();
  ColCounts.clear();
}

Variant TfrxAggregateItem::Result() const {
  Variant v = Variant::Null();
  Integer count = Count;
  Variant value = Value;
  // Once column storage exists, the main total is left out, and a column outside the storage reads
  // as an empty total.
  if (!ColValues.empty()) {
    if (VColumn >= 0 && size_t(VColumn) < ColValues.size()) {
      value = ColValues[size_t(VColumn)];
      count = ColCounts[size_t(VColumn)];
    } else {
      value = Variant::Null();
      count = 0;
    }
  }
  switch (Kind) {
    case 1:
      // The count test keeps an average without values from dividing by zero. A sum of 30 over 3
      // values gives 10; an invalid sum is passed on undivided.
      v = count && !value.IsNull() ? (VarIsInvalidAmount(value) ? value : value / Variant(count)) : Variant::Null();
      break;
    case 4: v = Variant(count); break;
    default: v = value; break;
  }
  // An empty total reads as 0, so Null from FindTotal can only mean that no item matched.
  return v.IsNull() ? Variant(Integer(0)) : v;
}

void TfrxAggregateList::ScanPageFooters(TfrxReportPage* Page) {
  // A std::function, since the lambda calls itself for the detail bands below each data band.
  std::function<void(TfrxBand*)> scanLevel = [&](TfrxBand* data) {
    if (TfrxBand* footer = data->FFooter)
      for (TfrxBand* b = footer; b; b = b->Child()) ScanBand(b, data);
    // Group footers hang on the group headers, but their calls are bound to the data band, whose
    // records are what gets added up.
    if (TfrxBand* group = data->FGroup) {
      TList* nest = group->SubBands();
      for (Integer i = 0; i < nest->Count(); ++i) {
        auto* gh = static_cast<TfrxBand*>(nest->Items(i));
        for (TfrxBand* b = gh->FFooter; b; b = b->Child()) ScanBand(b, data);
      }
    }
    if (data->Vertical) ScanBand(data, data);
    TList* details = data->SubBands();
    for (Integer i = 0; i < details->Count(); ++i) scanLevel(static_cast<TfrxBand*>(details->Items(i)));
  };
  TfrxBand* first = nullptr;
  for (TList* list : {Page->Bands(), Page->VBands()})
    for (Integer i = 0; i < list->Count(); ++i) {
      auto* b = static_cast<TfrxBand*>(list->Items(i));
      if (!first) first = b;
      scanLevel(b);
    }
  // Page, column and summary footers have no data band of their own, so their calls default to the
  // first band of the page. Without one there is nothing to feed them.
  if (!first) return;
  for (const char* cls : {"TfrxPageFooter", "TfrxColumnFooter", "TfrxReportSummary"})
    if (auto* b = static_cast<TfrxBand*>(Page->FirstBandOfClass(FindClass(cls))))
      for (TfrxBand* x = b; x; x = x->Child()) ScanBand(x, first);
}

void TfrxAggregateList::ScanBand(TfrxBand* Band, TfrxBand* DataBand) {
  TList* all = Band->AllObjects();
  std::vector<TfrxCustomMemoView*> memos;
  for (Integer i = 0; i < all->Count(); ++i)
    if (auto* m = dynamic_cast<TfrxCustomMemoView*>(static_cast<TObject*>(all->Items(i)))) memos.push_back(m);
  for (TfrxCustomMemoView* m : memos) ScanMemo(m, DataBand);
}

void TfrxAggregateList::ScanMemo(TfrxCustomMemoView* Memo, TfrxBand* DataBand) {
  if (!Memo->AllowExpressions) return;
  const String& delims = Memo->ExpressionDelimiters;
  // Delimiters come as a pair split by a comma: "[,]" gives "[" and "]". Without a comma the
  // closing one stays empty and the memo is skipped.
  size_t comma = delims.find(',');
  String open = delims.substr(0, comma), close = comma == String::npos ? String() : delims.substr(comma + 1);
  if (open.empty() || close.empty()) return;
  String text = Memo->TextUtf8();
  size_t from = 0;
  while (from < text.size()) {
    size_t at = text.find(open, from);
    if (at == String::npos) break;
    // These positions count from 1 while find counts from 0, hence the + 1. If end has not moved,
    // no bracket was extracted, and stopping there prevents an endless loop.
    Integer start = Integer(at) + 1, end = start;
    String inner = frxExtractBracketed(text, open, close, start, end);
    if (end == start) break;
    ScanExpression(inner, Memo, DataBand, 0);
    from = size_t(end);
  }
}

void TfrxAggregateList::ScanExpression(const String& Text, TfrxCustomMemoView* Memo, TfrxBand* DataBand,
                                       Integer Depth) {
  if (Depth > kMaxDepth) return;
  auto tryName = [&](const String& Name) -> bool {
    // A variable's value is scanned as expression text, so calls inside variables are found. The
    // growing depth ends the recursion when variables refer to each other.
    if (FReport->Variables()->IndexOf(Name) >= 0) {
      Variant v = FReport->Variables()->Variables(Name);
      ScanExpression(v.IsNull() ? String() : VarToStr(v), Memo, DataBand, Depth + 1);
      return true;
    }
    TfrxDataSet* ds = nullptr;
    String field;
    FReport->ResolveDataField(Name, ds, field);
    return ds != nullptr;
  };
  // The whole text is tried as a name first, because a name with spaces or dots would be cut apart
  // by the loop below.
  if (tryName(Trim(Text))) return;
  const size_t n = Text.size();
  size_t i = 0;
  // The closing partner of an opening parenthesis or angle bracket.
  auto matching = [&](size_t from, char open, char close) {
    int depth = 0;
    for (size_t j = from; j < n; ++j) {
      // Brackets inside quoted text do not count; a quote that is never closed makes the rest of
      // the text belong to it.
      if (Text[j] == '\'' || Text[j] == '"') {
        size_t q = Text.find(Text[j], j + 1);
        if (q == String::npos) return n;
        j = q;
        continue;
      }
      if (Text[j] == open) ++depth;
      else if (Text[j] == close && --depth == 0) return j;
    }
    return n;
  };
  while (i < n) {
    char c = Text[i];
    if (unsigned(c) <= 32 || std::strchr("!#$%&*+,-./0123456789=[]^|", c)) {
      ++i;
    } else if (c == '\'' || c == '"') {
      size_t q = Text.find(c, i + 1);
      i = q == String::npos ? n : q + 1;
    } else if (c == '(' || c == '<') {
      size_t e = matching(i, c, c == '(' ? ')' : '>');
      ScanExpression(Text.substr(i + 1, e > i + 1 ? e - i - 1 : 0), Memo, DataBand, Depth + 1);
      i = e + 1;
    } else {
      // The word takes at least one character, since every character that ends a word was handled
      // by the branches above. That keeps the loop moving. Digits may continue a word but not
      // start one.
      size_t w = i;
      while (i < n && !IsWordEnd(Text[i])) ++i;
      String word = Text.substr(w, i - w);
      if (!IsAggregateWord(word)) {
        tryName(word);
        continue;
      }
      // Only a parenthesis directly after the word makes it a call.
      if (i >= n || Text[i] != '(') continue;
      // Arguments up to the matching bracket at depth 0.
      std::vector<String> args(3);
      size_t slot = 0;
      int depth = 0;
      bool single = false, dbl = false;
      size_t j = i;
      for (; j < n; ++j) {
        char d = Text[j];
        if (d == '\'' && !dbl) single = !single;
        else if (d == '"' && !single) dbl = !dbl;
        // Only commas at depth 1 and outside quotes separate arguments. In SUM(Max(a,b), Band1, 2)
        // the inner comma is at depth 2, which leaves "Max(a,b)", "Band1" and "2".
        if (!single && !dbl) {
          if (d == '(') {
            if (++depth == 1) continue;
          } else if (d == ')') {
            if (--depth == 0) break;
          } else if (d == ',' && depth == 1) {
            // More than three arguments: the rest is ignored.
            if (++slot > 2) slot = 3;
            continue;
          }
        }
        if (slot < 3) args[slot] += d;
      }
      for (auto& a : args) a = Trim(a);
      // An unclosed call leaves j at n, so the length is limited to the text. Arguments are stored
      // as they are, not scanned for further calls.
      AddCall(word, args, Trim(Text.substr(w, std::min(j + 1, n) - w)), Memo, DataBand);
      i = j + 1;
    }
  }
}

void TfrxAggregateList::AddCall(const String& Name, const std::vector<String>& Args, const String& CallText,
                                TfrxCustomMemoView* Memo, TfrxBand* DataBand) {
  auto item = std::make_unique<TfrxAggregateItem>();
  item->Kind = KindOf(Name);
  String bandName, flags;
  // COUNT takes no expression, so its band and flags sit one place earlier than those of the other
  // kinds.
  if (item->Kind == 4) {
    bandName = Args[0];
    flags = Args[1];
  } else {
    item->Expression = Args[0];
    bandName = Args[1];
    flags = Args[2];
  }
  TfrxBand* band = nullptr;
  if (!bandName.empty()) band = dynamic_cast<TfrxBand*>(FReport->FindObject(bandName));
  // A name that is missing, unknown or not a band falls back to the band the scan came from.
  item->DataBand = band ? band : DataBand;
  const Integer f = flags.empty() ? 0 : StrToIntDef(flags, 0);
  item->CountInvisible = (f & 1) != 0;
  item->Running = (f & 2) != 0;
  // A memo in a vertical band that crosses a footer belongs to that footer here, so the footer's
  // band finds and resets the total.
  auto* parent = dynamic_cast<TfrxBand*>(Memo->Parent());
  if (parent && parent->Vertical && Memo->ParentBand()) {
    TfrxComponent* h = Memo->ParentBand();
    if (frxIsKindOf(h, "TfrxReportSummary") || frxIsKindOf(h, "TfrxPageFooter") || frxIsKindOf(h, "TfrxFooter") ||
        frxIsKindOf(h, "TfrxGroupFooter"))
      parent = static_cast<TfrxBand*>(h);
  }
  item->ParentBand = parent;
  item->PageFooter = parent && frxIsKindOf(parent, "TfrxPageFooter");
  item->MemoName = Memo->Name();
  item->CallText = CallText;
  item->Value = Variant::Null();
  item->Reset();
  FItems.push_back(std::move(item));
}

void TfrxAggregateList::AddRecord(TfrxBand* Band, Integer VColumn) {
  for (auto& p : FItems) {
    TfrxAggregateItem& it = *p;
    if (it.DataBand != Band) continue;
    if (!Band->Visible() && !it.CountInvisible) continue;
    FReport->CurObject = it.MemoName;
    Variant v = it.Kind == 4 ? Variant::Null() : FReport->Calc(it.Expression);
    if (v.VType() == varBoolean) v = Variant(Integer(v.AsBoolean() ? 1 : 0));
    // A date that is no date has no number to add: sums and averages pass
    // it over as they pass over Null.
    if ((it.Kind == 0 || it.Kind == 1) && VarIsInvalidDate(v)) v = Variant::Null();
    // AVG leaves Null out of the count as well as the sum: 10, Null and 20 give 30 / 2 = 15. COUNT
    // carries Null as its value and still counts.
    const bool counts = !(it.Kind == 1 && v.IsNull());
    auto add = [&](Variant& value, Integer& count) {
      if (counts) ++count;
      if (!v.IsNull()) value = value.IsNull() ? v : Combine(it.Kind, value, v);
    };
    if (VColumn >= 1) {
      // Columns grow as far as the report needs, never beyond their storage.
      if (it.ColValues.size() <= size_t(VColumn)) {
        // At least 1001 slots at once, so columns 1 to 1000 need one allocation; column 1500 makes
        // it 1501.
        size_t size = std::max<size_t>(1001, size_t(VColumn) + 1);
        it.ColValues.resize(size, Variant::Null());
        it.ColCounts.resize(size, 0);
      }
      add(it.ColValues[size_t(VColumn)], it.ColCounts[size_t(VColumn)]);
    } else if (it.Keeping) {
      add(it.TempValue, it.TempCount);
    } else {
      // Remembers the state before this record for UndoRecord. There is one level only, so undoing
      // twice goes back no further.
      it.LastCount = it.Count;
      it.LastValue = it.Value;
      add(it.Value, it.Count);
    }
  }
}

void TfrxAggregateList::UndoRecord(TfrxBand* Band) {
  for (auto& p : FItems)
    if (p->DataBand == Band) {
      p->Count = p->LastCount;
      p->Value = p->LastValue;
    }
}

Variant TfrxAggregateList::FindTotal(TfrxBand* Band, Integer VColumn, Integer Flags, TfrxBand* DataBand,
                                     const String& Expression, const String& KindName) {
  const Integer kind = KindOf(KindName);
  const String expr = Trim(Expression);
  for (auto& p : FItems) {
    TfrxAggregateItem& it = *p;
    if (it.ParentBand != Band || it.Kind != kind) continue;
    if (AnsiCompareText(it.Expression, expr) != 0) continue;
    if (DataBand && DataBand != it.DataBand) continue;
    if (it.CountInvisible != ((Flags & 1) != 0) || it.Running != ((Flags & 2) != 0)) continue;
    // Result is const and reads the column from the item, so it must be set first.
    it.VColumn = VColumn;
    return it.Result();
  }
  return Variant::Null();
}

void TfrxAggregateList::ResetTotals(TfrxBand* Band) {
  for (auto& p : FItems)
    if (p->ParentBand == Band) p->Reset();
}

// Result and Reset do not touch the held values, so a page footer printed during the hold neither
// shows nor loses them. Items already held are passed over, as starting again would wipe what they
// gathered.
void TfrxAggregateList::BeginHold() {
  for (auto& p : FItems)
    if (p->PageFooter && !p->Keeping) {
      p->Keeping = true;
      p->TempCount = 0;
      p->TempValue = Variant::Null();
    }
}

void TfrxAggregateList::EndHold() {
  for (auto& p : FItems)
    if (p->PageFooter && p->Keeping) {
      p->Keeping = false;
      // A count of 5 and sum of 100 with 2 held records worth 30 become 7 and 130. The count is
      // merged even when every held value was Null.
      p->Count += p->TempCount;
      if (!p->TempValue.IsNull())
        p->Value = p->Value.IsNull() ? p->TempValue : Combine(p->Kind, p->Value, p->TempValue);
    }
}

void TfrxAggregateList::ClearAllTotals() {
  for (auto& p : FItems) {
    bool running = p->Running;
    p->Running = false;
    p->Reset();
    p->Running = running;
  }
}
