// Workbooks written, read back and checked cell by cell. The files of the
// tests named "Written..." are also read by an independent reader
// (readback.py) after this executable has run.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "Workbook.h"
#include "WorkbookInternal.h"
#include "gtest.h"

bool ReplacePackagePart(const std::string& hostPath, const std::string& part, const std::string& content);

namespace {

std::string OutDir() {
  std::string dir = std::string(TOVANI_TEST_BINARY_DIR) + "/out";
  mkdir(dir.c_str(), 0755);
  return dir;
}

std::string OutFile(const std::string& name) { return OutDir() + "/" + name; }

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A small RGB PNG of the given size, made here so the test needs no files.
std::string MakePng(int w, int h) {
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    std::string td = type + data;
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(td.data()), td.size());
    return be32(data.size()) + td + be32(crc);
  };
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw += '\0';
    for (int x = 0; x < w; ++x) raw += std::string{char(x * 7), char(y * 5), char(200)};
  }
  uLongf len = compressBound(raw.size());
  std::string z(len, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  z.resize(len);
  std::string ihdr = be32(w) + be32(h) + std::string{8, 2, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

}  // namespace

TEST(Workbook, WrittenCellsKeepTheirKindsAndFormats) {
  auto book = TWorkbook::CreateNew();
  auto& s = book->Sheet(1);
  s.SetNumberFormat(1, 1, "@");
  s.SetText(1, 1, "00123");
  s.SetNumber(1, 2, 123.45);
  s.SetText(1, 3, "客户名称");
  s.SetDate(1, 4, 45351);          // 2024-02-29
  s.SetDate(1, 5, 45351.5);        // with a time
  s.SetBoolean(1, 6, true);
  s.SetText(2, 1, "a<b & \"c\"");
  s.SetText(2, 2, "tab\there _x0041_");
  s.SetFormula(2, 3, "=B1*2");
  std::string path = OutFile("cells.xlsx");
  book->SaveAs(path);
  EXPECT_TRUE(book->Saved);

  auto back = TWorkbook::Open(path);
  auto& b = back->Sheet(1);
  EXPECT_EQ(b.Cell(1, 1).Kind, TWorkbookCellKind::Text);
  EXPECT_EQ(b.Cell(1, 1).Text, "00123");
  EXPECT_EQ(b.NumberFormat(1, 1), "@");
  EXPECT_EQ(b.Cell(1, 2).Kind, TWorkbookCellKind::Number);
  EXPECT_DOUBLE_EQ(b.Cell(1, 2).Number, 123.45);
  EXPECT_EQ(b.Cell(1, 3).Text, "客户名称");
  EXPECT_DOUBLE_EQ(b.Cell(1, 4).Number, 45351);
  EXPECT_EQ(b.NumberFormat(1, 4), "yyyy-mm-dd");
  EXPECT_EQ(b.NumberFormat(1, 5), "yyyy-mm-dd hh:mm:ss");
  EXPECT_EQ(b.Cell(1, 6).Kind, TWorkbookCellKind::Boolean);
  EXPECT_EQ(b.Cell(2, 1).Text, "a<b & \"c\"");
  EXPECT_EQ(b.Cell(2, 2).Text, "tab\there _x0041_");
  EXPECT_EQ(b.Cell(2, 3).Kind, TWorkbookCellKind::Formula);
  EXPECT_EQ(b.Cell(2, 3).Text, "B1*2");
  EXPECT_EQ(b.Cell(9, 9).Kind, TWorkbookCellKind::Empty);
}

// A quotation-shaped sheet: header cells, a three-row line block copied
// below itself, a picture scaled at a block's corner.
TEST(Workbook, WrittenFromATemplateWithCopiedBlocksAndAPicture) {
  std::string templ = OutFile("template.xlsx");
  {
    auto t = TWorkbook::CreateNew();
    auto& s = t->Sheet(1);
    s.SetText(1, 1, "报价单");
    s.SetText(2, 1, "客户:");
    s.SetText(2, 3, "日期:");
    s.SetText(4, 1, "编号");
    s.SetText(5, 1, "名称");
    s.SetText(6, 1, "单价");
    s.SetFormula(6, 8, "F6*2");
    s.SetNumberFormat(6, 6, "0.00");
    s.AddMerge({4, 7, 6, 7});
    s.SetColumnWidth(7, 20);
    t->SaveAs(templ);
  }
  auto book = TWorkbook::CreateFromTemplate(templ);
  auto& s = book->Sheet(1);
  EXPECT_EQ(s.Cell(1, 1).Text, "报价单");
  s.SetNumberFormat(2, 2, "@");
  s.SetText(2, 2, "上海贸易公司");
  s.SetDate(2, 4, 45351);
  s.CopyRows(4, 6);
  s.Paste(8, 1);
  s.Paste(12, 1);
  for (int i = 0; i < 3; ++i) {
    int r = 4 * i + 4;
    s.SetNumberFormat(r, 2, "@");
    s.SetText(r, 2, "P00" + std::to_string(i + 1));
    s.SetNumber(r + 2, 6, 10.5 * (i + 1));
  }
  // The copied block brings its labels, formats, merges and formulas.
  EXPECT_EQ(s.Cell(9, 1).Text, "名称");
  EXPECT_EQ(s.NumberFormat(14, 6), "0.00");
  EXPECT_EQ(s.Cell(14, 8).Text, "F14*2");
  ASSERT_EQ(s.Merges().size(), 3u);
  EXPECT_EQ(s.Merges()[2].Top, 12);
  EXPECT_EQ(s.Merges()[2].Bottom, 14);

  std::string png = OutFile("landscape.png");
  WriteBytes(png, MakePng(40, 20));
  auto& pic = s.InsertPicture(png, 8, 7);
  EXPECT_EQ(pic.PixelWidth, 40);
  EXPECT_DOUBLE_EQ(pic.Left, s.ColumnLeft(7));
  EXPECT_DOUBLE_EQ(pic.Top, s.RowTop(8));
  pic.Left += 8;
  pic.Top += 8;
  pic.SetWidth(110);
  EXPECT_DOUBLE_EQ(pic.Height(), 55);
  std::string path = OutFile("quotation.xlsx");
  book->SaveAs(path);

  // The template is unchanged and the result reads back with its picture.
  EXPECT_EQ(TWorkbook::Open(templ)->Sheet(1).MaxRow(), 6);
  auto back = TWorkbook::Open(path);
  auto& b = back->Sheet(1);
  EXPECT_EQ(b.Cell(12, 2).Text, "P003");
  EXPECT_DOUBLE_EQ(b.Cell(14, 6).Number, 31.5);
  ASSERT_EQ(b.Pictures().size(), 1u);
  EXPECT_NEAR(b.Pictures()[0]->Left, s.ColumnLeft(7) + 8, 0.01);
  EXPECT_NEAR(b.Pictures()[0]->Top, s.RowTop(8) + 8, 0.01);
  EXPECT_NEAR(b.Pictures()[0]->Width(), 110, 0.01);
}

// A sheet far longer than the blocks it is written in: every kind of cell,
// the same texts many times, a merged area below the last cell. Read back
// here, and by readback.py cell by cell.
TEST(Workbook, WrittenLongSheetKeepsEveryRow) {
  const int rows = 20000;
  auto book = TWorkbook::CreateNew();
  auto& s = book->Sheet(1);
  const char* names[] = {"钢笔", "铅笔 & 墨水", "<文件夹>", " 前后空格 "};
  for (int r = 1; r <= rows; ++r) {
    s.SetNumber(r, 1, r);
    s.SetText(r, 2, "XS" + std::to_string(100000 + r));
    s.SetText(r, 3, names[r % 4]);
    s.SetNumber(r, 4, r * 0.25);
    s.SetBoolean(r, 5, r % 2 == 0);
    s.SetDate(r, 6, 45000 + r % 400);
    if (r % 1000 == 0) s.SetFormula(r, 7, "=A" + std::to_string(r) + "*2");
  }
  s.SetColumnWidth(2, 14);
  s.AddMerge({rows, 8, rows + 1, 9});
  const std::string path = OutFile("rows.xlsx");
  book->SaveAs(path);
  auto back = TWorkbook::Open(path);
  auto& b = back->Sheet(1);
  ASSERT_EQ(b.MaxRow(), rows);
  EXPECT_EQ(b.MaxColumn(), 7);
  for (int r = 1; r <= rows; ++r) {
    ASSERT_EQ(b.Cell(r, 1).Number, r) << r;
    ASSERT_EQ(b.Cell(r, 2).Text, "XS" + std::to_string(100000 + r)) << r;
    ASSERT_EQ(b.Cell(r, 3).Text, names[r % 4]) << r;
    ASSERT_EQ(b.Cell(r, 4).Number, r * 0.25) << r;
    ASSERT_EQ(b.Cell(r, 5).Kind, TWorkbookCellKind::Boolean) << r;
    ASSERT_EQ(b.Cell(r, 5).Number, r % 2 == 0 ? 1 : 0) << r;
    ASSERT_EQ(b.Cell(r, 6).Number, 45000 + r % 400) << r;
    ASSERT_EQ(b.NumberFormat(r, 6), "yyyy-mm-dd") << r;
    ASSERT_EQ(b.Cell(r, 7).Kind, r % 1000 == 0 ? TWorkbookCellKind::Formula : TWorkbookCellKind::Empty) << r;
  }
  EXPECT_EQ(b.Cell(rows, 7).Text, "A" + std::to_string(rows) + "*2");
  ASSERT_EQ(b.Merges().size(), 1u);
  EXPECT_EQ(b.Merges()[0].Bottom, rows + 1);
}

// A row's cells in a file may come in any order and name a column twice:
// they are kept by column, the last of a column winning, however many.
TEST(Workbook, CellsOutOfOrderAreReadByColumn) {
  const std::string path = OutFile("out-of-order.xlsx");
  TWorkbook::CreateNew()->SaveAs(path);
  std::string reversed;
  for (int c = 16384; c >= 1; --c) reversed += "<c r=\"" + WorkbookColumnName(c) + "5\"><v>" + std::to_string(c) + "</v></c>";
  ASSERT_TRUE(ReplacePackagePart(
      path, "xl/worksheets/sheet1.xml",
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
      "<row r=\"2\"><c r=\"C2\"><v>3</v></c><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c><c r=\"A2\"><v>9</v></c></row>"
      "<row r=\"3\"><c r=\"B3\"><v>2</v></c></row><row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"B3\"><v>7</v></c></row>"
      "<row r=\"5\">" + reversed + "</row></sheetData></worksheet>"));
  auto book = TWorkbook::Open(path);
  auto& s = book->Sheet(1);
  struct { int row, col; double value; } cases[] = {
      {2, 1, 9}, {2, 2, 2}, {2, 3, 3}, {3, 1, 1}, {3, 2, 7}, {5, 1, 1}, {5, 777, 777}, {5, 16384, 16384}};
  for (auto& c : cases) EXPECT_EQ(s.Cell(c.row, c.col).Number, c.value) << c.row << "," << c.col;
  EXPECT_EQ(s.MaxColumn(), 16384);
  // Written again, in order.
  book->SaveAs(path);
  EXPECT_EQ(TWorkbook::Open(path)->Sheet(1).Cell(2, 1).Number, 9);
}

TEST(Workbook, SavingTwiceReplacesTheFile) {
  std::string path = OutFile("twice.xlsx");
  auto book = TWorkbook::CreateNew();
  book->Sheet(1).SetNumber(1, 1, 1);
  book->SaveAs(path);
  book->Sheet(1).SetNumber(1, 1, 2);
  book->SaveAs(path);
  EXPECT_DOUBLE_EQ(TWorkbook::Open(path)->Sheet(1).Cell(1, 1).Number, 2);
  EXPECT_FALSE(Exists(path + ".part"));
}

TEST(Workbook, BadFilesAndNamesGiveClearErrors) {
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const EWorkbookError& e) {
      return std::string(e.Message());
    }
    return std::string("no error");
  };
  std::string text = OutFile("not-a-workbook.xlsx");
  WriteBytes(text, "just some text");
  EXPECT_NE(message([&] { TWorkbook::Open(text); }).find("不是 .xlsx 工作簿"), std::string::npos);
  EXPECT_NE(message([&] { TWorkbook::Open(OutFile("missing.xlsx")); }).find("文件不存在"), std::string::npos);

  // A package with a broken sheet part.
  std::string broken = OutFile("broken.xlsx");
  {
    auto book = TWorkbook::CreateNew();
    book->Sheet(1).SetText(1, 1, "x");
    book->SaveAs(broken);
  }
  ASSERT_TRUE(ReplacePackagePart(broken, "xl/worksheets/sheet1.xml",
                                 "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>7"));
  EXPECT_NE(message([&] { TWorkbook::Open(broken); }).find("已损坏"), std::string::npos);

  // Saving into a folder that does not exist fails and leaves nothing.
  std::string nowhere = OutDir() + "/no-such-folder/book.xlsx";
  EXPECT_NE(message([&] { TWorkbook::CreateNew()->SaveAs(nowhere); }).find("无法保存"), std::string::npos);
  EXPECT_FALSE(Exists(nowhere));

  std::string notPicture = OutFile("not-a-picture.png");
  WriteBytes(notPicture, "GIF8");
  EXPECT_NE(message([&] { TWorkbook::CreateNew()->Sheet(1).InsertPicture(notPicture, 1, 1); }).find("不是 PNG"),
            std::string::npos);
  EXPECT_NE(message([&] { TWorkbook::CreateNew()->Sheet(1).SetNumber(0, 1, 1); }).find("超出工作表范围"),
            std::string::npos);
  EXPECT_NE(message([&] { TWorksheet::ParseRange("B"); }).find("无效"), std::string::npos);
}

// Hostile packages: each is refused with a message naming the file, before
// it costs more than a few megabytes; none may crash or hang the reader.
TEST(Workbook, HostilePackagesAreRefused) {
  std::string base = OutFile("hostile-base.xlsx");
  {
    auto book = TWorkbook::CreateNew();
    book->Sheet(1).SetText(1, 1, "x");
    book->SaveAs(base);
  }
  const std::string ns = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  auto sheetWith = [&](const std::string& rows) { return ns + "<sheetData>" + rows + "</sheetData></worksheet>"; };
  std::string nested;
  for (int i = 0; i < 40000; ++i) nested += "<r>";
  for (int i = 0; i < 40000; ++i) nested += "</r>";
  std::string bomb(4 << 20, ' ');   // 4 MiB that deflate to a few kilobytes
  auto twoSheets = [](const std::string& a, const std::string& b, const std::string& secondTarget) {
    return std::vector<std::pair<std::string, std::string>>{
        {"xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
         "<sheet name=\"" + a + "\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"" + b + "\" sheetId=\"2\" r:id=\"rIdB\"/>"
         "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rIdB\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"" + secondTarget + "\"/>"
         "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
         "</Relationships>"},
        {"xl/worksheets/sheet2.xml", "<worksheet><sheetData/></worksheet>"}};
  };
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> parts;
    const char* message;
  } cases[] = {
      {"inline string nested 40000 deep",
       {{"xl/worksheets/sheet1.xml", sheetWith("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + nested + "</is></c></row>")}},
       "嵌套过深"},
      {"sheet part inflating far beyond its size", {{"xl/worksheets/sheet1.xml", sheetWith(bomb)}}, "压缩比"},
      {"shared strings inflating far beyond their size",
       {{"xl/sharedStrings.xml", "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + bomb + "</sst>"}},
       "压缩比"},
      {"two sheets on one part", twoSheets("A", "B", "worksheets/sheet1.xml"), "同一个部件"},
      {"a cell after column XFD", {{"xl/worksheets/sheet1.xml", sheetWith("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>")}},
       "最后一列"},
      {"duplicate sheet names", twoSheets("Data", "DATA", "worksheets/sheet2.xml"), "重名"},
      {"an empty sheet name", twoSheets("A", "", "worksheets/sheet2.xml"), "为空"},
      {"a sheet name with a slash", twoSheets("A", "a/b", "worksheets/sheet2.xml"), "不允许的字符"},
      {"a sheet name of 32 characters", twoSheets("A", std::string(32, 'n'), "worksheets/sheet2.xml"), "31"},
  };
  for (auto& c : cases) {
    std::string path = OutFile("hostile.xlsx");
    std::ifstream in(base, std::ios::binary);
    WriteBytes(path, std::string(std::istreambuf_iterator<char>(in), {}));
    for (auto& [part, content] : c.parts) ASSERT_TRUE(ReplacePackagePart(path, part, content)) << c.what;
    try {
      TWorkbook::Open(path);
      ADD_FAILURE() << c.what << ": read without error";
    } catch (const EWorkbookError& e) {
      std::string m = e.Message();
      EXPECT_NE(m.find("已损坏"), std::string::npos) << c.what << ": " << m;
      EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
      EXPECT_NE(m.find(path), std::string::npos) << c.what << ": " << m;
    }
  }
}

// Many parts that are each small enough to escape the compression-ratio
// check, and sheets that hold cells beyond any of the program's workbooks:
// refused with the damaged-file error before they cost much. Beside them
// the largest workbook the reader takes, a million cells, reads.
TEST(Workbook, ManySmallPartsAndTooManyCellsAreRefused) {
  std::string base = OutFile("many-parts-base.xlsx");
  {
    auto book = TWorkbook::CreateNew();
    book->Sheet(1).SetText(1, 1, "x");
    book->SaveAs(base);
  }
  const std::string ns = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  auto sheetWith = [&](const std::string& rows) { return ns + "<sheetData>" + rows + "</sheetData></worksheet>"; };
  // Just under 1 MiB of empty cells, a thousand to a row.
  std::string emptyRows;
  const std::string emptyRow = "<row>" + [] { std::string c; for (int i = 0; i < 1000; ++i) c += "<c/>"; return c; }() + "</row>";
  while (emptyRows.size() + emptyRow.size() + ns.size() + 40 < (1u << 20)) emptyRows += emptyRow;
  const std::string emptyCells = sheetWith(emptyRows);
  ASSERT_LT(emptyCells.size(), 1u << 20);
  // Numbered cells, 50 to a row, that compress as real sheets do.
  auto numbers = [&](int Cells, int From, const std::string& Extra = "") {
    std::string rows = Extra;
    for (int i = 0; i < Cells; i += 50) {
      rows += "<row>";
      for (int k = i; k < i + 50 && k < Cells; ++k) rows += "<c><v>" + std::to_string(From + k) + "</v></c>";
      rows += "</row>";
    }
    return sheetWith(rows);
  };
  // Writes a package whose sheets are the given parts.
  auto package = [&](const std::string& path, const std::vector<const std::string*>& sheets) {
    std::ifstream in(base, std::ios::binary);
    WriteBytes(path, std::string(std::istreambuf_iterator<char>(in), {}));
    std::string wb = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (size_t i = 0; i < sheets.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      wb += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
      ASSERT_TRUE(ReplacePackagePart(path, "xl/worksheets/sheet" + n + ".xml", *sheets[i]));
    }
    ASSERT_TRUE(ReplacePackagePart(path, "xl/workbook.xml", wb + "</sheets></workbook>"));
    ASSERT_TRUE(ReplacePackagePart(path, "xl/_rels/workbook.xml.rels", rels + "</Relationships>"));
  };
  const std::string half = numbers(500000, 1);
  const std::string halfAndARow = numbers(500000, 500001, "<row r=\"100000\" hidden=\"1\"/>");
  const std::string halfMore = numbers(500000, 500001);
  struct Case {
    const char* what;
    std::vector<const std::string*> sheets;
    const char* message;  // nullptr: the workbook reads
  } cases[] = {
      {"32 parts of empty cells", std::vector<const std::string*>(32, &emptyCells), "压缩比"},
      {"127 parts of empty cells", std::vector<const std::string*>(127, &emptyCells), "压缩比"},
      {"a million cells and a formatted row", {&half, &halfAndARow}, "单元格超过 1000000 个"},
      {"a million cells", {&half, &halfMore}, nullptr},
  };
  for (auto& c : cases) {
    std::string path = OutFile("many-parts.xlsx");
    package(path, c.sheets);
    try {
      auto book = TWorkbook::Open(path);
      if (c.message) {
        ADD_FAILURE() << c.what << ": read without error";
        continue;
      }
      EXPECT_EQ(book->Sheet(2).MaxRow(), 10000) << c.what;
      EXPECT_EQ(book->Sheet(2).Cell(10000, 50).Number, 1000000) << c.what;
    } catch (const EWorkbookError& e) {
      std::string m = e.Message();
      ASSERT_TRUE(c.message) << c.what << ": " << m;
      EXPECT_NE(m.find("已损坏"), std::string::npos) << c.what << ": " << m;
      EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
    }
  }
}

// Archives whose central directory would cost memory out of proportion:
// refused from their end records, before the archive is opened.
TEST(Workbook, HostileCentralDirectoriesAreRefused) {
  auto le = [](uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
  };
  // End record: entries, directory size and offset, comment.
  auto endRecord = [&](uint64_t entries, uint64_t size, uint64_t offset, const std::string& comment = "") {
    return le(0x06054b50, 4) + le(0, 4) + le(entries, 2) + le(entries, 2) + le(size, 4) + le(offset, 4) +
           le(comment.size(), 2) + comment;
  };
  // A zip64 end record at the start of the file, its locator, and the end
  // record sending the reader there.
  auto zip64 = [&](uint64_t entries, uint64_t size, uint64_t offset) {
    return le(0x06064b50, 4) + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) + le(entries, 8) +
           le(entries, 8) + le(size, 8) + le(offset, 8) + le(0x07064b50, 4) + le(0, 4) + le(0, 8) + le(1, 4) +
           endRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  };
  // A well-formed directory of n empty entries, as libzip would read it whole.
  auto directory = [&](uint64_t n) {
    std::string dir;
    for (uint64_t i = 0; i < n; ++i) {
      std::string name = "p" + std::to_string(i);
      dir += le(0x02014b50, 4) + le(20, 2) + le(20, 2) + std::string(20, '\0') + le(name.size(), 2) +
             std::string(16, '\0') + name;
    }
    return dir + endRecord(n, dir.size(), 0);
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"a sound directory of 5000 entries", directory(5000), "条目过多"},
      {"60000 entries", endRecord(60000, 0, 0), "条目过多"},
      {"zip64: 2^40 entries", zip64(uint64_t(1) << 40, 0, 0), "条目过多"},
      {"a directory past the end", endRecord(3, 1000, 0), "超出文件范围"},
      {"a directory beginning past the end", endRecord(3, 46, 5000), "超出文件范围"},
      {"zip64: offset plus size wrapping around", zip64(3, 64, ~uint64_t(0) - 15), "超出文件范围"},
      {"zip64: a record past the end", std::string(10, 'x') + le(0x07064b50, 4) + le(0, 4) + le(1 << 20, 8) +
                                            le(1, 4) + endRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF),
       "超出文件范围"},
      {"a directory of 5 MiB", std::string(5 << 20, '\0') + endRecord(10, 5 << 20, 0), "目录过大"},
      {"a second end record in the comment", endRecord(0, 0, 0, endRecord(60000, 0, 0)), "条目过多"},
  };
  for (auto& c : cases) {
    std::string path = OutFile("hostile-directory.xlsx");
    WriteBytes(path, c.bytes);
    try {
      TWorkbook::Open(path);
      ADD_FAILURE() << c.what << ": read without error";
    } catch (const EWorkbookError& e) {
      std::string m = e.Message();
      EXPECT_NE(m.find("已损坏"), std::string::npos) << c.what << ": " << m;
      EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
      EXPECT_NE(m.find(path), std::string::npos) << c.what << ": " << m;
    }
  }
  // An empty archive passes the check and is refused as what it is.
  std::string empty = OutFile("empty-archive.xlsx");
  WriteBytes(empty, endRecord(0, 0, 0));
  try {
    TWorkbook::Open(empty);
    ADD_FAILURE() << "empty archive read without error";
  } catch (const EWorkbookError& e) {
    EXPECT_NE(std::string(e.Message()).find("不是 .xlsx 工作簿"), std::string::npos) << e.Message();
  }
}

// What the reader accepts, the writer writes so that it reads back the same:
// escapes of characters XML cannot hold, a deeply (but acceptably) nested
// inline string, sheet names.
TEST(Workbook, AcceptedContentRoundTrips) {
  std::string path = OutFile("roundtrip.xlsx");
  const std::string formula = "\"a\x01b\"&\"_x0041_\"";
  {
    auto book = TWorkbook::CreateNew();
    book->Sheet(1).SetFormula(1, 1, formula);
    book->Sheet(1).SetText(1, 2, "c\x02d _x005F_");
    book->AddSheet("价格 (2)");
    book->SaveAs(path);
  }
  for (int round = 0; round < 2; ++round) {
    auto book = TWorkbook::Open(path);
    EXPECT_EQ(book->Sheet(1).Cell(1, 1).Text, formula) << "round " << round;
    EXPECT_EQ(book->Sheet(1).Cell(1, 2).Text, "c\x02d _x005F_") << "round " << round;
    EXPECT_EQ(book->Sheet(2).Name(), "价格 (2)");
    book->SaveAs(path);
  }

  std::string deep;
  for (int i = 0; i < 50; ++i) deep += "<r>";
  for (int i = 0; i < 50; ++i) deep += "</r>";
  ASSERT_TRUE(ReplacePackagePart(path, "xl/worksheets/sheet2.xml",
                                 "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>v</t>" + deep +
                                     "</is></c></row></sheetData></worksheet>"));
  auto book = TWorkbook::Open(path);
  EXPECT_EQ(book->Sheet(2).Cell(1, 1).Text, "v");
  book->SaveAs(path);
  EXPECT_EQ(TWorkbook::Open(path)->Sheet(2).Cell(1, 1).Text, "v");

  // The same rules hold for sheets the program adds.
  for (const char* bad : {"", "Sheet1", "SHEET1", "a*b", "'q'"})
    EXPECT_THROW(book->AddSheet(bad), EWorkbookError) << bad;
}

// Every character of a text comes back: a carriage return (a multi-line
// text box gives "\r\n"), control characters, a literal "_x000D_", white
// space only. Bytes that are no UTF-8 (a damaged database's text) are
// written as U+FFFD, so that every reader takes the file (readback.py).
TEST(Workbook, WrittenTextsKeepEveryCharacter) {
  const std::string bad = "\xC3(abc\xFF";   // no UTF-8
  const std::pair<std::string, std::string> texts[] = {
      {"第一行\r\n第二行", "第一行\r\n第二行"},
      {"a\rb\r", "a\rb\r"},
      {"\r", "\r"},
      {"tab\tline\nend", "tab\tline\nend"},
      {"  ", "  "},
      {" \n ", " \n "},
      {"x\x01y\x1Fz", "x\x01y\x1Fz"},
      {"_x000D_", "_x000D_"},
      {"\xEF\xBF\xBF", "\xEF\xBF\xBF"},   // U+FFFF, which XML cannot hold
      {bad, "\xEF\xBF\xBD(abc\xEF\xBF\xBD"},
  };
  auto book = TWorkbook::CreateNew();
  int row = 0;
  for (auto& [text, back] : texts) book->Sheet(1).SetText(++row, 1, text);
  const std::string path = OutFile("texts.xlsx");
  book->SaveAs(path);
  for (int round = 0; round < 2; ++round) {
    auto read = TWorkbook::Open(path);
    row = 0;
    for (auto& [text, back] : texts) {
      const TWorkbookCell& cell = read->Sheet(1).Cell(++row, 1);
      EXPECT_EQ(cell.Kind, TWorkbookCellKind::Text) << "row " << row << " round " << round;
      EXPECT_EQ(cell.Text, back) << "row " << row << " round " << round;
    }
    read->SaveAs(OutFile("texts-again.xlsx"));
  }
}

// A literal "_x" and four hex digits reads as an escape when what is
// written after it closes it: its own "_", or the escape of a character XML
// cannot hold. Texts drawn at random from the characters that make, close
// and break escapes, with Chinese and characters beyond the basic plane,
// come back as written, also after the read workbook is saved again. A
// sample that a reader keeping control escapes as they are can tell apart
// goes to escapes.xlsx (readback.py).
TEST(Workbook, WrittenTextsWithEscapeLikeRunsReadBackAsWritten) {
  static const char* const pieces[] = {"_x", "_x00", "_", "x", "X", "0", "4", "1", "a", "F", "D8", "DC", "g",
                                       "\x01", "\x1F", "\r", "\t", "\xEF\xBF\xBE", "\xEF\xBF\xBF",
                                       "中", "\xF0\xA0\x80\x80"};
  std::vector<std::string> texts = {"_x0041\x01", "_x0041\xEF\xBF\xBE", "a_x00FF\x1F_x0041__"};
  uint32_t seed = 20240229;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  while (texts.size() < 4000) {
    std::string t;
    for (unsigned n = next() % 12; n > 0; --n) t += pieces[next() % std::size(pieces)];
    texts.push_back(t);
  }
  // The draw reaches the case that matters: a literal "_xHHHH" closed by
  // the escape of the character after it.
  size_t closedByEscape = 0;
  for (const auto& t : texts)
    for (size_t i = 0; i + 7 <= t.size(); ++i)
      if (t.compare(i, 2, "_x") == 0 && std::all_of(t.begin() + i + 2, t.begin() + i + 6,
                                                    [](unsigned char c) { return std::isxdigit(c) != 0; }) &&
          (t[i + 6] == '\x01' || t[i + 6] == '\x1F' || t.compare(i + 6, 2, "\xEF\xBF") == 0)) {
        ++closedByEscape;
        break;
      }
  EXPECT_GE(closedByEscape, 20u);

  const std::string path = OutFile("escape-model.xlsx");
  auto book = TWorkbook::CreateNew();
  for (size_t r = 0; r < texts.size(); ++r) book->Sheet(1).SetText(int(r) + 1, 1, texts[r]);
  book->SaveAs(path);
  for (int round = 0; round < 2; ++round) {
    auto read = TWorkbook::Open(path);
    int wrong = 0;
    for (size_t r = 0; r < texts.size(); ++r) {
      const std::string& back = read->Sheet(1).Cell(int(r) + 1, 1).Text;
      if (back != texts[r] && ++wrong <= 5)
        ADD_FAILURE() << "row " << r + 1 << " round " << round << ": \"" << texts[r] << "\" read as \"" << back << "\"";
    }
    EXPECT_EQ(wrong, 0) << "round " << round;
    read->SaveAs(path);
  }

  const char* const sample[] = {"_x0041_", "_x0041__", "a_x0041__x0042_b", "__x00FF_", "_x0041_x", "_X0041_",
                                "_x004G_", "中_xD83D__xDE00_\xF0\xA0\x80\x80", "_x00411_"};
  auto written = TWorkbook::CreateNew();
  for (size_t r = 0; r < std::size(sample); ++r) written->Sheet(1).SetText(int(r) + 1, 1, sample[r]);
  written->SaveAs(OutFile("escapes.xlsx"));
}

// Texts of white space only as other programs write them, shared and
// inline, are read as they are, in templates as in opened workbooks.
TEST(Workbook, TextsOfWhiteSpaceOnlyAreRead) {
  const std::string path = OutFile("spaces.xlsx");
  auto book = TWorkbook::CreateNew();
  book->Sheet(1).SetText(1, 1, "x");
  book->SaveAs(path);
  ASSERT_TRUE(ReplacePackagePart(path, "xl/sharedStrings.xml",
                                 "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                 "<si><t xml:space=\"preserve\">  </t></si><si><r><t xml:space=\"preserve\"> </t></r>"
                                 "<r><t>\t</t></r></si></sst>"));
  ASSERT_TRUE(ReplacePackagePart(
      path, "xl/worksheets/sheet1.xml",
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
      "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
      "<c r=\"C1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">   </t></is></c>"
      "<c r=\"D1\" t=\"inlineStr\"><is><t>\n</t></is></c></row></sheetData></worksheet>"));
  for (bool asTemplate : {false, true}) {
    auto read = asTemplate ? TWorkbook::CreateFromTemplate(path) : TWorkbook::Open(path);
    TWorksheet& s = read->Sheet(1);
    EXPECT_EQ(s.Cell(1, 1).Text, "  ") << asTemplate;
    EXPECT_EQ(s.Cell(1, 2).Text, " \t");
    EXPECT_EQ(s.Cell(1, 3).Text, "   ");
    EXPECT_EQ(s.Cell(1, 4).Text, "\n");
    EXPECT_EQ(s.Cell(1, 4).Kind, TWorkbookCellKind::Text);
  }
}

TEST(Workbook, RangesAndFormulaRows) {
  struct { const char* address; int top, left, bottom, right; } ranges[] = {
      {"B2", 2, 2, 2, 2}, {"4:6", 4, 1, 6, 16384}, {"A8", 8, 1, 8, 1}, {"C3:A1", 1, 1, 3, 3}, {"$AA$10", 10, 27, 10, 27},
  };
  for (auto& r : ranges) {
    auto got = TWorksheet::ParseRange(r.address);
    EXPECT_EQ(got.Top, r.top) << r.address;
    EXPECT_EQ(got.Left, r.left) << r.address;
    EXPECT_EQ(got.Bottom, r.bottom) << r.address;
    EXPECT_EQ(got.Right, r.right) << r.address;
  }
  struct { const char* formula; int delta; const char* shifted; } formulas[] = {
      {"F6*2", 4, "F10*2"},
      {"SUM(B4:B6)+$C$1+C$2+$D3", 4, "SUM(B8:B10)+$C$1+C$2+$D7"},
      {"\"A1\"&A1", 1, "\"A1\"&A2"},
      {"LOG10(A1)", 1, "LOG10(A2)"},
      {"'Sheet 1'!A1", 2, "'Sheet 1'!A3"},
      {"A1", -1, "#REF!"},
  };
  for (auto& f : formulas) EXPECT_EQ(WorkbookShiftFormulaRows(f.formula, f.delta), f.shifted) << f.formula;
}
