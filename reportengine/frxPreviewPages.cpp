// The prepared report store: building pages from printed objects (as
// differences from their templates), source pages and the dictionary, cut
// and paste of kept-together output, anchors, logical page numbers, page
// objects rebuilt on demand, drawing and clicks, the outline and the
// picture cache, and the prepared report file.
#include <windows.h>
#undef GetProp
#undef SetProp
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "CodePage.h"
#include "Collation.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "frxClass.h"
#include "frxCustomPreview.h"
#include "frxPreviewPages.h"
#include "frxRes.h"
#include "frxUnicodeUtils.h"
#include "frxUtils.h"
#include "frxXML.h"
#include "frxXMLSerializer.h"

// Stores a prepared report as an XML tree where a page is an element and an object on it holds its
// differences from a template. Source pages are copied and registered first, then AddPage and
// AddObject append elements. GetPage turns an element back into components by joining template and
// stored attributes, and caches the result. Outline, anchors and logical page numbers live in the
// tree; source pages, dictionary and pictures are kept outside it and written in by SaveToStream.
// Cached pages are keyed by page index, so inserting or deleting pages clears the cache.
TOVANI_IMPLEMENT_CLASS(TfrxOutline, TfrxCustomOutline)
TOVANI_IMPLEMENT_CLASS(TfrxPreviewPages, TfrxCustomPreviewPages)

namespace {

// Reads a number attribute, rounding fractions, so "12.6" gives 13. A missing, empty or unreadable
// value gives Default, which means a caller cannot tell these cases apart.
Integer PropInt(TfrxXMLItem* Item, const char* Name, Integer Default = 0) {
  String s = Item->GetProp(Name);
  if (s.empty()) return Default;
  try {
    return Integer(std::lround(frxParseFloat(s)));
  } catch (const Exception&) {
    return Default;
  }
}

Extended PropFloat(TfrxXMLItem* Item, const char* Name, Extended Default = 0) {
  String s = Item->GetProp(Name);
  if (s.empty()) return Default;
  try {
    return frxParseFloat(s);
  } catch (const Exception&) {
    return Default;
  }
}

// Compares the start of S without regard to case; a text shorter than the prefix does not match.
bool StartsWithText(const String& S, const char* Prefix) {
  size_t n = std::strlen(Prefix);
  return S.size() >= n && SameText(S.substr(0, n), Prefix);
}

// A stream that answers a limit as its size while the limit is set, so that
// a picture loader measuring the stream sees the end of its own picture.
template <class TBase>
class TLimitedStream : public TBase {
 public:
  using TBase::TBase;
  // Limit is a position counted from the start of the whole stream, not a length. For a picture at
  // offset 500 with 200 bytes it is 700: size and end both answer 700, and from position 500 a
  // loader finds 200 bytes left.
  Int64 Seek(Int64 Offset, Word Origin) override {
    if (Limit && Origin == soFromEnd && Offset == 0) return TBase::Seek(Limit, soFromBeginning);
    return TBase::Seek(Offset, Origin);
  }
  Int64 Size() override { return Limit ? Limit : TBase::Size(); }
  // Stops at the limit even when more is asked for: at position 650 with a limit of 700, a request
  // for 100 bytes returns 50. Otherwise a loader could run into the next picture.
  LongInt Read(void* Buffer, LongInt Count) override {
    if (Limit) {
      Int64 pos = TBase::Seek(0, soFromCurrent);
      if (pos >= Limit) return 0;
      Count = LongInt(std::min<Int64>(Count, Limit - pos));
    }
    return TBase::Read(Buffer, Count);
  }
  Int64 Limit = 0;
};
using TfrxMemoryStream = TLimitedStream<TMemoryStream>;
class TfrxFileStream : public TLimitedStream<TFileStream> {
 public:
  explicit TfrxFileStream(const String& Name) : TLimitedStream<TFileStream>(Name, fmOpenReadWrite) {}
};

// Sets the limit on whichever of the two segment kinds S is; 0 lifts it. Another kind of stream is
// left as it is.
void SetLimit(TStream* S, Int64 Limit) {
  if (auto* m = dynamic_cast<TfrxMemoryStream*>(S)) m->Limit = Limit;
  if (auto* f = dynamic_cast<TfrxFileStream*>(S)) f->Limit = Limit;
}

// A segment that has reached this size takes no further picture. The test comes before writing, so
// the last picture may carry a segment beyond it, but the offset where a picture starts stays
// below it and fits an Integer.
constexpr Int64 kSegmentLimit = 1789569706;

}  // namespace

// ---------------------------------------------------------------------------
// Outline

TfrxOutline::TfrxOutline(TfrxCustomPreviewPages* APreviewPages) : TfrxCustomOutline(APreviewPages) {}

TfrxXMLItem* TfrxOutline::Root() {
  auto* pages = static_cast<TfrxPreviewPages*>(PreviewPages());
  return pages->XML()->Root()->FindItem("outline");
}

// Falls back to the outline's root when no item is current, as at the start, so the other methods
// need not test for it.
TfrxXMLItem* TfrxOutline::CurItem() {
  if (!FCurItem) FCurItem = Root();
  return FCurItem;
}

Integer TfrxOutline::ItemCount() { return CurItem()->Count(); }

// The new item becomes the current one, so the next AddItem nests under it. A caller that wants a
// sibling must call LevelUp first.
void TfrxOutline::AddItem(const String& Text, Integer Top) {
  TfrxXMLItem* item = CurItem()->Add();
  item->SetName("item");
  item->SetProp("text", frxEscapeXMLText(Text));
  item->SetProp("page", IntToStr(PreviewPages()->CurPage));
  item->SetProp("top", IntToStr(Top));
  FCurItem = item;
}

void TfrxOutline::EnterItem(Integer Index) { FCurItem = CurItem()->Items(Index); }

void TfrxOutline::LevelRoot() { FCurItem = Root(); }

// Stops at the outline's root. Going further would make an element outside the outline current,
// and new items would land among the report's other data.
void TfrxOutline::LevelUp() {
  TfrxXMLItem* c = CurItem();
  if (c != Root() && c->Parent()) FCurItem = c->Parent();
}

// Page and Top keep the caller's values when the item lacks them, so they must be set before the
// call.
void TfrxOutline::ReadItem(Integer Index, String& Text, Integer& Page, Integer& Top) {
  TfrxXMLItem* item = CurItem()->Items(Index);
  Text = frxUnescapeXMLText(item->GetProp("text"));
  if (!item->GetProp("page").empty()) Page = PropInt(item, "page");
  if (!item->GetProp("top").empty()) Top = PropInt(item, "top");
}

// From is a mark taken earlier with CurrentMark. The sibling after it moves to the next page with
// its whole subtree, all tops by the same distance: with a top of 900 and NewTop 50 a child at 930
// goes to 80. The distance is read before anything is changed.
void TfrxOutline::ShiftFollowingItems(TObject* From, Integer NewTop) {
  auto* item = static_cast<TfrxXMLItem*>(From);
  if (!item || !item->Parent()) return;
  TfrxXMLItem* parent = item->Parent();
  Integer i = parent->IndexOf(item);
  if (i < 0 || i + 1 >= parent->Count()) return;
  TfrxXMLItem* f = parent->Items(i + 1);
  const Integer d = NewTop - PropInt(f, "top");
  std::function<void(TfrxXMLItem*)> shift = [&](TfrxXMLItem* x) {
    x->SetProp("page", IntToStr(PropInt(x, "page") + 1));
    x->SetProp("top", IntToStr(PropInt(x, "top") + d));
    for (Integer k = 0; k < x->Count(); ++k) shift(x->Items(k));
  };
  shift(f);
}

// Gives the last item on the current level for ShiftFollowingItems to start from, or null on an
// empty level, which that method takes as nothing to move.
TObject* TfrxOutline::CurrentMark() {
  TfrxXMLItem* c = CurItem();
  return c->Count() ? c->Items(c->Count() - 1) : nullptr;
}

// ---------------------------------------------------------------------------
// Dictionary

void TfrxDictionary::Clear() {
  FNames.clear();
  FPaths.clear();
}

// Names are matched without regard to case through the upper-case key, while the entry keeps the
// spelling given. Template may be null, as for a path in a loaded file that leads to no object.
void TfrxDictionary::Register(const String& Name, const String& SourcePath, TfrxComponent* Template) {
  FPaths.emplace_back(SourcePath, Template);
  FNames[UpperCase(Name)] = TEntry{Name, Integer(FPaths.size()) - 1};
}

// Finds a free number without counting up from 1 each time: it halves from 10000 until a number in
// use is met, then steps upwards. With b1 to b5 taken, it goes down to 4, finds that used, passes
// 5 and returns b6. With none taken it returns b1.
String TfrxDictionary::MakeUniqueName(const String& Prefix) const {
  auto has = [&](Integer n) { return FNames.count(UpperCase(Prefix + IntToStr(n))) != 0; };
  Integer n = 10000;
  while (n > 1) {
    if (has(n)) break;
    n /= 2;
  }
  while (has(n)) ++n;
  return Prefix + IntToStr(n);
}

String TfrxDictionary::RegisterUnique(const String& Prefix, const String& SourcePath, TfrxComponent* Template) {
  String name = MakeUniqueName(Prefix);
  Register(name, SourcePath, Template);
  return name;
}

// Null stands both for an unknown name and for a known one without a template.
TfrxComponent* TfrxDictionary::FindTemplate(const String& Name) const {
  auto it = FNames.find(UpperCase(Name));
  return it == FNames.end() ? nullptr : FPaths[size_t(it->second.Path)].second;
}

String TfrxDictionary::SourcePathOf(const String& Name) const {
  auto it = FNames.find(UpperCase(Name));
  return it == FNames.end() ? String() : FPaths[size_t(it->second.Path)].first;
}

std::vector<std::pair<String, String>> TfrxDictionary::Entries() const {
  std::vector<std::pair<String, String>> out;
  for (const auto& [key, e] : FNames) out.emplace_back(e.Name, FPaths[size_t(e.Path)].first);
  return out;
}

// ---------------------------------------------------------------------------
// Picture cache

TfrxPictureCache::TfrxPictureCache() = default;
TfrxPictureCache::~TfrxPictureCache() { Clear(); }

// The segments go first, because Windows would refuse to delete the temp files while their streams
// hold them open.
void TfrxPictureCache::Clear() {
  FSegments.clear();
  for (const String& f : FTempFiles) DeleteFileW(reinterpret_cast<LPCWSTR>(Utf8ToUtf16(f).c_str()));
  FTempFiles.clear();
  FItems.clear();
  FFiles.clear();
}

// Ignored once a segment exists, so the store does not mix file and memory segments. Initialize
// therefore has to run before the first picture is stored.
void TfrxPictureCache::SetFileCache(bool Value) {
  if (FSegments.empty()) FFileCache = Value;
}

void TfrxPictureCache::SetTempFolder(const String& Value) {
  if (FSegments.empty()) FTempFolder = Value.substr(0, 64);
}

// Opens a place for one more picture at the end of the last segment, or of a new one, and returns
// the stream positioned there. The caller must write the whole picture before the next call, since
// an item's length is worked out from where the next one starts.
TStream* TfrxPictureCache::NewItem() {
  if (FSegments.empty() || FSegments.back()->Size() >= kSegmentLimit) {
    if (FFileCache) {
      String name = frxNewTempFile(FTempFolder);
      FTempFiles.push_back(name);
      FSegments.push_back(std::make_unique<TfrxFileStream>(name));
    } else {
      FSegments.push_back(std::make_unique<TfrxMemoryStream>());
    }
  }
  TStream* s = FSegments.back().get();
  // Size would answer a limit still set and give a wrong offset.
  SetLimit(s, 0);
  Integer offset = Integer(s->Size());
  FItems.push_back(TItem{Integer(FSegments.size()) - 1, offset});
  s->SetPosition(offset);
  return s;
}

// Lengths are not stored: an item ends where the next one in the same segment starts, or at the
// segment's end. Offsets 0 and 300 in a segment of 450 bytes give lengths 300 and 150.
void TfrxPictureCache::ItemExtent(Integer Index, Integer& Offset, Integer& Length) const {
  const TItem& it = FItems[size_t(Index)];
  Offset = it.Offset;
  TStream* s = FSegments[size_t(it.Segment)].get();
  SetLimit(s, 0);
  if (size_t(Index) + 1 < FItems.size() && FItems[size_t(Index) + 1].Segment == it.Segment)
    Length = FItems[size_t(Index) + 1].Offset - Offset;
  else
    Length = Integer(s->Size()) - Offset;
}

// Gives the view a picture number counted from 1, with 0 for no picture. The number is what the
// prepared page keeps; FetchPicture finds the data through it.
void TfrxPictureCache::StorePicture(TfrxPictureView* View) {
  TGraphic* g = View->Picture()->Graphic();
  if (!g || g->Empty()) {
    View->ImageIndex = 0;
    return;
  }
  // One file shown by many views or rows is kept once.
  const String& file = View->FileStamp();
  if (!file.empty()) {
    auto it = FFiles.find(file);
    if (it != FFiles.end()) {
      View->ImageIndex = it->second;
      return;
    }
  }
  // Taken before NewItem adds the entry, so it is the number that entry will have.
  View->ImageIndex = Count() + 1;
  TStream* s = NewItem();
  g->SaveToStream(s);
  if (!file.empty()) FFiles.emplace(file, View->ImageIndex);
}

// A number outside the store, 0 included, leaves the view without a picture instead of failing.
void TfrxPictureCache::FetchPicture(TfrxPictureView* View) {
  const Integer n = View->ImageIndex;
  if (n <= 0 || n > Count() || FSegments.empty()) {
    View->Picture()->SetGraphic(nullptr);
    return;
  }
  Integer offset, length;
  ItemExtent(n - 1, offset, length);
  TStream* s = FSegments[size_t(FItems[size_t(n - 1)].Segment)].get();
  s->SetPosition(offset);
  // The segment goes on with other pictures, so the loader is shown an end at this one's last
  // byte. The limit must be lifted again on both ways out, as the stream is shared by the
  // segment's other items.
  SetLimit(s, Int64(offset) + length);
  try {
    View->LoadPictureFromStream(s, false);
  } catch (...) {
    SetLimit(s, 0);
    throw;
  }
  SetLimit(s, 0);
}

// Writes the pictures in order, as the child's place is its picture number when read back. A byte
// becomes two digits, high half first: 175 is written as AF.
void TfrxPictureCache::WriteToXML(TfrxXMLItem* Item) {
  Item->Clear();
  for (Integer i = 0; i < Count(); ++i) {
    Integer offset, length;
    ItemExtent(i, offset, length);
    TStream* s = FSegments[size_t(FItems[size_t(i)].Segment)].get();
    s->SetPosition(offset);
    String bytes(size_t(length), '\0');
    if (length) s->ReadBuffer(&bytes[0], length);
    static const char kHex[] = "0123456789ABCDEF";
    String hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
      hex += kHex[c >> 4];
      hex += kHex[c & 15];
    }
    TfrxXMLItem* child = Item->Add();
    child->SetName("item");
    child->SetProp("stream", hex);
  }
}

// The digits A and F give 10 << 4 | 15, which is 175 again. Reading stops at the first pair that
// is not hexadecimal, and an odd last digit is dropped.
void TfrxPictureCache::ReadFromXML(TfrxXMLItem* Item) {
  Clear();
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (Integer i = 0; i < Item->Count(); ++i) {
    String hex = Item->Items(i)->GetProp("stream");
    String bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t k = 0; k + 1 < hex.size(); k += 2) {
      int hi = digit(hex[k]), lo = digit(hex[k + 1]);
      if (hi < 0 || lo < 0) break;
      bytes += char(hi << 4 | lo);
    }
    // An item without data still takes an entry, otherwise the picture numbers after it would no
    // longer match.
    TStream* s = NewItem();
    if (!bytes.empty()) s->WriteBuffer(bytes.data(), LongInt(bytes.size()));
  }
}

// ---------------------------------------------------------------------------
// Prepared pages

TfrxPreviewPages::TfrxPreviewPages(TfrxReport* AReport)
    : TfrxCustomPreviewPages(AReport), FXML(std::make_unique<TfrxXMLDocument>()) {
  FXML->Root()->SetName("preparedreport");
  CurPage = -1;
  OnOpenURL = [](const String& URL) {
    ShellExecuteW(GetDesktopWindow(), L"open", reinterpret_cast<LPCWSTR>(Utf8ToUtf16(URL).c_str()), nullptr,
                  nullptr, SW_SHOWNORMAL);
  };
}

TfrxPreviewPages::~TfrxPreviewPages() { ClearCache(); }

TfrxXMLItem* TfrxPreviewPages::Root() { return FXML->Root(); }
TfrxXMLItem* TfrxPreviewPages::PagesItem() { return Root()->FindItem("previewpages"); }
// Gives the page being written, or null when CurPage is outside the pages. A packed page is loaded
// first, because its objects cannot be counted or added to otherwise.
TfrxXMLItem* TfrxPreviewPages::CurPageItem() {
  TfrxXMLItem* pages = PagesItem();
  if (CurPage < 0 || CurPage >= pages->Count()) return nullptr;
  // The engine may go back to an earlier page, which may be packed.
  TfrxXMLItem* item = pages->Items(CurPage);
  LoadPageItem(item);
  return item;
}

void TfrxPreviewPages::ClearCache() { FCache.clear(); }

// Kept lists page indexes, not places in the cache. The loop runs backwards so that erasing an
// entry does not move those still to be looked at.
void TfrxPreviewPages::DropCachedPagesExcept(const std::vector<Integer>& Kept) {
  TfrxXMLItem* pages = PagesItem();
  for (size_t i = FCache.size(); i-- > 0;) {
    const Integer index = FCache[i].first;
    if (std::find(Kept.begin(), Kept.end(), index) != Kept.end()) continue;
    FCache.erase(FCache.begin() + std::ptrdiff_t(i));
    // As a page leaving the cache: a swappable item goes back to the file.
    if (index < pages->Count()) {
      TfrxXMLItem* item = pages->Items(index);
      if (item->Swappable() && item->Loaded()) FXML->UnloadItem(item);
    }
  }
}

// Cached pages go first, since their objects point at templates that belong to the source pages.
// The outline is reset along with the tree because it holds a pointer to an item in it.
void TfrxPreviewPages::Clear() {
  ClearCache();
  FTemplates.clear();
  FSourcePages.clear();
  FSourceForms.clear();
  FSourceLinks.clear();
  FXML->Clear();
  static_cast<TfrxOutline*>(Outline())->Reset();
  FDictionary.Clear();
  FPictureCache.Clear();
  CurPage = -1;
  FXMLSize = 0;
  FPreparedBytes = FPassBytes = 0;
  FLogicalCounter = 0;
  FFirstPage = 0;
  FFirstPassPage = -1;
  WriteOver = false;
}

// Passes the options on before a build. The picture cache accepts them just while it is empty, so
// this has to come before any picture is stored.
void TfrxPreviewPages::Initialize() {
  TfrxReport* r = Report();
  FPictureCache.SetFileCache(r->PreviewOptions()->PictureCacheInFile);
  FPictureCache.SetTempFolder(r->EngineOptions()->TempDir);
  FXML->SetTempFolder(r->EngineOptions()->TempDir);
  r->DoProgressStart(ptRunning);
}

// Gives the template's class name, followed, except for the csDefaultDiff style, by a blank and
// its attributes. RebuildObjects splits the text at that first blank. Objects of that style are
// stored with their full differences instead, so their template text needs no attributes.
String TfrxPreviewPages::StoredTextOf(TfrxComponent* Template) {
  if (Template->frComponentStyle().Contains(csDefaultDiff)) return Template->ClassName();
  TfrxXMLSerializer xs(nullptr);
  xs.SetRootComponent(Template->GetPage());
  return xs.ComponentToText(Template);
}

// Enters a copied object as a template: a short dictionary name, its path for the file and its
// stored text. The link set on the original at the end is how AddObjectTo later finds the template
// of a printed object.
void TfrxPreviewPages::RegisterTemplate(TfrxComponent* Copy, TfrxComponent* Original, Integer SourceIndex,
                                        Integer Position) {
  String prefix;
  if (frxIsKindOf(Copy, "TfrxBand")) {
    prefix = "b";
  } else {
    prefix = LowerCase(Copy->BaseName().substr(0, 1));
    if (prefix.empty()) prefix = "o";
  }
  // The copy loses its data binding because prepared memos carry their finished text and must not
  // depend on a data set.
  if (auto* v = dynamic_cast<TfrxView*>(Copy); v && frxIsKindOf(Copy, "TfrxCustomMemoView")) {
    v->SetDataSet(nullptr);
    v->DataField.clear();
  }
  // An object without a name is known by its place among the source page's
  // objects ("#" and the place, which no name can be): several objects
  // without a name would otherwise all stand for the first of them once the
  // file is read back.
  String path = "Page" + IntToStr(SourceIndex) + "." + (Copy->Name().empty() ? "#" + IntToStr(Position) : Copy->Name());
  TTemplateInfo info;
  info.DictName = FDictionary.RegisterUnique(prefix, path, Copy);
  info.StoredText = StoredTextOf(Copy);
  FTemplates[Copy] = info;
  if (Original) Original->SetOriginalComponent(Copy);
}

// Copies a report page with the objects that have the csPreviewVisible style and registers each as
// a template. An object without the style is left out together with its children.
void TfrxPreviewPages::AddSourcePage(TfrxComponent* Page) {
  auto make = [](TfrxComponent* Src, TfrxComponent* Parent) {
    auto* c = static_cast<TfrxComponent*>(Src->ClassType()->Factory());
    c->AfterConstruction();
    if (Parent) c->AttachTo(Parent);
    c->Assign(Src);
    c->SetName(Src->Name());
    return c;
  };
  std::unique_ptr<TfrxComponent> copy(make(Page, nullptr));
  const Integer index = Integer(FSourcePages.size());
  // Counts copied objects alone, parents before their children, so the number matches the place in
  // the copy's own object list, where ReadStream looks it up.
  Integer position = 0;  // of the copy among the copied page's objects, depth first
  std::function<void(TfrxComponent*, TfrxComponent*)> copyChildren = [&](TfrxComponent* src, TfrxComponent* dst) {
    TList* list = src->Objects();
    for (Integer i = 0; i < list->Count(); ++i) {
      auto* child = static_cast<TfrxComponent*>(list->Items(i));
      if (!child->frComponentStyle().Contains(csPreviewVisible)) continue;
      TfrxComponent* c = make(child, dst);
      RegisterTemplate(c, child, index, position++);
      copyChildren(child, c);
    }
  };
  copyChildren(Page, copy.get());
  FSourcePages.push_back(std::move(copy));
  // FSourcePages owns the copies and FSourceLinks holds the report's own pages at the same
  // indexes. Both must grow together, as SourceIndexOf finds a copy through the link.
  FSourceLinks.push_back(Page);
}

// Adds one more template to the source page copied last, for objects that come up after
// AddSourcePage. Without a source page it does nothing. The place in the page is worked out just
// for an object that still has no name.
void TfrxPreviewPages::AddToSourcePage(TfrxComponent* Obj) {
  if (FSourcePages.empty()) return;
  TfrxComponent* page = FSourcePages.back().get();
  auto* c = static_cast<TfrxComponent*>(Obj->ClassType()->Factory());
  c->AfterConstruction();
  c->AttachTo(page);
  c->Assign(Obj);
  c->AssignUniqueName();
  RegisterTemplate(c, Obj, Integer(FSourcePages.size()) - 1, c->Name().empty() ? page->AllObjects()->IndexOf(c) : -1);
}

// Gives the place of the report page's copy, or -1. After Finish, or after loading from a file,
// the links are null and a report page is no longer found.
Integer TfrxPreviewPages::SourceIndexOf(TfrxComponent* ReportPage) const {
  for (size_t i = 0; i < FSourceLinks.size(); ++i)
    if (FSourceLinks[i] == ReportPage) return Integer(i);
  return -1;
}

void TfrxPreviewPages::AddPage(TfrxComponent* Page) {
  TfrxReport* r = Report();
  TfrxXMLItem* pages = PagesItem();
  // Finished pages are packed as their XML text: in the temp file once the
  // pages in memory pass the size the options allow, or else in memory at
  // once (a page's objects then cost the bytes of their attributes rather
  // than an element object with strings of its own each).
  const bool fileCache = r->EngineOptions()->UseFileCache;
  // The cast comes before the multiplication because 2048 megabytes already pass a 32-bit Integer.
  // A MaxMemSize of 10 gives a threshold of 10485760 bytes.
  if (!fileCache || FXMLSize > Int64(r->EngineOptions()->MaxMemSize) * 1048576) {
    FXML->SetSwapInMemory(!fileCache);
    // Starts at the page before the last, so with five pages index 3 is the first to be packed and
    // the newest stays loaded. It stops at the first packed page, taking those before it as packed
    // by earlier calls.
    for (Integer i = pages->Count() - 2; i >= 0; --i) {
      TfrxXMLItem* item = pages->Items(i);
      if (!item->Swappable()) continue;
      if (!item->Loaded()) break;
      FXML->UnloadItem(item);
    }
    FXMLSize = 0;
  }
  ++CurPage;
  // When the engine moves on to a page that already exists, as after going back to an earlier one,
  // that page is continued and nothing is added. With WriteOver off a new page is appended
  // regardless.
  if (pages->Count() > CurPage && WriteOver) return;
  TfrxXMLItem* item = pages->Add();
  // GetPage reads the source index back from this name. A page that is not among the sources gets
  // -1 and is later built as a plain TfrxReportPage.
  item->SetName("page" + IntToStr(SourceIndexOf(Page)));
  // The first two pages stay out of packing here; the mark starts with the third.
  if (pages->Count() > 2) item->SetSwappable(true);
  FPreparedBytes += Int64(sizeof(TfrxXMLItem) + item->Name().size() + 16);
  r->DoProgress(ptRunning, CurPage + 1);
  WriteOver = true;
  CurPage = pages->Count() - 1;
  AddLogicalPage();
}

// Writes an object and its children as elements. With a template the element bears the dictionary
// name and the differences alone; without one it bears the class name and the full attributes. An
// object that is invisible or lacks the style is left out with its children.
void TfrxPreviewPages::AddObjectTo(TfrxXMLItem* Parent, TfrxComponent* Obj) {
  if (!Obj->Visible() || !Obj->frComponentStyle().Contains(csPreviewVisible)) return;
  TfrxXMLItem* item = Parent->Add();
  TfrxComponent* tmpl = Obj->OriginalComponent();
  auto it = tmpl ? FTemplates.find(tmpl) : FTemplates.end();
  if (it != FTemplates.end()) {
    item->SetName(it->second.DictName);
    // The first of two passes takes the base differences, since ClearFirstPassPages discards these
    // objects again. Without an engine the full treatment applies.
    const bool final = !Engine() || Engine()->FinalPass;
    if (!final)
      item->SetAttrText(Obj->BaseDifferenceText(tmpl));
    else if (Obj->frComponentStyle().Contains(csDefaultDiff))
      item->SetAttrText(Obj->FullDifferenceText(tmpl));
    else
      item->SetAttrText(Obj->DifferenceText(tmpl));
  } else {
    item->SetName(Obj->ClassName());
    item->SetAttrText(Obj->FullDifferenceText(nullptr));
  }
  const Int64 bytes = Int64(sizeof(TfrxXMLItem) + item->Name().size() + item->AttrText().size() + 16);
  // The two totals are estimates with different lives: FXMLSize counts what was added since pages
  // were last packed, FPreparedBytes the whole report.
  FXMLSize += bytes;
  FPreparedBytes += bytes;
  TList* list = Obj->Objects();
  for (Integer i = 0; i < list->Count(); ++i) AddObjectTo(item, static_cast<TfrxComponent*>(list->Items(i)));
}

void TfrxPreviewPages::AddObject(TfrxComponent* Obj) {
  if (TfrxXMLItem* page = CurPageItem()) AddObjectTo(page, Obj);
}

// Tells whether the current page already has this band. Page and column footers match another
// footer of their kind as well, even one made from a different template.
bool TfrxPreviewPages::BandExists(TfrxComponent* Band) {
  TfrxXMLItem* page = CurPageItem();
  if (!page) return false;
  auto nameOf = [&](TfrxComponent* t) {
    auto it = FTemplates.find(t);
    return it == FTemplates.end() ? String() : it->second.DictName;
  };
  const String own = Band->OriginalComponent() ? nameOf(Band->OriginalComponent()) : String();
  const bool pageFooter = frxIsKindOf(Band, "TfrxPageFooter");
  const bool columnFooter = frxIsKindOf(Band, "TfrxColumnFooter");
  for (Integer i = 0; i < page->Count(); ++i) {
    TfrxXMLItem* item = page->Items(i);
    if (!own.empty() && SameText(item->Name(), own)) return true;
    if (pageFooter || columnFooter) {
      TfrxComponent* t = FDictionary.FindTemplate(item->Name());
      if (t && pageFooter && frxIsKindOf(t, "TfrxPageFooter")) return true;
      if (t && columnFooter && frxIsKindOf(t, "TfrxColumnFooter")) return true;
    }
  }
  return false;
}

Integer TfrxPreviewPages::PageObjectCount() {
  TfrxXMLItem* page = CurPageItem();
  return page ? page->Count() : 0;
}

// Gives the lowest edge reached by the bands on the current page, for one column or, with 0, for
// the whole width. Bands at 0 with height 40 and at 40 with height 20 give 60. Page footers and
// overlays are left out, as they do not take part in the flow.
Extended TfrxPreviewPages::GetLastY(Extended ColumnPosition) {
  TfrxXMLItem* page = CurPageItem();
  if (!page) return 0;
  Extended result = 0;
  for (Integer i = 0; i < page->Count(); ++i) {
    TfrxXMLItem* item = page->Items(i);
    TfrxComponent* t = FDictionary.FindTemplate(item->Name());
    if (!t || !frxIsKindOf(t, "TfrxBand")) continue;
    if (frxIsKindOf(t, "TfrxPageFooter") || frxIsKindOf(t, "TfrxOverlay")) continue;
    const bool always = frxIsKindOf(t, "TfrxPageHeader") || frxIsKindOf(t, "TfrxReportTitle");
    // An element holds just what differs from its template, so a missing position or height means
    // the template's value, not 0.
    const Extended left = item->GetProp("l").empty() ? t->Left() : PropFloat(item, "l");
    // Positions have been through text and back, so columns are compared with a tolerance. Page
    // headers and report titles count for every column.
    if (!always && ColumnPosition != 0 && std::fabs(left - ColumnPosition) >= 0.001) continue;
    const Extended top = item->GetProp("t").empty() ? t->Top() : PropFloat(item, "t");
    const Extended height = item->GetProp("h").empty() ? t->Height() : PropFloat(item, "h");
    result = std::max(result, top + height);
  }
  return result;
}

// Moves the objects from Position on into the "cutted" element. AddItem takes an item away from
// its old parent, which is what ends the loop and keeps the order. The result counts what the
// element now holds, including objects from an earlier cut.
Integer TfrxPreviewPages::CutObjects(Integer Position) {
  TfrxXMLItem* page = CurPageItem();
  TfrxXMLItem* cut = Root()->FindItem("cutted");
  if (!page) return 0;
  while (page->Count() > Position) cut->AddItem(page->Items(Position));
  return cut->Count();
}

// Puts the cut objects on the current page so that the first lands at X, Y and the others keep
// their distance to it. With a first top of 900 and Y of 50, an object at 920 goes to 70.
void TfrxPreviewPages::PasteObjects(Extended X, Extended Y) {
  // Looked up with Find, so that a missing element means nothing was cut.
  Integer at = Root()->Find("cutted");
  if (at < 0) return;
  TfrxXMLItem* cut = Root()->Items(at);
  TfrxXMLItem* page = CurPageItem();
  if (cut->Count() > 0 && page) {
    TfrxXMLItem* first = cut->Items(0);
    const Extended dx = X - PropFloat(first, "l");
    const Extended dy = Y - PropFloat(first, "t");
    while (cut->Count() > 0) {
      TfrxXMLItem* item = cut->Items(0);
      item->SetProp("l", FloatToStr(PropFloat(item, "l") + dx));
      item->SetProp("t", FloatToStr(PropFloat(item, "t") + dy));
      page->AddItem(item);
    }
  }
  delete cut;
}

// Anchors

void TfrxPreviewPages::AddAnchor(const String& Text) {
  TfrxXMLItem* item = Root()->FindItem("anchors")->Add();
  item->SetName("item");
  item->SetProp("text", frxEscapeXMLText(Text));
  item->SetProp("page", IntToStr(CurPage));
  item->SetProp("top", IntToStr(Engine() ? Integer(std::lround(Engine()->CurY)) : 0));
}

// Searches from the end, so of several anchors with the same text the one added last is found.
TfrxXMLItem* TfrxPreviewPages::FindAnchor(const String& Text) {
  TfrxXMLItem* anchors = Root()->FindItem("anchors");
  for (Integer i = anchors->Count() - 1; i >= 0; --i)
    if (AnsiSameText(frxUnescapeXMLText(anchors->Items(i)->GetProp("text")), Text)) return anchors->Items(i);
  return nullptr;
}

Integer TfrxPreviewPages::GetAnchorPage(const String& Text) {
  TfrxXMLItem* a = FindAnchor(Text);
  return a ? PropInt(a, "page") + 1 : 1;
}

// A mark to take before output that may move to the next page. ShiftAnchors then moves those added
// after it; with no anchors yet it is -1, which makes the later shift cover them all.
Integer TfrxPreviewPages::LastAnchorIndex() { return Root()->FindItem("anchors")->Count() - 1; }

// The first anchor after the mark goes to NewTop on the next page and the rest keep their distance
// to it: tops 900 and 930 with NewTop 50 become 50 and 80.
void TfrxPreviewPages::ShiftAnchors(Integer From, Integer NewTop) {
  TfrxXMLItem* anchors = Root()->FindItem("anchors");
  if (From + 1 >= anchors->Count()) return;
  const Integer d = NewTop - PropInt(anchors->Items(From + 1), "top");
  for (Integer i = From + 1; i < anchors->Count(); ++i) {
    TfrxXMLItem* a = anchors->Items(i);
    a->SetProp("page", IntToStr(PropInt(a, "page") + 1));
    a->SetProp("top", IntToStr(PropInt(a, "top") + d));
  }
}

// Logical page numbers

void TfrxPreviewPages::AddLogicalPage() { IncLogicalPageNumber(); }

// The final of two passes adds nothing, because it reads the numbers the first pass left in the
// tree.
void TfrxPreviewPages::IncLogicalPageNumber() {
  if (Engine() && Engine()->DoublePass() && Engine()->FinalPass) return;
  ++FLogicalCounter;
  TfrxXMLItem* item = Root()->FindItem("logicalpagenumbers")->Add();
  item->SetName("page");
  item->SetProp("n", IntToStr(FLogicalCounter));
}

// Writes the group's total into its pages, going back to the page numbered 1. With numbers 1, 2, 3
// and a counter of 3, the three pages get a total of 3. Pages from before this pass are not
// reached. The counter then starts over, so the next page is 1 again.
void TfrxPreviewPages::CloseLogicalGroup() {
  TfrxXMLItem* numbers = Root()->FindItem("logicalpagenumbers");
  for (Integer i = std::min(CurPage, numbers->Count() - 1); i > FFirstPassPage && i >= 0; --i) {
    TfrxXMLItem* item = numbers->Items(i);
    item->SetProp("t", IntToStr(FLogicalCounter));
    if (item->GetProp("n") == "1") break;
  }
  FLogicalCounter = 0;
}

void TfrxPreviewPages::ResetLogicalPageNumber() {
  if (Engine() && Engine()->DoublePass() && Engine()->FinalPass) return;
  CloseLogicalGroup();
}

// Takes the stored number when the page has one, else counts from the report's first page: CurPage
// 4 with FFirstPage 2 gives 3.
Integer TfrxPreviewPages::GetLogicalPageNo() {
  TfrxXMLItem* numbers = Root()->FindItem("logicalpagenumbers");
  if (CurPage >= 0 && CurPage < numbers->Count()) return PropInt(numbers->Items(CurPage), "n");
  return CurPage - FFirstPage + 1;
}

// The total is missing until the group is closed, so it reads as 0 in a single pass whose group is
// still open.
Integer TfrxPreviewPages::GetLogicalTotalPages() {
  TfrxXMLItem* numbers = Root()->FindItem("logicalpagenumbers");
  if (CurPage >= 0 && CurPage < numbers->Count()) return PropInt(numbers->Items(CurPage), "t");
  return (Engine() ? Engine()->TotalPages : 0) - FFirstPage;
}

// Passes

void TfrxPreviewPages::BeginPass() {
  TfrxXMLItem* pages = PagesItem();
  FFirstPassPage = pages->Count() - 1;
  FFirstPassObject = FFirstPassPage >= 0 ? pages->Items(FFirstPassPage)->Count() : 0;
  FPassBytes = FPreparedBytes;
  if (Engine() && Engine()->DoublePass() && Engine()->FinalPass) return;
  CloseLogicalGroup();
}

// Removes what the first pass wrote and keeps the anchors and logical page numbers it found, since
// the final pass needs totals and anchor pages from the start.
void TfrxPreviewPages::ClearFirstPassPages() {
  TfrxXMLItem* root = Root();
  // The first pass numbered the pages; the final pass only reads them.
  CloseLogicalGroup();
  if (FFirstPassPage < 0) {
    for (Integer i = 0; i < root->Count(); ++i) {
      TfrxXMLItem* item = root->Items(i);
      if (SameText(item->Name(), "anchors") || SameText(item->Name(), "logicalpagenumbers")) continue;
      if (SameText(item->Name(), "sourcepages") || SameText(item->Name(), "dictionary") ||
          SameText(item->Name(), "picturecache") || SameText(item->Name(), "report"))
        continue;  // kept outside the tree while building
      item->Clear();
    }
    // The packed copies of the pages went with them.
    FXML->DropSwapped();
    static_cast<TfrxOutline*>(Outline())->Reset();
  } else {
    TfrxXMLItem* pages = PagesItem();
    TfrxXMLItem* first = pages->Items(FFirstPassPage);
    // A packed page has no child items to count, so it is loaded before the objects added by the
    // pass are cut off. Deleting an item also takes it out of its parent, which is what ends the
    // loops below.
    FXML->LoadItem(first);
    while (first->Count() > FFirstPassObject) delete first->Items(first->Count() - 1);
    while (pages->Count() > FFirstPassPage + 1) delete pages->Items(pages->Count() - 1);
  }
  CurPage = FFirstPassPage;
  FXMLSize = 0;
  FPreparedBytes = FPassBytes;
}

// Pages cached during the build go, so that later ones are built from the finished contents. The
// links to the report's pages are set to null but keep their number, as the vector runs parallel
// to FSourcePages.
Integer TfrxPreviewPages::Finish() {
  ClearCache();
  FXML->TrimSwap();
  FSourceLinks.assign(FSourceLinks.size(), nullptr);
  Report()->DoProgressStop(ptRunning);
  return 0;
}

// Width and Height come in pixels and are divided by fr01cm to get the unit the paper sizes and
// margins use. The written form of the source page is dropped, otherwise AssignSourcePage would go
// on handing out the old size.
void TfrxPreviewPages::SetSourcePageSize(TfrxComponent* Page, Extended Width, Extended Height) {
  Integer i = SourceIndexOf(Page);
  if (i < 0) return;
  auto* p = dynamic_cast<TfrxReportPage*>(FSourcePages[size_t(i)].get());
  if (!p) return;
  // Set without the paper-size setters: the size is the page's final one.
  p->SetPaperWidth(Width / fr01cm);
  p->SetPaperHeight(Height / fr01cm);
  if (size_t(i) < FSourceForms.size()) FSourceForms[size_t(i)].reset();
}

void TfrxPreviewPages::AddPicture(TfrxComponent* Picture) {
  if (auto* v = dynamic_cast<TfrxPictureView*>(Picture)) FPictureCache.StorePicture(v);
}

// Reading pages back

Integer TfrxPreviewPages::GetPageCount() { return PagesItem()->Count(); }

void TfrxPreviewPages::LoadPageItem(TfrxXMLItem* Item) {
  if (!Item->Loaded()) FXML->LoadItem(Item);
}

void TfrxPreviewPages::RebuildObjects(TfrxXMLItem* Item, TfrxComponent* Parent) {
  TfrxXMLSerializer xs(nullptr);
  RebuildObjects(Item, Parent, xs);
}

// Builds the components under Parent from the elements, children after their parent. A dictionary
// name leads to a template, whose attributes are applied before the element's own; another name is
// taken as a class. One serializer serves the whole subtree.
void TfrxPreviewPages::RebuildObjects(TfrxXMLItem* Item, TfrxComponent* Parent, TfrxXMLSerializer& xs) {
  for (Integer i = 0; i < Item->Count(); ++i) {
    TfrxXMLItem* child = Item->Items(i);
    TfrxComponent* tmpl = FDictionary.FindTemplate(child->Name());
    TfrxComponent* obj = nullptr;
    if (tmpl) {
      // The template's class and stored attributes, then the object's own.
      auto it = FTemplates.find(tmpl);
      if (it == FTemplates.end()) {
        obj = xs.CreateComponentOfClass(Parent, tmpl->ClassType(), String(), child->AttrText(), true);
      } else {
        TTemplateInfo& info = it->second;
        // Splitting the stored text and finding the class is done on the first use of a template
        // and kept for the objects that follow, which can be very many.
        if (!info.Class) {
          const String stored = Trim(info.StoredText);
          const size_t blank = stored.find(' ');
          info.Class = FindClass(stored.substr(0, blank));
          info.StoredAttrs = xs.PrepareAttributes(info.Class, blank == String::npos ? String() : stored.substr(blank + 1));
        }
        obj = xs.CreateComponentOfClass(Parent, info.Class, *info.StoredAttrs, child->AttrText(), true);
      }
      if (obj) {
        obj->SetName(tmpl->Name());
        obj->SetOriginalComponent(tmpl);
        // A view that got no graphic from its attributes takes it from the cache by the picture
        // number it was stored with.
        if (auto* pv = dynamic_cast<TfrxPictureView*>(obj); pv && (!pv->Picture()->Graphic()))
          FPictureCache.FetchPicture(pv);
      }
    } else {
      // The class found for a name is kept in the map, so a repeated element costs no second
      // search.
      TClass& cls = FElementClasses[child->Name()];
      if (!cls) cls = FindClass(child->Name());
      obj = xs.CreateComponentOfClass(Parent, cls, child->AttrText(), String(), true);
    }
    if (obj) RebuildObjects(child, obj, xs);
  }
}

// Gives Page the properties of a source page. With FKeepSourceForms the source is written to a
// stream once and read from there for each page; the stream has to be rewound, since the last use
// left it at its end.
void TfrxPreviewPages::AssignSourcePage(TfrxComponent* Page, Integer Source) {
  TfrxComponent* sp = FSourcePages[size_t(Source)].get();
  if (!FKeepSourceForms) return Page->Assign(sp);
  // As Assign does, with the source page written once.
  if (FSourceForms.size() < FSourcePages.size()) FSourceForms.resize(FSourcePages.size());
  std::unique_ptr<TMemoryStream>& form = FSourceForms[size_t(Source)];
  if (!form) {
    form = std::make_unique<TMemoryStream>();
    sp->SaveToStream(form.get(), false, true);
  }
  form->SetPosition(0);
  Page->LoadFromStream(form.get());
}

// Returns the built page, owned by the cache; the pointer holds until the page is pushed out or
// the cache is cleared. An index outside the pages gives null. The most recently used page stands
// first.
TfrxComponent* TfrxPreviewPages::GetPage(Integer Index) {
  TfrxXMLItem* pages = PagesItem();
  if (Index < 0 || Index >= pages->Count()) return nullptr;
  // During a build the engine may still add to a page, so a cached copy could be out of date and
  // is not used.
  const bool running = Engine() && Engine()->Running;
  if (!running) {
    for (size_t i = 0; i < FCache.size(); ++i)
      if (FCache[i].first == Index) {
        // Moves the found entry to the front and leaves the others in order: pages 4, 7, 2 become
        // 2, 4, 7 when page 2 is asked for.
        std::rotate(FCache.begin(), FCache.begin() + Integer(i), FCache.begin() + Integer(i) + 1);
        return FCache.front().second.get();
      }
  }
  TfrxXMLItem* item = pages->Items(Index);
  // Noted before loading, because afterwards the item no longer shows that it was packed.
  const bool packed = !item->Loaded();
  LoadPageItem(item);
  std::unique_ptr<TfrxComponent> page;
  const String& name = item->Name();
  // A page stored whole, by ModifyPage or AddFrom, bears its class name and needs no template.
  // Otherwise the name gives the source: "page3" leads to source page 3.
  if (SameText(name, "TfrxReportPage") || SameText(name, "TfrxDMPPage")) {
    TClass cls = FindClass(name);
    page.reset(static_cast<TfrxComponent*>(cls->Factory()));
    page->AfterConstruction();
    TfrxXMLSerializer xs(nullptr);
    xs.ReadComponentTree(page.get(), item);
  } else {
    Integer src = -1;
    if (StartsWithText(name, "page")) src = StrToIntDef(name.substr(4), -1);
    if (src < 0 || src >= Integer(FSourcePages.size())) {
      page = std::make_unique<TfrxReportPage>();
    } else {
      TfrxComponent* sp = FSourcePages[size_t(src)].get();
      page.reset(static_cast<TfrxComponent*>(sp->ClassType()->Factory()));
      page->AfterConstruction();
      AssignSourcePage(page.get(), src);
      page->SetName(sp->Name());
    }
    RebuildObjects(item, page.get());
  }
  // Done once the children exist, since aligned objects take their place from the page and from
  // each other.
  page->AlignChildren();
  // A packed page read back only to build it stays packed.
  if (packed) FXML->DropLoaded(item);
  TfrxComponent* result = page.get();
  FCache.insert(FCache.begin(), {Index, std::move(page)});
  const Integer limit = Report()->PreviewOptions()->PagesInCache;
  // The size test keeps the page just built even when the limit is 0 or 1, as the caller is about
  // to get a pointer to it.
  if (FCache.size() > 1 && Integer(FCache.size()) > limit) {
    Integer dropped = FCache.back().first;
    FCache.pop_back();
    TfrxXMLItem* it = pages->Items(dropped);
    if (it->Swappable() && it->Loaded()) FXML->UnloadItem(it);
  }
  return result;
}

// Builds the page to learn its size, so asking for many pages can push others out of the cache.
// Sizes are rounded to whole pixels.
TfrxFloatRect TfrxPreviewPages::GetPageSize(Integer Index) {
  TfrxFloatRect r;
  TfrxXMLItem* pages = PagesItem();
  if (Index < 0 || Index >= pages->Count()) return r;
  TfrxComponent* page = GetPage(Index);
  if (!page) return r;
  r.Right = std::nearbyint(page->Width());
  r.Bottom = std::nearbyint(page->Height());
  return r;
}

// Editing

void TfrxPreviewPages::AddEmptyPage(Integer Index) {
  TfrxXMLItem* pages = PagesItem();
  if (pages->Count() == 0 || Index < 0 || Index >= pages->Count()) return;
  auto* item = new TfrxXMLItem();
  item->SetName(pages->Items(Index)->Name());
  pages->InsertItem(Index, item);
  ClearCache();
}

// Refuses to remove the last remaining page.
void TfrxPreviewPages::DeletePage(Integer Index) {
  TfrxXMLItem* pages = PagesItem();
  if (pages->Count() < 2 || Index < 0 || Index >= pages->Count()) return;
  delete pages->Items(Index);
  ClearCache();
}

// Stores the page whole in place of its differences. Clearing the cache at the end destroys Page
// too when it came from GetPage, so the caller must not touch it or its objects afterwards.
void TfrxPreviewPages::ModifyPage(Integer Index, TfrxComponent* Page) {
  TfrxXMLItem* pages = PagesItem();
  if (Index < 0 || Index >= pages->Count() || !Page) return;
  TfrxXMLItem* item = pages->Items(Index);
  LoadPageItem(item);
  item->Clear();
  // Takes the changed page out of packing, so it stays loaded in the tree.
  item->SetSwappable(false);
  TfrxXMLSerializer xs(nullptr);
  xs.WriteComponentTree(Page, true, item);
  ClearCache();
}

// Appends the other report's pages written whole, because their dictionary names refer to that
// report's templates and could mean different objects here.
void TfrxPreviewPages::AddFrom(TfrxReport* Other) {
  auto* src = Other ? dynamic_cast<TfrxPreviewPages*>(Other->PreviewPages()) : nullptr;
  if (!src) return;
  TfrxXMLItem* pages = PagesItem();
  for (Integer i = 0; i < src->GetPageCount(); ++i) {
    TfrxComponent* page = src->GetPage(i);
    if (!page) continue;
    TfrxXMLItem* item = pages->Add();
    TfrxXMLSerializer xs(nullptr);
    xs.WriteComponentTree(page, true, item);
    // The element carries the page's class, so that it is read back whole
    // (also into a store that had no page before).
    item->SetName(page->ClassName());
  }
  ClearCache();
}

// Drawing and clicks

void TfrxPreviewPages::DrawPage(Integer Index, TCanvas* Canvas, Extended ScaleX, Extended ScaleY,
                                Extended OffsetX, Extended OffsetY) {
  auto* page = dynamic_cast<TfrxReportPage*>(GetPage(Index));
  if (!page || !Canvas) return;
  const bool printer = TfrxDrawText::IsPrinterCanvas(Canvas);
  // The second, fourth and further even pages swap their margins. With a left margin of 20 and a
  // right one of 10, index 1 starts its objects at 10 and the background moves by -10.
  const bool mirror = page->MirrorMargins && Index % 2 == 1;
  const Extended left = mirror ? page->RightMargin : page->LeftMargin;
  HDC dc = Canvas->Handle();
  // The device context belongs to the caller, so its clipping is copied before it is narrowed to
  // the paper. At the end the copy is selected again, or clipping is removed if there was none.
  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  const bool hadClip = GetClipRgn(dc, saved) == 1;
  if (!printer)
    IntersectClipRect(dc, Integer(OffsetX), Integer(OffsetY),
                      Integer(page->PaperWidth() * fr01cm * ScaleX + OffsetX - 1),
                      Integer(page->PaperHeight() * fr01cm * ScaleY + OffsetY - 1));
  page->SetIsPrinting(printer);
  // The background is drawn at the page's left margin: on a mirrored page it
  // moves by the difference of the margins it stands at instead.
  page->DrawBackground(Canvas, ScaleX, ScaleY, OffsetX + (left - page->LeftMargin) * fr01cm * ScaleX, OffsetY);
  const Extended ox = OffsetX + left * fr01cm * ScaleX;
  const Extended oy = OffsetY + page->TopMargin * fr01cm * ScaleY;
  const Integer total = GetPageCount();
  TList* all = page->AllObjects();
  std::vector<TfrxComponent*> objects;
  for (Integer i = 0; i < all->Count(); ++i) objects.push_back(static_cast<TfrxComponent*>(all->Items(i)));
  for (TfrxComponent* c : objects) {
    auto* v = dynamic_cast<TfrxView*>(c);
    if (!v) continue;
    if (printer && !v->Printable()) continue;
    // The margin of 20 pixels allows for frames and shadows drawn outside the object's own bounds,
    // which would else vanish at the edge of the repainted area.
    RECT r{Integer(v->AbsLeft() * ScaleX + ox) - 20, Integer(v->AbsTop() * ScaleY + oy) - 20,
           Integer((v->AbsLeft() + v->Width()) * ScaleX + ox) + 20,
           Integer((v->AbsTop() + v->Height()) * ScaleY + oy) + 20};
    // The visibility test is not applied to an enhanced metafile, which must record the objects
    // whatever area is visible.
    if (GetObjectType(dc) != OBJ_ENHMETADC && !RectVisible(dc, &r)) continue;
    v->SetIsPrinting(printer);
    if (auto* m = dynamic_cast<TfrxCustomMemoView*>(v)) {
      m->TotalPages = total;
      m->CopyNo = CopyNo;
    }
    // The print flag and the page totals are set just before drawing, as the texts may depend on
    // them. The flag is cleared afterwards because the component stays in the cache for the
    // screen.
    v->Draw(Canvas, ScaleX, ScaleY, ox, oy);
    v->SetIsPrinting(false);
  }
  page->SetIsPrinting(false);
  SelectClipRgn(dc, hadClip ? saved : nullptr);
  DeleteObject(saved);
}

void TfrxPreviewPages::MouseOverObject(Integer PageIndex, Integer X, Integer Y, Integer Button, Integer Shift,
                                       bool Click, bool DoubleClick, Extended Scale, Extended OffsetX,
                                       Extended OffsetY) {
  THoverInfo info;
  MouseOverObject(PageIndex, X, Y, Button, Shift, Click, DoubleClick, Scale, OffsetX, OffsetY, info);
}

// Finds the topmost object under the mouse and handles cursor, hint, link and click for it.
// Nothing happens during a build or outside the pages. The origin is worked out as in DrawPage, so
// the hit areas match what was drawn.
void TfrxPreviewPages::MouseOverObject(Integer PageIndex, Integer X, Integer Y, Integer Button, Integer Shift,
                                       bool Click, bool DoubleClick, Extended Scale, Extended OffsetX,
                                       Extended OffsetY, THoverInfo& Info) {
  if (PageIndex < 0 || PageIndex >= GetPageCount() || (Engine() && Engine()->Running)) return;
  auto* page = dynamic_cast<TfrxReportPage*>(GetPage(PageIndex));
  if (!page) return;
  const bool mirror = page->MirrorMargins && PageIndex % 2 == 1;
  const Extended ox = OffsetX + (mirror ? page->RightMargin : page->LeftMargin) * fr01cm * Scale;
  const Extended oy = OffsetY + page->TopMargin * fr01cm * Scale;
  TfrxReport* r = Report();
  // Clears the texts of the object the mouse was over before; they are set again below if one is
  // hit.
  r->ShowProgressMessage("", false);
  r->ShowProgressMessage("", true);
  TList* all = page->AllObjects();
  std::vector<TfrxComponent*> objects;
  for (Integer i = 0; i < all->Count(); ++i) objects.push_back(static_cast<TfrxComponent*>(all->Items(i)));
  auto under = [&](TfrxComponent* c) {
    const Extended l = c->AbsLeft() * Scale + ox, t = c->AbsTop() * Scale + oy;
    return X >= l && X <= l + c->Width() * Scale && Y >= t && Y <= t + c->Height() * Scale;
  };
  // Later objects are drawn over earlier ones, so the search runs backwards and ends at the first
  // object hit.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    TfrxComponent* c = *it;
    auto* gh = dynamic_cast<TfrxGroupHeader*>(c);
    // An object on a group header stands for the header itself, so a click on a text in the band
    // toggles the group.
    if (!gh && c->Parent()) gh = dynamic_cast<TfrxGroupHeader*>(c->Parent());
    if (gh && gh->DrillDown && under(c)) {
      Info.Cursor = crHandPoint;
      if (Click && Button == 0) {
        // The key names one printed group, such as GroupHeader1.3 for the header with tag 3. A key
        // in the list is removed and a missing one added, so a second click undoes the first.
        String key = gh->Name() + "." + IntToStr(gh->Tag());
        TStrings* state = r->DrillState();
        Integer i = -1;
        for (Integer k = 0; k < state->Count(); ++k)
          if (AnsiSameText(state->Strings(k), key)) i = k;
        if (i >= 0) state->Delete(i);
        else state->Add(key);
        // A preview rebuilds keeping its page (and the drill-down state).
        if (r->Preview()) r->Preview()->RefreshReport();
        else r->PrepareReport();
      }
      // The rebuild replaces the pages, so the page and the collected objects must not be used any
      // more.
      return;
    }
    auto* v = dynamic_cast<TfrxView*>(c);
    if (!v) continue;
    if (!under(c)) {
      if (v->ShowHint()) Info.HintsOff = true;
      continue;
    }
    if (v->Cursor() != crDefault) Info.Cursor = TCursor(v->Cursor());
    if (!v->URL().empty()) {
      if (Info.Cursor == crDefault) Info.Cursor = crHandPoint;
      r->ShowProgressMessage(v->URL(), false);
    }
    if (!v->Hint().empty() && v->ShowHint()) Info.Hint = v->Hint();
    if (!v->Hint().empty() && v->ShowHint()) r->ShowProgressMessage(v->Hint(), true);
    if (Click || DoubleClick) {
      const String url = v->URL();
      // The rest of the text is a page number counted from 1, while OnJump counts from 0: "@5"
      // jumps to page 4 there. A text that is no number leads to the first page.
      if (!url.empty() && url[0] == '@') {
        if (OnJump) OnJump(StrToIntDef(url.substr(1), 1) - 1, 0);
      } else if (!url.empty() && url[0] == '#') {
        if (TfrxXMLItem* a = FindAnchor(url.substr(1)))
          if (OnJump) OnJump(PropInt(a, "page"), PropInt(a, "top"));
      } else if (StartsWithText(url, "http://") || StartsWithText(url, "https://") ||
                 StartsWithText(url, "mailto:")) {
        // Only web and mail addresses go to the desktop's opener: a report
        // value must not start programs or open local files.
        if (OnOpenURL) OnOpenURL(url);
      }
      bool modified = false;
      r->FirePreviewClick(v, Button, Shift, modified, DoubleClick);
      // This destroys the page and the objects collected from it, so it has to be the last step
      // before returning.
      if (modified) ModifyPage(PageIndex, page);
    } else if (r->OnMouseOverObject) {
      r->OnMouseOverObject(v);
    }
    return;
  }
}

// The prepared report file

void TfrxPreviewPages::SaveToStream(TStream* Stream) {
  TfrxReport* r = Report();
  TfrxXMLItem* root = Root();
  TfrxXMLItem* rep = root->FindItem("report");
  rep->Clear();
  TfrxXMLItem* ri = rep->Add();
  ri->SetName(r->ClassName());
  String attrs = " DotMatrixReport=\"" + frxVariantToXMLText(Variant(r->DotMatrixReport)) + "\"";
  attrs += " PreviewOptions.OutlineVisible=\"" + frxVariantToXMLText(Variant(r->PreviewOptions()->OutlineVisible)) + "\"";
  attrs += " PreviewOptions.OutlineWidth=\"" + IntToStr(r->PreviewOptions()->OutlineWidth) + "\"";
  // In the code page the reading below takes, every character it lacks a
  // reference, as every string of the file is written.
  attrs += " ReportOptions.Name=\"" + frxStringToXMLValue(r->ReportOptions()->Name) + "\"";
  ri->SetAttrText(attrs);
  TfrxXMLItem* sp = root->FindItem("sourcepages");
  sp->Clear();
  for (auto& page : FSourcePages) {
    TfrxXMLItem* item = sp->Add();
    TfrxXMLSerializer xs(nullptr);
    xs.WriteComponentTree(page.get(), true, item);
    item->SetName(page->ClassName());
  }
  TfrxXMLItem* dict = root->FindItem("dictionary");
  dict->Clear();
  for (const auto& [name, path] : FDictionary.Entries()) {
    TfrxXMLItem* item = dict->Add();
    item->SetName(name);
    item->SetAttrText("name=\"" + path + "\"");
  }
  FPictureCache.WriteToXML(root->FindItem("picturecache"));
  FXML->SaveToStream(Stream);
}

// Replaces the contents of the store by those of the stream; the old pages are gone even if
// reading fails.
void TfrxPreviewPages::LoadFromStream(TStream* Stream, bool AllowPartialLoading) {
  Clear();
  try {
    ReadStream(Stream, AllowPartialLoading);
  } catch (...) {
    // Nothing of a damaged file stays: no page that cannot be built.
    Clear();
    throw;
  }
}

// The order is fixed: dictionary paths are resolved against the source pages, and
// CheckStoredObjects needs the dictionary. Missing sections are passed over.
void TfrxPreviewPages::ReadStream(TStream* Stream, bool AllowPartialLoading) {
  FPartial = AllowPartialLoading;
  FXML->LoadFromStream(Stream, AllowPartialLoading);
  TfrxXMLItem* root = Root();
  TfrxReport* r = Report();
  if (root->Find("report") >= 0) {
    TfrxXMLItem* rep = root->FindItem("report");
    if (rep->Count() > 0) {
      TfrxXMLItem* ri = rep->Items(0);
      r->DotMatrixReport = ri->GetProp("DotMatrixReport") == "1";
      r->PreviewOptions()->OutlineVisible = ri->GetProp("PreviewOptions.OutlineVisible") == "1";
      r->PreviewOptions()->OutlineWidth = PropInt(ri, "PreviewOptions.OutlineWidth", 120);
      // The file holds the name in the legacy code page: convert the raw text,
      // then resolve its references (which stand for Unicode characters).
      r->ReportOptions()->Name = frxUnescapeXMLText(GbkToUtf8(ri->GetRawProp("ReportOptions.Name")));
    }
  }
  if (root->Find("sourcepages") >= 0) {
    TfrxXMLItem* sp = root->FindItem("sourcepages");
    for (Integer i = 0; i < sp->Count(); ++i) {
      TfrxXMLItem* item = sp->Items(i);
      TClass cls = FindClass(SameText(item->Name(), "TfrxDMPPage") ? "TfrxDMPPage" : "TfrxReportPage");
      std::unique_ptr<TfrxComponent> page(static_cast<TfrxComponent*>(cls->Factory()));
      page->AfterConstruction();
      TfrxXMLSerializer xs(nullptr);
      xs.ReadComponentTree(page.get(), item);
      TList* all = page->AllObjects();
      for (Integer k = 0; k < all->Count(); ++k) {
        auto* c = static_cast<TfrxComponent*>(all->Items(k));
        // Templates get their stored text anew from the loaded objects. The class stays null so
        // that RebuildObjects prepares it on first use.
        TTemplateInfo& info = FTemplates[c];
        info.StoredText = StoredTextOf(c);
        info.Class = nullptr;
      }
      FSourcePages.push_back(std::move(page));
      FSourceLinks.push_back(nullptr);
    }
    sp->Clear();
  }
  if (root->Find("dictionary") >= 0) {
    // The objects of each source page in order, for templates known by
    // their place.
    std::vector<std::vector<TfrxComponent*>> places(FSourcePages.size());
    // Finds a template by its place. The object list of a source page is collected on the first
    // request and used again for the rest.
    auto placed = [&](Integer Source, Integer Position) -> TfrxComponent* {
      std::vector<TfrxComponent*>& all = places[size_t(Source)];
      if (all.empty()) {
        TList* list = FSourcePages[size_t(Source)]->AllObjects();
        for (Integer k = 0; k < list->Count(); ++k) all.push_back(static_cast<TfrxComponent*>(list->Items(k)));
      }
      return Position >= 0 && Position < Integer(all.size()) ? all[size_t(Position)] : nullptr;
    };
    TfrxXMLItem* dict = root->FindItem("dictionary");
    for (Integer i = 0; i < dict->Count(); ++i) {
      TfrxXMLItem* item = dict->Items(i);
      // The path is the raw attribute text: name="...", taken unescaped.
      const String& raw = item->AttrText();
      String text = Trim(raw);
      // For name="Page0.Memo1" the six characters before the path and the closing quote are cut
      // off, leaving Page0.Memo1. The dot then separates source index 0 from the object's name.
      String path = text.size() > 7 ? text.substr(6, text.size() - 7) : String();
      size_t dot = path.find('.');
      TfrxComponent* tmpl = nullptr;
      if (dot != String::npos && StartsWithText(path, "Page")) {
        Integer src = StrToIntDef(path.substr(4, dot - 4), -1);
        const String name = path.substr(dot + 1);
        if (src >= 0 && src < Integer(FSourcePages.size()))
          tmpl = !name.empty() && name[0] == '#' ? placed(src, StrToIntDef(name.substr(1), -1))
                                                 : FSourcePages[size_t(src)]->FindObject(name);
      }
      // Registered even without a template, so the name stays in the dictionary when the report is
      // saved again.
      FDictionary.Register(item->Name(), path, tmpl);
      if (tmpl) FTemplates[tmpl].DictName = item->Name();
    }
  }
  if (root->Find("picturecache") >= 0) FPictureCache.ReadFromXML(root->FindItem("picturecache"));
  CheckStoredObjects();
  CurPage = GetPageCount() - 1;
}

// Goes through the loaded pages and throws on the first element that no component can be made
// from, or whose attributes do not pass the serializer's check. A damaged file thus fails on
// loading, where LoadFromStream can clear the store, and not later while a page is shown.
void TfrxPreviewPages::CheckStoredObjects() {
  // Whether an element name is something a page can be built from, asked
  // once a name: on a page built from a source page, a dictionary name with
  // its template or a report object class; on a page stored whole, a
  // report object class (or an inherited object, which the reader skips).
  std::unordered_map<String, bool> known[2];
  auto buildable = [&](const String& Name, bool Whole) {
    auto [it, added] = known[Whole].try_emplace(Name, false);
    if (added) {
      TClass cls = GetClass(Name);
      it->second = (cls && cls->Factory && cls->InheritsFrom(TfrxComponent::StaticClass())) ||
                   (Whole ? SameText(Name, "inherited") : FDictionary.FindTemplate(Name) != nullptr);
    }
    return it->second;
  };
  std::function<void(TfrxXMLItem*, bool)> check = [&](TfrxXMLItem* Item, bool Whole) {
    for (Integer i = 0; i < Item->Count(); ++i) {
      TfrxXMLItem* child = Item->Items(i);
      if (!buildable(child->Name(), Whole))
        throw TfrxInvalidXMLException("报表文件格式错误: " + frxGetResources()->Get("xrCantFindClass") + " " +
                                      child->Name());
      TfrxXMLSerializer::CheckAttributes(child->AttrText());
      check(child, Whole);
    }
  };
  TfrxXMLItem* pages = PagesItem();
  for (Integer i = 0; i < pages->Count(); ++i) {
    TfrxXMLItem* page = pages->Items(i);
    // Pages left in the stream (partial loading) are checked as they are built.
    if (!page->Loaded()) continue;
    const bool whole = SameText(page->Name(), "TfrxReportPage") || SameText(page->Name(), "TfrxDMPPage");
    if (whole) TfrxXMLSerializer::CheckAttributes(page->AttrText());
    check(page, whole);
  }
}

void TfrxPreviewPages::SaveToFile(const String& FileName) {
  TFileStream f(FileName, fmCreate);
  SaveToStream(&f);
}

// A missing file gives false, or goes on to the open below and fails there when an exception is
// wanted. The pages are read completely, as the stream is closed on return and nothing could be
// fetched from it later.
bool TfrxPreviewPages::LoadFromFile(const String& FileName, bool ExceptionIfNotFound) {
  const bool exists = FileExists(FileName);
  if (!exists && !ExceptionIfNotFound) return false;
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&f, false);
  return exists;
}
