// The report engine: walks the report pages band by band over their
// datasets and writes the prepared pages, with page and column breaks,
// headers and footers, groups, keep-together, aggregates and one or two
// passes.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "MemoryUse.h"
#include "frxClass.h"

class TfrxAggregateList;
class TfrxPreviewPages;

// Bands printed again at the top of every page or column.
struct TfrxHeaderListItem {
  TfrxBand* Band = nullptr;
  Extended Left = 0;
  bool IsInKeepList = false;
};

class TfrxHeaderList {
 public:
  void Add(TfrxBand* Band, bool IsInKeepList, Extended Left) { FItems.push_back({Band, Left, IsInKeepList}); }
  void Remove(TfrxBand* Band);
  void Clear() { FItems.clear(); }
  Integer Count() const { return Integer(FItems.size()); }
  TfrxHeaderListItem& Items(Integer Index) { return FItems[size_t(Index)]; }

 private:
  std::vector<TfrxHeaderListItem> FItems;
};

class TfrxEngine : public TfrxCustomEngine {
  TOVANI_CLASS(TfrxEngine, TfrxCustomEngine)
 public:
  explicit TfrxEngine(TfrxReport* AReport);
  ~TfrxEngine() override;

  void EndPage() override;
  void NewColumn() override;
  void NewPage() override;
  void ShowBand(TfrxComponent* Band) override;
  void ShowBandByClass(TClass BandClass) override;
  Extended HeaderHeight() override;
  Extended FooterHeight() override;
  Extended FreeSpace() override;
  Variant GetAggregateValue(const String& Name, const String& Expression, TfrxComponent* Band,
                            Integer Flags) override;
  bool Run() override;
  void ForgetRunObjects() override;

  TfrxAggregateList* Aggregates() const { return FAggregates.get(); }
  // Called with a dialog page instead of showing it (tests, hosts).
  std::function<bool(TfrxDialogPage* Page)> OnRunDialog;
  // The memory a run may take, in bytes; 0 for a quarter of the machine's.
  // Tests lower it to show a run ending at its bound.
  Int64 MemoryBound = 0;
  // The rows of counts known before the run that a pass may run; 0 for
  // 2^27. Tests lower it to show a pass ending at its bound.
  Extended KnownRowsBound = 0;

 private:
  TfrxPreviewPages* Pages() const;
  TfrxReportPage* Page() const { return FPage; }
  TfrxDataSet* DataSetOf(TfrxBand* Band) const;

  // Run and pages
  bool RunDialogs();
  void BuildAllPages();
  void BuildAllPagesOnce();
  void BuildPage(TfrxReportPage* Page);
  void BuildPageInstance();
  void BeginPageRun();
  void StartOutputPage();
  void PutPageFooter(TfrxBand* Band);
  void PutColumnFooter();
  void StartNextColumn();
  void LinkPageBands(TfrxReportPage* Page);
  void AddPageOutline();
  bool PageHasPrintableData();
  // No-progress bounds: a row looked through for printable details that has
  // none; a page or column that got nothing, or a page run skipped; a
  // database record stepped over, which is progress when the dataset went
  // Forward.
  void ScannedEmptyRow(TfrxBand* Band, TfrxDataSet* DataSet, bool Forward);
  // Whether the band's rows over DataSet end where a count known before the
  // run says: the band and its dataset are the ones counted, the count is
  // unchanged and no row or page run around it went beyond its count.
  bool Counted(TfrxBand* Band, TfrxDataSet* DataSet) const;
  bool PageCounted(TfrxReportPage* Page) const;
  // Counts a row of a known count, ending a pass that runs more of them
  // than any run may.
  void CountKnownRow(TfrxBand* Band);
  Extended KnownRowsLimit() const;
  void CountIdlePage();
  void RecordConsumed(TfrxDataSet* DataSet, bool Forward);

  // Data levels and groups
  void RunDataLevel(TList* Bands);
  bool HasPrintableDetail(TfrxBand* Band, bool PrintIfEmpty);
  void OpenGroups(TfrxDataBand* Data, TfrxBand* Group, bool Initial, Integer FromLevel);
  void TestGroupBreak(TfrxDataBand* Data, TfrxBand* Group, Extended& RowStart, Integer ColumnStart);
  void CloseGroups(TfrxDataBand* Data, TfrxBand* Group, Integer ToLevel);
  void ApplyDrillState(TfrxDataBand* Data, TfrxBand* Group);
  void AdvanceBandColumn(TfrxDataBand* Band, Integer ColumnStart, Extended RowStart);
  void OpenKeep(TfrxBand* Band, Integer Position = 0);
  void CloseKeep(TfrxBand* Band);
  void RememberReprintHeader(TfrxBand* Band);
  void AddBandOutline(TfrxBand* Band);
  void ResetSuppressed(TfrxBand* Band);
  // Ends a run whose rows pile up more than a row can hold.
  void CheckHeldObjects(TfrxBand* Band);
  // Ends a run that holds more memory than its bound, before the run where
  // its size is known from its template.
  Int64 MemoryLimit() const;
  void CheckPrepared();
  // Refuses a picture the run is about to decode (Bytes, from its header)
  // when it would take the run past its bound.
  void CheckPictureRequest(Int64 Bytes);
  void CheckKnownSize();
  void KeepBeforeBreak();
  void KeepAfterBreak(Extended X);

  // Band output
  void OutputBand(TfrxBand* Band);
  void FillBand(TfrxBand* Band);
  void BuildShiftTree(TfrxBand* Band);
  void PushDownChildren(TfrxReportComponent* Parent, Extended Amount, TfrxBand* Band);
  void ReleaseBand(TfrxBand* Band);
  void RefillSuppressed(TfrxBand* Band);
  void SplitBandAcrossPages(TfrxBand* Band);
  void RunBandSubreports(TfrxBand* Band);
  void PlaceBand(TfrxBand* Band);
  void MergeParentSubreports(TfrxBand* Band);

  // Vertical bands: cells repeated across a horizontal band
  void MoveCellsToVerticalBands(const std::vector<TfrxBand*>& Bands);
  void PrepareVerticalRow(TfrxBand* Band);
  void RunVerticalLevel(TList* Bands);
  void PlaceVerticalCells(TfrxBand* VBand);
  void EmitVerticalSlices(TfrxBand* Band, const std::vector<Integer>& Slices);

  std::unique_ptr<TfrxAggregateList> FAggregates;
  TfrxHeaderList FReprint;
  TfrxReportPage* FPage = nullptr;
  Extended FPageXOffset = 0;
  Extended FFirstColumnY = 0;
  bool FFirstReportPage = false, FFirstPage = false, FLastPage = false, FFirstBand = false;
  bool FCalledFromAddPage = false, FCalledFromEndPage = false, FDontShowHeaders = false;
  bool FPrintOnPreviousPage = false;
  bool FKeeping = false, FKeepHeader = false, FKeepFooter = false;
  TfrxBand* FKeepBand = nullptr;
  Integer FKeepPosition = 0;
  TObject* FKeepOutline = nullptr;
  Integer FKeepAnchor = 0;
  TfrxBand* FCurBand = nullptr;
  TfrxBand* FLastBandOnPage = nullptr;
  TfrxBand* FStartNewPageBand = nullptr;
  Extended FPrevFooterHeight = 0;
  Integer FFooterKeepPosition = 0;
  // The lowest CurY reached in the current row of a multi-column band.
  std::map<TfrxBand*, Extended> FRowLowest;
  // Bands printed into this band while subreports print on their parent.
  TfrxNullBand* FOutputTo = nullptr;
  // Subreport pages being built, outermost first.
  std::vector<TfrxReportPage*> FSubreportPages;
  std::vector<TfrxBand*> FVReprint;
  // Object counts of the horizontal band at which each page across starts.
  std::vector<Integer> FVPages;
  TfrxBand* FCurHBand = nullptr;     // whose cells the vertical bands fill
  TfrxBand* FFilledHBand = nullptr;  // whose cells were just filled
  bool FInVertical = false;
  // Where the rows of the current page (column, page across) begin, below
  // or beside what the page start printed again: a row that ends on a new
  // page is idle when it put nothing there itself.
  Extended FContentTop = 0;
  Extended FContentLeft = 0;
  // Objects copied for the current row of vertical bands or parent band of
  // subreports.
  Integer FHeldCopies = 0;
  // The copies each band holds for its current row, freed when it is
  // released.
  std::map<TfrxBand*, std::vector<TfrxComponent*>> FBandCopies;
  // Pages and columns in a row that got nothing but what a page start and
  // end print (headers, footers, overlays), or page runs skipped, and
  // whether the current page or column got more.
  Integer FIdlePages = 0;
  bool FPageHasContent = true;
  // Rows looked through for printable details without finding any, since
  // the last that had some.
  Integer FScannedRows = 0;
  // Bands shown in a row (within a data row, a page run or a script's loop)
  // that advanced nothing, and what they prepared.
  Integer FIdleShows = 0;
  Int64 FIdleShowBytes = 0;
  // Idle rows in a row whose end is not known, at every level of the data
  // bands.
  Integer FIdleRows = 0;
  // Bands whose rows in all were counted before the run, with the dataset
  // and count counted; pages with the copies counted, and the report's
  // dataset then.
  std::map<TfrxBand*, std::pair<TfrxDataSet*, Integer>> FKnownBands;
  std::map<TfrxReportPage*, Integer> FKnownPages;
  TfrxDataSet* FCountedReportDataSet = nullptr;
  // Rows and page runs under way that run more often than counted.
  Integer FUncounted = 0;
  // Rows of known counts run in this pass.
  Extended FKnownRows = 0;
  // The memory when the run began, and when to measure it again.
  TMemoryMark FMemoryAtStart;
  Int64 FNextMemoryCheck = 0;
  Int64 FMeasuredPrepared = 0;   // the prepared objects' bytes at the last measure
  Integer FMemoryCheckCalls = 0;
  // What pictures asked for since the process was last measured for them.
  Int64 FPictureBytesUnmeasured = 0;
};
