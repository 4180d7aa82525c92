// Export and import of the data grid and its clipboard commands.
#include "DBGridEhImpExp.h"

#include <cstring>
#include <set>

#include "Clipbrd.h"
#include "CodePage.h"
#include "DBUtil.h"
#include "Dialogs.h"
#include "PlatformEh.h"
#include "SysUtils.h"
#include "Utf8.h"

// Moves grid cells out to text, CSV, RTF and a tagged binary format, and reads text and the binary
// format back into the dataset. An export runs through TDBGridEhExport::ExportStream, which takes
// columns and records from the selection, walks the dataset and calls virtual writers that the
// format classes override. An import mirrors this: ImportStream picks the target records while the
// reader stays one step ahead of the cell being stored, so that Eos is known before the next
// record is touched. The clipboard commands run the same exporters and importers over memory
// streams. The work is done on the grid given to SetGrid, so that call comes first.
TOVANI_IMPLEMENT_CLASS(TDBGridEhExport, TObject)
TOVANI_IMPLEMENT_CLASS(TDBGridEhExportAsText, TDBGridEhExport)
TOVANI_IMPLEMENT_CLASS(TDBGridEhExportAsCSV, TDBGridEhExportAsText)
TOVANI_IMPLEMENT_CLASS(TDBGridEhExportAsVCLDBIF, TDBGridEhExport)
TOVANI_IMPLEMENT_CLASS(TDBGridEhExportAsRTF, TDBGridEhExport)
TOVANI_IMPLEMENT_CLASS(TDBGridEhImport, TObject)
TOVANI_IMPLEMENT_CLASS(TDBGridEhImportAsText, TDBGridEhImport)
TOVANI_IMPLEMENT_CLASS(TDBGridEhImportAsVCLDBIF, TDBGridEhImport)

const char* const SInvalidTextFormatEh = "Invalid text format";
const char* const SInvalidVCLDBIFFormatEh = "Invalid VCLDBIF format";

namespace {

// The array has no terminating zero, so it must be used with an explicit length, as the sizeof in
// WriteOpening and the 7 in ReadPrefix do.
const char VCLDBIFSignature[7] = {'V', 'C', 'L', 'D', 'B', 'I', 'F'};

// The cell tags of the grid-data format.
enum : Byte { tagEnd = 0, tagNone = 1, tagNull = 2, tagInteger = 3, tagFloat = 4, tagText = 5, tagBinary = 6 };

// Gives null when the grid, its data source or the dataset is absent, so callers need one null
// test before they ask whether the dataset is active.
TDataSet* GridDataSet(TCustomDBGridEh* Grid) {
  TDataSource* src = Grid ? Grid->DataSource() : nullptr;
  return src ? src->DataSet() : nullptr;
}

// The field whose value stands for a column: its own, or for a lookup
// field the key field of its dataset (a key of several fields has none).
TField* ValueField(TColumnEh* Column) {
  TField* f = Column->Field();
  if (!f || !f->Lookup()) return f;
  if (f->KeyFields().empty() || !f->DataSet()) return nullptr;
  // Callers take a null result as "no value here": the binary export writes tagNone for it, and
  // the import and clear commands leave the cell alone.
  return f->DataSet()->FindField(f->KeyFields());
}

// The visible columns with data-column indexes from Left to Right.
TColumnsEhList VisibleColumnsBetween(TCustomDBGridEh* Grid, Integer Left, Integer Right) {
  TColumnsEhList r;
  // Both ends are clamped: a range from -1 to 2 visits columns 0, 1 and 2, and a Right beyond the
  // last column stops at Count. A Left greater than Right gives an empty list.
  for (Integer i = std::max<Integer>(0, Left); i <= Right && i < Grid->Columns()->Count(); ++i)
    if (Grid->Columns()->Item(i)->Visible()) r.Add(Grid->Columns()->Item(i));
  return r;
}

// Gives the caller a list of its own holding the same column pointers, so that a change to the
// source list during the work does not alter the loop over it.
TColumnsEhList CopyList(const TColumnsEhList& L) {
  TColumnsEhList r;
  for (Integer i = 0; i < L.Count(); ++i) r.Add(L[i]);
  return r;
}

// The bookmarks are gathered before the cursor moves or records go, so the loops over them do not
// depend on the live selection list, which a delete may change.
std::vector<TBookmark> SelectedBookmarks(TCustomDBGridEh* Grid) {
  std::vector<TBookmark> r;
  TBookmarkListEh* rows = Grid->SelectedRows();
  for (Integer i = 0; i < rows->Count(); ++i) r.push_back(rows->Items(i));
  return r;
}

void PutLE32(String& out, int32_t v) {
  // Shifting the unsigned value keeps negative numbers well defined. The lowest byte goes first:
  // 258 is written as 02 01 00 00, and -1 as four FF bytes.
  uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) out.push_back(char((u >> (8 * i)) & 0xFF));
}

}  // namespace

// ---------------------------------------------------------------------------
// The grid's view around dataset-wide work

namespace {

// Keeps the grid's visible window of records and its current record while
// dataset-wide work moves the cursor, with the dataset's controls disabled
// so that no control repaints per record; both are undone at the end, also
// when an error passes.
class TGridViewKeeperEh {
 public:
  explicit TGridViewKeeperEh(TCustomDBGridEh* Grid) : FGrid(Grid) {
    TDataSet* ds = GridDataSet(Grid);
    if (!ds || !ds->Active()) return;
    // Set only for an active dataset. A null FDataSet tells the destructor and Restore that
    // nothing was disabled or saved.
    FDataSet = ds;
    ds->DisableControls();
    try {
      // If saving fails, the constructor does not finish and the destructor will not run, so the
      // handler has to enable the controls itself before passing the error on.
      Grid->SaveViewPosition();
    } catch (...) {
      ds->EnableControls();
      throw;
    }
  }
  ~TGridViewKeeperEh() {
    if (!FDataSet) return;
    // An exception leaving a destructor would end the program, so it is stopped here. The controls
    // are enabled after the move back, and so first see the restored position.
    try {
      Restore();
    } catch (...) {
      // The error that ended the work is the one the user sees.
    }
    FDataSet->EnableControls();
  }
  // A copy would enable the controls a second time for a single disable.
  TGridViewKeeperEh(const TGridViewKeeperEh&) = delete;
  TGridViewKeeperEh& operator=(const TGridViewKeeperEh&) = delete;
  // May run more than once: the import calls it to start from the saved record, and the destructor
  // calls it again at the end. A dataset closed in the meantime is skipped.
  void Restore() {
    if (FDataSet && FDataSet->Active()) FGrid->RestoreViewPosition();
  }

 private:
  TCustomDBGridEh* FGrid;
  TDataSet* FDataSet = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// TDBGridEhExport

TDBGridEhExport::TDBGridEhExport()
    : CellParams(std::make_unique<TColCellParamsEh>()),
      FCellFont(std::make_unique<TFont>()),
      FFooterFont(std::make_unique<TFont>()) {}

TDBGridEhExport::~TDBGridEhExport() = default;

// Format writers send their bytes through here to whatever Stream points at, which lets the RTF
// exporter collect the body in a cache first and write its header to the real stream afterwards.
void TDBGridEhExport::Emit(const String& Bytes) {
  if (!Bytes.empty()) Stream->WriteBuffer(Bytes.data(), LongInt(Bytes.size()));
}

// Settles the columns and the record range first, then writes opening, titles, records, footers
// and closing in that order. The footers have to follow the records because their sums are
// gathered while the records go by.
void TDBGridEhExport::ExportStream(TStream* AStream, bool WholeGrid) {
  Stream = AStream;
  TCustomDBGridEh* g = FGrid;
  TDBGridEhSelection* sel = g->Selection();
  TDBGridEhSelectionType kind = WholeGrid ? gstAll : sel->SelectionType();
  TDataSet* ds = GridDataSet(g);
  // With nothing selected or no open dataset, not even the opening is written, so the stream stays
  // as it was.
  if (kind == gstNon || !ds || !ds->Active()) return;
  TGridViewKeeperEh keep(g);

  TColumnsEhList cols;
  std::vector<TBookmark> marks;
  TBookmark top, bottom;
  switch (kind) {
    case gstRecordBookmarks:
      cols = CopyList(g->VisibleColumns());
      marks = SelectedBookmarks(g);
      break;
    case gstRectangle:
      cols = VisibleColumnsBetween(g, sel->Rect()->LeftCol(), sel->Rect()->RightCol());
      top = sel->Rect()->TopRow();
      bottom = sel->Rect()->BottomRow();
      break;
    case gstColumns: cols = CopyList(*sel->Columns()); break;
    default: cols = CopyList(g->VisibleColumns()); break;
  }
  // ExpCols points at a local list and is valid only during this call. The footer methods take a
  // Position in this list, not a column index of the grid.
  ExpCols = &cols;
  // One total and one invalid flag for each pair of footer row and exported column, stored row by
  // row and started afresh so that a reused exporter carries nothing over.
  FooterValues.assign(size_t(g->FooterRowCount()) * size_t(cols.Count()), Currency());
  FooterInvalid.assign(FooterValues.size(), false);
  WriteOpening();
  if (g->Options().Contains(dgTitles)) WriteTitleRow(cols);
  // Adds the current record to the totals and writes it in one step, so the footers cover exactly
  // the records that were exported.
  auto row = [&] {
    AccumulateFooterValues();
    WriteRecordRow(cols);
  };
  switch (kind) {
    case gstRecordBookmarks:
      for (const TBookmark& b : marks) {
        ds->GotoBookmark(b);
        row();
      }
      break;
    case gstRectangle:
      // The bottom bookmark is compared after the row is written, so the last row of the rectangle
      // is included. Eof ends the loop if the bottom record is not met.
      ds->GotoBookmark(top);
      while (!ds->Eof()) {
        row();
        if (ds->CompareBookmarks(ds->GetBookmark(), bottom) == 0) break;
        ds->Next();
      }
      break;
    default:
      ds->First();
      while (!ds->Eof()) {
        row();
        ds->Next();
      }
      break;
  }
  for (Integer n = 0; n < g->FooterRowCount(); ++n) WriteFooterRow(cols, n);
  WriteClosing();
}

void TDBGridEhExport::ExportFile(const String& FileName, bool WholeGrid) {
  TFileStream f(FileName, fmCreate);
  ExportStream(&f, WholeGrid);
}

// Fills the one shared CellParams object for the dataset's current record. The result holds only
// until the next call, so a caller that needs a value from several columns at once must copy it
// out, as the RTF shading does.
TColCellParamsEh* TDBGridEhExport::FillCellParams(TColumnEh* Column) {
  TColCellParamsEh* p = CellParams.get();
  p->Row = -1;
  p->Col = -1;
  p->State = TGridDrawState{};
  // The font is copied into the exporter's own object, so a change made to it for one cell does
  // not reach the column's font.
  FCellFont->Assign(Column->Font());
  p->Font = FCellFont.get();
  p->Background = Column->Color();
  p->Alignment = Column->Alignment();
  p->ImageIndex = -1;
  p->Text = Column->CellDisplayText();
  p->CheckState = Column->CellCheckState();
  p->ReadOnly = Column->ReadOnly();
  // Called after the column's defaults are in place, so the grid's settings for this cell win. The
  // empty draw state means the cell is asked for as neither selected nor focused.
  FGrid->GetCellParams(Column, p->Font, p->Background, TGridDrawState{});
  return p;
}

void TDBGridEhExport::WriteRecordRow(const TColumnsEhList& Columns) {
  for (Integer i = 0; i < Columns.Count(); ++i) WriteRecordCell(Columns[i], FillCellParams(Columns[i]));
}

// Position counts within the exported columns and finds the total, while Column supplies the
// footer settings. The returned font is the shared FFooterFont, which the next call overwrites, so
// the cell must be written before another one is fetched.
TDBGridEhExport::TFooterCell TDBGridEhExport::FooterCell(Integer Position, Integer FooterNo, TColumnEh* Column) {
  TColumnFooterEh* footer = Column->GetFooterForRow(FooterNo);
  TFooterCell c;
  FFooterFont->Assign(footer->Font());
  c.Font = FFooterFont.get();
  c.Background = footer->Color();
  c.Alignment = footer->Alignment();
  TFooterValueType vt = footer->ValueType();
  // Sums and counts come from the totals of the exported records, so a partial export shows the
  // figures of its own rows. Other footer kinds take the text the grid itself shows.
  c.Text = (vt == fvtSum || vt == fvtCount) ? FooterValueText(FooterNo, Position)
                                            : FGrid->GetFooterValue(FooterNo, Column);
  // The event runs last and may replace the font, colour, alignment or text gathered above. It
  // gets the column's index in the grid, not its position in the export.
  if (FGrid->OnGetFooterParams)
    FGrid->OnGetFooterParams(FGrid, Column->Index(), FooterNo, Column, c.Font, c.Background, c.Alignment,
                             TGridDrawState{}, c.Text);
  return c;
}

void TDBGridEhExport::WriteFooterRow(const TColumnsEhList& Columns, Integer FooterNo) {
  for (Integer i = 0; i < Columns.Count(); ++i) {
    TFooterCell c = FooterCell(i, FooterNo, Columns[i]);
    WriteFooterCellText(i, FooterNo, c.Text, c.Alignment, c.Background, c.Font, Columns[i]);
  }
}

// A footer may total a field other than its column's: its own field name goes first, and an empty
// one falls back to the column's. The result is null when the dataset has no such field.
TField* TDBGridEhExport::FooterField(Integer FooterNo, Integer Position) {
  TColumnEh* col = (*ExpCols)[Position];
  TColumnFooterEh* footer = col->GetFooterForRow(FooterNo);
  TDataSet* ds = GridDataSet(FGrid);
  if (!ds) return nullptr;
  return ds->FindField(footer->FieldName().empty() ? col->FieldName() : footer->FieldName());
}

// Runs once for each exported record, with the cursor on that record. Footers that are neither sum
// nor count are passed over.
void TDBGridEhExport::AccumulateFooterValues() {
  Integer n = ExpCols->Count();
  for (Integer r = 0; r < FGrid->FooterRowCount(); ++r)
    for (Integer i = 0; i < n; ++i) {
      TFooterValueType vt = (*ExpCols)[i]->GetFooterForRow(r)->ValueType();
      if (vt != fvtSum && vt != fvtCount) continue;
      TField* f = FooterField(r, i);
      if (!f) continue;
      // Row-major slot: with 3 exported columns, footer row 1 and position 2 use slot 1 * 3 + 2 =
      // 5. FooterValueText computes the same index.
      const size_t k = size_t(r * n + i);
      // A count grows for every record, also where the field is null, while a sum skips nulls. One
      // stored value that is no number marks the whole sum as unknown, and the flag stays set
      // until the next export.
      if (vt == fvtCount)
        FooterValues[k] += Currency(1);
      else if (f->StoredInvalidValue())
        FooterInvalid[k] = true;   // (no number: the sum is not known)
      else if (!f->IsNull())
        FooterValues[k] += Currency(f->AsFloat());
    }
}

// Turns a gathered total into its display text. A count needs no field for formatting, whereas a
// sum without a field gives an empty text.
String TDBGridEhExport::FooterValueText(Integer FooterNo, Integer Position) {
  TColumnFooterEh* footer = (*ExpCols)[Position]->GetFooterForRow(FooterNo);
  Currency v = FooterValues[size_t(FooterNo * ExpCols->Count() + Position)];
  if (footer->ValueType() == fvtCount) return FooterAggregateText(footer, nullptr, v);
  // A sum over a value the file holds that is no number shows as the grid's
  // own footer shows it.
  if (FooterInvalid[size_t(FooterNo * ExpCols->Count() + Position)]) return SInvalidAmountText;
  TField* f = FooterField(FooterNo, Position);
  return f ? FooterAggregateText(footer, f, v) : String();
}

void ExportGridToStream(TDBGridEhExport& Exporter, TCustomDBGridEh* Grid, TStream* Stream, bool WholeGrid) {
  Exporter.SetGrid(Grid);
  Exporter.ExportStream(Stream, WholeGrid);
}

void ExportGridToFile(TDBGridEhExport& Exporter, TCustomDBGridEh* Grid, const String& FileName, bool WholeGrid) {
  Exporter.SetGrid(Grid);
  Exporter.ExportFile(FileName, WholeGrid);
}

// ---------------------------------------------------------------------------
// Text and CSV

void TDBGridEhExportAsText::ExportStream(TStream* AStream, bool WholeGrid) {
  // Reset here and not on construction, so that an exporter used twice does not begin its second
  // output with a line break.
  FirstRow = true;
  TDBGridEhExport::ExportStream(AStream, WholeGrid);
}

// The line break goes in front of every row but the first, so the output does not end with one and
// a reader sees no extra row.
void TDBGridEhExportAsText::StartRow() {
  if (FirstRow)
    FirstRow = false;
  else
    Emit("\r\n");
}

void TDBGridEhExportAsText::StartCell() {
  if (FirstCellOfRow)
    FirstCellOfRow = false;
  else
    Emit("\t");
}

void TDBGridEhExportAsText::WriteTitleRow(const TColumnsEhList& Columns) {
  StartRow();
  FirstCellOfRow = true;
  for (Integer i = 0; i < Columns.Count(); ++i) {
    StartCell();
    Emit(CellText(Columns[i]->Title()->Caption()));
  }
}

void TDBGridEhExportAsText::WriteRecordRow(const TColumnsEhList& Columns) {
  StartRow();
  // Must be set before the base method runs, since that calls WriteRecordCell, whose StartCell
  // puts a separator before every cell but the first.
  FirstCellOfRow = true;
  TDBGridEhExport::WriteRecordRow(Columns);
}

void TDBGridEhExportAsText::WriteRecordCell(TColumnEh*, TColCellParamsEh* Params) {
  StartCell();
  Emit(CellText(Params->Text));
}

void TDBGridEhExportAsText::WriteFooterRow(const TColumnsEhList& Columns, Integer FooterNo) {
  StartRow();
  FirstCellOfRow = true;
  TDBGridEhExport::WriteFooterRow(Columns, FooterNo);
}

void TDBGridEhExportAsText::WriteFooterCellText(Integer, Integer, const String& Text, TAlignment, TColor, TFont*,
                                                TColumnEh*) {
  StartCell();
  Emit(CellText(Text));
}

// Only the separator and the quoting differ from the text format; rows, titles and footers come
// from the text exporter, which calls these two overrides.
void TDBGridEhExportAsCSV::StartCell() {
  if (FirstCellOfRow)
    FirstCellOfRow = false;
  else
    Emit(String(1, Separator));
}

// Quotes around each cell let it hold separators and line breaks, and a quote inside is doubled:
// a"b becomes "a""b".
String TDBGridEhExportAsCSV::CellText(const String& Text) { return AnsiQuotedStr(Text, '"'); }

// ---------------------------------------------------------------------------
// VCLDBIF

void TDBGridEhExportAsVCLDBIF::WriteOpening() {
  // The header is 7 signature bytes, one byte 1, the column count in 4 bytes and a descriptor for
  // each column. As names are left empty, a descriptor is a visibility byte and a zero, so 3
  // columns make a header of 12 + 6 = 18 bytes.
  String h(VCLDBIFSignature, sizeof VCLDBIFSignature);
  h.push_back('\1');
  PutLE32(h, ExpCols->Count());
  for (Integer i = 0; i < ExpCols->Count(); ++i) {
    h.push_back((*ExpCols)[i]->Visible() ? '\1' : '\0');
    h.push_back('\0');   // no field name
  }
  Emit(h);
}

// This zero is tagEnd, read where the first value of another record would stand. It ends the data,
// as the header holds no record count.
void TDBGridEhExportAsVCLDBIF::WriteClosing() { Emit(String(1, '\0')); }

// Writes exactly one tagged value for each cell, whatever the field. Records have no separator,
// and the reader finds the next one by counting values, so a cell left out would shift all those
// after it.
void TDBGridEhExportAsVCLDBIF::WriteRecordCell(TColumnEh* Column, TColCellParamsEh*) {
  String out;
  // Layout of variable-length values: the tag, the byte count in 4 bytes, then the bytes. The
  // count is taken after the conversion to the code page, as the reader needs the stored length.
  auto putBytes = [&out](Byte tag, const std::string& bytes) {
    out.push_back(char(tag));
    PutLE32(out, int32_t(bytes.size()));
    out += bytes;
  };
  TField* f = ValueField(Column);
  if (!f) {
    out.push_back(char(tagNone));
  } else if (f->IsNull()) {
    // Null has a tag of its own, apart from tagNone: on import a null is written to the field,
    // while tagNone leaves the field as it is.
    out.push_back(char(tagNull));
  } else if (f->StoredInvalidValue()) {
    // A value the file holds that is no value of the field's kind (an
    // amount that is no amount, a date that is no date) has no number to
    // write: it goes as the text the grid shows for it, and the other
    // cells go on.
    putBytes(tagText, Utf8ToGbk(f->AsString()));
  } else {
    switch (f->DataType()) {
      // Large integers travel as text because tagInteger has room for only 32 bits.
      case ftString: case ftBoolean: case ftMemo: case ftFixedChar: case ftLargeint: case ftOraClob: case ftGuid:
        putBytes(tagText, Utf8ToGbk(f->AsString()));
        break;
      case ftSmallint: case ftInteger: case ftWord: case ftAutoInc:
        out.push_back(char(tagInteger));
        PutLE32(out, f->AsInteger());
        break;
      case ftFloat: case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
      case ftFMTBcd: {
        // Dates and times go as their floating-point value. The eight bytes are copied in memory
        // order, and the reader copies them back the same way.
        double d = f->AsFloat();
        char b[8];
        std::memcpy(b, &d, 8);
        out.push_back(char(tagFloat));
        out.append(b, 8);
        break;
      }
      case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftFmtMemo: case ftParadoxOle:
      case ftDBaseOle: case ftTypedBinary: case ftWideString: case ftOraBlob:
        // Binary values go as they are; wide text in the format's code page.
        putBytes(tagBinary, f->DataType() == ftWideString ? Utf8ToGbk(f->AsString()) : f->AsString());
        break;
      // A field type without a form in this format still takes up its place in the record.
      default: out.push_back(char(tagNone)); break;
    }
  }
  Emit(out);
}

// ---------------------------------------------------------------------------
// RTF

String TDBGridEhExportAsRTF::RtfText(const String& Text) {
  String out;
  std::u16string w = Utf8ToUtf16(Text);
  for (size_t i = 0; i < w.size(); ++i) {
    char16_t c = w[i];
    // The continue statements belong to the for loop, so an escaped character skips the encoding
    // steps below. A backslash or brace left plain would be read as RTF markup.
    switch (c) {
      case u'\\': out += "\\\\"; continue;
      case u'{': out += "\\{"; continue;
      case u'}': out += "\\}"; continue;
      case u'\t': out += "\\tab "; continue;
      case u'\r':
        // Skips the line feed of a CR LF pair, so that it makes one \line and not two.
        if (i + 1 < w.size() && w[i + 1] == u'\n') ++i;
        out += "\\line ";
        continue;
      case u'\n': out += "\\line "; continue;
      default: break;
    }
    if (c < 0x80) {
      out.push_back(char(c));
      continue;
    }
    // Characters of code page 936 as its bytes (the document declares the
    // code page, which every reader honours); others as \uN with "?" for
    // readers without Unicode.
    static const char hex[] = "0123456789abcdef";
    std::string gbk;
    bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF;
    // Surrogate halves are no characters by themselves and are not offered to the code page. An
    // empty result or "?" counts as not convertible; a real question mark cannot arrive here, as
    // it is below 0x80 and already written.
    if (c < 0xD800 || c > 0xDFFF) gbk = Utf16ToGbk(std::u16string(1, c));
    if (!gbk.empty() && gbk != "?") {
      for (unsigned char b : gbk) {
        out += "\\'";
        // Two hex digits for each byte: U+4E2D has the code page bytes D6 D0 and becomes \'d6\'d0.
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
      }
      continue;
    }
    out += "\\u" + IntToStr(Integer(int16_t(c))) + "?";
    if (pair) out += "\\u" + IntToStr(Integer(int16_t(w[++i]))) + "?";
  }
  return out;
}

// Finds the colour or adds it, and returns its place in the table. Indexes already written into
// the body must stay true, so entries are only appended until the next export clears the table.
Integer TDBGridEhExportAsRTF::RtfColorIndex(TColor Color) {
  COLORREF c = ColorToRGB(Color);
  // Each part is padded to three characters, so the entry can be cut at offsets 0, 3 and 6 later:
  // 255, 0, 7 is kept as "255  0  7".
  String e = Format("%3d%3d%3d", {Integer(GetRValue(c)), Integer(GetGValue(c)), Integer(GetBValue(c))});
  for (size_t i = 0; i < FColorTable.size(); ++i)
    if (FColorTable[i] == e) return Integer(i);
  FColorTable.push_back(e);
  return Integer(FColorTable.size() - 1);
}

Integer TDBGridEhExportAsRTF::RtfFontIndex(const String& Name) {
  for (size_t i = 0; i < FFontTable.size(); ++i)
    if (FFontTable[i] == Name) return Integer(i);
  FFontTable.push_back(Name);
  return Integer(FFontTable.size() - 1);
}

String TDBGridEhExportAsRTF::RtfAlignmentWord(TAlignment Alignment) {
  switch (Alignment) {
    case taRightJustify: return "\\qr";
    case taCenter: return "\\qc";
    default: return "\\ql";
  }
}

// Measured once for each export and then kept. The grid's own canvas is used only if its window
// already exists, so that exporting does not create one; otherwise the screen is asked.
Integer TDBGridEhExportAsRTF::LogPixelsX() {
  if (FLogPixelsX > 0) return FLogPixelsX;
  HDC dc = Grid()->HandleAllocated() ? Grid()->Canvas()->Handle() : nullptr;
  if (dc) {
    FLogPixelsX = GetDeviceCaps(dc, LOGPIXELSX);
  } else {
    HDC screen = GetDC(nullptr);
    FLogPixelsX = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
  }
  // Callers divide by this value, so a failed query falls back to 96.
  if (FLogPixelsX <= 0) FLogPixelsX = 96;
  return FLogPixelsX;
}

String TDBGridEhExportAsRTF::Spacing() const { return Grid()->Flat() ? "12" : "24"; }

void TDBGridEhExportAsRTF::EmitRtfText(TFont* AFont, const String& Text, TColor Background) {
  // RTF gives font sizes in half points: a 10 point font is written as \fs20.
  String s = "\\fs" + IntToStr(AFont->Size() * 2);
  TFontStyles st = AFont->Style();
  if (st.Contains(fsBold)) s += "\\b";
  if (st.Contains(fsItalic)) s += "\\i";
  if (st.Contains(fsStrikeOut)) s += "\\strike";
  if (st.Contains(fsUnderline)) s += "\\ul";
  s += "\\f" + IntToStr(RtfFontIndex(AFont->Name()));
  s += "\\cf" + IntToStr(RtfColorIndex(AFont->Color()));
  s += "\\cb" + IntToStr(RtfColorIndex(Background));
  // The space ends the last control word. Without it, text beginning with a digit would be read as
  // part of the colour number.
  s += " " + RtfText(Text);
  Emit(s);
}

void TDBGridEhExportAsRTF::EmitCellBorders(bool Left, bool Top, bool Right, bool Bottom) {
  if (Left) Emit("\\clbrdrl\\brdrs\\brdrcf0\r\n");
  if (Top) Emit("\\clbrdrt\\brdrs\\brdrcf0\r\n");
  if (Bottom) Emit("\\clbrdrb\\brdrs\\brdrcf0\r\n");
  if (Right) Emit("\\clbrdrr\\brdrs\\brdrcf0\r\n");
}

// Writes the row definition, which must come before the cells. Shading needs one colour for each
// column, and Borders, if given, four flags for each in the order left, top, right, bottom;
// without Borders all edges are drawn.
void TDBGridEhExportAsRTF::EmitRowStart(const TColumnsEhList& Columns, const std::vector<TColor>& Shading,
                                        const std::vector<bool>* Borders) {
  Emit("\\trowd\\trgaph40\r\n");
  Integer right = 0;
  Integer ppi = LogPixelsX();
  for (Integer i = 0; i < Columns.Count(); ++i) {
    if (Borders) {
      size_t b = size_t(i) * 4;
      EmitCellBorders((*Borders)[b], (*Borders)[b + 1], (*Borders)[b + 2], (*Borders)[b + 3]);
    } else {
      EmitCellBorders(true, true, true, true);
    }
    // \cellx takes the right edge measured from the start of the row, not a width, so the widths
    // add up. They are converted from pixels to twips, 1440 to the inch: at 96 pixels per inch, 64
    // pixels are 960 twips.
    right += Integer(std::lround(double(Columns[i]->Width()) * 1440.0 / ppi));
    Emit("\\clshdng10000\\clcfpat" + IntToStr(RtfColorIndex(Shading[size_t(i)])) + "\\cellx" + IntToStr(right) +
         "\r\n");
  }
  // Opens a group that stays open over the cells. Each caller closes it with "\row}" after the
  // last one.
  Emit("{\\trrh0\r\n");
}

// Leaves the cell's group open: the text follows, and the caller closes it with "\cell}".
void TDBGridEhExportAsRTF::EmitCellStart(TAlignment Alignment) {
  Emit("\\pard\\intbl{" + RtfAlignmentWord(Alignment) + "\\sb" + Spacing() + "\\sa" + Spacing());
}

// Builds the grid's header tree as a matrix of levels, finds which neighbouring places show the
// same node, and writes the levels from top to bottom. A node is written once, at its upper left
// place; the others it covers stay empty and lose their inner borders.
void TDBGridEhExportAsRTF::WriteMultiTitleRows(const TColumnsEhList& Columns) {
  TCustomDBGridEh* g = Grid();
  const Integer n = Columns.Count();
  // The title matrix, bottom level first: the leaves, then after each step
  // in which the lowest columns moved up to their group headers, the nodes
  // every column has reached.
  auto hostOf = [g](THeadTreeNode* Node) {
    THeadTreeNode* p = Node ? Node->Parent : nullptr;
    return p && p != g->HeadTree() ? p : nullptr;
  };
  std::vector<THeadTreeNode*> cur(size_t(n), nullptr);
  std::vector<Integer> acc(size_t(n), 0);
  for (Integer i = 0; i < n; ++i) {
    cur[size_t(i)] = g->LeafOfColumn(Columns[i]->Index());
    acc[size_t(i)] = cur[size_t(i)] ? cur[size_t(i)]->Height : 0;
  }
  // Example: A and B of height 20 stand under G, and C of height 40 stands alone. Level 0 is A B
  // C; then A and B, the lowest with a host, move up and level 1 is G G C.
  std::vector<std::vector<THeadTreeNode*>> levels{cur};
  for (;;) {
    Integer low = 0;
    bool any = false;
    // Only the columns with the smallest height so far move in a step. The others repeat their
    // node on the next level, which is how a tall header comes to span several rows. The loop ends
    // when no column has a host left.
    for (Integer i = 0; i < n; ++i)
      if (hostOf(cur[size_t(i)]) && (!any || acc[size_t(i)] < low)) low = acc[size_t(i)], any = true;
    if (!any) break;
    for (Integer i = 0; i < n; ++i)
      if (acc[size_t(i)] == low && hostOf(cur[size_t(i)])) {
        cur[size_t(i)] = hostOf(cur[size_t(i)]);
        acc[size_t(i)] += cur[size_t(i)]->Height;
      }
    levels.push_back(cur);
  }

  // Cells covered by a spanning header: which of their edges are inner.
  std::set<std::pair<Integer, Integer>> noLeft, noRight, noTop, noBottom;
  Integer ppi = LogPixelsX();
  // Half the title margin converted to twips, less 20: a margin of 10 pixels at 96 pixels per inch
  // gives 75 - 20 = 55.
  String m = IntToStr(Integer(std::lround(double(g->VTitleMargin()) / 2 / ppi * 1440 - 20)));
  // Starts at the last level because it holds the outermost headers, which have to be the first
  // row of the table.
  for (Integer l = Integer(levels.size()) - 1; l >= 0; --l) {
    std::vector<THeadTreeNode*>& row = levels[size_t(l)];
    for (Integer c = 0; c < n; ++c) {
      THeadTreeNode* node = row[size_t(c)];
      if (!node) continue;
      // Counts how far the node reaches down and to the right. In the example G at level 1 covers
      // 1 row and 2 columns, and C covers 2 rows and 1 column.
      Integer rows = 1, cols = 1;
      while (l - rows >= 0 && levels[size_t(l - rows)][size_t(c)] == node) ++rows;
      while (c + cols < n && row[size_t(c + cols)] == node) ++cols;
      for (Integer lv = l; lv > l - rows; --lv)
        for (Integer cc = c; cc < c + cols; ++cc) {
          // Clearing the covered places keeps them from being taken as headers of their own when
          // the loops reach them, also on the lower levels still to come.
          if (lv != l || cc != c) levels[size_t(lv)][size_t(cc)] = nullptr;
          if (cc != c) noLeft.insert({cc, lv});
          if (cc != c + cols - 1) noRight.insert({cc, lv});
          if (lv != l) noTop.insert({cc, lv});
          if (lv != l - rows + 1) noBottom.insert({cc, lv});
        }
    }
    std::vector<TColor> shading;
    std::vector<bool> borders;
    for (Integer c = 0; c < n; ++c) {
      // Level 0 takes the colour of each column's own title, and the levels above it the grid's
      // fixed colour. The font is chosen by the same rule.
      shading.push_back(l > 0 ? g->FixedColor() : Columns[c]->Title()->Color());
      // The key order is column, then level, as in the four sets filled above.
      std::pair<Integer, Integer> k{c, l};
      borders.push_back(!noLeft.count(k));
      borders.push_back(!noTop.count(k));
      borders.push_back(!noRight.count(k));
      borders.push_back(!noBottom.count(k));
    }
    EmitRowStart(Columns, shading, &borders);
    for (Integer c = 0; c < n; ++c) {
      THeadTreeNode* node = row[size_t(c)];
      TFont* font = l > 0 ? g->TitleFont() : Columns[c]->Title()->Font();
      TColor color = l > 0 ? g->FixedColor() : Columns[c]->Title()->Color();
      // A covered place still gets a cell, though an empty one, because the row definition has
      // declared one for each column.
      Emit(node ? "\\pard\\intbl{\\qc\\sb" + m + "\\sa" + m : String("\\pard\\intbl{\\qc"));
      EmitRtfText(font, node ? node->Text : String(), color);
      Emit("\\cell}\r\n");
    }
    Emit("\\pard\\intbl\\row}\r\n");
  }
}

void TDBGridEhExportAsRTF::WriteTitleRow(const TColumnsEhList& Columns) {
  if (Grid()->UseMultiTitle() && Grid()->HeadTree()) {
    WriteMultiTitleRows(Columns);
    return;
  }
  std::vector<TColor> shading;
  for (Integer i = 0; i < Columns.Count(); ++i) shading.push_back(Columns[i]->Title()->Color());
  EmitRowStart(Columns, shading);
  for (Integer i = 0; i < Columns.Count(); ++i) {
    TColumnTitleEh* t = Columns[i]->Title();
    EmitCellStart(t->Alignment());
    EmitRtfText(t->Font(), t->Caption(), t->Color());
    Emit("\\cell}\r\n");
  }
  Emit("\\pard\\intbl\\row}\r\n");
}

void TDBGridEhExportAsRTF::WriteRecordRow(const TColumnsEhList& Columns) {
  // The shading of each cell is the column colour after the grid's
  // cell-parameter event; the texts follow through WriteRecordCell.
  std::vector<TColor> shading;
  // Only the colour is kept from this first pass, because the next FillCellParams call overwrites
  // the shared object. The base method fills it again for the texts, so the grid's cell parameters
  // are asked for twice for each cell.
  for (Integer i = 0; i < Columns.Count(); ++i) shading.push_back(FillCellParams(Columns[i])->Background);
  EmitRowStart(Columns, shading);
  TDBGridEhExport::WriteRecordRow(Columns);
  Emit("\\pard\\intbl\\row}\r\n");
}

void TDBGridEhExportAsRTF::WriteRecordCell(TColumnEh*, TColCellParamsEh* Params) {
  EmitCellStart(Params->Alignment);
  EmitRtfText(Params->Font, Params->Text, Params->Background);
  Emit("\\cell}\r\n");
}

void TDBGridEhExportAsRTF::WriteFooterRow(const TColumnsEhList& Columns, Integer FooterNo) {
  std::vector<TColor> shading;
  // The row definition needs all the colours before the first cell, so each footer cell is worked
  // out here for its background and again by the base method for its text. An OnGetFooterParams
  // handler therefore runs twice for each cell.
  for (Integer i = 0; i < Columns.Count(); ++i) shading.push_back(FooterCell(i, FooterNo, Columns[i]).Background);
  EmitRowStart(Columns, shading);
  TDBGridEhExport::WriteFooterRow(Columns, FooterNo);
  Emit("\\pard\\intbl\\row}\r\n");
}

void TDBGridEhExportAsRTF::WriteFooterCellText(Integer, Integer, const String& Text, TAlignment Alignment,
                                               TColor Background, TFont* AFont, TColumnEh*) {
  EmitCellStart(Alignment);
  EmitRtfText(AFont, Text, Background);
  Emit("\\cell}\r\n");
}

void TDBGridEhExportAsRTF::WriteClosing() {}

// The body refers to colours and fonts by index, but RTF wants both tables ahead of the text. The
// body is therefore exported into a cache, which fills the tables, and then header, tables and
// body go to the real stream.
void TDBGridEhExportAsRTF::ExportStream(TStream* AStream, bool WholeGrid) {
  FColorTable.clear();
  FFontTable.clear();
  FLogPixelsX = 0;
  // Black must be entered first, since the cell borders refer to colour 0 by number.
  RtfColorIndex(clBlack);
  RtfColorIndex(clWhite);
  RtfColorIndex(clBtnFace);
  TMemoryStream cache;
  TDBGridEhExport::ExportStream(&cache, WholeGrid);
  // The document's group is closed also when nothing was exported, so the
  // output is always a whole document.
  Stream = AStream;
  Emit("{\\rtf1\\ansi\\ansicpg936\\deff0\r\n");
  String colors = "{\\colortbl";
  for (const String& e : FColorTable) {
    // Cuts one padded part out of an entry and drops its blanks: "255  0  7" gives 255, 0 and 7.
    auto part = [&](size_t at) { return IntToStr(StrToInt(Trim(e.substr(at, 3)))); };
    colors += "\\red" + part(0) + "\\green" + part(3) + "\\blue" + part(6) + ";";
  }
  Emit(colors + "}\r\n");
  String fonts = "{\\fonttbl";
  for (size_t i = 0; i < FFontTable.size(); ++i)
    fonts += "\\f" + IntToStr(Integer(i)) + "\\fnil " + RtfText(FFontTable[i]) + ";";
  Emit(fonts + "}\r\n");
  if (cache.Size() > 0) AStream->WriteBuffer(cache.Memory(), LongInt(cache.Size()));
  Emit("}");
}

// ---------------------------------------------------------------------------
// Import

void TDBGridEhImport::ImportFile(const String& FileName, bool WholeGrid) {
  TFileStream f(FileName, fmOpenRead);
  ImportStream(&f, WholeGrid);
}

void TDBGridEhImport::ReadRecordRow(const TColumnsEhList& Columns) {
  for (Integer i = 0; i < Columns.Count(); ++i) ReadRecordCell(Columns[i]);
}

// Gives the field that an import may write for this column, or null if the column does not let its
// cell be changed or has no value field. For a lookup column that is the key field, not the one
// shown.
TField* TDBGridEhImport::TargetField(TColumnEh* Column) {
  if (!Column->CanModifyCell(false)) return nullptr;
  return ValueField(Column);
}

// Puts the dataset into edit state if it is not yet in edit or insert state, so the cells of one
// record share a single edit. False means the cell is to be skipped.
bool TDBGridEhImport::StartEdit(TField* Field) {
  TDataSet* ds = Field->DataSet();
  if (!ds || !ds->CanModify()) return false;
  if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
  return ds->State() == dsEdit || ds->State() == dsInsert;
}

// Runs one cell's write and lets the user decide about an error, so that a bad value need not end
// the whole import.
void TDBGridEhImport::GuardedWrite(const std::function<void()>& Write) {
  try {
    // EAbort is caught ahead of the general case and passed on, as it is the silent way to stop
    // and must not bring up the question.
    Write();
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& e) {
    if (IgnoreAll) return;
    Integer r = MessageDlg(String("Error during insert value:") + "\n" + e.what() + "\n\n" + "Ignore error?",
                           mtError, TMsgDlgButtons{mbYes, mbNo, mbAll});
    // "All" silences later errors until the next import resets IgnoreAll. An answer other than yes
    // or all stops the import through Abort.
    if (r == mrAll)
      IgnoreAll = true;
    else if (r != mrYes)
      Abort();
  }
}

// Turns the rest of the input into new records, one for each ReadRecordRow, until the reader
// raises Eos. The reader must already be primed, as Eos is tested before the first record is made.
void TDBGridEhImport::InsertImportedRecords(bool AppendMode) {
  TDataSet* ds = GridDataSet(FGrid);
  while (!Eos) {
    if (AppendMode)
      ds->Append();
    else
      ds->Insert();
    ReadRecordRow(*ImpCols);
    ds->Post();
    // The next record goes in front of the record after this one, so the
    // records keep the order of the input.
    if (!AppendMode) ds->Next();
  }
}

// Chooses the target columns and records, then pairs each record with one row of input until
// either runs out. ReadPrefix has to come before the first Eos test because it reads the first
// step ahead.
void TDBGridEhImport::ImportStream(TStream* AStream, bool WholeGrid) {
  Stream = AStream;
  Eos = false;
  TCustomDBGridEh* g = FGrid;
  TDataSet* ds = GridDataSet(g);
  if (!ds || !ds->Active()) return;
  TDBGridEhSelection* sel = g->Selection();
  // Done before the keeper is made, so the position it saves is the first record and first visible
  // column. With the selection cleared, that is where the import starts.
  if (WholeGrid) {
    sel->Clear();
    ds->First();
    if (g->VisibleColumns().Count() > 0)
      g->SetSelectedIndex(g->VisibleColumns()[0]->Index());
  }
  // Matters only if the dataset is already in insert state: at the end of the data the new records
  // are appended, otherwise inserted at the cursor.
  bool appendMode = ds->Eof();
  bool insertMode = ds->State() == dsInsert;
  std::unique_ptr<TGridViewKeeperEh> keep;
  // In insert state no view is saved or restored and the controls are only disabled; TEnable below
  // enables them again, also when an error passes. In the other case the keeper does both jobs and
  // TEnable holds null.
  if (!insertMode) keep = std::make_unique<TGridViewKeeperEh>(g);
  else ds->DisableControls();
  struct TEnable {
    TDataSet* D;
    ~TEnable() {
      if (D) D->EnableControls();
    }
  } enable{insertMode ? ds : nullptr};

  TColumnsEhList cols;
  TDBGridEhSelectionType kind = sel->SelectionType();
  switch (kind) {
    case gstNon: {
      // From the current column to the last one.
      Integer from = g->SelectedIndex();
      cols = VisibleColumnsBetween(g, from < 0 ? 0 : from, g->Columns()->Count() - 1);
      break;
    }
    case gstRectangle: cols = VisibleColumnsBetween(g, sel->Rect()->LeftCol(), sel->Rect()->RightCol()); break;
    case gstColumns: cols = CopyList(*sel->Columns()); break;
    default: cols = CopyList(g->VisibleColumns()); break;
  }
  // Points at the local list above, which InsertImportedRecords reads, so it is valid only during
  // this call.
  ImpCols = &cols;
  ReadPrefix();
  if (insertMode) {
    InsertImportedRecords(appendMode);
  } else {
    switch (kind) {
      case gstNon:
        keep->Restore();   // back to the grid's current record
        while (!ds->Eof() && !Eos) {
          ReadRecordRow(cols);
          ds->Next();
        }
        // Only a paste without a selection may grow the dataset: input left over at the last
        // record becomes new records if the grid allows appending. With a selection, surplus rows
        // are not used.
        if (!Eos && g->AllowedOperations().Contains(alopAppendEh)) InsertImportedRecords(true);
        break;
      case gstRecordBookmarks:
        for (const TBookmark& b : SelectedBookmarks(g)) {
          if (Eos) break;
          ds->GotoBookmark(b);
          ReadRecordRow(cols);
        }
        break;
      case gstRectangle: {
        TBookmark bottom = sel->Rect()->BottomRow();
        ds->GotoBookmark(sel->Rect()->TopRow());
        while (!ds->Eof() && !Eos) {
          ReadRecordRow(cols);
          if (ds->CompareBookmarks(ds->GetBookmark(), bottom) == 0) break;
          ds->Next();
        }
        break;
      }
      default:
        ds->First();
        while (!ds->Eof() && !Eos) {
          ReadRecordRow(cols);
          ds->Next();
        }
        break;
    }
  }
  // The last record changed is posted by the move back.
  if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Post();
  // The keeper's destructor swallows errors, so the last record is posted ahead of it, where a
  // failing Post still reaches the caller.
  keep.reset();
  ReadClosing();
}

void ImportGridFromStream(TDBGridEhImport& Importer, TCustomDBGridEh* Grid, TStream* Stream, bool WholeGrid) {
  Importer.SetGrid(Grid);
  Importer.ImportStream(Stream, WholeGrid);
}

// ---------------------------------------------------------------------------
// Text reader

void TDBGridEhImportAsText::ImportStream(TStream* AStream, bool WholeGrid) {
  IgnoreAll = false;
  Int64 pos = AStream->Position();
  // Counts the bytes from the current position on, so a stream that has been partly read is
  // handled too. NextChar counts this down to find the last byte.
  FSize = AStream->Size() - pos;
  TDBGridEhImport::ImportStream(AStream, WholeGrid);
}

bool TDBGridEhImportAsText::NextChar(char& C) {
  if (FSize <= 0) return false;
  if (Stream->Read(&C, 1) != 1) {
    // Makes a short read final: later calls report the end without touching the stream again.
    FSize = 0;
    return false;
  }
  --FSize;
  // Clipboard text ends with a 0 byte: the very last byte of the input is
  // dropped only when it is that terminator.
  if (FSize == 0 && C == '\0') return false;
  return true;
}

// Reads one step and classifies it: 0 is a cell character, left in Ch; 1 is a tab; 2 is a CR LF
// pair; 3 is the end, which also raises Eos. Working on single bytes is sound for UTF-8, where tab
// and CR do not occur inside a longer character.
Byte TDBGridEhImportAsText::CheckState() {
  char c;
  if (!NextChar(c)) {
    Eos = true;
    return LastState = 3;
  }
  Ch = c;
  if (c == '\t') return LastState = 1;
  if (c == '\r') {
    char n;
    // A CR must be followed by LF, otherwise the input is rejected. A lone LF is not special and
    // becomes part of the cell.
    if (NextChar(n) && n == '\n') return LastState = 2;
    throw Exception(String("TDBGridEhImportAsText.CheckState: ") + SInvalidTextFormatEh);
  }
  return LastState = 0;
}

// Expects LastState 0 with the cell's first character in Ch, and collects up to the next tab, line
// break or end. A tab is stepped over, so that LastState then describes what follows it; a line
// break or end is left for ReadRecordRow.
void TDBGridEhImportAsText::ReadCellText() {
  LastString = String(1, Ch);
  while (CheckState() == 0) LastString.push_back(Ch);
  if (LastState == 1) CheckState();
}

void TDBGridEhImportAsText::ReadPrefix() { CheckState(); }

// For the row a, tab, tab, b: "a" is read and its tab stepped over, the second tab gives an empty
// cell, then "b" follows. Cells beyond the last column are read and dropped, and columns beyond
// the last cell keep their values.
void TDBGridEhImportAsText::ReadRecordRow(const TColumnsEhList& Columns) {
  if (LastState == 3) return;
  Integer i = 0;
  if (LastState == 0) {
    ReadCellText();
    if (i < Columns.Count()) ReadRecordCell(Columns[i]);
    ++i;
  }
  while (LastState != 2 && LastState != 3) {
    if (LastState == 1) {
      LastString.clear();
      CheckState();
    } else {
      ReadCellText();
    }
    if (i < Columns.Count()) ReadRecordCell(Columns[i]);
    ++i;
  }
  // Steps over the line break to the start of the next row. If nothing follows, this raises Eos,
  // so a final line break does not produce another record.
  if (LastState == 2) CheckState();
}

void TDBGridEhImportAsText::ReadRecordCell(TColumnEh* Column) {
  TField* own = Column->Field();
  if (own && own->Lookup() && own->KeyFields().empty()) return;
  TField* f = TargetField(Column);
  if (!f) return;
  GuardedWrite([&] {
    if (!StartEdit(f)) return;
    // The column's own field cannot be null here, since TargetField found a field through it.
    if (own->Lookup()) {
      TDataSet* lookup = own->LookupDataSet();
      // The input holds the text shown, so the lookup dataset is searched for it and the key of
      // the record found is stored. Case is ignored and the beginning of a value is enough;
      // without a match the key stays as it was.
      if (lookup && lookup->Locate(own->LookupResultField(), Variant(LastString), {loCaseInsensitive, loPartialKey}))
        f->SetValue(lookup->FieldValues(own->LookupKeyFields()));
      return;
    }
    TStrings* pick = Column->PickList();
    TStrings* keys = Column->KeyList();
    if (pick->Count() > 0 && keys->Count() > 0) {
      // The text shown goes back to the key it stands for.
      Integer i = pick->IndexOf(LastString);
      if (i >= 0 && i < keys->Count())
        f->SetAsString(keys->Strings(i));
      else
        f->Clear();
      return;
    }
    f->SetAsString(LastString);
  });
}

// ---------------------------------------------------------------------------
// VCLDBIF reader

void TDBGridEhImportAsVCLDBIF::ImportStream(TStream* AStream, bool WholeGrid) {
  // State from an earlier run is dropped, so that an importer used again asks about errors afresh
  // and does not add to old field names.
  IgnoreAll = false;
  FMatchByFieldNames = false;
  FFieldNames.clear();
  TDBGridEhImport::ImportStream(AStream, WholeGrid);
}

void TDBGridEhImportAsVCLDBIF::FormatError() {
  throw Exception(String("TDBGridEhImportAsVCLDBIF.ReadPrefix: ") + SInvalidVCLDBIFFormatEh);
}

// Treats a short read as damaged input, so the callers need not check how much arrived.
void TDBGridEhImportAsVCLDBIF::ReadExact(void* Buffer, Integer Count) {
  if (Count < 0 || Stream->Read(Buffer, Count) != Count) FormatError();
}

void TDBGridEhImportAsVCLDBIF::ReadPrefix() {
  // 7 signature bytes, the one byte after them and 4 bytes of column count, lowest byte first,
  // which is why the count starts at head[8].
  char head[12];
  if (Stream->Read(head, 12) != 12 || std::memcmp(head, VCLDBIFSignature, 7) != 0) FormatError();
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= uint32_t(Byte(head[8 + i])) << (8 * i);
  FColCount = int32_t(n);
  // Every descriptor takes at least two bytes: a count the input cannot
  // hold is damage, not a reason to reserve memory for it.
  Int64 left = Stream->Size() - Stream->Position();
  if (FColCount < 0 || Int64(FColCount) * 2 > left) FormatError();
  for (Integer i = 0; i < FColCount; ++i) {
    char visible;
    ReadExact(&visible, 1);
    String name;
    // Names end with a zero byte. Input that stops inside a name ends in ReadExact's error, not in
    // an endless loop.
    for (char c;;) {
      ReadExact(&c, 1);
      if (c == '\0') break;
      name.push_back(c);
    }
    if (!name.empty()) FMatchByFieldNames = true;
    FFieldNames.push_back(GbkToUtf8(name));
  }
  // Reads the first value ahead, so that data without records raises Eos before a record is edited
  // or inserted.
  ReadNextValue();
}

// Reads the next tagged value into FPendingValue and FPendingTag, where ReadRecordCell picks it
// up. After tagEnd it does nothing, so bytes behind the end mark are not read.
void TDBGridEhImportAsVCLDBIF::ReadNextValue() {
  if (Eos) return;
  Byte tag;
  ReadExact(&tag, 1);
  // Emptied first, so that tagNone leaves an empty variant, which ReadRecordCell takes as "do not
  // touch the field".
  FPendingValue = Variant();
  FPendingTag = tag;
  switch (tag) {
    case tagEnd: Eos = true; break;
    case tagNone: break;
    case tagNull: FPendingValue = Variant::Null(); break;
    case tagInteger: {
      Byte b[4];
      ReadExact(b, 4);
      uint32_t u = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
      FPendingValue = Variant(Integer(int32_t(u)));
      break;
    }
    case tagFloat: {
      double d;
      ReadExact(&d, 8);
      FPendingValue = Variant(d);
      break;
    }
    case tagText:
    case tagBinary: {
      Byte b[4];
      ReadExact(b, 4);
      int32_t len = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
      // The length is checked against what the stream still holds before memory is set aside, so a
      // damaged length cannot ask for gigabytes.
      Int64 left = Stream->Size() - Stream->Position();
      if (len < 0 || Int64(len) > left) FormatError();
      std::string bytes(size_t(len), '\0');
      ReadExact(bytes.data(), len);
      FPendingValue = Variant(tag == tagText ? GbkToUtf8(bytes) : String(bytes));
      break;
    }
    default: FormatError();
  }
}

// Takes FColCount values for each record, as many as the export wrote. With 5 stored values and 3
// target columns, the last 2 are read and dropped; with fewer values than columns, the remaining
// columns are left alone.
void TDBGridEhImportAsVCLDBIF::ReadRecordRow(const TColumnsEhList& Columns) {
  for (Integer i = 0; i < FColCount && !Eos; ++i) {
    if (i < Columns.Count())
      ReadRecordCell(Columns[i]);
    else
      ReadNextValue();
  }
}

void TDBGridEhImportAsVCLDBIF::ReadRecordCell(TColumnEh* Column) {
  if (!FPendingValue.IsEmpty()) {
    if (TField* f = TargetField(Column)) {
      GuardedWrite([&] {
        if (!StartEdit(f)) return;
        // Wide text travels as code page bytes; binary values as they are.
        if (FPendingTag == tagBinary && f->DataType() == ftWideString)
          f->SetValue(Variant(GbkToUtf8(FPendingValue.AsString())));
        else
          f->SetValue(FPendingValue);
      });
    }
  }
  // Moves on also when the cell was skipped or could not be written, so that values and columns
  // stay in step.
  ReadNextValue();
}

// ---------------------------------------------------------------------------
// Clipboard

UINT CF_VCLDBIF() {
  // The name is registered at the first call and the number kept for the later ones.
  static const UINT f = RegisterClipboardFormatName("VCLDBIF");
  return f;
}

UINT CF_CSV() {
  static const UINT f = RegisterClipboardFormatName("Csv");
  return f;
}

UINT CF_RICH_TEXT() {
  static const UINT f = RegisterClipboardFormatName("Rich Text Format");
  return f;
}

namespace {

// Ties the clipboard to a scope, so that it is closed also when an export or import throws.
struct TClipboardOpen {
  TClipboardOpen() { Clipboard()->Open(); }
  ~TClipboardOpen() { Clipboard()->Close(); }
};

String StreamBytes(TMemoryStream& S) {
  return String(static_cast<const char*>(S.Memory()), size_t(S.Size()));
}

}  // namespace

void CopyGridSelectionToClipboard(TCustomDBGridEh* Grid, bool WholeGrid) {
  TDataSet* ds = GridDataSet(Grid);
  if (!ds || !ds->Active()) return;
  TClipboardOpen open;
  // Each export disables and enables the controls itself. This outer pair spans all four runs, so
  // the controls do not wake up between them.
  ds->DisableControls();
  struct TEnable {
    TDataSet* D;
    ~TEnable() { D->EnableControls(); }
  } enable{ds};
  TMemoryStream s;
  // Runs one exporter into the shared memory stream, emptied first so that the formats do not run
  // together, and hands back the bytes.
  auto run = [&](TDBGridEhExport&& e) {
    s.Clear();
    ExportGridToStream(e, Grid, &s, WholeGrid);
    return StreamBytes(s);
  };
  Clipboard()->SetAsText(run(TDBGridEhExportAsText()));
  // CSV and RTF get a closing zero byte as text formats. The binary format needs none, as it
  // carries lengths and its own end tag.
  Clipboard()->SetAsBytes(CF_CSV(), run(TDBGridEhExportAsCSV()) + String(1, '\0'));
  Clipboard()->SetAsBytes(CF_RICH_TEXT(), run(TDBGridEhExportAsRTF()) + String(1, '\0'));
  Clipboard()->SetAsBytes(CF_VCLDBIF(), run(TDBGridEhExportAsVCLDBIF()));
}

void PasteClipboardIntoGrid(TCustomDBGridEh* Grid, bool WholeGrid) {
  TClipboardOpen open;
  TMemoryStream s;
  // The binary format is preferred because it keeps numbers, dates and nulls as such, where text
  // would have to be converted back.
  if (Clipboard()->HasFormat(CF_VCLDBIF())) {
    String bytes = Clipboard()->GetAsBytes(CF_VCLDBIF());
    s.WriteBuffer(bytes.data(), LongInt(bytes.size()));
    // Writing leaves the position at the end of the stream, and the importer reads from the
    // current position.
    s.SetPosition(0);
    ImportGridFromStream<TDBGridEhImportAsVCLDBIF>(Grid, &s, WholeGrid);
  } else if (Clipboard()->HasFormat(CF_UNICODETEXT) || Clipboard()->HasFormat(CF_TEXT)) {
    // NextChar drops a zero only as the very last byte. Adding one here means that byte is the
    // terminator and not the clipboard's own data.
    String text = Clipboard()->AsText() + String(1, '\0');
    s.WriteBuffer(text.data(), LongInt(text.size()));
    s.SetPosition(0);
    ImportGridFromStream<TDBGridEhImportAsText>(Grid, &s, WholeGrid);
  }
}

// Copying comes first, so an error there leaves the records untouched. If the user declines the
// question in DeleteGridSelection, the copy stays on the clipboard.
void CutGridSelectionToClipboard(TCustomDBGridEh* Grid, bool WholeGrid) {
  CopyGridSelectionToClipboard(Grid, WholeGrid);
  DeleteGridSelection(Grid, WholeGrid);
}

namespace {

// Clears the given columns in the current record, with one edit shared by its cells. Columns that
// may not be changed or have no value field are passed over, and posting is left to the next
// cursor move or to the caller.
void ClearSelectedCellsOfRecord(const TColumnsEhList& Columns) {
  for (Integer i = 0; i < Columns.Count(); ++i) {
    TColumnEh* c = Columns[i];
    if (!c->CanModifyCell(false)) continue;
    TField* f = ValueField(c);
    TDataSet* ds = f ? f->DataSet() : nullptr;
    if (!ds || !ds->CanModify()) continue;
    if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
    if (ds->State() == dsEdit || ds->State() == dsInsert) f->Clear();
  }
}

}  // namespace

// Deletes whole records for a record selection or the whole grid, but for a rectangle or columns
// only clears the cells and keeps the records.
void DeleteGridSelection(TCustomDBGridEh* Grid, bool WholeGrid) {
  TDBGridEhSelection* sel = Grid->Selection();
  TDBGridEhSelectionType kind = WholeGrid ? gstAll : sel->SelectionType();
  TDataSet* ds = GridDataSet(Grid);
  if (kind == gstNon || !ds || !ds->Active()) return;
  if (Grid->Options().Contains(dgConfirmDelete)) {
    String question;
    if (kind == gstRecordBookmarks)
      question = Grid->SelectedRows()->Count() < 2 ? "Delete record?" : "Delete all selected records?";
    else if (kind == gstRectangle)
      question = "Clear selected cells?";
    if (!question.empty() && MessageDlg(question, mtConfirmation, mbOKCancel) != mrOk) return;
  }
  TGridViewKeeperEh keep(Grid);
  switch (kind) {
    case gstRecordBookmarks: {
      for (const TBookmark& b : SelectedBookmarks(Grid)) {
        // A bookmark whose record is no longer there is skipped, so the remaining ones are still
        // deleted.
        if (!ds->BookmarkValid(b)) continue;
        ds->GotoBookmark(b);
        ds->Delete();
      }
      sel->Clear();
      break;
    }
    case gstRectangle: {
      TColumnsEhList cols = VisibleColumnsBetween(Grid, sel->Rect()->LeftCol(), sel->Rect()->RightCol());
      TBookmark bottom = sel->Rect()->BottomRow();
      ds->GotoBookmark(sel->Rect()->TopRow());
      while (!ds->Eof()) {
        // The record is cleared before its bookmark is compared with the bottom one, so the
        // rectangle's last row is included.
        ClearSelectedCellsOfRecord(cols);
        if (ds->CompareBookmarks(ds->GetBookmark(), bottom) == 0) break;
        ds->Next();
      }
      break;
    }
    case gstColumns: {
      TColumnsEhList cols = CopyList(*sel->Columns());
      ds->First();
      while (!ds->Eof()) {
        ClearSelectedCellsOfRecord(cols);
        ds->Next();
      }
      break;
    }
    default:
      // There is no Next in this loop: deleting a record brings the following one under the
      // cursor, and a further move would skip it.
      ds->First();
      while (!ds->Eof()) ds->Delete();
      break;
  }
  // Stores the last record cleared, which no further move has posted. It happens before the keeper
  // goes out of scope, whose destructor would hide an error from posting.
  if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Post();
}
