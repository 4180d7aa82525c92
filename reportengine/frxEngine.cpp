// The report engine: the run with its passes, page starts and ends, page
// and column breaks, the band tree of a page, the data-level loops with
// groups, columns and keep-together, and the output of single bands (fill,
// stretch, shift, split, subreports).
#include "frxEngine.h"
#include "frxPassword.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include "Collation.h"
#include "DBUtil.h"
#include "DateUtils.h"
#include "Forms.h"
#include "Graphics.h"
#include "MemoryUse.h"
#include "Strings.h"
#include "SysUtils.h"
#include "frxAggregate.h"
#include "frxDBSet.h"
#include "frxDMPClass.h"
#include "frxPreviewPages.h"
#include "frxProgress.h"
#include "frxRes.h"
#include "frxUtils.h"
#include "frxXML.h"

TOVANI_IMPLEMENT_CLASS(TfrxEngine, TfrxCustomEngine)

namespace {

TfrxComponent* ChildAt(TList* List, Integer Index) { return static_cast<TfrxComponent*>(List->Items(Index)); }

// A band that stands on the pages in parts (split across pages, sliced
// across the pages of vertical columns) holds one part at a time in its
// list, and the breaks between parts print headers and footers whose
// events may move objects into or out of the band. Its objects come back
// as they are then: one that left stays where it went (put back, it would
// be in two lists and freed twice), one that came in stays.
class TBandParts {
 public:
  explicit TBandParts(TfrxBand* Band) : FBand(Band) {
    TList* objs = Band->Objects();
    for (Integer i = 0; i < objs->Count(); ++i) {
      FAll.push_back(ChildAt(objs, i));
      FKnown.insert(FAll.back());
    }
  }
  // The objects of the band when its parts began.
  const std::vector<TfrxComponent*>& All() const { return FAll; }
  bool Holds(TfrxComponent* C) const { return C->Parent() == FBand; }
  // Empties the list for the next part; what came in meanwhile is kept.
  void Clear() {
    TList* objs = FBand->Objects();
    for (Integer i = 0; i < objs->Count(); ++i)
      if (TfrxComponent* c = ChildAt(objs, i); Holds(c) && FKnown.insert(c).second) FJoined.push_back(c);
    objs->Clear();
  }
  void Add(TfrxComponent* C) {
    if (Holds(C)) FBand->Objects()->Add(C);
  }
  void Restore() {
    Clear();
    for (TfrxComponent* c : FAll) Add(c);
    for (TfrxComponent* c : FJoined) Add(c);
  }

 private:
  TfrxBand* FBand;
  std::vector<TfrxComponent*> FAll, FJoined;
  std::unordered_set<TfrxComponent*> FKnown;
};

// Height of one dot-matrix character row added below dot-matrix memos with
// a bottom frame line.
Extended DMPBottomAllowance(TfrxComponent* C) {
  if (!frxIs<TfrxDMPMemoView>(C)) return 0;
  auto* v = static_cast<TfrxView*>(C);
  return v->Frame()->Typ().Contains(ftBottom) ? fr1CharY : 0;
}

// Templates that would never end. A data row that moves the cursor by less
// than kLeastAdvance (a tenth of a screen pixel, finer than the dot of a
// 600-dpi printer; no band of a sound report is this thin) puts nothing on
// paper at a place of its own: it is idle, also when the page or column it
// ends on is a new one (then only what the row printed there counts, not
// the headers printed again above it). A report may well have many idle
// rows (an invisible band, a band of no height that only sums), so a count
// that sound reports reach is no bound; a band without end, such as one of
// no height over a RowCount of two thousand million, would run for hours
// all the same. Now and then idle rows let the progress window's Cancel
// through; a run that has no window to cancel it ends with an error after
// kMaxIdleRows idle rows in a row, some hundred times the rows of the
// largest sound report of that kind and yet only seconds of work. The rows
// are counted in a row across the levels of a master and its details, as a
// master row whose details run idle is idle too: counts that a script made
// huge on both would otherwise multiply. Rows that step a database dataset
// forward are not counted: the dataset ends with its records; nor are rows
// of a count whose whole run is known before it starts (see
// CheckKnownSize): they end where the count says, as long as the count is
// the one counted and its rows step forward.
constexpr Extended kLeastAdvance = 0.1;
constexpr Integer kIdleRowsPerCheck = 1024;
constexpr Integer kMaxIdleRows = Integer(1) << 21;
// Idle rows cost no memory when they put nothing on the page (see
// AddsNothing); those that do, piling objects up at one place, end the run
// once they have prepared kMaxIdleBytes, the objects of some dozen dense
// pages of paper, long before the count above. The objects copied for one
// row of vertical bands or for the subreports printed on one parent band are
// bounded too, as each copy tells every object of the report of its coming
// (a row of vertical bands across a year of days, a subreport of some
// thousand lines take a few thousand).
constexpr Int64 kMaxIdleBytes = Int64(32) << 20;
constexpr Integer kMaxHeldCopies = 16384;
// Pages are idle too when a run breaks to them and puts nothing on them but
// what every page start and end prints again (a script calling
// Engine.NewPage without end), and so are columns left empty and page runs
// skipped for having nothing to print (a PageCount of two thousand million
// whose datasets are empty): a sound report has a few such pages in a row
// (blank pages, a skipped copy between printed ones), never tens of
// thousands. The page a page run starts is its own, with whatever it holds:
// seventy thousand certificates that are only a page header each are
// seventy thousand pages of progress. A page run for a database record is
// progress in itself: the dataset ends with its records.
constexpr Integer kMaxIdlePages = Integer(1) << 16;
// Rows of fixed counts known before the run may all be idle (a band of no
// height that only counts): a run of more than kMaxKnownRows of them in
// all, a minute of work and some fifty times the rows of the largest sound
// report, is refused before it starts, and a pass that runs more of them
// all the same (a script showing their bands again) ends when it does.
constexpr Extended kMaxKnownRows = Extended(Integer(1) << 27);

// The least a prepared object costs, whatever its attributes.
constexpr Extended kItemBytes = Extended(sizeof(TfrxXMLItem) + 16);

// What a run holds is measured from a mark taken when it began (TMemoryMark),
// whatever an earlier report in the session freed and the process kept,
// against the machine's bound
// (MachineMemoryBound) unless a test sets MemoryBound; the largest sound
// report, a list of half a million rows on some ten thousand pages, takes
// some 200 MB of it. The prepared pages' own count of their objects misses
// much of what a page costs (its outline entry, its logical page number,
// the packing of finished pages). The memory is measured every
// kMemoryCheckBytes of prepared objects or kMemoryCheckCalls objects and
// pages, some microseconds each time; where the heap keeps many free
// pieces a measure costs milliseconds, and the next waits until the run's
// work paid for it (TMemoryMark::MeasurePaidFor), at most a 64th of the
// bound in prepared objects.
constexpr Int64 kMemoryCheckBytes = Int64(256) << 10;
constexpr Integer kMemoryCheckCalls = 1024;

// Estimates of nested RowCounts may pass what an integer holds.
String Megabytes(Extended Bytes) { return IntToStr(Int64(std::min<Extended>(Bytes / 1048576, 1e15))) + " MB"; }

[[noreturn]] void Unending(TfrxBand* Band, const String& What) {
  throw Exception("数据带 " + Band->Name() + " " + What + ", 报表无法结束");
}

// A band that shows nothing and takes no room: placing it would only cost
// the memory of an empty object on the page.
bool AddsNothing(TfrxBand* Band) {
  if (Band->Height() >= kLeastAdvance) return false;
  TList* objs = Band->Objects();
  for (Integer i = 0; i < objs->Count(); ++i) {
    TfrxComponent* c = ChildAt(objs, i);
    if (c->Visible() && c->frComponentStyle().Contains(csPreviewVisible)) return false;
  }
  return true;
}

// Objects a row of the band puts on the page at the least.
Extended RowItems(TfrxBand* Band) {
  if (!Band->Visible() || AddsNothing(Band)) return 0;
  std::function<Extended(TfrxComponent*)> count = [&](TfrxComponent* C) {
    Extended n = 1;
    TList* objs = C->Objects();
    for (Integer i = 0; i < objs->Count(); ++i) {
      TfrxComponent* c = ChildAt(objs, i);
      if (c->Visible() && c->frComponentStyle().Contains(csPreviewVisible)) n += count(c);
    }
    return n;
  };
  return count(Band);
}

// Idle rows (or, with What "次显示", bands shown by a script that put nothing
// at a place of their own) let the progress window's Cancel through, or end
// the run after kMaxIdleRows of them when their end is not known (Bounded).
void CheckIdleRows(TfrxReport* Report, TfrxBand* Band, bool Bounded, Integer IdleRows, const char* What = "行") {
  if (IdleRows % kIdleRowsPerCheck != 0) return;
  TfrxProgress* progress = Report->ProgressWindow();
  if (Report->ShowProgress && (progress || Report->Preview())) {
    if (Application) Application->ProcessMessages();
    if (progress && progress->Terminated()) Report->SetTerminated(true);
    return;
  }
  if (IdleRows >= kMaxIdleRows && Bounded)
    Unending(Band, "连续 " + IntToStr(IdleRows) + " " + What + "没有占用任何位置");
}

// The dataset a data band runs over: its own, or the counter of its RowCount.
TfrxDataSet* BandDataSet(TfrxDataBand* Band) {
  if (Band->DataSet()) return Band->DataSet();
  return Band->RowCount() > 0 ? Band->VirtualDataSet() : nullptr;
}

// The number of rows a dataset runs when it is known before they run: a
// RowCount's counter, or a user dataset whose range ends after a count and
// whose end no event decides (an OnCheckEOF handler may answer anything).
// 0 when it is not known.
Integer CountedRows(TfrxDataSet* DataSet) {
  if (!DataSet || DataSet->ClassType() != TfrxUserDataSet::StaticClass()) return 0;
  if (DataSet->RangeEnd() != reCount || DataSet->OnCheckEOF) return 0;
  return std::max<Integer>(DataSet->RangeEndCount(), 0);
}

// Whether a loop over a dataset steps it forward: past the furthest record
// the loop reached, or to its end. A script or an event that moves the
// dataset back (or keeps it where it was) makes no progress, whatever
// dataset it is.
class TRecordSteps {
 public:
  explicit TRecordSteps(TfrxDataSet* DataSet) : FDataSet(DataSet), FFurthest(DataSet->RecNo()) {}
  bool Forward() {
    if (FDataSet->RecNo() <= FFurthest) return FDataSet->Eof();
    FFurthest = FDataSet->RecNo();
    return true;
  }

 private:
  TfrxDataSet* FDataSet;
  Integer FFurthest;
};

// Counts a span (a row, a page run) whose number of runs is not the one
// counted before the run: the rows run within it are not known either.
class TUncountedSpan {
 public:
  TUncountedSpan(Integer& Depth, bool Uncounted) : FDepth(Depth), FOn(Uncounted) { FDepth += FOn; }
  ~TUncountedSpan() { FDepth -= FOn; }
  TUncountedSpan(const TUncountedSpan&) = delete;
  TUncountedSpan& operator=(const TUncountedSpan&) = delete;

 private:
  Integer& FDepth;
  bool FOn;
};

// Counts that nested RowCounts may take past what an integer holds.
String CountText(Extended Count) { return IntToStr(Int64(std::min<Extended>(Count, 1e18))); }

std::vector<TfrxReportPage*> SubreportPages(TfrxComponent* Band) {
  std::vector<TfrxReportPage*> out;
  TList* objs = Band->Objects();
  for (Integer i = 0; i < objs->Count(); ++i)
    if (auto* s = frxAs<TfrxSubreport>(ChildAt(objs, i)); s && s->Visible() && s->Page()) out.push_back(s->Page());
  return out;
}

// What rows of fixed RowCounts step and prepare at the least, per run of
// the bands they belong to, with the bands that step and prepare the most.
struct TKnownRows {
  Extended Rows = 0, Bytes = 0;
  TfrxDataBand* MostRows = nullptr;
  Extended MostRowsCount = 0;
  TfrxDataBand* MostBytes = nullptr;
  Extended MostBytesRows = 0, MostBytesSize = 0;

  void Add(const TKnownRows& Other, Extended Times) {
    Rows += Other.Rows * Times;
    Bytes += Other.Bytes * Times;
    if (Other.MostRows && Other.MostRowsCount * Times > MostRowsCount) {
      MostRows = Other.MostRows;
      MostRowsCount = Other.MostRowsCount * Times;
    }
    if (Other.MostBytes && Other.MostBytesSize * Times > MostBytesSize) {
      MostBytes = Other.MostBytes;
      MostBytesRows = Other.MostBytesRows * Times;
      MostBytesSize = Other.MostBytesSize * Times;
    }
  }
};

// Walks the band trees of the pages a run builds, through the subreports
// their rows show, and tells which bands run a number of rows known before
// the run: a fixed RowCount under nothing but fixed RowCounts of pages
// printed a fixed number of times. A band reached also where the number is
// not known (under a dataset's records, a header, a script's build) is not.
class TKnownRunWalk {
 public:
  // Known bands with the dataset and count they run.
  std::map<TfrxBand*, std::pair<TfrxDataSet*, Integer>> Known;
  std::set<TfrxBand*> Unknown;

  // One run of the page's bands; Prints is false where rows may print
  // nothing (their details come from datasets), so that only their rows count.
  TKnownRows Page(TfrxReportPage* P, bool Prints) {
    // A subreport showing its own page: the run ends it with its error.
    if (std::find(FPath.begin(), FPath.end(), P) != FPath.end()) return {};
    auto done = FDone.find({P, Prints});
    if (done != FDone.end()) return done->second;
    FPath.push_back(P);
    TKnownRows result = Bands(P->Bands(), Prints);
    OtherBandsUnknown(P);
    FPath.pop_back();
    FDone[{P, Prints}] = result;
    return result;
  }

  void PageUnknown(TfrxReportPage* P) {
    if (!FUnknownPages.insert(P).second) return;
    BandsUnknown(P->Bands());
    OtherBandsUnknown(P);
  }

 private:
  TKnownRows Bands(TList* List, bool Prints) {
    TKnownRows sum;
    for (Integer i = 0; i < List->Count(); ++i) {
      auto* band = static_cast<TfrxDataBand*>(List->Items(i));
      TfrxDataSet* ds = BandDataSet(band);
      const Integer count = CountedRows(ds);
      if (count <= 0) {
        BandUnknown(band);
        continue;
      }
      Known[band] = {ds, count};
      // A row whose details come from a dataset of no known count may print
      // nothing.
      TList* details = band->SubBands();
      bool detailsKnown = true;
      for (Integer k = 0; k < details->Count() && detailsKnown; ++k)
        detailsKnown = CountedRows(BandDataSet(static_cast<TfrxDataBand*>(details->Items(k)))) > 0;
      const bool prints = Prints && (detailsKnown || band->PrintIfDetailEmpty);
      TKnownRows row;
      row.Rows = 1;
      row.MostRows = band;
      row.MostRowsCount = 1;
      if (prints) {
        row.Bytes = RowItems(band) * kItemBytes;
        row.MostBytes = band;
        row.MostBytesRows = 1;
        row.MostBytesSize = row.Bytes;
      }
      row.Add(Bands(details, prints), 1);
      // A subreport is not shown itself: its page prints for each row.
      for (TfrxReportPage* p : SubreportPages(band)) row.Add(Page(p, prints), 1);
      sum.Add(row, count);
    }
    return sum;
  }

  void BandUnknown(TfrxBand* Band) {
    Unknown.insert(Band);
    BandsUnknown(Band->SubBands());
    for (TfrxReportPage* p : SubreportPages(Band)) PageUnknown(p);
  }

  void BandsUnknown(TList* List) {
    for (Integer i = 0; i < List->Count(); ++i) BandUnknown(static_cast<TfrxBand*>(List->Items(i)));
  }

  // Subreports of headers, footers and titles show their pages as often as
  // those print.
  void OtherBandsUnknown(TfrxReportPage* P) {
    TList* objs = P->Objects();
    for (Integer i = 0; i < objs->Count(); ++i)
      if (auto* b = frxAs<TfrxBand>(ChildAt(objs, i)); b && !frxAs<TfrxDataBand>(b))
        for (TfrxReportPage* p : SubreportPages(b)) PageUnknown(p);
  }

  std::map<std::pair<TfrxReportPage*, bool>, TKnownRows> FDone;
  std::vector<TfrxReportPage*> FPath;
  std::set<TfrxReportPage*> FUnknownPages;
};

}  // namespace

void TfrxHeaderList::Remove(TfrxBand* Band) {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Band == Band) {
      FItems.erase(FItems.begin() + Integer(i));
      return;
    }
}

TfrxEngine::TfrxEngine(TfrxReport* AReport)
    : TfrxCustomEngine(AReport), FAggregates(std::make_unique<TfrxAggregateList>(AReport)) {}

TfrxEngine::~TfrxEngine() = default;

TfrxPreviewPages* TfrxEngine::Pages() const { return static_cast<TfrxPreviewPages*>(PreviewPages()); }

TfrxDataSet* TfrxEngine::DataSetOf(TfrxBand* Band) const {
  auto* d = frxAs<TfrxDataBand>(Band);
  return d ? BandDataSet(d) : nullptr;
}

// ---------------------------------------------------------------------------
// Run

bool TfrxEngine::Run() {
  TfrxReport* r = Report();
  TfrxPreviewPages* pages = Pages();
  FPrevFooterHeight = 0;
  pages->Initialize();
  pages->WriteOver = false;
  StartDate = Date();
  StartTime = Time();
  Running = true;
  FKeeping = false;
  FIdlePages = 0;
  FPageHasContent = true;
  FScannedRows = 0;
  FIdleShows = 0;
  FIdleShowBytes = 0;
  FIdleRows = 0;
  FKnownBands.clear();
  FKnownPages.clear();
  FCountedReportDataSet = nullptr;
  FUncounted = 0;
  FKnownRows = 0;
  FBandCopies.clear();
  FMemoryAtStart = TMemoryMark::Now();
  FNextMemoryCheck = 0;
  FMeasuredPrepared = 0;
  FMemoryCheckCalls = 0;
  FPictureBytesUnmeasured = 0;
  // Pictures the run loads (a picture view's FileLink or blob field, row
  // after row) or copies ask before they are decoded: a few kilobytes may
  // declare a gigabyte of pixels. Script routines keep their own scope.
  TGraphicMemoryScope pictures([this](int64_t Bytes) { CheckPictureRequest(Bytes); });
  CurVColumn = 0;
  FAggregates->Clear();
  bool result = false;
  std::vector<TfrxReportPage*> reportPages;
  for (Integer i = 0; i < r->PagesCount(); ++i)
    if (auto* p = frxAs<TfrxReportPage>(r->Pages(i))) reportPages.push_back(p);

  try {
    for (TfrxReportPage* p : reportPages) {
      FPage = p;
      LinkPageBands(p);
    }
    // Dataset use: one dataset drives one level only.
    for (TfrxReportPage* p : reportPages) {
      if (r->DataSet() && r->DataSet() == p->DataSet()) {
        r->Errors()->Add("Cannot use the same dataset for Report.DataSet and Page.DataSet");
        break;
      }
      for (Integer i = 0; i < p->Bands()->Count(); ++i) {
        TfrxDataSet* ds = static_cast<TfrxDataBand*>(p->Bands()->Items(i))->DataSet();
        if (!ds) continue;
        if (r->DataSet() && ds == r->DataSet()) {
          r->Errors()->Add("Cannot use the same dataset for Report.DataSet and Band.DataSet");
          break;
        }
        if (ds == p->DataSet()) {
          r->Errors()->Add("Cannot use the same dataset for Page.DataSet and Band.DataSet");
          break;
        }
      }
    }
    if (r->Errors()->Count() == 0) {
      try {
        r->DataSets()->InitializeAll();
        r->CallScriptNotifyEvent(r, r->OnStartReport);
        if (RunDialogs()) {
          // Counted once the script and the dialogs have set what they set
          // before the first page (a RowCount, a dataset's count).
          CheckKnownSize();
          for (TfrxReportPage* p : reportPages) {
            pages->AddSourcePage(p);
            FAggregates->ScanPageFooters(p);
          }
          FinalPass = !DoublePass();
          TotalPages = 0;
          pages->BeginPass();
          BuildAllPages();
          if (DoublePass()) {
            TotalPages = pages->GetPageCount();
            pages->ClearFirstPassPages();
            FAggregates->ClearAllTotals();
            FinalPass = true;
            BuildAllPages();
          }
          // A refused picture whose error a script caught and went past
          // still ends the run.
          if (!pictures.Refusal().empty()) throw Exception(pictures.Refusal());
          result = true;
        }
      } catch (...) {
        try {
          r->CallScriptNotifyEvent(r, r->OnStopReport);
        } catch (...) {
        }
        throw;
      }
      r->CallScriptNotifyEvent(r, r->OnStopReport);
    }
  } catch (...) {
    r->DataSets()->FinalizeAll();
    pages->Finish();
    Running = false;
    throw;
  }
  r->DataSets()->FinalizeAll();
  pages->Finish();
  Running = false;
  return result;
}

void TfrxEngine::ForgetRunObjects() {
  FAggregates->Clear();
  FBandCopies.clear();
  FReprint.Clear();
  FRowLowest.clear();
  FKnownBands.clear();
  FKnownPages.clear();
  FCountedReportDataSet = nullptr;
  FSubreportPages.clear();
  FVReprint.clear();
  FPage = nullptr;
  FKeepBand = nullptr;
  FKeepOutline = nullptr;
  FCurBand = nullptr;
  FLastBandOnPage = nullptr;
  FStartNewPageBand = nullptr;
  FOutputTo = nullptr;
  FCurHBand = nullptr;
  FFilledHBand = nullptr;
}

bool TfrxEngine::RunDialogs() {
  TfrxReport* r = Report();
  if (!Trim(r->OnRunDialogs).empty()) {
    Variant params = VarArrayOf({Variant(true)});
    r->CallScriptEvent(r->OnRunDialogs, params, true);
    return params.GetElement(0).AsBoolean();
  }
  for (Integer i = 0; i < r->PagesCount(); ++i) {
    auto* d = frxAs<TfrxDialogPage>(r->Pages(i));
    if (!d || !d->Visible() || d->Objects()->Count() == 0) continue;
    Integer result = OnRunDialog ? (OnRunDialog(d) ? 1 : 2) : d->ShowModal();
    if (result == 2) return false;
  }
  return true;
}

void TfrxEngine::BuildAllPages() {
  TfrxReport* r = Report();
  FFirstReportPage = true;
  FKnownRows = 0;
  if (TfrxDataSet* ds = r->DataSet()) {
    // Pages run once per record of a dataset a script gave the report after
    // their rows were counted run them more often than counted.
    TUncountedSpan span(FUncounted, ds != FCountedReportDataSet);
    // The pages run once per record of it until the build ends: a script
    // that gives the report another dataset (or none) meanwhile may not
    // free this one under the loop.
    ds->NoteHeldByBuild();
    ds->First();
    TRecordSteps steps(ds);
    while (!ds->Eof() && !r->Terminated()) {
      BuildAllPagesOnce();
      ds->Next();
      RecordConsumed(ds, steps.Forward());
    }
  } else {
    BuildAllPagesOnce();
  }
}

void TfrxEngine::BuildAllPagesOnce() {
  TfrxReport* r = Report();
  for (Integer i = 0; i < r->PagesCount(); ++i) {
    auto* p = frxAs<TfrxReportPage>(r->Pages(i));
    if (!p) continue;
    FPage = p;
    if (!p->IsSubreportPage() && p->Visible()) BuildPage(p);
    if (r->Terminated()) break;
    FFirstReportPage = false;
  }
}

void TfrxEngine::BuildPage(TfrxReportPage* Page) {
  TfrxReport* r = Report();
  if (Page->IsSubreportPage()) {
    // A subreport showing the page it is on, directly or through other
    // subreports, would never end.
    if (std::find(FSubreportPages.begin(), FSubreportPages.end(), Page) != FSubreportPages.end())
      throw Exception("子报表页面 " + Page->Name() + " 显示在它自己之中");
    FSubreportPages.push_back(Page);
    struct TPop {
      std::vector<TfrxReportPage*>& List;
      ~TPop() { List.pop_back(); }
    } pop{FSubreportPages};
    // Runs inside the band of its parent page, on that page's geometry.
    RunDataLevel(Page->Bands());
    return;
  }
  FPage = Page;
  FFirstBand = true;
  r->CallScriptNotifyEvent(Page, Page->OnBeforePrint);
  if (TfrxDataSet* ds = Page->DataSet()) {
    TUncountedSpan span(FUncounted, !PageCounted(Page));
    ds->First();
    TRecordSteps steps(ds);
    while (!ds->Eof() && !r->Terminated()) {
      BuildPageInstance();
      ds->Next();
      RecordConsumed(ds, steps.Forward());
    }
  } else {
    for (Integer i = 0; i < Page->PageCount() && !r->Terminated(); ++i) {
      // A script may change the number of copies while they run.
      TUncountedSpan span(FUncounted, !PageCounted(Page));
      BuildPageInstance();
    }
  }
  r->CallScriptNotifyEvent(Page, Page->OnAfterPrint);
}

bool TfrxEngine::PageHasPrintableData() {
  TList* bands = FPage->Bands();
  for (Integer i = 0; i < bands->Count(); ++i) {
    auto* b = static_cast<TfrxDataBand*>(bands->Items(i));
    TfrxDataSet* ds = DataSetOf(b);
    if (!ds) continue;
    ds->First();
    TRecordSteps steps(ds);
    while (!ds->Eof()) {
      if (HasPrintableDetail(b, b->PrintIfDetailEmpty)) {
        FScannedRows = 0;
        return true;
      }
      ds->Next();
      ScannedEmptyRow(b, ds, steps.Forward());
    }
  }
  return false;
}

void TfrxEngine::ScannedEmptyRow(TfrxBand* Band, TfrxDataSet* DataSet, bool Forward) {
  // Looking through rows for one that prints is work without progress as
  // long as none is found, also over page runs skipped one after another.
  if (!(Forward && (frxAs<TfrxDBDataset>(DataSet) || Counted(Band, DataSet))))
    CheckIdleRows(Report(), Band, true, ++FScannedRows);
}

bool TfrxEngine::Counted(TfrxBand* Band, TfrxDataSet* DataSet) const {
  if (FUncounted) return false;
  auto known = FKnownBands.find(Band);
  return known != FKnownBands.end() && known->second.first == DataSet &&
         known->second.second == CountedRows(DataSet);
}

bool TfrxEngine::PageCounted(TfrxReportPage* Page) const {
  auto known = FKnownPages.find(Page);
  return known != FKnownPages.end() && known->second == Page->PageCount() && !Page->DataSet();
}

void TfrxEngine::CountKnownRow(TfrxBand* Band) {
  if (++FKnownRows > KnownRowsLimit())
    Unending(Band, "与其他行数已知的数据带一共运行了 " + CountText(FKnownRows) + " 行, 超过报表能运行的 " +
                       CountText(KnownRowsLimit()) + " 行");
}

Extended TfrxEngine::KnownRowsLimit() const { return KnownRowsBound > 0 ? KnownRowsBound : kMaxKnownRows; }

void TfrxEngine::RecordConsumed(TfrxDataSet* DataSet, bool Forward) {
  if (Forward && frxAs<TfrxDBDataset>(DataSet)) FIdlePages = 0;
}

void TfrxEngine::CountIdlePage() {
  if (++FIdlePages >= kMaxIdlePages)
    throw Exception("页面 " + FPage->Name() + " 连续 " + IntToStr(FIdlePages) + " 页或栏没有放入任何内容, 报表无法结束");
}

void TfrxEngine::BuildPageInstance() {
  TfrxReport* r = Report();
  TfrxPreviewPages* pages = Pages();
  if (!r->EngineOptions()->PrintIfEmpty && !PageHasPrintableData()) {
    CountIdlePage();
    return;
  }
  BeginPageRun();

  // Objects placed on the page outside any band print through a band of
  // their own that borrows them.
  std::vector<TfrxComponent*> loose;
  TList* objs = FPage->Objects();
  for (Integer i = 0; i < objs->Count(); ++i)
    if (!frxIs<TfrxBand>(ChildAt(objs, i)) && frxIs<TfrxView>(ChildAt(objs, i)))
      loose.push_back(ChildAt(objs, i));
  if (!loose.empty()) {
    TfrxNullBand band(nullptr);
    band.SetWidth(PageWidth);
    band.SetHeight(PageHeight);
    for (TfrxComponent* c : loose) band.Objects()->Add(c);
    const Extended y = CurY;
    try {
      band.AlignChildren();
      ShowBand(&band);
    } catch (...) {
      band.Objects()->Clear();
      throw;
    }
    band.Objects()->Clear();
    CurY = y;
  }

  if (r->OnManualBuild)
    r->OnManualBuild(FPage);
  else if (!Trim(FPage->OnManualBuild).empty())
    r->CallScriptNotifyEvent(FPage, FPage->OnManualBuild);
  else
    RunDataLevel(FPage->Bands());

  FLastPage = true;
  if (FPage->EndlessHeight || FPage->EndlessWidth) {
    const Extended w = FPage->EndlessWidth
                           ? (FPage->LeftMargin + FPage->RightMargin) * fr01cm + PageWidth
                           : FPage->PaperWidth() * fr01cm;
    Extended h = FPage->PaperHeight() * fr01cm;
    if (FPage->EndlessHeight) {
      PageHeight = FooterHeight() + CurY;
      h = (FPage->TopMargin + FPage->BottomMargin) * fr01cm + PageHeight;
    }
    pages->SetSourcePageSize(FPage, w, h);
  }
  EndPage();
  FLastPage = false;
}

void TfrxEngine::BeginPageRun() {
  TfrxPreviewPages* pages = Pages();
  FReprint.Clear();
  auto* title = static_cast<TfrxBand*>(FPage->FirstBandOfClass(TfrxReportTitle::StaticClass()));
  auto* header = static_cast<TfrxBand*>(FPage->FirstBandOfClass(TfrxPageHeader::StaticClass()));
  if (FPage->TitleBeforeHeader) {
    FReprint.Add(title, false, 0);
    FReprint.Add(header, false, 0);
  } else {
    FReprint.Add(header, false, 0);
    FReprint.Add(title, false, 0);
  }
  PageHeight = (FPage->PaperHeight() - FPage->TopMargin - FPage->BottomMargin) * fr01cm;
  PageWidth = (FPage->PaperWidth() - FPage->LeftMargin - FPage->RightMargin) * fr01cm;
  CurX = 0;
  CurY = 0;
  CurColumn = 1;
  FPageXOffset = 0;
  FFirstPage = true;
  FLastPage = false;
  PreviewPages()->Outline()->LevelRoot();
  if (FPage->ResetPageNumbers) pages->ResetLogicalPageNumber();
  if (pages->GetPageCount() > 0 && FPage->PrintOnPreviousPage) {
    FPrintOnPreviousPage = FPrevFooterHeight != 0;
    pages->CurPage = pages->GetPageCount() - 1;
    CurY = pages->GetLastY(0);
    FReprint.Remove(title);
    ShowBandByClass(TfrxReportTitle::StaticClass());
  } else {
    StartOutputPage();
  }
  if (FFirstReportPage) pages->SetFirstPageOfReport();
  FFirstColumnY = CurY;
  ShowBandByClass(TfrxColumnHeader::StaticClass());
  FReprint.Add(static_cast<TfrxBand*>(FPage->FirstBandOfClass(TfrxColumnHeader::StaticClass())), false, 0);
  FReprint.Remove(title);
  AddPageOutline();
}

void TfrxEngine::AddPageOutline() {
  if (FPage->OutlineText.empty()) return;
  TfrxCustomOutline* o = PreviewPages()->Outline();
  o->LevelRoot();
  o->AddItem(VarToStr(Report()->Calc(FPage->OutlineText)), 0);
}

void TfrxEngine::StartOutputPage() {
  if (FPageHasContent) FIdlePages = 0;
  else CountIdlePage();
  FPageHasContent = false;
  FPrintOnPreviousPage = false;
  Pages()->AddPage(FPage);
  CheckPrepared();
  CurY = 0;
  auto* overlay = static_cast<TfrxBand*>(FPage->FirstBandOfClass(TfrxOverlay::StaticClass()));
  if (overlay && !overlay->PrintOnTop) {
    ShowBand(overlay);
    CurY = 0;
  }
  const Extended x = CurX;
  FFirstColumnY = 0;
  for (Integer i = 0; i < FReprint.Count(); ++i) {
    TfrxHeaderListItem item = FReprint.Items(i);
    TfrxBand* b = item.Band;
    CurX = item.Left;
    if (!b || b == FStartNewPageBand) continue;
    if (FFirstPage && frxIs<TfrxPageHeader>(b) && !b->PrintOnFirstPage) {
      if (b->PrintChildIfInvisible && b->Child()) b = b->Child();
      else continue;
    }
    if ((FKeepHeader || item.IsInKeepList) && !FKeepFooter) continue;
    if (frxIs<TfrxHeader>(b) && (FDontShowHeaders || b == FLastBandOnPage)) continue;
    b->Overflow = true;
    const Integer line = CurLine, through = CurLineThrough;
    CurLine = b->FLineN;
    CurLineThrough = b->FLineThrough;
    FCalledFromAddPage = true;
    const bool isTitle = frxIs<TfrxReportTitle>(b);
    if (isTitle) FReprint.Items(i).Band = nullptr;
    try {
      ShowBand(b);
    } catch (...) {
      FCalledFromAddPage = false;
      b->Overflow = false;
      throw;
    }
    if (frxIs<TfrxPageHeader>(b)) FFirstColumnY = b->Height();
    if (FFirstBand && isTitle) FFirstBand = false;
    FCalledFromAddPage = false;
    b->Overflow = false;
    CurLine = line;
    CurLineThrough = through;
  }
  CurX = x;
  FContentTop = CurY;
}

void TfrxEngine::EndPage() {
  TfrxPreviewPages* pages = Pages();
  const bool fromEndPage = FCalledFromEndPage;
  if (!fromEndPage) PutColumnFooter();
  if (!FLastPage) {
    CurX = FPageXOffset;
    CurColumn = 1;
  }
  if (FLastPage && !fromEndPage) {
    FCalledFromEndPage = true;
    try {
      auto* summary = static_cast<TfrxBand*>(FPage->FirstBandOfClass(TfrxReportSummary::StaticClass()));
      ShowBandByClass(TfrxReportSummary::StaticClass());
      if (FPage->EndlessHeight && summary) {
        PageHeight += summary->FStretchedHeight;
        pages->SetSourcePageSize(FPage, (FPage->LeftMargin + FPage->RightMargin) * fr01cm + PageWidth,
                                 (FPage->TopMargin + FPage->BottomMargin) * fr01cm + PageHeight);
      }
    } catch (...) {
      FCalledFromEndPage = false;
      throw;
    }
    FCalledFromEndPage = false;
  }
  if (auto* footer = static_cast<TfrxBand*>(FPage->FirstBandOfClass(TfrxPageFooter::StaticClass()))) {
    CurY = PageHeight - footer->Height();
    FPrevFooterHeight = FLastPage && footer->PrintOnLastPage ? footer->Height() : 0;
    PutPageFooter(footer);
  }
  auto* overlay = static_cast<TfrxBand*>(FPage->FirstBandOfClass(TfrxOverlay::StaticClass()));
  if (overlay && overlay->PrintOnTop) {
    CurY = 0;
    PutPageFooter(overlay);
  }
  FFirstPage = false;
}

void TfrxEngine::PutPageFooter(TfrxBand* Band) {
  try {
    FillBand(Band);
    if (Band->Visible()) {
      Band->SetLeft(0);
      Band->SetTop(CurY);
      bool print = true;
      if (frxIs<TfrxPageFooter>(Band)) {
        if (FFirstPage && !Band->PrintOnFirstPage) print = false;
        if (FLastPage && !Band->PrintOnLastPage) print = false;
      }
      if (print && !Pages()->BandExists(Band)) {
        Pages()->AddObject(Band);
        if (FFirstPage) FPageHasContent = true;
        CurY += Band->Height();
      }
    }
  } catch (...) {
    ReleaseBand(Band);
    FAggregates->ResetTotals(Band);
    throw;
  }
  ReleaseBand(Band);
  FAggregates->ResetTotals(Band);
}

void TfrxEngine::PutColumnFooter() {
  auto* band = static_cast<TfrxBand*>(FPage->FirstBandOfClass(TfrxColumnFooter::StaticClass()));
  if (!band) return;
  try {
    FillBand(band);
    if (band->Visible()) {
      band->SetLeft(CurX - FPageXOffset);
      band->SetTop(CurY);
      Pages()->AddObject(band);
      CurY += band->Height();
    }
  } catch (...) {
    ReleaseBand(band);
    throw;
  }
  ReleaseBand(band);
  FAggregates->ResetTotals(band);
}

void TfrxEngine::KeepBeforeBreak() {
  if (!FKeeping) return;
  if (FKeepFooter && FKeepBand) FAggregates->UndoRecord(FKeepBand);
  Pages()->CutObjects(FKeepPosition);
  CurY = Pages()->GetLastY(0);
}

void TfrxEngine::KeepAfterBreak(Extended X) {
  if (!FKeeping) return;
  FPageHasContent = true;
  FAggregates->EndHold();
  Pages()->PasteObjects(X, CurY);
  PreviewPages()->Outline()->ShiftFollowingItems(FKeepOutline, Integer(std::lround(CurY)));
  Pages()->ShiftAnchors(FKeepAnchor, Integer(std::lround(CurY)));
  CurY = Pages()->GetLastY(X);
  if (FKeepFooter && FKeepBand) FAggregates->AddRecord(FKeepBand, 0);
}

void TfrxEngine::NewPage() {
  KeepBeforeBreak();
  FLastBandOnPage = FCurBand;
  EndPage();
  StartOutputPage();
  FLastBandOnPage = nullptr;
  KeepAfterBreak(0);
  FKeeping = false;
  FKeepHeader = false;
  AddPageOutline();
}

void TfrxEngine::NewColumn() {
  if (CurColumn >= FPage->Columns()) {
    NewPage();
    return;
  }
  KeepBeforeBreak();
  FLastBandOnPage = FCurBand;
  PutColumnFooter();
  if (FPageHasContent) FIdlePages = 0;
  else CountIdlePage();
  FPageHasContent = false;
  StartNextColumn();
  FLastBandOnPage = nullptr;
  KeepAfterBreak(CurX);
  FKeeping = false;
  FKeepHeader = false;
}

void TfrxEngine::StartNextColumn() {
  ++CurColumn;
  Extended pos = 0;
  TStrings* positions = FPage->ColumnPositions();
  if (CurColumn - 1 < positions->Count()) {
    try {
      pos = frxParseFloat(positions->Strings(CurColumn - 1)) * fr01cm;
    } catch (const Exception&) {
      pos = 0;
    }
  }
  CurY = FFirstColumnY;
  for (Integer i = 0; i < FReprint.Count(); ++i) {
    TfrxHeaderListItem item = FReprint.Items(i);
    TfrxBand* b = item.Band;
    if (!b || frxIs<TfrxPageHeader>(b) || b == FLastBandOnPage || item.IsInKeepList || FKeepHeader)
      continue;
    CurX = item.Left + pos;
    for (TfrxBand* x = b; x; x = (x->Visible() || x->PrintChildIfInvisible) ? x->Child() : nullptr) {
      x->Overflow = true;
      try {
        FillBand(x);
        if (x->Visible()) {
          x->SetLeft(CurX);
          x->SetTop(CurY);
          Pages()->AddObject(x);
          CurY += x->Height();
        }
      } catch (...) {
        x->Overflow = false;
        ReleaseBand(x);
        throw;
      }
      x->Overflow = false;
      ReleaseBand(x);
    }
  }
  CurX = FPageXOffset + pos;
  FContentTop = CurY;
}

// ---------------------------------------------------------------------------
// The band tree of a page

void TfrxEngine::LinkPageBands(TfrxReportPage* Page) {
  TfrxReport* r = Report();
  Page->AlignChildren();
  Page->Bands()->Clear();
  Page->VBands()->Clear();
  TList* objs = Page->Objects();
  std::vector<TfrxBand*> bands;
  for (Integer i = 0; i < objs->Count(); ++i)
    if (auto* b = frxAs<TfrxBand>(ChildAt(objs, i))) bands.push_back(b);
  for (TfrxBand* b : bands) {
    b->SubBands()->Clear();
    b->FHeader = b->FFooter = b->FGroup = nullptr;
    b->FHasVBands = false;
    b->ShiftChildren()->Clear();
    if (auto* d = frxAs<TfrxDataBand>(b); d && !d->DataSet() && d->RowCount() > 0)
      d->VirtualDataSet()->Initialize();
  }
  MoveCellsToVerticalBands(bands);
  for (bool vertical : {false, true}) {
    struct TEntry {
      String Key;
      TfrxBand* Band;
    };
    std::vector<TEntry> list;
    for (TfrxBand* b : bands) {
      if (b->Vertical != vertical) continue;
      const Integer k = b->KindIndex();
      if (k < 4 || k > 13) continue;
      String key = Format("%9.2f", {vertical ? b->Left() : b->Top()});
      bool dup = false;
      for (auto& e : list) dup = dup || e.Key == key;
      if (!dup) list.push_back({key, b});
    }
    std::stable_sort(list.begin(), list.end(), [](const TEntry& a, const TEntry& b) { return a.Key < b.Key; });
    std::vector<TfrxBand*> l;
    for (auto& e : list) l.push_back(e.Band);
    auto isData = [](TfrxBand* b) { return b->KindIndex() >= 6 && b->KindIndex() <= 11; };
    auto err = [&](const char* key, TfrxBand* b) { r->Errors()->Add(frxGetResources()->Get(key) + " " + b->Name()); };

    // Groups: a run of group headers forms a nest for the next data band.
    std::vector<bool> matched(l.size(), false);
    for (size_t i = 0; i < l.size(); ++i) {
      if (!frxAs<TfrxGroupHeader>(l[i])) continue;
      TfrxBand* first = l[i];
      size_t j = i;
      while (j < l.size() && frxAs<TfrxGroupHeader>(l[j])) first->SubBands()->Add(l[j++]);
      size_t k = j;
      while (k < l.size() && !isData(l[k])) ++k;
      if (k < l.size()) l[k]->FGroup = first;
      else err("enUnconnGroup", first);
      i = j - 1;
    }
    std::vector<TfrxBand*> rest;
    {
      std::vector<bool> gone(l.size(), false);
      for (size_t i = 0; i < l.size(); ++i) {
        if (!frxAs<TfrxGroupFooter>(l[i])) continue;
        for (size_t k = i; k-- > 0;)
          if (frxAs<TfrxGroupHeader>(l[k]) && !gone[k]) {
            l[k]->FFooter = l[i];
            gone[k] = gone[i] = true;
            break;
          }
      }
      for (size_t i = 0; i < l.size(); ++i) {
        if (gone[i] || frxAs<TfrxGroupHeader>(l[i])) continue;
        if (frxAs<TfrxGroupFooter>(l[i])) {
          err("enUnconnGFooter", l[i]);
          continue;
        }
        rest.push_back(l[i]);
      }
    }
    // Headers and footers next to their data band.
    std::vector<bool> gone(rest.size(), false);
    for (size_t i = 0; i < rest.size(); ++i) {
      if (!isData(rest[i])) continue;
      if (i > 0 && !gone[i - 1] && frxIs<TfrxHeader>(rest[i - 1])) {
        rest[i]->FHeader = rest[i - 1];
        gone[i - 1] = true;
      }
      if (i + 1 < rest.size() && frxIs<TfrxFooter>(rest[i + 1])) {
        rest[i]->FFooter = rest[i + 1];
        gone[i + 1] = true;
      }
    }
    std::vector<TfrxBand*> data;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (gone[i]) continue;
      if (frxIs<TfrxHeader>(rest[i]) || frxIs<TfrxFooter>(rest[i])) err("enUnconnHeader", rest[i]);
      else data.push_back(rest[i]);
    }
    // Detail levels.
    TList* top = vertical ? Page->VBands() : Page->Bands();
    std::vector<bool> used(data.size(), false);
    for (size_t i = 0; i < data.size(); ++i) {
      const Integer k = data[i]->KindIndex();
      if (k == 6) {
        used[i] = true;
        if (DataSetOf(data[i])) top->Add(data[i]);
      }
      if (k >= 11) continue;
      for (size_t j = i + 1; j < data.size() && data[j]->KindIndex() > k; ++j)
        if (data[j]->KindIndex() == k + 1) {
          used[j] = true;
          if (DataSetOf(data[j])) data[i]->SubBands()->Add(data[j]);
        }
    }
    for (size_t i = 0; i < data.size(); ++i)
      if (!used[i]) err("enBandPos", data[i]);
  }
}

void TfrxEngine::MoveCellsToVerticalBands(const std::vector<TfrxBand*>& Bands) {
  std::vector<TfrxBand*> vertical;
  for (TfrxBand* b : Bands)
    if (b->Vertical) vertical.push_back(b);
  if (vertical.empty()) return;
  for (TfrxBand* h : Bands) {
    if (h->Vertical || frxAs<TfrxOverlay>(h)) continue;
    std::vector<TfrxComponent*> objs;
    for (Integer i = 0; i < h->Objects()->Count(); ++i) objs.push_back(ChildAt(h->Objects(), i));
    for (TfrxComponent* o : objs)
      for (TfrxBand* v : vertical)
        if (o->Left() >= v->Left() - 0.0001 && o->Left() + o->Width() <= v->Left() + v->Width() + 0.0001) {
          o->SetParent(v);
          o->SetParentBand(h);
          o->SetLeft(o->Left() - v->Left());
          break;
        }
  }
  // Cells moved by an earlier run still belong to their horizontal band.
  for (TfrxBand* v : vertical)
    for (Integer i = 0; i < v->Objects()->Count(); ++i)
      if (auto* h = frxAs<TfrxBand>(ChildAt(v->Objects(), i)->ParentBand())) h->FHasVBands = true;
}

// ---------------------------------------------------------------------------
// Data levels

bool TfrxEngine::HasPrintableDetail(TfrxBand* Band, bool PrintIfEmpty) {
  if (PrintIfEmpty) return true;
  TList* details = Band->SubBands();
  if (details->Count() == 0) return true;
  bool result = false;
  for (Integer i = 0; i < details->Count(); ++i) {
    auto* d = static_cast<TfrxDataBand*>(details->Items(i));
    TfrxDataSet* ds = DataSetOf(d);
    if (!ds) continue;
    Report()->CallScriptNotifyEvent(d, d->OnMasterDetail);
    ds->First();
    TRecordSteps steps(ds);
    while (!ds->Eof()) {
      if (HasPrintableDetail(d, d->PrintIfDetailEmpty)) {
        result = true;
        break;
      }
      ds->Next();
      ScannedEmptyRow(d, ds, steps.Forward());
    }
  }
  return result;
}

void TfrxEngine::ResetSuppressed(TfrxBand* Band) {
  TList* all = Band->AllObjects();
  for (Integer i = 0; i < all->Count(); ++i)
    if (auto* m = frxAs<TfrxCustomMemoView>(ChildAt(all, i))) m->ClearLastValue();
}

void TfrxEngine::RunDataLevel(TList* Bands) {
  TfrxReport* r = Report();
  frxProcessMessages();
  if (r->Terminated()) return;
  Extended rowStart = CurY;
  std::vector<TfrxDataBand*> list;
  for (Integer i = 0; i < Bands->Count(); ++i) list.push_back(static_cast<TfrxDataBand*>(Bands->Items(i)));
  for (TfrxDataBand* band : list) {
    TfrxDataSet* ds = DataSetOf(band);
    if (!ds) continue;
    r->CallScriptNotifyEvent(band, band->OnMasterDetail);
    ds->First();
    band->FLineN = 1;
    band->FLineThrough = 1;
    band->SetCurrentColumn(1);
    FRowLowest[band] = 0;
    ResetSuppressed(band);
    bool first = true, printed = false;
    Integer columnStart = 0;
    Integer idleRows = 0;
    Int64 idleBytes = 0;
    TRecordSteps steps(ds);
    while (!ds->Eof()) {
      const Extended idleY = CurY;
      const Integer idlePage = Pages()->CurPage, idleColumn = CurColumn;
      const Int64 bytesBefore = Pages()->PreparedBytes();
      // The rows a row runs within it are known only while the row's own
      // count is the one counted as it starts.
      TUncountedSpan span(FUncounted, !Counted(band, ds));
      if (HasPrintableDetail(band, band->PrintIfDetailEmpty)) {
        FScannedRows = 0;
        if (first) {
          if (band->KeepHeader && band->FHeader) {
            FKeepHeader = true;
            OpenKeep(band);
          }
          RememberReprintHeader(band->FHeader);
          ShowBand(band->FHeader);
          if (band->KeepTogether) OpenKeep(band);
        } else if (!band->FGroup && band->KeepTogether) {
          OpenKeep(band);
        }
        if (band->FGroup) {
          if (first) OpenGroups(band, band->FGroup, true, 0);
          else TestGroupBreak(band, band->FGroup, rowStart, columnStart);
        }
        if (band->KeepFooter) FFooterKeepPosition = Pages()->PageObjectCount();
        if (band->Columns > 1 && band->CurrentColumn() == 1) columnStart = Pages()->PageObjectCount();
        rowStart = CurY;
        CurLine = band->FLineN;
        CurLineThrough = band->FLineThrough;
        ShowBand(band);
        printed = true;
        if (first && band->KeepHeader && band->FHeader) CloseKeep(band);
        first = false;
        ++band->FLineN;
        ++band->FLineThrough;
        AdvanceBandColumn(band, columnStart, rowStart);
        AddBandOutline(band);
        RunDataLevel(band->SubBands());
        if (!band->OutlineText.empty()) PreviewPages()->Outline()->LevelUp();
      }
      FFirstBand = false;
      if (band->FooterAfterEach) ShowBand(band->FFooter);
      if (!band->FGroup && band->KeepTogether) CloseKeep(band);
      ds->Next();
      // The row's own bounds follow; bands shown within the next row count
      // afresh. Its end is known when it stepped its dataset forward, over
      // a database's records or a count still the one counted (the row's
      // events may have changed it).
      FIdleShows = 0;
      FIdleShowBytes = 0;
      const bool forward = steps.Forward();
      const bool counted = forward && Counted(band, ds);
      if (counted) CountKnownRow(band);
      const bool endKnown = counted || (forward && frxAs<TfrxDBDataset>(ds));
      const bool moved = Pages()->CurPage != idlePage || CurColumn != idleColumn;
      if ((moved ? CurY - FContentTop : CurY - idleY) < kLeastAdvance) {
        if (endKnown) {
          CheckIdleRows(r, band, false, ++idleRows);
        } else {
          idleBytes += Pages()->PreparedBytes() - bytesBefore;
          if (idleBytes > kMaxIdleBytes)
            Unending(band, "连续 " + IntToStr(FIdleRows + 1) + " 行没有前进, 却在同一个位置放入了 " +
                               Megabytes(Extended(idleBytes)) + " 的对象");
          CheckIdleRows(r, band, true, ++FIdleRows);
        }
      } else {
        idleRows = 0;
        idleBytes = 0;
        FIdleRows = 0;
      }
      CheckHeldObjects(band);
      if ((band->RowCount() != 0 && band->FLineN > band->RowCount()) || r->Terminated()) break;
    }
    band->SetCurrentColumn(band->Columns);
    AdvanceBandColumn(band, columnStart, rowStart);
    if (printed) {
      if (band->FGroup) CloseGroups(band, band->FGroup, 0);
      if (!band->FooterAfterEach) {
        if (band->KeepFooter) OpenKeep(band, FFooterKeepPosition);
        FKeepFooter = true;
        try {
          ShowBand(band->FFooter);
        } catch (...) {
          FKeepFooter = false;
          throw;
        }
        if (band->KeepFooter) CloseKeep(band);
        FKeepFooter = false;
      }
      FReprint.Remove(band->FHeader);
      if (band->FGroup && band->KeepTogether) CloseKeep(band);
    }
    if (r->Terminated()) break;
    FFirstBand = false;
  }
}

void TfrxEngine::CheckHeldObjects(TfrxBand* Band) {
  if (FHeldCopies > kMaxHeldCopies) Unending(Band, "复制的对象超过 " + IntToStr(kMaxHeldCopies) + " 个");
}

void TfrxEngine::ApplyDrillState(TfrxDataBand* Data, TfrxBand* Group) {
  TList* nest = Group->SubBands();
  TStrings* state = Report()->DrillState();
  for (Integer i = 0; i < nest->Count(); ++i) {
    auto* gh = static_cast<TfrxGroupHeader*>(nest->Items(i));
    if (!gh->DrillDown) continue;
    const String key = gh->Name() + "." + IntToStr(gh->FLineThrough);
    bool expanded = false;
    for (Integer k = 0; k < state->Count() && !expanded; ++k) expanded = AnsiSameText(state->Strings(k), key);
    if (gh->ExpandDrillDown) expanded = !expanded;
    for (Integer j = i + 1; j < nest->Count(); ++j) {
      auto* deeper = static_cast<TfrxBand*>(nest->Items(j));
      deeper->SetVisible(expanded);
      if (deeper->FFooter) deeper->FFooter->SetVisible(expanded);
    }
    Data->SetVisible(expanded);
    if (!gh->ShowFooterIfDrillDown && gh->FFooter) gh->FFooter->SetVisible(expanded);
    if (!expanded) break;
  }
}

void TfrxEngine::OpenGroups(TfrxDataBand* Data, TfrxBand* Group, bool Initial, Integer FromLevel) {
  TList* nest = Group->SubBands();
  for (Integer i = FromLevel; i < nest->Count(); ++i) {
    auto* gh = static_cast<TfrxBand*>(nest->Items(i));
    if (Initial) {
      gh->FLineN = 1;
      gh->FLineThrough = 1;
      ResetSuppressed(gh);
    } else {
      ++gh->FLineN;
      if (i + 1 < nest->Count()) static_cast<TfrxBand*>(nest->Items(i + 1))->FLineN = 0;
      ++gh->FLineThrough;
    }
  }
  ApplyDrillState(Data, Group);
  for (Integer i = FromLevel; i < nest->Count(); ++i) {
    auto* gh = static_cast<TfrxGroupHeader*>(nest->Items(i));
    CurLine = gh->FLineN;
    CurLineThrough = gh->FLineThrough;
    gh->LastValue = Report()->Calc(gh->Condition);
    if (gh->KeepTogether) OpenKeep(gh);
    ShowBand(gh);
    AddBandOutline(gh);
    RememberReprintHeader(gh);
  }
}

void TfrxEngine::TestGroupBreak(TfrxDataBand* Data, TfrxBand* Group, Extended& RowStart, Integer ColumnStart) {
  ApplyDrillState(Data, Group);
  TList* nest = Group->SubBands();
  for (Integer i = 0; i < nest->Count(); ++i) {
    auto* gh = static_cast<TfrxGroupHeader*>(nest->Items(i));
    Variant v = Report()->Calc(gh->Condition);
    // A date that is no date is a value of its own: beside a date it is
    // another group, never an error.
    int order;
    if (OrderInvalidValue(v, gh->LastValue, order) ? order == 0 : v == gh->LastValue) continue;
    Data->SetCurrentColumn(Data->Columns);
    AdvanceBandColumn(Data, ColumnStart, RowStart);
    // The footers show the values of the group's last record.
    TfrxDataSet* ds = DataSetOf(Data);
    bool back = true;
    try {
      ds->Prior();
    } catch (const Exception&) {
      back = false;
    }
    CloseGroups(Data, Group, i);
    if (back) ds->Next();
    OpenGroups(Data, Group, false, i);
    Data->FLineN = 1;
    ResetSuppressed(Data);
    break;
  }
}

void TfrxEngine::CloseGroups(TfrxDataBand* Data, TfrxBand* Group, Integer ToLevel) {
  TList* nest = Group->SubBands();
  for (Integer i = nest->Count() - 1; i >= ToLevel; --i) {
    auto* gh = static_cast<TfrxGroupHeader*>(nest->Items(i));
    if (auto* gf = frxAs<TfrxGroupFooter>(gh->FFooter)) {
      if (gf->HideIfSingleDataRecord && Data->FLineN <= 2)
        FAggregates->ResetTotals(gf);
      else
        ShowBand(gf);
    }
    if (!gh->OutlineText.empty() && !FInVertical) PreviewPages()->Outline()->LevelUp();
    FReprint.Remove(gh);
    FVReprint.erase(std::remove(FVReprint.begin(), FVReprint.end(), gh), FVReprint.end());
    if (gh->KeepTogether) CloseKeep(gh);
  }
}

void TfrxEngine::AdvanceBandColumn(TfrxDataBand* Band, Integer ColumnStart, Extended RowStart) {
  if (Band->Columns < 2) return;
  Extended& lowest = FRowLowest[Band];
  if (CurY > lowest) lowest = CurY;
  if (Band->CurrentColumn() < Band->Columns) {
    CurY = RowStart;
  } else {
    if (lowest <= PageHeight - FooterHeight() || FPage->EndlessHeight) {
      CurY = std::max(CurY, lowest);
    } else if (FKeeping) {
      NewColumn();
    } else {
      Pages()->CutObjects(ColumnStart);
      NewColumn();
      Pages()->PasteObjects(CurX, CurY);
      CurY = CurY + lowest - RowStart;
    }
  }
  if (Band->Visible()) {
    Integer next = Band->CurrentColumn() + 1;
    Band->SetCurrentColumn(next > Band->Columns ? 1 : next);
    if (Band->CurrentColumn() == 1) FRowLowest[Band] = 0;
  }
}

void TfrxEngine::OpenKeep(TfrxBand* Band, Integer Position) {
  if (FKeeping || FFirstBand || FInVertical) return;
  FKeeping = true;
  FKeepBand = Band;
  FKeepPosition = Position ? Position : Pages()->PageObjectCount();
  FKeepOutline = PreviewPages()->Outline()->CurrentMark();
  FKeepAnchor = Pages()->LastAnchorIndex();
  FAggregates->BeginHold();
}

void TfrxEngine::CloseKeep(TfrxBand* Band) {
  if (!FKeeping || Band != FKeepBand) return;
  FKeeping = false;
  FKeepBand = nullptr;
  FAggregates->EndHold();
  FKeepHeader = false;
}

void TfrxEngine::RememberReprintHeader(TfrxBand* Band) {
  if (!Band) return;
  if (FInVertical) {
    if (Band->ReprintOnNewPage || frxIs<TfrxHeader>(Band)) FVReprint.push_back(Band);
    return;
  }
  const bool header = frxIs<TfrxHeader>(Band), group = frxIs<TfrxGroupHeader>(Band);
  if ((header || group) && Band->ReprintOnNewPage) FReprint.Add(Band, FKeeping && group, FPageXOffset);
}

void TfrxEngine::AddBandOutline(TfrxBand* Band) {
  if (Band->OutlineText.empty() || !Band->Visible() || FInVertical) return;
  const Extended h = Band->Stretched ? Band->FStretchedHeight : Band->Height();
  PreviewPages()->Outline()->AddItem(VarToStr(Report()->Calc(Band->OutlineText)),
                                     Integer(std::lround(CurY - h)));
}

// ---------------------------------------------------------------------------
// Band output

void TfrxEngine::ShowBand(TfrxComponent* Comp) {
  auto* band = frxAs<TfrxBand>(Comp);
  if (!band) return;
  const Extended x = CurX, y = CurY;
  const Integer page = Pages()->CurPage, column = CurColumn;
  const Int64 bytes = Pages()->PreparedBytes();
  if (band->KeepChild) OpenKeep(band);
  OutputBand(band);
  for (TfrxBand* b = band; b->Child() && (b->Visible() || b->PrintChildIfInvisible);) {
    b = b->Child();
    OutputBand(b);
  }
  if (band->KeepChild) CloseKeep(band);
  if (frxAs<TfrxDataBand>(band) && !band->Vertical) FAggregates->AddRecord(band, 0);
  // A script may show bands in a loop of its own (Engine.ShowBand in a
  // manual build or a band's event): bands that put nothing at a place of
  // their own are bounded as idle rows are. The engine shows a few bands a
  // row; its row loops start the count afresh. Vertical bands advance
  // across the page.
  const bool moved = Pages()->CurPage != page || CurColumn != column;
  if ((moved ? CurY - FContentTop : std::max(CurY - y, CurX - x)) >= kLeastAdvance) {
    FIdleShows = 0;
    FIdleShowBytes = 0;
    return;
  }
  FIdleShowBytes += Pages()->PreparedBytes() - bytes;
  if (FIdleShowBytes > kMaxIdleBytes)
    Unending(band, "连续 " + IntToStr(FIdleShows + 1) + " 次显示没有前进, 却在同一个位置放入了 " +
                       Megabytes(Extended(FIdleShowBytes)) + " 的对象");
  CheckIdleRows(Report(), band, true, ++FIdleShows, "次显示");
}

void TfrxEngine::ShowBandByClass(TClass BandClass) {
  if (FPage) ShowBand(FPage->FirstBandOfClass(BandClass));
}

Extended TfrxEngine::HeaderHeight() {
  Extended h = 0;
  for (TClass c : {TfrxColumnHeader::StaticClass(), TfrxPageHeader::StaticClass()})
    for (auto* b = static_cast<TfrxBand*>(FPage->FirstBandOfClass(c)); b; b = b->Child()) h += b->Height();
  return h;
}

Extended TfrxEngine::FooterHeight() {
  Extended h = 0;
  for (TClass c : {TfrxColumnFooter::StaticClass(), TfrxPageFooter::StaticClass()})
    if (auto* b = static_cast<TfrxBand*>(FPage->FirstBandOfClass(c))) h += b->Height();
  return h;
}

Extended TfrxEngine::FreeSpace() {
  if (FPage && FPage->EndlessHeight) return 1000000;
  return PageHeight - (FPrintOnPreviousPage ? FPrevFooterHeight : FooterHeight()) - CurY;
}

Variant TfrxEngine::GetAggregateValue(const String& Name, const String& Expression, TfrxComponent* Band,
                                      Integer Flags) {
  return FAggregates->FindTotal(FCurBand, CurVColumn, Flags, frxAs<TfrxBand>(Band), Expression, Name);
}

void TfrxEngine::PlaceBand(TfrxBand* Band) {
  if (!frxAs<TfrxNullBand>(Band)) {
    auto* d = frxAs<TfrxDataBand>(Band);
    Band->SetLeft(d && d->Columns > 1 ? Band->Left() + CurX : CurX);
    Band->SetTop(CurY);
  }
  if (FCalledFromAddPage) {
    if (!AddsNothing(Band) && !Pages()->BandExists(Band)) {
      Pages()->AddObject(Band);
      if (FFirstPage) FPageHasContent = true;
    }
  } else if (!AddsNothing(Band)) {
    Pages()->AddObject(Band);
    if (FFirstPage || !frxAs<TfrxOverlay>(Band)) FPageHasContent = true;
    CheckPrepared();
  }
  CurY += Band->Height();
}

Int64 TfrxEngine::MemoryLimit() const { return MemoryBound > 0 ? MemoryBound : MachineMemoryBound(); }

void TfrxEngine::CheckPrepared() {
  const Int64 counted = Pages()->PreparedBytes();
  if (counted < FNextMemoryCheck && ++FMemoryCheckCalls < kMemoryCheckCalls) return;
  const Int64 limit = MemoryLimit();
  // A measure waits until the run's work since the last paid for it (in a
  // heap of many free pieces a measure costs milliseconds), at most until
  // a 64th of the bound more is prepared.
  if (counted < FMeasuredPrepared + std::max(kMemoryCheckBytes, limit / 64) && !FMemoryAtStart.MeasurePaidFor())
    return;
  FNextMemoryCheck = counted + kMemoryCheckBytes;
  FMeasuredPrepared = counted;
  FMemoryCheckCalls = 0;
  FPictureBytesUnmeasured = 0;
  const Int64 held = FMemoryAtStart.HeldSince();
  if (held > limit)
    throw Exception("报表生成的页面占用的内存超过 " + Megabytes(Extended(limit)) +
                    (MemoryBound > 0 ? "" : " (本机内存的四分之一)") + ", 报表无法结束");
}

// A picture under a megabyte cannot take the run far past its bound: such
// requests are added up, and weighed once they come to a megabyte. Larger
// ones are weighed each (TMemoryMark::MeasureDue): against the last
// measure's figure and the pictures granted since while measuring is not
// yet paid for (decoding a picture on every row should not pay a walk over
// the heap's pieces each time), measured before any is refused.
constexpr Int64 kPictureCheckBytes = Int64(1) << 20;

void TfrxEngine::CheckPictureRequest(Int64 Bytes) {
  if (Bytes < kPictureCheckBytes) {
    FPictureBytesUnmeasured += Bytes;
    if (FPictureBytesUnmeasured < kPictureCheckBytes) return;
    Bytes = 0;   // counted among those granted
  }
  const Int64 limit = MemoryLimit();
  Int64 held = 0;
  if (FMemoryAtStart.MeasureDue(Bytes, limit, FPictureBytesUnmeasured)) {
    FPictureBytesUnmeasured = 0;
    held = FMemoryAtStart.HeldSince();
  } else {
    held = FMemoryAtStart.HeldAtLastMeasure() + FPictureBytesUnmeasured;
  }
  // Bytes come from a picture's header and may be near the largest count.
  if (Bytes <= limit - held) {
    FPictureBytesUnmeasured += Bytes;
    return;
  }
  const String name = Report()->CurObject;
  throw Exception((name.empty() ? String("报表") : "报表对象 " + name + " ") + "的图片需要 " +
                  Megabytes(Extended(Bytes)) + " 内存, 加上报表已占用的 " + Megabytes(Extended(held)) + " 超过 " +
                  Megabytes(Extended(limit)) + (MemoryBound > 0 ? "" : " (本机内存的四分之一)") + ", 报表无法结束");
}

void TfrxEngine::CheckKnownSize() {
  // Rows of a fixed RowCount put their band on the page row after row: how
  // many rows a run steps and what they prepare at the least is known
  // before the run, and a run that could never end within the machine's
  // memory or within minutes is refused before it starts. Rows of datasets,
  // pages run once per record and bands a script shows are not known before.
  TfrxReport* r = Report();
  TKnownRunWalk walk;
  TKnownRows total;
  Extended pageBytes = 0;
  for (Integer i = 0; i < r->PagesCount(); ++i) {
    auto* p = frxAs<TfrxReportPage>(r->Pages(i));
    if (!p || p->IsSubreportPage() || !p->Visible()) continue;
    if (r->DataSet() || p->DataSet() || r->OnManualBuild || !Trim(p->OnManualBuild).empty()) {
      walk.PageUnknown(p);
      continue;
    }
    const Extended copies = std::max(p->PageCount(), 1);
    FKnownPages[p] = p->PageCount();
    if (r->EngineOptions()->PrintIfEmpty) pageBytes += copies * kItemBytes;
    total.Add(walk.Page(p, true), copies);
  }
  for (auto& [band, counted] : walk.Known)
    if (!walk.Unknown.count(band)) FKnownBands[band] = counted;
  FCountedReportDataSet = r->DataSet();
  const Extended bytes = pageBytes + total.Bytes;
  const Int64 limit = MemoryLimit();
  if (bytes > Extended(limit)) {
    String what = total.MostBytes
                      ? "数据带 " + total.MostBytes->Name() + " 的 " + CountText(total.MostBytesRows) + " 行"
                      : String("报表的页面");
    throw Exception(what + "至少要生成 " + Megabytes(bytes) + " 的页面, 超过本机能容纳的 " +
                    Megabytes(Extended(limit)) + ", 报表无法生成");
  }
  if (total.Rows > KnownRowsLimit())
    throw Exception("报表要运行 " + CountText(total.Rows) + " 行 (数据带 " + total.MostRows->Name() + " 的 " +
                    CountText(total.MostRowsCount) + " 行), 超过报表能运行的 " + CountText(KnownRowsLimit()) +
                    " 行, 报表无法生成");
}

void TfrxEngine::OutputBand(TfrxBand* Band) {
  TfrxReport* r = Report();
  if (Band->Vertical) {
    PlaceVerticalCells(Band);
    return;
  }
  const Extended savedX = CurX;
  std::vector<Integer> slices;
  if (Band->FHasVBands && !FOutputTo) {
    r->CurObject = Band->Name();
    Band->BeforePrint();
    r->FireBeforePrint(Band);
    try {
      PrepareVerticalRow(Band);
    } catch (...) {
      FInVertical = false;
      ReleaseBand(Band);
      throw;
    }
    CurX = 0;
    Pages()->WriteOver = false;
    slices = FVPages;
    FFilledHBand = Band;
  }
  auto* data = frxAs<TfrxDataBand>(Band);
  const bool multiColumn = data && data->Columns > 1;
  if (!FCalledFromAddPage && Band->Visible() && Band->StartNewPage && !FOutputTo &&
      !((data || frxIs<TfrxGroupHeader>(Band)) && Band->FLineN == 1)) {
    FStartNewPageBand = Band;
    if (auto* gh = frxAs<TfrxGroupHeader>(Band); gh && gh->ResetPageNumbers)
      Pages()->ResetLogicalPageNumber();
    NewPage();
    FStartNewPageBand = nullptr;
  }
  try {
    FillBand(Band);
    Band->FStretchedHeight = Band->Height();
    bool split = false;
    // Bands reprinted at the top of a page or column never break it again:
    // one that does not fit there would start page after page.
    if (Band->Visible() && !multiColumn && !frxAs<TfrxOverlay>(Band) &&
        !frxAs<TfrxNullBand>(Band) && FreeSpace() < Band->Height() && !FOutputTo && !FCalledFromAddPage) {
      if ((Band->AllowSplit && !FKeeping) || (Band->Height() > PageHeight - FooterHeight() && !Band->FHasVBands)) {
        if (!Band->AllowSplit && Band->FLineThrough > 1 && !Band->StartNewPage) {
          FCurBand = Band;
          NewColumn();
        }
        if (FKeeping) CloseKeep(FKeepBand);
        SplitBandAcrossPages(Band);
        split = true;
      } else {
        if (!FKeeping) RefillSuppressed(Band);
        const bool wasKeeping = FKeeping;
        if (!(FCalledFromAddPage && frxAs<TfrxChild>(Band))) {
          FCurBand = Band;
          NewColumn();
        }
        if (FreeSpace() < Band->Height() && wasKeeping) {
          FCurBand = Band;
          NewColumn();
        }
      }
    }
    if (!split && Band->Visible()) {
      if (FOutputTo) {
        // Printed on behalf of a subreport into its parent band.
        if (!frxAs<TfrxNullBand>(Band)) {
          Band->SetLeft(CurX);
          Band->SetTop(CurY);
        }
        auto* copy = static_cast<TfrxComponent*>(Band->ClassType()->Factory());
        copy->AfterConstruction();
        copy->AttachTo(FOutputTo);
        copy->CopyFrom(Band);
        FHeldCopies += 1 + Band->Objects()->Count();
        CurY += Band->Height();
      } else if (Band == FFilledHBand) {
        Band->SetLeft(CurX);
        Band->SetTop(CurY);
        EmitVerticalSlices(Band, slices);
        CurX = savedX;
        CurY += Band->Height();
      } else {
        PlaceBand(Band);
      }
    }
  } catch (...) {
    if (Band == FFilledHBand) {
      FFilledHBand = nullptr;
      CurX = savedX;
    }
    ReleaseBand(Band);
    throw;
  }
  if (Band == FFilledHBand) {
    FFilledHBand = nullptr;
    CurX = savedX;
  }
  ReleaseBand(Band);
  FAggregates->ResetTotals(Band);
  if (Band->Visible()) RunBandSubreports(Band);
}

void TfrxEngine::FillBand(TfrxBand* Band) {
  TfrxReport* r = Report();
  FCurBand = Band;
  const bool cellsFilled = Band == FFilledHBand;
  // Cells are made afresh for every row: so is the shift tree.
  if (cellsFilled) Band->ShiftChildren()->Clear();
  BuildShiftTree(Band);
  if (!cellsFilled) {
    r->CurObject = Band->Name();
    Band->BeforePrint();
    r->FireBeforePrint(Band);
  }
  TList* objs = Band->Objects();
  const Integer ownObjects = cellsFilled ? Band->FOriginalObjectsCount : objs->Count();
  bool grew = false;
  bool mergeSubreports = false;
  for (Integer i = 0; i < objs->Count(); ++i) {
    auto* c = frxAs<TfrxReportComponent>(ChildAt(objs, i));
    if (!c) continue;
    if (auto* sub = frxAs<TfrxSubreport>(c); sub && sub->PrintOnParent) mergeSubreports = true;
    c->ShiftAmount = 0;
    // Cells copied from vertical bands already carry their values.
    if (i >= ownObjects) continue;
    r->CurObject = c->Name();
    c->BeforePrint();
    if (!Band->Visible()) continue;
    r->FireBeforePrint(c);
    if (c->Visible()) {
      c->GetData();
      r->CallScriptNotifyEvent(c, c->OnAfterData);
    }
    auto* s = frxAs<TfrxStretcheable>(c);
    if (s && c->Visible() && s->StretchMode() != smDontStretch) {
      const Extended h = s->CalcHeight();
      if (h > s->Height()) {
        c->ShiftAmount = h - s->Height();
        s->SetHeight(h);
        grew = true;
      }
    }
  }
  if (!Band->Visible()) return;
  if (grew) PushDownChildren(Band, 0, Band);
  if (mergeSubreports) MergeParentSubreports(Band);
  Extended bottom = 0;
  TfrxComponent* lowest = nullptr;
  for (Integer i = 0; i < objs->Count(); ++i) {
    TfrxComponent* c = ChildAt(objs, i);
    if (c->Top() + c->Height() > bottom || !lowest) {
      if (c->Top() + c->Height() > bottom) lowest = c;
      bottom = std::max(bottom, c->Top() + c->Height());
    }
  }
  if (lowest) bottom += DMPBottomAllowance(lowest);
  if (Band->Stretched) Band->SetHeight(bottom);
  r->CurObject = Band->Name();
  r->CallScriptNotifyEvent(Band, Band->OnAfterCalcHeight);
  for (Integer i = 0; i < objs->Count(); ++i) {
    auto* s = frxAs<TfrxStretcheable>(ChildAt(objs, i));
    if (s && s->StretchMode() == smMaxHeight) s->SetHeight(Band->Height() - s->Top() - DMPBottomAllowance(s));
  }
}

void TfrxEngine::BuildShiftTree(TfrxBand* Band) {
  if (Band->ShiftChildren()->Count() > 0) return;
  struct TBox {
    TfrxReportComponent* Obj;
    Extended L, T, R, B;
  };
  TList* objs = Band->Objects();
  std::vector<TBox> list;
  for (Integer i = 0; i < objs->Count(); ++i)
    if (auto* c = frxAs<TfrxReportComponent>(ChildAt(objs, i))) {
      c->ShiftChildren()->Clear();
      list.push_back({c, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()});
    }
  std::stable_sort(list.begin(), list.end(), [](const TBox& a, const TBox& b) {
    return Format("%9.2f", {a.T}) < Format("%9.2f", {b.T});
  });
  // The band's top edge stands in front of every object.
  list.insert(list.begin(), TBox{nullptr, 0, -2, Band->Width(), -1});
  auto vOverlap = [](const TBox& a, const TBox& b) { return a.T < b.B && b.T < a.B; };
  auto hOverlap = [](const TBox& a, Extended l, Extended r) { return a.L < r && l < a.R; };
  for (size_t i = 0; i < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j) {
      const TBox& a = list[i];
      const TBox& b = list[j];
      if (vOverlap(a, b) || b.T <= a.T) continue;
      const Extended l = std::max(a.L, b.L), r = std::min(a.R, b.R);
      if (!(l < r)) continue;
      bool blocked = false;
      for (size_t k = i + 1; k < j && !blocked; ++k) {
        const TBox& c = list[k];
        if (!vOverlap(c, a) && !vOverlap(c, b) && hOverlap(c, l, r)) blocked = true;
      }
      if (blocked) continue;
      TList* target = a.Obj ? a.Obj->ShiftChildren() : Band->ShiftChildren();
      target->Add(b.Obj);
    }
}

void TfrxEngine::PushDownChildren(TfrxReportComponent* Parent, Extended Amount, TfrxBand* Band) {
  TList* children = Parent == Band ? Band->ShiftChildren() : Parent->ShiftChildren();
  for (Integer i = 0; i < children->Count(); ++i) {
    auto* c = static_cast<TfrxReportComponent*>(children->Items(i));
    auto* v = frxAs<TfrxView>(c);
    const TfrxShiftMode mode = v ? v->ShiftMode() : smAlways;
    Extended amount = 0;
    switch (mode) {
      case smAlways:
        c->SetTop(c->Top() + Amount);
        amount = Amount + c->ShiftAmount;
        break;
      case smDontShift: amount = Amount + c->ShiftAmount; break;
      case smWhenOverlapped: {
        const Extended bottom = Parent->Top() + Parent->Height();
        if (Parent == Band || c->Top() >= bottom) {
          amount = c->ShiftAmount;
        } else {
          const Extended moved = bottom - c->Top();
          c->SetTop(bottom);
          amount = moved + c->ShiftAmount;
        }
        break;
      }
    }
    PushDownChildren(c, amount, Band);
    c->ShiftAmount = 0;
  }
}

void TfrxEngine::ReleaseBand(TfrxBand* Band) {
  TfrxReport* r = Report();
  TList* objs = Band->Objects();
  std::vector<TfrxReportComponent*> list;
  for (Integer i = 0; i < objs->Count(); ++i)
    if (auto* c = frxAs<TfrxReportComponent>(ChildAt(objs, i))) list.push_back(c);
  if (Band->Visible())
    for (TfrxReportComponent* c : list) {
      r->CurObject = c->Name();
      r->FireAfterPrint(c);
    }
  for (TfrxReportComponent* c : list) c->AfterPrint();
  r->CurObject = Band->Name();
  r->FireAfterPrint(Band);
  Band->AfterPrint();
  if (Band->FOriginalObjectsCount >= 0) {
    // The copies the row put into the band go; objects an event moved into
    // the band meanwhile are the report's and stay, and a copy an event
    // moved elsewhere stays there (the report frees it).
    if (auto it = FBandCopies.find(Band); it != FBandCopies.end()) {
      std::vector<TfrxComponent*> copies = std::move(it->second);
      FBandCopies.erase(it);
      for (auto c = copies.rbegin(); c != copies.rend(); ++c)
        if ((*c)->Parent() == Band) delete *c;
    }
    Band->FOriginalObjectsCount = -1;
    Band->ShiftChildren()->Clear();
  }
}

void TfrxEngine::RefillSuppressed(TfrxBand* Band) {
  bool any = false;
  TList* objs = Band->Objects();
  for (Integer i = 0; i < objs->Count(); ++i)
    if (auto* m = frxAs<TfrxCustomMemoView>(ChildAt(objs, i)); m && m->SuppressRepeated) {
      m->ClearLastValue();
      any = true;
    }
  if (!any || Band->FHasVBands) return;
  ReleaseBand(Band);
  CurLine = Band->FLineN;
  CurLineThrough = Band->FLineThrough;
  SecondScriptCall = true;
  try {
    FillBand(Band);
  } catch (...) {
    SecondScriptCall = false;
    throw;
  }
  SecondScriptCall = false;
}

void TfrxEngine::SplitBandAcrossPages(TfrxBand* Band) {
  TList* objs = Band->Objects();
  TBandParts parts(Band);
  const std::vector<TfrxComponent*>& all = parts.All();
  struct TPart {
    TfrxComponent* Obj;
    Extended FullHeight;
    Extended TopBefore;
  };
  std::vector<TPart> remaining;
  for (TfrxComponent* c : all) {
    if (frxIs<TfrxSubreport>(c)) continue;
    if (auto* s = frxAs<TfrxStretcheable>(c)) s->InitPart();
    remaining.push_back({c, c->Height(), c->Top()});
  }
  parts.Clear();
  bool progressed = false;  // something placed or split since the split began
  Integer idleCycles = 0;   // cycles in a row that placed nothing
  Extended avail = FreeSpace();
  try {
    while (!remaining.empty()) {
      // What an event at the break moved out of the band is not placed.
      remaining.erase(std::remove_if(remaining.begin(), remaining.end(),
                                     [&](const TPart& p) { return !parts.Holds(p.Obj); }),
                      remaining.end());
      if (remaining.empty()) break;
      bool placedNow = false;
      std::vector<bool> pushed(remaining.size(), false);
      // The objects placed in this part, added to it in the band's order
      // (the order they are drawn in) once the part is laid out.
      std::vector<TfrxComponent*> placed(remaining.size(), nullptr);
      // Objects lower in the band are laid out after the ones above them:
      // an object below a memo that goes on to the next page is moved
      // there with it before its own place is looked at.
      std::vector<size_t> order(remaining.size());
      for (size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
        remaining[k].TopBefore = remaining[k].Obj->Top();
      }
      std::stable_sort(order.begin(), order.end(),
                       [&](size_t a, size_t b) { return remaining[a].Obj->Top() < remaining[b].Obj->Top(); });
      // Moves down by Amount every object not pushed yet in this part that
      // stands at or below Bottom and beside O (they overlap horizontally).
      auto pushBelow = [&](size_t o, Extended Bottom, Extended Amount) {
        TfrxComponent* O = remaining[o].Obj;
        for (size_t k = 0; k < remaining.size(); ++k) {
          TfrxComponent* c = remaining[k].Obj;
          if (k == o || pushed[k] || !c) continue;
          if (c->Top() >= Bottom && c->Left() < O->Left() + O->Width() && O->Left() < c->Left() + c->Width()) {
            c->SetTop(c->Top() + Amount);
            pushed[k] = true;
          }
        }
      };
      for (size_t i : order) {
        TfrxComponent* O = remaining[i].Obj;
        auto* s = frxAs<TfrxStretcheable>(O);
        // The height to come of an object that grows with its contents is
        // an estimate once a part of it was printed (each part has its own
        // gaps and frame): its last part may need more than the estimate.
        // Such an object is laid out against all the space left on the
        // page, and it ends only when nothing of it is set aside.
        const bool grows = s && s->StretchMode() != smDontStretch;
        const bool fits = O->Top() + O->Height() <= avail;
        if (fits && (!grows || O->Top() >= avail)) {
          if (s) s->NextPart();
          placed[i] = O;
          remaining[i].Obj = nullptr;
          placedNow = true;
        } else if (s) {
          if (O->Top() < avail) {
            const Extended top = O->Top();
            const Extended estimate = O->Height();
            O->SetHeight(avail - top);
            const Extended u = s->NextPart();
            const Extended part = O->Height();
            O->SetHeight(estimate);
            // What stands below the object: below its estimate, or below
            // this part where the estimate reaches past it.
            const Extended bottom = std::min(top + estimate, avail);
            if (fits && !s->PartLeft()) {
              // The rest is whole on this page: as tall as its estimate,
              // or as its lines where they take more, the objects below it
              // moved down by the difference.
              const Extended need = std::min(s->CalcHeight(), part);
              if (need > estimate) {
                pushBelow(i, bottom, need - estimate);
                O->SetHeight(need);
              }
              placed[i] = O;
              remaining[i].Obj = nullptr;
              placedNow = true;
            } else if (std::fabs(u - part) < 0.0001) {
              // Nothing of it fits here: it starts on the next page, and
              // what stands below it goes along by as much.
              pushBelow(i, bottom, u);
              O->SetTop(avail);
              O->SetHeight(remaining[i].FullHeight);
            } else {
              // A part is printed here and the rest goes on at the top of
              // the next page: what stands below the object goes there
              // too, below the rest, never onto this page over the part
              // (the rest may be longer than the estimate said: its last
              // part then moves it down once more).
              const Extended rest = std::max<Extended>(0, remaining[i].FullHeight - (part - u));
              pushBelow(i, bottom, std::max(u, avail + rest - (top + estimate)));
              O->SetHeight(part);
              placed[i] = O;
              remaining[i].FullHeight = rest;
              placedNow = true;
            }
          }
        } else if (O->Top() < avail) {
          pushBelow(i, O->Top() + O->Height(), avail - O->Top());
          O->SetTop(avail);
        }
      }
      for (TfrxComponent* c : placed)
        if (c) objs->Add(c);
      // An object that can neither stretch nor fit on an empty page would
      // move on forever: after a page that took nothing, place it clipped.
      if (!placedNow && idleCycles >= 1) {
        for (size_t i = 0; i < remaining.size(); ++i) {
          TfrxComponent* O = remaining[i].Obj;
          if (!O) continue;
          if (O->Top() < 0) O->SetTop(0);
          if (O->Top() >= avail) continue;
          O->SetHeight(std::max<Extended>(avail - O->Top(), 0));
          objs->Add(O);
          remaining[i].Obj = nullptr;
          placedNow = true;
          break;
        }
        if (!placedNow && !remaining.empty()) {
          // Nothing starts within the page: take the first object to the top.
          for (auto& p : remaining)
            if (p.Obj) {
              p.Obj->SetTop(0);
              p.Obj->SetHeight(std::max<Extended>(std::min(p.Obj->Height(), avail), 0));
              objs->Add(p.Obj);
              p.Obj = nullptr;
              placedNow = true;
              break;
            }
        }
      }
      idleCycles = placedNow ? 0 : idleCycles + 1;
      progressed = progressed || placedNow;
      remaining.erase(std::remove_if(remaining.begin(), remaining.end(), [](const TPart& p) { return !p.Obj; }),
                      remaining.end());
      Extended h = 0;
      for (Integer i = 0; i < objs->Count(); ++i) h = std::max(h, ChildAt(objs, i)->Top() + ChildAt(objs, i)->Height());
      Band->SetHeight(h);
      if (remaining.empty())
        for (Integer i = 0; i < objs->Count(); ++i) {
          auto* v = frxAs<TfrxView>(ChildAt(objs, i));
          if (v && v->Align() == baBottom) v->SetTop(Band->Height() - v->Height());
          auto* s = frxAs<TfrxStretcheable>(ChildAt(objs, i));
          if (s && s->StretchMode() == smMaxHeight) s->SetHeight(Band->Height() - s->Top());
        }
      PlaceBand(Band);
      FCurBand = Band;
      if (!remaining.empty()) NewColumn();
      parts.Clear();
      for (auto& p : remaining) {
        TfrxComponent* O = p.Obj;
        O->SetTop(O->Top() - avail);
        // While nothing of the band is printed, the band moves on whole:
        // its objects stand where they stood, each at its distance from
        // the ones above it.
        if (!progressed) O->SetTop(p.TopBefore);
        if (O->Top() < 0) O->SetTop(0);
        O->SetHeight(p.FullHeight);
      }
      avail = FreeSpace();
    }
  } catch (...) {
    parts.Restore();
    throw;
  }
  parts.Restore();
}

void TfrxEngine::RunBandSubreports(TfrxBand* Band) {
  TList* objs = Band->Objects();
  std::vector<TfrxSubreport*> subs;
  for (Integer i = 0; i < objs->Count(); ++i)
    if (auto* s = frxAs<TfrxSubreport>(ChildAt(objs, i)); s && s->Visible() && s->Page() && !s->PrintOnParent)
      subs.push_back(s);
  if (subs.empty()) return;
  TfrxPreviewPages* pages = Pages();
  const Integer page = pages->CurPage, column = CurColumn;
  const Extended x = CurX, y = CurY, xoff = FPageXOffset;
  Integer farPage = page, farColumn = column;
  Extended farY = y;
  for (TfrxSubreport* s : subs) {
    pages->CurPage = page;
    CurColumn = column;
    FPageXOffset = xoff + s->Left();
    CurX = x + s->Left();
    CurY = y - Band->FStretchedHeight + s->Top();
    BuildPage(s->Page());
    if (pages->CurPage > farPage || (pages->CurPage == farPage && CurColumn > farColumn) ||
        (pages->CurPage == farPage && CurColumn == farColumn && CurY > farY)) {
      farPage = pages->CurPage;
      farColumn = CurColumn;
      farY = CurY;
    }
  }
  pages->CurPage = farPage;
  CurColumn = farColumn;
  CurX = x;
  if (farColumn > 1 && farColumn - 1 < FPage->ColumnPositions()->Count()) {
    try {
      CurX = x + frxParseFloat(FPage->ColumnPositions()->Strings(farColumn - 1)) * fr01cm;
    } catch (const Exception&) {
    }
  }
  CurY = farY;
  FPageXOffset = xoff;
}

void TfrxEngine::MergeParentSubreports(TfrxBand* Band) {
  std::unique_ptr<TfrxNullBand> redirect;
  if (!FOutputTo) {
    Band->FOriginalObjectsCount = Band->Objects()->Count();
    redirect = std::make_unique<TfrxNullBand>();
    FOutputTo = redirect.get();
    FHeldCopies = 0;
  }
  if (!redirect) return;
  const Extended x = CurX, y = CurY, xoff = FPageXOffset;
  std::vector<TfrxSubreport*> subs;
  for (Integer i = 0; i < Band->Objects()->Count(); ++i)
    if (auto* s = frxAs<TfrxSubreport>(ChildAt(Band->Objects(), i)); s && s->Visible() && s->PrintOnParent && s->Page())
      subs.push_back(s);
  try {
    for (TfrxSubreport* s : subs) {
      FPageXOffset = xoff + s->Left();
      CurX = s->Left();
      CurY = s->Top();
      BuildPage(s->Page());
    }
  } catch (...) {
    FOutputTo = nullptr;
    FHeldCopies = 0;
    CurX = x;
    CurY = y;
    FPageXOffset = xoff;
    throw;
  }
  FHeldCopies = 0;
  CurX = x;
  CurY = y;
  FPageXOffset = xoff;
  // What the subreports printed becomes part of this band.
  TList* all = redirect->AllObjects();
  std::vector<TfrxComponent*> views;
  for (Integer i = 0; i < all->Count(); ++i) {
    TfrxComponent* c = ChildAt(all, i);
    if (frxAs<TfrxView>(c) && !frxAs<TfrxSubreport>(c)) views.push_back(c);
  }
  std::vector<TfrxComponent*>& copies = FBandCopies[Band];
  for (TfrxComponent* c : views) {
    const Extended l = c->AbsLeft(), t = c->AbsTop();
    c->SetParentFont(false);
    c->SetParent(Band);
    copies.push_back(c);
    c->SetLeft(l);
    c->SetTop(t);
    if (auto* st = frxAs<TfrxStretcheable>(c)) st->SetStretchMode(smDontStretch);
  }
  FOutputTo = nullptr;
}

void TfrxEngine::PrepareVerticalRow(TfrxBand* Band) {
  FCurHBand = Band;
  Band->FOriginalObjectsCount = Band->Objects()->Count();
  Band->AllowSplit = false;
  FVReprint.clear();
  FVPages.assign(1, 0);
  FHeldCopies = 0;
  CurVColumn = 0;
  FInVertical = true;
  RunVerticalLevel(FPage->VBands());
  FInVertical = false;
  FHeldCopies = 0;
  FVPages.push_back(Band->Objects()->Count());
}

void TfrxEngine::RunVerticalLevel(TList* Bands) {
  TfrxReport* r = Report();
  std::vector<TfrxDataBand*> list;
  for (Integer i = 0; i < Bands->Count(); ++i) list.push_back(static_cast<TfrxDataBand*>(Bands->Items(i)));
  for (TfrxDataBand* band : list) {
    TfrxDataSet* ds = DataSetOf(band);
    if (!ds) continue;
    ds->First();
    band->FLineN = 1;
    band->FLineThrough = 1;
    ResetSuppressed(band);
    bool first = true, printed = false;
    Extended rowStart = 0;
    Integer idleRows = 0;
    TRecordSteps steps(ds);
    while (!ds->Eof()) {
      // Across the page, a row that moves nothing to the right is idle, as
      // a row that moves nothing down is.
      const Extended idleX = CurX;
      const size_t idlePages = FVPages.size();
      if (first) {
        RememberReprintHeader(band->FHeader);
        ShowBand(band->FHeader);
      }
      if (band->FGroup) {
        if (first) OpenGroups(band, band->FGroup, true, 0);
        else TestGroupBreak(band, band->FGroup, rowStart, 0);
      }
      CurLine = band->FLineN;
      CurLineThrough = band->FLineThrough;
      ShowBand(band);
      printed = true;
      first = false;
      ++band->FLineN;
      ++band->FLineThrough;
      RunVerticalLevel(band->SubBands());
      if (band->FooterAfterEach) ShowBand(band->FFooter);
      ds->Next();
      FIdleShows = 0;
      FIdleShowBytes = 0;
      const bool endKnown = steps.Forward() && frxAs<TfrxDBDataset>(ds);
      if ((FVPages.size() != idlePages ? CurX - FContentLeft : CurX - idleX) >= kLeastAdvance) {
        idleRows = 0;
        FIdleRows = 0;
      } else if (endKnown) {
        CheckIdleRows(r, band, false, ++idleRows);
      } else {
        CheckIdleRows(r, band, true, ++FIdleRows);
      }
      CheckHeldObjects(band);
      if ((band->RowCount() != 0 && band->FLineN > band->RowCount()) || r->Terminated()) break;
    }
    if (band->FGroup && printed) CloseGroups(band, band->FGroup, 0);
    if (printed) {
      FVReprint.erase(std::remove(FVReprint.begin(), FVReprint.end(), band->FHeader), FVReprint.end());
      if (!band->FooterAfterEach) ShowBand(band->FFooter);
    }
  }
}

void TfrxEngine::PlaceVerticalCells(TfrxBand* VBand) {
  TfrxReport* r = Report();
  TfrxBand* h = FCurHBand;
  if (!h) return;
  const bool data = frxAs<TfrxDataBand>(VBand) != nullptr;
  const bool footer = frxIs<TfrxFooter>(VBand) || frxIs<TfrxGroupFooter>(VBand);
  if (data) ++CurVColumn;
  FCurBand = footer ? VBand : h;
  r->CurObject = VBand->Name();
  VBand->BeforePrint();
  r->FireBeforePrint(VBand);
  if (VBand->Visible()) {
    if (CurX + VBand->Width() > PageWidth + 0.0001) {
      if (FPage->EndlessWidth) {
        PageWidth += VBand->Width();
      } else {
        // A new page across begins with the vertical headers again.
        CurX = 0;
        FVPages.push_back(h->Objects()->Count());
        std::vector<TfrxBand*> again = FVReprint;
        for (TfrxBand* b : again)
          if (b != VBand) PlaceVerticalCells(b);
        FContentLeft = CurX;
        FCurBand = footer ? VBand : h;
      }
    }
    std::vector<TfrxComponent*> cells;
    for (Integer i = 0; i < VBand->Objects()->Count(); ++i)
      if (ChildAt(VBand->Objects(), i)->ParentBand() == h) cells.push_back(ChildAt(VBand->Objects(), i));
    for (TfrxComponent* c : cells) {
      auto* rc = frxAs<TfrxReportComponent>(c);
      if (!rc) continue;
      r->CurObject = c->Name();
      rc->BeforePrint();
      try {
        r->FireBeforePrint(rc);
        rc->GetData();
        r->CallScriptNotifyEvent(rc, rc->OnAfterData);
        auto* copy = static_cast<TfrxComponent*>(c->ClassType()->Factory());
        copy->AfterConstruction();
        copy->AttachTo(h);
        FBandCopies[h].push_back(copy);
        copy->Assign(c);
        copy->SetOriginalComponent(c->OriginalComponent());
        copy->SetLeft(c->Left() + CurX);
        ++FHeldCopies;
      } catch (...) {
        rc->AfterPrint();
        throw;
      }
      rc->AfterPrint();
    }
    CurX += VBand->Width();
  }
  r->CurObject = VBand->Name();
  r->FireAfterPrint(VBand);
  VBand->AfterPrint();
  if (data) FAggregates->AddRecord(VBand, CurVColumn);
  if (footer) FAggregates->ResetTotals(VBand);
}

void TfrxEngine::EmitVerticalSlices(TfrxBand* Band, const std::vector<Integer>& Slices) {
  TfrxPreviewPages* pages = Pages();
  const Integer page = pages->CurPage;
  const Extended y = CurY;
  pages->WriteOver = true;
  TBandParts parts(Band);
  const std::vector<TfrxComponent*>& all = parts.All();
  const size_t count = Slices.size() < 2 ? 1 : Slices.size() - 1;
  auto restore = [&] { parts.Restore(); };
  try {
    for (size_t i = 0; i < count; ++i) {
      parts.Clear();
      const Integer from = Slices.empty() ? 0 : Slices[i];
      const Integer to = Slices.size() < 2 ? Integer(all.size()) : Slices[i + 1];
      for (Integer k = from; k < to && k < Integer(all.size()); ++k) parts.Add(all[size_t(k)]);
      Band->SetTop(CurY);
      pages->AddObject(Band);
      FPageHasContent = true;
      CheckPrepared();
      if (i + 1 < count) {
        FDontShowHeaders = true;
        try {
          NewPage();
        } catch (...) {
          FDontShowHeaders = false;
          throw;
        }
        FDontShowHeaders = false;
        // Rows continue at the same height on every page across.
        CurY = y;
      } else if (count > 1) {
        EndPage();
      }
    }
  } catch (...) {
    restore();
    pages->CurPage = page;
    pages->WriteOver = false;
    throw;
  }
  restore();
  pages->CurPage = page;
  CurY = y;
  pages->WriteOver = false;
}

// ---------------------------------------------------------------------------

void frxRegisterEngine() {
  frxEngineClass = [](TfrxReport* r) -> TfrxCustomEngine* { return new TfrxEngine(r); };
  frxPreviewPagesClass = [](TfrxReport* r) -> TfrxCustomPreviewPages* { return new TfrxPreviewPages(r); };
  frxOutlineClass = [](TfrxCustomPreviewPages* p) -> TfrxCustomOutline* { return new TfrxOutline(p); };
  frxRegisterPasswordForm();
  static const bool dmp = (frxRegisterDMPObjects(), true);
  (void)dmp;
}

namespace {
// Reports made after the engine library is linked in get its classes.
[[maybe_unused]] const bool kRegistered = (frxRegisterEngine(), true);
}  // namespace
