// The print dialog, page settings, find dialog and password prompt driven by
// posted input, and exporting prepared pages through a filter: a three-page
// report shown in a preview, printed to the test queue and read back.
#include "VclWindows.h"
#include <dlgs.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ExtCtrls.h"
#include "FormDriver.h"
#include "Forms.h"
#include "PrintedPdf.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "frxClass.h"
#include "frxDsgnIntf.h"
#include "frxExportFilter.h"
#include "frxPageSettings.h"
#include "frxPassword.h"
#include "frxPreview.h"
#include "frxPreviewPages.h"
#include "frxPrintDialog.h"
#include "frxPrinter.h"
#include "frxSearchDialog.h"
#include "frxVariables.h"
#include "frxpngimage.h"
#include "gtest.h"

namespace {

// What a window shows on the screen, as a PNG in the build tree.
void WriteWindowPng(TWinControl* W, const std::string& Name) {
  // RDW_UPDATENOW paints the window and its children before the call returns. BitBlt copies
  // whatever pixels are on the window at that moment, so without this step and the message pump a
  // control changed just before could be saved in its old state.
  RedrawWindow(W->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Application->ProcessMessages();
  TBitmap bmp(W->ClientWidth(), W->ClientHeight(), pf24bit);
  // GetDC covers the client area only, with its origin at 0, 0, which is why the bitmap takes the
  // client size and not that of the whole window.
  HDC dc = GetDC(W->Handle());
  BitBlt(bmp.Canvas()->Handle(), 0, 0, W->ClientWidth(), W->ClientHeight(), dc, 0, 0, SRCCOPY);
  ReleaseDC(W->Handle(), dc);
  TPNGObject png;
  png.Assign(&bmp);
  png.SaveToFile(String(TOVANI_TEST_BINARY_DIR) + "/" + Name + ".png");
}

// A report of three pages (a page header, a title "Printed page N" and a
// page footer on each) shown in a preview.
class FormsFixture : public ::testing::Test {
 protected:
  // Builds the report, hosts the preview in a form, then prepares and shows the pages. An ASSERT
  // failing here is fatal, so the test body is not run, but TearDown still is.
  void SetUp() override {
    frxRegisterEngine();
    Report = std::make_unique<TfrxReport>();
    // Errors are to stay out of message boxes here. ExportFailuresAndRefusals switches to
    // simMessageBoxes because it expects one.
    Report->EngineOptions()->NewSilentMode = simSilent;
    Report->ShowProgress = false;
    Report->PrintOptions()->Printer = printed_pdf::Queue();
    for (int i = 1; i <= 3; ++i) {
      // The report is passed as the page's owner, the page as the bands' and the title band as the
      // memo's, so nothing is deleted by hand.
      auto* page = new TfrxReportPage(Report.get());
      page->SetName("Page" + IntToStr(i));
      // 9 is the Windows paper code for A4, 210 by 297 mm. The page settings and margin tests
      // count on these sizes.
      page->SetPaperSize(9);
      auto* header = new TfrxPageHeader(page);
      header->SetName("Header" + IntToStr(i));
      header->SetHeight(20);
      auto* band = new TfrxReportTitle(page);
      band->SetName("Title" + IntToStr(i));
      band->SetTop(40);
      band->SetHeight(40);
      auto* memo = new TfrxMemoView(band);
      memo->SetName("Memo" + IntToStr(i));
      memo->SetBounds(0, 0, 400, 30);
      // The page number is literal text, so a printed sheet can be traced to its template page.
      // The bracketed macro is filled in only on output, so the third page reads "Printed page 3
      // of 3" there.
      memo->SetTextUtf8("Printed page " + std::to_string(i) + " of [TOTALPAGES#]");
      auto* footer = new TfrxPageFooter(page);
      footer->SetName("Footer" + IntToStr(i));
      footer->SetTop(900);
      footer->SetHeight(20);
    }
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 700, 600);
    // The form is the preview's owner, so the raw pointer kept in the fixture must not be deleted
    // and is valid only as long as Form is.
    Preview = new TfrxPreview(Form.get());
    Preview->SetParent(Form.get());
    Preview->SetBounds(0, 0, 680, 560);
    // The window is made but not shown: the dialogs are what the tests look at.
    Form->HandleNeeded();
    Report->SetPreview(Preview);
    ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
    Report->ShowPreparedPages();
    // Each template page gives one prepared page. Many tests rely on this when they take Page1 to
    // Page3 for prepared pages 0 to 2.
    ASSERT_EQ(Preview->GetPageCount(), 3);
  }
  void TearDown() override {
    // The preview has to be detached first, because resetting the form destroys it while the
    // report lives on. Report is null only if SetUp ended before creating it.
    if (Report) Report->SetPreview(nullptr);
    Form.reset();
  }
  // The cast is unchecked: it relies on the report's preview pages really being a
  // TfrxPreviewPages.
  TfrxPreviewPages* Pages() { return static_cast<TfrxPreviewPages*>(Report->PreviewPages()); }
  // Index counts from 0, while Template and Preview->SetPageNo count from 1: after SetPageNo(2)
  // the current page is Prepared(1). The result is null if the object is not a report page.
  TfrxReportPage* Prepared(int Index) { return dynamic_cast<TfrxReportPage*>(Pages()->GetPage(Index)); }
  TfrxReportPage* Template(int No) {
    return dynamic_cast<TfrxReportPage*>(Report->FindObject("Page" + IntToStr(No)));
  }

  std::unique_ptr<TfrxReport> Report;
  std::unique_ptr<TForm> Form;
  TfrxPreview* Preview = nullptr;
};

// Reads back the page number of each printed sheet (0 for none).
std::vector<int> SheetsOf(const std::string& pdf) {
  // The list keeps the order of the sheets and has one entry per sheet, so a sheet without the
  // text still takes its place, as 0.
  std::vector<int> sheets;
  for (const std::string& text : printed_pdf::PageTexts(pdf)) {
    size_t at = text.find("Printed page ");
    // "Printed page " is 13 characters long, so the digit is at at + 13: "Printed page 3 of 3"
    // gives '3' - '0' = 3. Only one digit is read, which is enough for pages 1 to 3.
    sheets.push_back(at == std::string::npos ? 0 : text[at + 13] - '0');
  }
  return sheets;
}

}  // namespace

// ---------------------------------------------------------------------------
// Print dialog

TEST_F(FormsFixture, PrintDialogDrivenByKeysPrintsTheChosenPages) {
  // Two collated copies of "1,3" come out as 1, 3, 1, 3 with copy numbers 1, 1, 2, 2. Uncollated,
  // the print event comes once for each chosen page, with copy number 1, although two copies were
  // asked for.
  struct Case {
    const char* Stem;
    const char* Copies;       // typed over the copies field
    bool ClickCollate;        // unticks it
    const char* Range;        // typed into the page field; null: the current page (2)
    std::vector<int> Sheets;  // read back; empty: only first and last are fixed
    std::vector<int> CopyNos;
  } cases[] = {
      {"frx_dialog_range", "2", false, "1,3", {1, 3, 1, 3}, {1, 1, 2, 2}},
      {"frx_dialog_current", "1", false, nullptr, {2}, {1}},
      {"frx_dialog_uncollated", "2", true, "1,3", {}, {1, 1}},
  };
  for (const Case& c : cases) {
    // Makes page 2 current in each pass, which is the sheet the case without a range expects.
    Preview->SetPageNo(2);
    FormDriver driver;
    TfrxPrintDialog* seen = nullptr;
    // The handler has to be in place before PrintPages, since that call returns only after the
    // input given here has closed the dialog. Forms of other types are passed over.
    driver.OnForm = [&](TCustomForm* f) {
      auto* d = dynamic_cast<TfrxPrintDialog*>(f);
      if (!d) return;
      // Used afterwards only to tell that the dialog came up. It is not dereferenced then, as the
      // dialog may be gone.
      seen = d;
      FormDriver::SelectAll(d->CopiesE);
      FormDriver::Type(d->CopiesE, c.Copies);
      if (c.ClickCollate) FormDriver::Click(d->CollateCB);
      if (c.Range) {
        // Entering the page field picks "pages".
        FormDriver::Click(d->PageNumbersE);
        FormDriver::Type(d->PageNumbersE, c.Range);
        // Return pressed in the field accepts the dialog with the values typed so far, so it has
        // to be the last input.
        FormDriver::Key(d->PageNumbersE, VK_RETURN);
      } else {
        FormDriver::Click(d->CurPageRB);
        FormDriver::Key(d->CurPageRB, VK_RETURN);
      }
    };
    std::vector<int> copyNos;
    // The lambda refers to this pass's copyNos, so each pass installs its own handler before it
    // prints.
    Report->OnPrintPage = [&](TfrxComponent*, Integer CopyNo) { copyNos.push_back(CopyNo); };
    // The report's name becomes the job title, and WaitFor looks for the PDF by that title. It
    // therefore has to be unique and set before printing.
    const std::string title = printed_pdf::UniqueTitle(c.Stem);
    Report->ReportOptions()->Name = title;
    EXPECT_TRUE(Preview->PrintPages()) << c.Stem;
    EXPECT_NE(seen, nullptr) << c.Stem;
    EXPECT_EQ(copyNos, c.CopyNos) << c.Stem;
    // The dialog's choices lasted for this print only.
    EXPECT_EQ(Report->PrintOptions()->Copies, 1);
    EXPECT_TRUE(Report->PrintOptions()->PageNumbers.empty());
    EXPECT_TRUE(Report->PrintOptions()->Collate);
    const std::string pdf = printed_pdf::WaitFor(title);
    ASSERT_FALSE(pdf.empty()) << "no PDF for job " << title;
    std::vector<int> sheets = SheetsOf(pdf);
    // With an empty Sheets only the ends can be checked: at least two sheets, the first from page
    // 1 and the last from page 3.
    if (!c.Sheets.empty()) {
      EXPECT_EQ(sheets, c.Sheets) << c.Stem;
    } else {
      ASSERT_GE(sheets.size(), 2u);
      EXPECT_EQ(sheets.front(), 1);
      EXPECT_EQ(sheets.back(), 3);
    }
    printed_pdf::Remove(pdf);
  }
}

// "Print to file" is ticked as well, so if the file name were asked for before the copies were
// checked, the file dialog would show up in OtherDialogs.
TEST_F(FormsFixture, EmptyCopiesAreRefusedBeforeAnOutputFileIsAsked) {
  FormDriver driver;
  TfrxPrintDialog* dialog = nullptr;
  bool stillOpen = false;
  String copiesAfterBox = "?";
  driver.OnForm = [&](TCustomForm* f) {
    auto* d = dynamic_cast<TfrxPrintDialog*>(f);
    if (!d) return;
    dialog = d;
    FormDriver::Click(dialog->FileCB);
    FormDriver::SelectAll(dialog->CopiesE);
    FormDriver::Key(dialog->CopiesE, VK_DELETE);
    FormDriver::Key(dialog->CopiesE, VK_RETURN);
  };
  // Runs after the message box. The nested Then puts the reading off until the print dialog is in
  // control again, and Escape comes last because it closes the dialog being examined.
  driver.AfterBox = [&] {
    driver.Then([&] {
      stillOpen = dialog->Visible();
      copiesAfterBox = dialog->CopiesE->Text();
      FormDriver::Key(dialog->CopiesE, VK_ESCAPE);
    });
  };
  // A value other than 0 is planted so that the 0 expected below shows that a refused print resets
  // the copy number too.
  Pages()->CopyNo = 5;
  EXPECT_FALSE(Preview->PrintPages());
  ASSERT_EQ(driver.Boxes.size(), 1u);
  // The two quotes enclose the empty text of the copies field, which cannot be converted to a
  // number.
  EXPECT_EQ(driver.Boxes[0], "'' is not a valid integer value");
  // No file dialog came up; the dialog stayed open with the field as it was.
  EXPECT_TRUE(driver.OtherDialogs.empty());
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(copiesAfterBox, "");
  EXPECT_EQ(Pages()->CopyNo, 0);
  EXPECT_EQ(Report->PrintOptions()->Copies, 1);
  EXPECT_EQ(frxGetPrinters()->GetCurrentPrinter()->FileName(), "");
}

// No OnDialog handler is set, so no file name is supplied. The driver lists the caption of the
// file dialog in OtherDialogs, and PrintPages has to return false without any message box.
TEST_F(FormsFixture, CancellingTheOutputFileCancelsPrinting) {
  FormDriver driver;
  driver.OnForm = [&](TCustomForm* f) {
    if (auto* d = dynamic_cast<TfrxPrintDialog*>(f)) {
      FormDriver::Click(d->FileCB);
      FormDriver::Key(d->CopiesE, VK_RETURN);
    }
  };
  EXPECT_FALSE(Preview->PrintPages());
  EXPECT_TRUE(driver.Boxes.empty());
  EXPECT_EQ(driver.OtherDialogs, (std::vector<String>{"Print To File"}));
  EXPECT_EQ(Pages()->CopyNo, 0);
  EXPECT_EQ(frxGetPrinters()->GetCurrentPrinter()->FileName(), "");
}

// "Print to file" with a name typed into the file dialog: the job is
// written to that name with the extension ".prn".
TEST_F(FormsFixture, PrintToFileWritesTheJobToTheChosenFile) {
  // The folder is known under two paths: the Windows one is typed into the file dialog, the Unix
  // one is used to read the result back.
  printed_pdf::TempFolder folder;
  ASSERT_FALSE(folder.Unix.empty());
  FormDriver driver;
  driver.OnForm = [&](TCustomForm* f) {
    if (auto* d = dynamic_cast<TfrxPrintDialog*>(f)) {
      FormDriver::Click(d->FileCB);
      FormDriver::Key(d->CopiesE, VK_RETURN);
    }
  };
  // Returning true tells the driver that the dialog has been dealt with here. For any other
  // caption the handler returns false and leaves it to the driver.
  driver.OnDialog = [&](const String& Caption, HWND Dialog) {
    if (Caption != "Print To File") return false;
    // The file name box of the dialog.
    SetDlgItemTextW(Dialog, cmb13, reinterpret_cast<LPCWSTR>(Utf8ToUtf16(folder.Windows("sales.txt")).c_str()));
    // The OK command is posted, not sent, so this handler returns before the dialog acts on it.
    PostMessageW(Dialog, WM_COMMAND, IDOK, 0);
    return true;
  };
  EXPECT_TRUE(Preview->PrintPages());
  EXPECT_TRUE(driver.Boxes.empty());
  std::vector<int> sheets;
  // The name typed was "sales.txt" and the file read is "sales.prn": the extension is replaced,
  // not appended.
  for (const std::string& text : printed_pdf::PostScriptPageTexts(folder.Unix + "/sales.prn")) {
    size_t at = text.find("Printed page ");
    sheets.push_back(at == std::string::npos ? 0 : text[at + 13] - '0');
  }
  EXPECT_EQ(sheets, (std::vector<int>{1, 2, 3}));
  // The printer list is shared by the whole program, and other tests expect an empty file name, so
  // the name chosen here is taken back.
  frxGetPrinters()->GetCurrentPrinter()->SetFileName("");
}

// The dialog is shown without a modal loop, so its controls can be read and set directly and no
// driver is needed.
TEST_F(FormsFixture, PrintDialogPapersModesAndCancel) {
  TfrxPrinters* printers = frxGetPrinters();
  auto dialog = std::unique_ptr<TfrxPrintDialog>(new TfrxPrintDialog(Application));
  dialog->Report = Report.get();
  // Each of these differs from what the other tests see as the default (one copy, no page list),
  // so the controls can match only by having read the report's options. They are set before Show
  // for that reason.
  Report->PrintOptions()->Copies = 3;
  Report->PrintOptions()->PageNumbers = "2-3";
  Report->PrintOptions()->Reverse = true;
  dialog->Show();
  // The options as the dialog shows them.
  EXPECT_EQ(dialog->CopiesE->Text(), "3");
  EXPECT_TRUE(dialog->PageNumbersRB->Checked());
  EXPECT_EQ(dialog->PageNumbersE->Text(), "2-3");
  // Reverse order is the second entry of the box, index 1.
  EXPECT_EQ(dialog->OrderCB->ItemIndex(), 1);
  EXPECT_EQ(dialog->PrintersCB->Text(), printers->GetCurrentPrinter()->Name());
  // The default mode prints on the page's own paper; another mode starts on A4.
  EXPECT_EQ(dialog->PagPageSizeCB->ItemIndex(), 0);
  EXPECT_FALSE(dialog->PagPageSizeCB->Enabled());
  // Setting the index from code does not raise the click event in the VCL, so the handler is
  // called by hand on the next line.
  dialog->PrintModeCB->SetItemIndex(1);
  dialog->PrintModeCBClick();
  EXPECT_TRUE(dialog->PagPageSizeCB->Enabled());
  TfrxCustomPrinter* printer = printers->GetCurrentPrinter();
  // A negative index means that the printer does not know the paper. The test must stop then,
  // because the index is used to read the name list next.
  ASSERT_GE(printer->PaperIndexOfCode(9), 0);
  EXPECT_EQ(dialog->PagPageSizeCB->Text(), printer->Papers()->Strings(printer->PaperIndexOfCode(9)));
  // The same paper the other way round: the name shown in the box has to lead back to code 9.
  EXPECT_EQ(printer->PaperCodeOfName(dialog->PagPageSizeCB->Text()), 9);
  // The custom entry is not offered.
  EXPECT_EQ(dialog->PagPageSizeCB->Items()->Count(), printer->Papers()->Count());
  WriteWindowPng(dialog.get(), "frx_print_dialog");
  // Cancel: the options stay the report's.
  dialog->Hide();
  // The mode box was moved to entry 1 above, yet PrintMode is still pmDefault: without acceptance
  // nothing is copied from the controls to the report.
  EXPECT_EQ(Report->PrintOptions()->Copies, 3);
  EXPECT_TRUE(Report->PrintOptions()->PrintMode == pmDefault);
}

// ---------------------------------------------------------------------------
// Find dialog

TEST_F(FormsFixture, FindDialogKeepsAWrongTextAndFindsTheRightOne) {
  FormDriver driver;
  TfrxSearchDialog* dialog = nullptr;
  String afterWrong;
  bool openAfterWrong = false;
  driver.OnForm = [&](TCustomForm* f) {
    auto* d = dynamic_cast<TfrxSearchDialog*>(f);
    if (!d) return;
    dialog = d;
    FormDriver::SelectAll(dialog->TextE);
    FormDriver::Type(dialog->TextE, "no such words");
    FormDriver::Key(dialog->TextE, VK_RETURN);
    // Then holds the step back until the input posted before it has been handled. Read straight
    // away, the field would not yet show the outcome of the first search.
    driver.Then([&] {
      openAfterWrong = dialog->Visible();
      afterWrong = dialog->TextE->Text();
      WriteWindowPng(dialog, "frx_find_dialog");
      FormDriver::SelectAll(dialog->TextE);
      // The case differs from the page's "Printed page 3" on purpose, so a hit proves that case is
      // ignored.
      FormDriver::Type(dialog->TextE, "printed PAGE 3");
      FormDriver::Key(dialog->TextE, VK_RETURN);
    });
  };
  Preview->SetPageNo(1);
  Preview->ShowFindDialog();
  EXPECT_TRUE(openAfterWrong);
  EXPECT_EQ(afterWrong, "no such words");
  // Found on the third page (without case).
  EXPECT_TRUE(frxSearchState().Found);
  // LastFoundPage counts from 0, so 2 is the third page.
  EXPECT_EQ(Preview->Workspace()->LastFoundPage, 2);
  EXPECT_EQ(frxSearchDialogText(), "printed PAGE 3");

  // The kept text comes back; "from the first page" unticked starts at the
  // current page, so page 1's text is not found from page 3; Escape then ends.
  String shown;
  // Replaces the first handler, so the next dialog follows the new script.
  driver.OnForm = [&](TCustomForm* f) {
    auto* d = dynamic_cast<TfrxSearchDialog*>(f);
    if (!d) return;
    dialog = d;
    driver.Then([&] {
      // Read before anything is typed, so this is the text kept from the previous dialog.
      shown = dialog->TextE->Text();
      FormDriver::SelectAll(dialog->TextE);
      FormDriver::Type(dialog->TextE, "Printed page 1");
      FormDriver::Key(dialog->TextE, VK_RETURN);
      // Nested once more so that Escape comes only after the search has run. The failed search
      // leaves the dialog open, and without Escape ShowFindDialog would not return.
      driver.Then([&] { FormDriver::Key(dialog->TextE, VK_ESCAPE); });
    });
  };
  Preview->SetPageNo(3);
  Preview->ShowFindDialog();
  EXPECT_EQ(shown, "printed PAGE 3");
  EXPECT_FALSE(frxSearchState().Found);
}

// ---------------------------------------------------------------------------
// Password prompt

TEST_F(FormsFixture, PasswordPromptKeepsAWrongEntryForCorrection) {
  TfrxReportOptions* o = Report->ReportOptions();
  o->Password = "secret";
  FormDriver driver;
  TfrxPasswordForm* form = nullptr;
  String kept;
  Integer selected = 0, wrong = 0;
  driver.OnForm = [&](TCustomForm* f) {
    auto* p = dynamic_cast<TfrxPasswordForm*>(f);
    if (!p) return;
    form = p;
    FormDriver::Type(form->PasswordE, "secrte");
    FormDriver::Key(form->PasswordE, VK_RETURN);
    driver.Then([&] {
      kept = form->PasswordE->Text();
      // 6 is the full length of "secrte". Because the whole entry is selected, the text typed next
      // replaces it and no SelectAll is needed.
      selected = form->PasswordE->SelLength();
      wrong = form->WrongEntries;
      WriteWindowPng(form, "frx_password_form");
      FormDriver::Type(form->PasswordE, "secret");
      FormDriver::Key(form->PasswordE, VK_RETURN);
    });
  };
  EXPECT_TRUE(o->CheckPassword());
  EXPECT_EQ(kept, "secrte");
  EXPECT_EQ(selected, 6);
  EXPECT_EQ(wrong, 1);
  // The accepted entry is remembered in PrevPassword. It is cleared below so that the second
  // CheckPassword has to ask again.
  EXPECT_EQ(o->PrevPassword, "secret");

  // Cancelled: the report fails with its error.
  o->PrevPassword.clear();
  Report->Errors()->Clear();
  driver.OnForm = [&](TCustomForm* f) {
    if (auto* p = dynamic_cast<TfrxPasswordForm*>(f)) {
      EXPECT_EQ(p->Caption(), "5000");
      FormDriver::Type(p->PasswordE, "x");
      // Escape abandons the prompt whatever has been typed. CheckPassword then returns false and
      // leaves "Invalid password" in the report's errors.
      FormDriver::Key(p->PasswordE, VK_ESCAPE);
    }
  };
  EXPECT_FALSE(o->CheckPassword());
  EXPECT_NE(Report->Errors()->Text().find("Invalid password"), String::npos);
}

// ---------------------------------------------------------------------------
// Page settings

TEST_F(FormsFixture, PageSettingsForTheCurrentPageAndForAllPages) {
  FormDriver driver;
  auto landscapeWithMargin = [&](bool all) {
    // all is captured by value because the handler runs later, inside ShowPageSettings, when the
    // parameter of landscapeWithMargin no longer exists.
    driver.OnForm = [&, all](TCustomForm* f) {
      auto* d = dynamic_cast<TfrxPageSettingsForm*>(f);
      if (!d) return;
      FormDriver::Click(d->LandscapeRB);
      FormDriver::SelectAll(d->MarginLeftE);
      // The field is in centimetres and LeftMargin in millimetres, so 2.5 is expected as 25 below.
      FormDriver::Type(d->MarginLeftE, "2.5");
      if (all) FormDriver::Click(d->ApplyToAllRB);
      FormDriver::Key(d->MarginLeftE, VK_RETURN);
    };
  };
  // The current page only: the prepared page changes, the others and the template do not.
  landscapeWithMargin(false);
  Preview->SetPageNo(2);
  Preview->ShowPageSettings();
  // Index counts from 0, so the changed page 2 is index 1. Its A4 sides are exchanged, making the
  // width 297 instead of 210, while its neighbours keep 210 and the margin of 10.
  struct Expect {
    int Index;
    TPrinterOrientation Orientation;
    Extended Width, Left;
  };
  for (const Expect& e : {Expect{0, poPortrait, 210, 10}, Expect{1, poLandscape, 297, 25},
                          Expect{2, poPortrait, 210, 10}}) {
    TfrxReportPage* p = Prepared(e.Index);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Orientation() == e.Orientation) << e.Index;
    EXPECT_NEAR(p->PaperWidth(), e.Width, 0.5) << e.Index;
    EXPECT_NEAR(p->LeftMargin, e.Left, 1e-6) << e.Index;
  }
  // The template is still upright, so the change was made to the prepared page alone and building
  // the report again would not bring it back.
  EXPECT_TRUE(Template(2)->Orientation() == poPortrait);

  // All pages: every report page takes the settings and the report is built again.
  landscapeWithMargin(true);
  Preview->SetPageNo(1);
  Preview->ShowPageSettings();
  // The pages are new ones after the rebuild, so the count is checked first and each page is
  // fetched afresh in the loop.
  ASSERT_EQ(Preview->GetPageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    TfrxReportPage* p = Prepared(i);
    EXPECT_TRUE(p->Orientation() == poLandscape) << i;
    EXPECT_NEAR(p->PaperWidth(), 297, 0.5) << i;
    EXPECT_NEAR(p->LeftMargin, 25, 1e-6) << i;
    ASSERT_NE(Template(i + 1), nullptr);
    EXPECT_TRUE(Template(i + 1)->Orientation() == poLandscape) << i;
  }
}

// Landscape is chosen before the wrong margin is typed, so a dialog that applied its fields one by
// one would leave the page turned. Both the orientation and the margin must be unchanged.
TEST_F(FormsFixture, PageSettingsRefuseAWrongNumberAndChangeNothing) {
  FormDriver driver;
  TfrxPageSettingsForm* dialog = nullptr;
  String kept;
  driver.OnForm = [&](TCustomForm* f) {
    auto* d = dynamic_cast<TfrxPageSettingsForm*>(f);
    if (!d) return;
    dialog = d;
    FormDriver::Click(d->LandscapeRB);
    FormDriver::SelectAll(d->MarginTopE);
    FormDriver::Type(d->MarginTopE, "1,5x");
    FormDriver::Key(d->MarginTopE, VK_RETURN);
  };
  driver.AfterBox = [&] {
    // Reads the field once the message box is gone, then cancels. The wrong text has to be still
    // there, ready to be corrected.
    driver.Then([&] {
      kept = dialog->MarginTopE->Text();
      FormDriver::Key(dialog->MarginTopE, VK_ESCAPE);
    });
  };
  Preview->SetPageNo(1);
  Preview->ShowPageSettings();
  EXPECT_EQ(driver.Boxes.size(), 1u);
  EXPECT_EQ(kept, "1,5x");
  TfrxReportPage* p = Prepared(0);
  EXPECT_TRUE(p->Orientation() == poPortrait);
  EXPECT_NEAR(p->TopMargin, 10, 1e-6);
}

TEST_F(FormsFixture, PageSettingsSizesInTheDesignerUnit) {
  auto* page = Prepared(0);
  // 256 is the Windows code for a user-defined paper. Its sides of 100 and 50 mm appear in the
  // form as 10 and 5 cm.
  page->SetPaperSize(256);
  page->SetPaperWidth(100);
  page->SetPaperHeight(50);
  auto form = std::unique_ptr<TfrxPageSettingsForm>(new TfrxPageSettingsForm(Application));
  form->Page = page;
  form->Report = Report.get();
  form->Show();
  TfrxCustomPrinter* printer = frxGetPrinters()->GetCurrentPrinter();
  EXPECT_EQ(form->SizeCB->ItemIndex(), printer->PaperIndexOfCode(256));
  EXPECT_EQ(form->WidthE->Text(), "10");
  EXPECT_EQ(form->HeightE->Text(), "5");
  EXPECT_EQ(form->UnitL1->Caption(), "cm");
  WriteWindowPng(form.get(), "frx_page_settings");
  // Turning a custom page exchanges its sides.
  form->LandscapeRB->SetCheckedValue(true);
  EXPECT_EQ(form->WidthE->Text(), "5");
  EXPECT_EQ(form->HeightE->Text(), "10");
  EXPECT_TRUE(form->LandscapeImg->Visible());
  EXPECT_FALSE(form->PortraitImg->Visible());
  // A standard paper, then a width typed by hand: the box goes to the custom entry.
  form->SizeCB->SetItemIndex(printer->PaperIndexOfCode(9));
  form->SizeCBClick();
  // The form is still set to landscape, so the long side of A4 is the width: 297 mm is shown as
  // 29.70.
  EXPECT_EQ(form->WidthE->Text(), "29.70");
  // A width of 12 no longer matches the chosen paper, so the size box moves to entry 0, the custom
  // one.
  form->WidthE->SetText("12");
  EXPECT_EQ(form->SizeCB->ItemIndex(), 0);
  form->Hide();

  // Unit 1 turns 25.4 mm into 1, units 0, 2 and 3 divide by ten, so 100 mm gives 10, and unit 4
  // gives 0.
  struct Case {
    Extended Mm;
    Integer Units;
    Extended Shown;
  } cases[] = {{25.4, 1, 1}, {100, 0, 10}, {100, 2, 10}, {100, 3, 10}, {100, 4, 0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(TfrxPageSettingsForm::ToDisplayUnits(c.Mm, c.Units), c.Shown, 1e-9) << c.Units;
    // Unit 4 shows 0 for 100 mm, from which the length cannot be recovered, so only units below 4
    // are converted back.
    if (c.Units < 4) {
      EXPECT_NEAR(TfrxPageSettingsForm::FromDisplayUnits(c.Shown, c.Units), c.Mm, 1e-9) << c.Units;
    }
  }
}

// ---------------------------------------------------------------------------
// Export

namespace {

// Records what the prepared pages hand it.
class TRecordingFilter : public TfrxCustomExportFilter {
 public:
  using TfrxCustomExportFilter::TfrxCustomExportFilter;
  String GetDescription() override { return "Recording"; }
  // Stands in for a filter's own dialog: no window opens, the call is counted and the answer set
  // beforehand is returned.
  TModalResult ShowModal() override {
    ++Dialogs;
    return DialogResult;
  }
  bool Start() override {
    Log.push_back("start");
    return true;
  }
  void StartPage(TfrxReportPage* Page, Integer Index) override {
    Log.push_back("page " + IntToStr(Index));
  }
  void ExportObject(TfrxComponent* Obj) override {
    // Throws before the name is logged, so the object that fails does not appear in Log.
    if (!FailOn.empty() && Obj->Name() == FailOn) throw Exception("disk full");
    Log.push_back(Obj->Name());
    if (auto* m = dynamic_cast<TfrxCustomMemoView*>(Obj)) {
      // Text and colour are copied during the call, because the macros and the highlight are
      // applied for the output only and the kept memo does not show them afterwards.
      Texts.push_back(m->TextUtf8());
      FontColors.push_back(m->Font()->Color());
    }
    if (Obj->Name() == "_pagebackground") Backgrounds.push_back({Obj->Left(), Obj->Width()});
  }
  void FinishPage(TfrxReportPage* Page, Integer Index) override {
    Log.push_back("end " + IntToStr(Index));
    // The page's Left carries the left margin while it is being exported and is back at 0 later,
    // so it has to be noted here.
    Lefts.push_back(Page->Left());
  }
  void Finish() override { Log.push_back("finish"); }

  TModalResult DialogResult = mrOk;
  Integer Dialogs = 0;
  // A component name at which ExportObject throws. Empty means that it does not fail.
  String FailOn;
  std::vector<String> Log, Texts;
  std::vector<TColor> FontColors;
  std::vector<Extended> Lefts;
  // Left and width of the background object, one pair for each exported page.
  std::vector<std::pair<Extended, Extended>> Backgrounds;
};

// Picks the page indexes out of a log in export order: "page 0" becomes "0" by dropping the five
// characters of the prefix. Entries such as "end 0" or "_pagebackground" do not begin with "page "
// and are left out.
std::vector<String> PagesIn(const std::vector<String>& Log) {
  std::vector<String> pages;
  for (const String& s : Log)
    if (s.rfind("page ", 0) == 0) pages.push_back(s.substr(5));
  return pages;
}

}  // namespace

TEST_F(FormsFixture, ExportHandsEachChosenPageToTheFilter) {
  TRecordingFilter filter(Form.get());
  // Without this ExportWith would ask the filter's ShowModal first.
  filter.ShowDialog = false;
  ASSERT_TRUE(Preview->ExportWith(&filter));
  EXPECT_EQ(filter.Report, Report.get());
  // One page: start, the page background first, each band followed by its objects, end.
  ASSERT_GE(filter.Log.size(), 8u);
  // Eight entries make up the first page: "start", "page 0", the background, the header, the
  // title, its memo, the footer and "end 0".
  const std::vector<String> firstPage(filter.Log.begin(), filter.Log.begin() + 8);
  EXPECT_EQ(std::vector<String>(firstPage.begin(), firstPage.begin() + 3),
            (std::vector<String>{"start", "page 0", "_pagebackground"}));
  EXPECT_EQ(firstPage[7], "end 0");
  auto title = std::find(firstPage.begin(), firstPage.end(), String("Title1"));
  ASSERT_NE(title, firstPage.end());
  // title + 1 stays within the list because the last of the eight entries is "end 0", not a band.
  EXPECT_EQ(*(title + 1), "Memo1");
  EXPECT_NE(std::find(firstPage.begin(), firstPage.end(), String("Header1")), firstPage.end());
  EXPECT_NE(std::find(firstPage.begin(), firstPage.end(), String("Footer1")), firstPage.end());
  EXPECT_EQ(filter.Log.back(), "finish");
  EXPECT_EQ(PagesIn(filter.Log), (std::vector<String>{"0", "1", "2"}));
  // Page macros are filled in for the export.
  ASSERT_EQ(filter.Texts.size(), 3u);
  EXPECT_EQ(filter.Texts[2], "Printed page 3 of 3");
  // Back at the origin for the preview afterwards.
  EXPECT_EQ(Prepared(0)->Left(), 0);

  // PageNumbers counts from 1 and the log from 0, so "1,3" gives pages 0 and 2. The range "2-9" is
  // cut off at the last page and gives 1 and 2.
  struct Case {
    const char* Name;
    const char* PageNumbers;
    bool CurPage;
    std::vector<String> Pages;
  } cases[] = {
      {"list", "1,3", false, {"0", "2"}},
      {"range", "2-9", false, {"1", "2"}},
      {"current page", "", true, {"1"}},
  };
  Preview->SetPageNo(2);
  for (const Case& c : cases) {
    // A new filter for each case, so its log holds that case's pages only.
    TRecordingFilter f(Form.get());
    f.ShowDialog = false;
    f.PageNumbers = c.PageNumbers;
    f.CurPage = c.CurPage;
    ASSERT_TRUE(Preview->ExportWith(&f)) << c.Name;
    EXPECT_EQ(PagesIn(f.Log), c.Pages) << c.Name;
  }
}

TEST_F(FormsFixture, ExportMarginsAndRepeatedHeadersAndFooters) {
  for (int i = 1; i <= 3; ++i) {
    TfrxReportPage* p = Template(i);
    p->LeftMargin = 10;
    p->RightMargin = 30;
    p->MirrorMargins = true;
  }
  // SetUp has already prepared the pages with the old margins, so they have to be built again from
  // the changed templates.
  ASSERT_TRUE(Report->PrepareReport());
  TRecordingFilter filter(Form.get());
  filter.ShowDialog = false;
  filter.SuppressPageHeadersFooters = true;
  ASSERT_TRUE(Report->PreviewPages()->Export(&filter));
  // Even pages (the second) take the right margin on the left.
  ASSERT_EQ(filter.Lefts.size(), 3u);
  // 3.77953 is 96 / 25.4, the pixels in a millimetre at 96 dpi. The left edge is thus 37.7953 for
  // a margin of 10 mm and 113.3859 for the mirrored 30 mm.
  EXPECT_NEAR(filter.Lefts[0], 10 * 3.77953, 1e-6);
  EXPECT_NEAR(filter.Lefts[1], 30 * 3.77953, 1e-6);
  EXPECT_NEAR(filter.Lefts[2], 10 * 3.77953, 1e-6);
  // The background fills the paper less the margins.
  EXPECT_NEAR(filter.Backgrounds[1].first, 30 * 3.77953, 1e-6);
  // Mirroring swaps the margins but not their sum: 210 - 40 = 170 mm, about 642.52 pixels.
  EXPECT_NEAR(filter.Backgrounds[1].second, (210 - 40) * 3.77953, 1e-6);
  // The header only on the first page, the footer only on the last.
  auto has = [&](const char* name) {
    return std::find(filter.Log.begin(), filter.Log.end(), String(name)) != filter.Log.end();
  };
  EXPECT_TRUE(has("Header1"));
  EXPECT_FALSE(has("Header2"));
  EXPECT_FALSE(has("Header3"));
  EXPECT_FALSE(has("Footer1"));
  EXPECT_FALSE(has("Footer2"));
  EXPECT_TRUE(has("Footer3"));
}

// Exporting the pages the preview keeps, printing them in two copies,
// exporting them again and saving them: each output shows the page count in
// every place and the copy's name, and the kept pages keep their texts (and
// a highlighted memo its own font and colour), so every later output reads
// them as they were prepared.
TEST_F(FormsFixture, OutputsLeaveThePreviewsPagesAsTheyWere) {
  for (int i = 1; i <= 3; ++i) {
    auto* memo = dynamic_cast<TfrxCustomMemoView*>(Report->FindObject("Memo" + IntToStr(i)));
    ASSERT_NE(memo, nullptr);
    // The count stands twice and the copy name once, so replacing just the first macro in the text
    // would be noticed.
    memo->SetTextUtf8("Printed page " + std::to_string(i) + " of [TotalPages#] ([TotalPages#]) [CopyName#]");
  }
  auto* highlighted = dynamic_cast<TfrxCustomMemoView*>(Report->FindObject("Memo2"));
  // A condition that is true for any data, so the highlight is in force on page 2's memo and its
  // colours differ from the memo's own.
  highlighted->Highlight()->SetCondition("1=1");
  highlighted->Highlight()->Font()->SetColor(clRed);
  highlighted->Highlight()->SetColor(clYellow);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  // The number in the variable's name is the copy number: copy 1 prints the first text for
  // [CopyName#], copy 2 the second.
  frxGlobalVariables()->SetVariables("CopyName1", Variant(String("正本")));
  frxGlobalVariables()->SetVariables("CopyName2", Variant(String("副本")));
  // The global variables outlive the test. Clearing them in a destructor also works when an ASSERT
  // leaves the test early.
  struct TClearGlobals {
    ~TClearGlobals() { frxGlobalVariables()->Clear(); }
  } clear;
  auto keptMemo = [&](int Index) {
    // The memo is looked up at each call and no pointer is kept, so a check sees what the preview
    // holds at that moment.
    return dynamic_cast<TfrxCustomMemoView*>(Prepared(Index)->FindObject("Memo" + IntToStr(Index + 1)));
  };
  // Taken before the first output, as the reference for all later checks. Read after an export,
  // they could already hold the highlight's colours.
  const TColor fontColor = keptMemo(1)->Font()->Color(), color = keptMemo(1)->Color();
  auto expectKeptAsPrepared = [&](const char* After) {
    // Adds the name of the step to a failure message, since the same checks run after several
    // outputs.
    SCOPED_TRACE(After);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(keptMemo(i)->TextUtf8(),
                "Printed page " + std::to_string(i + 1) + " of [TotalPages#] ([TotalPages#]) [CopyName#]");
    EXPECT_TRUE(keptMemo(1)->Highlight()->Active());
    EXPECT_EQ(keptMemo(1)->Font()->Color(), fontColor);
    EXPECT_EQ(keptMemo(1)->Color(), color);
  };
  auto exportPages = [&](const char* PageNumbers) {
    TRecordingFilter filter(Form.get());
    filter.ShowDialog = false;
    filter.PageNumbers = PageNumbers;
    EXPECT_TRUE(Preview->ExportWith(&filter));
    // Only page 2's memo is highlighted, and both page choices used here include page 2, so red
    // has to occur exactly once.
    EXPECT_EQ(std::count(filter.FontColors.begin(), filter.FontColors.end(), clRed), 1);
    return filter.Texts;
  };

  EXPECT_EQ(exportPages(""), (std::vector<String>{"Printed page 1 of 3 (3) 正本", "Printed page 2 of 3 (3) 正本",
                                                   "Printed page 3 of 3 (3) 正本"}));
  expectKeptAsPrepared("export");

  // With the dialog off, PrintPages takes the copies and collation from the report's options set
  // here.
  Report->PrintOptions()->ShowDialog = false;
  Report->PrintOptions()->Copies = 2;
  Report->PrintOptions()->Collate = true;
  const std::string title = printed_pdf::UniqueTitle("frx_export_then_print");
  Report->ReportOptions()->Name = title;
  ASSERT_TRUE(Preview->PrintPages());
  const std::string pdf = printed_pdf::WaitFor(title);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << title;
  const std::vector<std::string> sheets = printed_pdf::PageTexts(pdf);
  printed_pdf::Remove(pdf);
  ASSERT_EQ(sheets.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    // Three pages in two collated copies: sheet i = 4 is page 4 % 3 + 1 = 2 and, being past the
    // first three, carries the second copy's name.
    const std::string line = "Printed page " + std::to_string(i % 3 + 1) + " of 3 (3) " + (i < 3 ? "正本" : "副本");
    EXPECT_NE(sheets[i].find(line), std::string::npos) << sheets[i];
  }
  expectKeptAsPrepared("print");

  // The page is exported after printing in two copies, yet it shows the first copy's name again:
  // nothing is left over from the last copy.
  EXPECT_EQ(exportPages("2"), (std::vector<String>{"Printed page 2 of 3 (3) 正本"}));
  expectKeptAsPrepared("second export");

  // A page changed in the preview (page settings, a click changing it) is
  // written back from the kept page, and the file saved holds it as kept.
  Pages()->ModifyPage(1, Prepared(1));
  TMemoryStream saved;
  Pages()->SaveToStream(&saved);
  // Saving leaves the position at the end of the stream, so it has to go back to the start before
  // loading.
  saved.SetPosition(0);
  // The pages are loaded into a separate report, so what is compared comes from the stream and not
  // from the pages still in memory.
  TfrxReport other;
  auto* otherPages = static_cast<TfrxPreviewPages*>(other.PreviewPages());
  otherPages->LoadFromStream(&saved);
  ASSERT_EQ(otherPages->GetPageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    auto* memo = dynamic_cast<TfrxCustomMemoView*>(otherPages->GetPage(i)->FindObject("Memo" + IntToStr(i + 1)));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->TextUtf8(),
              "Printed page " + std::to_string(i + 1) + " of [TotalPages#] ([TotalPages#]) [CopyName#]");
  }
}

TEST_F(FormsFixture, ExportFailuresAndRefusals) {
  // An exception from the filter: false, its message in the report's errors
  // and shown through the report's error routine; the filter still finishes.
  Report->EngineOptions()->NewSilentMode = simMessageBoxes;
  {
    // The block ends the driver and the failing filter before the next case begins.
    FormDriver driver;
    TRecordingFilter filter(Form.get());
    filter.ShowDialog = false;
    filter.FailOn = "Memo2";
    EXPECT_FALSE(Preview->ExportWith(&filter));
    EXPECT_NE(Report->Errors()->Text().find("disk full"), String::npos);
    ASSERT_EQ(driver.Boxes.size(), 1u);
    // rfind with position 0 tests for a prefix: the box begins with this heading and a line break,
    // and the filter's message follows.
    EXPECT_EQ(driver.Boxes[0].rfind("发生下列的错误:\r\n", 0), 0u);
    EXPECT_NE(driver.Boxes[0].find("disk full"), String::npos);
    EXPECT_EQ(filter.Log.back(), "finish");
  }
  // The filter's dialog cancelled: nothing is exported.
  TRecordingFilter cancelled(Form.get());
  // ShowDialog is left at its default here, and the count of 1 below shows that the filter was
  // asked. The empty log shows that not even Start was called after the refusal.
  cancelled.DialogResult = mrCancel;
  EXPECT_FALSE(Preview->ExportWith(&cancelled));
  EXPECT_EQ(cancelled.Dialogs, 1);
  EXPECT_TRUE(cancelled.Log.empty());
  // Not a filter, or none.
  EXPECT_FALSE(Preview->ExportWith(Report.get()));
  EXPECT_FALSE(Preview->ExportWith(nullptr));
}

// Filters may already be registered when this runs, so the counts are compared with the number
// found at the start. A filter without an owner adds itself at the end, at index before, and
// leaves when destroyed. One with an owner is not listed.
TEST(frxExportFilterRegistry, FiltersWithoutOwnerRegisterUntilFreed) {
  const Integer before = frxExportFilterRegistry()->Count();
  {
    TRecordingFilter registered;
    TForm owner(nullptr);
    // Declared after its owner and so destroyed before it. In the reverse order the form would
    // delete a component that lives on the stack.
    TRecordingFilter owned(&owner);
    EXPECT_EQ(frxExportFilterRegistry()->Count(), before + 1);
    EXPECT_EQ(frxExportFilterRegistry()->Items(before)->Filter, &registered);
  }
  EXPECT_EQ(frxExportFilterRegistry()->Count(), before);
}

// ---------------------------------------------------------------------------
// Dialog-page window

TEST_F(FormsFixture, DialogPageWindowKeepsArrowsAndTabForItsControls) {
  auto* page = new TfrxDialogPage(Report.get());
  TfrxDialogForm* form = page->DialogForm();
  const LRESULT code = SendMessageW(form->Handle(), WM_GETDLGCODE, 0, 0);
  // The answer is masked because the window may set other dialog codes too. With these two bits
  // the dialog manager leaves the arrow keys and Tab to the window.
  EXPECT_EQ(code & (DLGC_WANTARROWS | DLGC_WANTTAB), DLGC_WANTARROWS | DLGC_WANTTAB);
  bool moved = false;
  form->OnMoveSizeEnd = [&](TObject*) { moved = true; };
  // Windows sends this message when the user finishes moving or sizing a window. Sent directly, it
  // is handled before the call returns, so moved can be checked on the next line.
  SendMessageW(form->Handle(), WM_EXITSIZEMOVE, 0, 0);
  EXPECT_TRUE(moved);
}
