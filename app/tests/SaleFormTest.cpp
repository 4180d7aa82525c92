// Sales orders over a real data.mdb: the order editor's lines, amounts and
// checks, saving header and lines in one transaction (also when the file
// is locked or the number was taken meanwhile), the sales list's query over
// a period and deleting an order with its lines.
#include <sqlite3.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include "ADODB.h"
#include "AppFixture.h"
#include "ComCtrls.h"
#include "DBGridEh.h"
#include "DateUtils.h"
#include "DialogAnswerer.h"
#include "Graphics.h"
#include "frxClass.h"
#include "frxPreviewForm.h"
#include "frxPreviewPages.h"
#include "Strings.h"
#include "Utf8.h"
#include "../../platform/vcl/tests/TestPng.h"
#include "SysUtils.h"
#include "dxdbtree.h"
#include "uPriceListEditForm.h"
#include "uProductForm.h"
#include "uSaleData.h"
#include "uSaleEditForm.h"
#include "uSaleForm.h"
#include "uSaleStatForm.h"
#include "DBLookupEh.h"
#include "StdCtrls.h"
#include "WorkClock_linux.h"

namespace {

class SaleFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    LogIn("管理员");
    Exec("insert into Customers (C_NO, C_Name) values ('C01', '上海贸易公司')");
    Exec("insert into Products (P_NO, P_Name, P_Unit, P_Color, P_Size, P_Price, P_GWeight, P_NWeight) values "
         "('P01', '茶杯', '个', '白', '10x10', 12.5, 1.5, 1.2), ('P02', '茶壶', '只', '青', '20x20', 0.3333, 2, 1.8)");
    CustomerId = StrToInt(Scalar("select C_ID from Customers"));
  }
  TSaleEditForm* NewEditor() {
    Editor.reset(TCustomForm::Create<TSaleEditForm>(nullptr));
    Editor->NewOrder();
    return Editor.get();
  }
  void AddLine(const char* productNo, double qty) {
    TDataSet* lines = Editor->d_Orders_d;
    lines->Append();
    lines->FieldByName("P_ID")->SetAsString(Scalar(String("select P_ID from Products where P_NO = '") + productNo + "'"));
    lines->FieldByName("OD_Qty")->SetAsFloat(qty);
    lines->Post();
  }
  void ChooseCustomer() {
    Editor->d_Orders->FieldByName("C_ID")->SetAsInteger(CustomerId);
  }
  String Today() { return FormatDateTime("yyyymmdd", Date()); }
  Integer CustomerId = 0;
  std::unique_ptr<TSaleEditForm> Editor;
};

// Holds the database's write lock from a second connection, as another
// program in the middle of a write would.
struct FileLock {
  explicit FileLock(const std::string& file) {
    sqlite3_open(file.c_str(), &Db);
    Held = sqlite3_exec(Db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~FileLock() {
    sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(Db);
  }
  sqlite3* Db = nullptr;
  bool Held = false;
};

// A PNG of what the form draws, in the build tree.
void SnapshotForm(TForm* form, const std::string& name) {
  form->SetBounds(0, 0, 900, 560);
  form->Show();
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  TBitmap bmp;
  bmp.SetSize(form->ClientWidth(), form->ClientHeight());
  form->PaintTo(bmp.Canvas(), 0, 0);
  WriteTestPng(&bmp, name);
}

}  // namespace

TEST_F(SaleFixture, NewOrderLinesAmountsAndSave) {
  NewEditor();
  TDataSet* head = Editor->d_Orders;
  EXPECT_EQ(head->State(), dsEdit);
  EXPECT_EQ(head->FieldByName("O_NO")->AsString(), Today() + "0001");
  EXPECT_EQ(head->FieldByName("O_ID")->AsInteger(), 1);
  EXPECT_EQ(Scalar("select AutoID from Keys where TableName = 'Orders'"), "2");
  EXPECT_FALSE(head->FieldByName("O_IsBack")->AsBoolean());
  EXPECT_TRUE(head->FieldByName("O_Enabled")->AsBoolean());
  EXPECT_EQ(head->FieldByName("O_OrderDate")->AsDateTime(), Date());

  // No line before a customer is chosen.
  {
    DialogAnswerer answer;
    EXPECT_THROW(Editor->d_Orders_d->Append(), EAbort);
    ASSERT_EQ(answer.Dialogs().size(), 1u);
    EXPECT_EQ(answer.Dialogs()[0].Text, "未选择客户.");
  }
  ChooseCustomer();
  AddLine("P01", 3);   // 12.5 x 3
  AddLine("P02", 3);   // 0.3333 x 3
  TDataSet* lines = Editor->d_Orders_d;
  EXPECT_EQ(lines->FieldByName("P_Name")->AsString(), "茶壶");   // the product's values copied in
  EXPECT_EQ(lines->FieldByName("P_Size")->AsString(), "20x20");
  EXPECT_EQ(lines->FieldByName("OD_JE")->AsCurrency(), Currency(0.9999));
  // The quantity of the first line changes: its amount follows.
  lines->First();
  lines->Edit();
  lines->FieldByName("OD_Qty")->SetAsFloat(4);
  lines->Post();
  EXPECT_EQ(lines->FieldByName("OD_JE")->AsCurrency(), Currency(50));

  // Line checks, in their order; the line stays in insert state.
  struct Case {
    const char* Product;
    double Price, Qty;
    const char* Message;
  } const cases[] = {{nullptr, 1, 1, "未选择产品."}, {"P01", 0, 1, "单价不正确."}, {"P01", 1, 0, "数量不正确."}};
  for (const Case& c : cases) {
    DialogAnswerer answer;
    lines->Append();
    if (c.Product) lines->FieldByName("P_ID")->SetAsString(Scalar(String("select P_ID from Products where P_NO = '") + c.Product + "'"));
    lines->FieldByName("OD_Price")->SetAsCurrency(Currency(c.Price));
    lines->FieldByName("OD_Qty")->SetAsFloat(c.Qty);
    EXPECT_THROW(lines->Post(), EAbort);
    EXPECT_EQ(lines->State(), dsInsert);
    ASSERT_EQ(answer.Dialogs().size(), 1u);
    EXPECT_EQ(answer.Dialogs()[0].Text, c.Message);
    lines->Cancel();
  }
  // Clearing the product clears its copies and the price, so the amount is 0.
  lines->Edit();
  lines->FieldByName("P_ID")->Clear();
  EXPECT_TRUE(lines->FieldByName("OD_Price")->IsNull());
  EXPECT_TRUE(lines->FieldByName("P_NO")->IsNull());
  EXPECT_EQ(lines->FieldByName("OD_JE")->AsCurrency(), Currency(0));
  lines->Cancel();

  Editor->Button1Click(nullptr);
  EXPECT_EQ(Editor->ModalResult(), mrOk);
  EXPECT_EQ(Scalar("select O_NO || '|' || O_JE || '|' || C_ID || '|' || U_ID || '|' || O_IsBack from Orders"),
            Today() + "0001|50.9999|" + IntToStr(CustomerId) + "|1|0");
  EXPECT_EQ(Scalar("select group_concat(P_NO || ':' || OD_Price || 'x' || OD_Qty || '=' || OD_JE, ' ') from "
                   "(select * from Orders_d where O_ID = 1 order by P_NO)"),
            "P01:12.5x4.0=50 P02:0.3333x3.0=0.9999");

  // The next order of the day gets the next number.
  NewEditor();
  EXPECT_EQ(Editor->d_Orders->FieldByName("O_NO")->AsString(), Today() + "0002");
}

// The price of a line is a number: its editor's typing window shows it at
// the right, as the field's alignment asks, and types it from the left while
// focused.
TEST_F(SaleFixture, PriceFieldShowsItsNumberRightAligned) {
  NewEditor();
  ChooseCustomer();
  AddLine("P01", 3);
  TWinControl* price = Editor->FPrice;
  ASSERT_NE(price, nullptr);
  Editor->Show();
  Editor->FBeiZhu->SetFocus();
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  auto typingStyle = [&] {
    HWND inner = GetWindow(price->Handle(), GW_CHILD);
    return inner ? GetWindowLongW(inner, GWL_STYLE) & (ES_LEFT | ES_CENTER | ES_RIGHT) : -1;
  };
  auto text = [&] {
    char16_t buf[64] = {};
    GetWindowTextW(price->Handle(), reinterpret_cast<LPWSTR>(buf), 64);
    return std::u16string(buf);
  };
  EXPECT_NE(text().find(u"12.5"), std::u16string::npos);   // a currency text
  EXPECT_EQ(typingStyle(), ES_RIGHT) << "the number stands at the right";
  price->SetFocus();
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  EXPECT_EQ(typingStyle(), ES_LEFT) << "typed from the left while focused";
  EXPECT_NE(text().find(u"12.5"), std::u16string::npos);
  Editor->FBeiZhu->SetFocus();
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  EXPECT_EQ(typingStyle(), ES_RIGHT);
  Editor->Hide();
}

TEST_F(SaleFixture, SaveWithoutCustomerWritesNothing) {
  NewEditor();
  DialogAnswerer answer;
  Editor->Button1Click(nullptr);
  ASSERT_EQ(answer.Dialogs().size(), 1u);
  EXPECT_EQ(answer.Dialogs()[0].Text, "未指定客户.");
  EXPECT_EQ(Scalar("select count(*) from Orders"), "0");
  EXPECT_NE(Editor->ModalResult(), mrOk);
}

// A save that fails (another program holds the file's write lock) writes
// neither header nor lines; the editor keeps all of it and a second save
// after the lock is gone writes everything once.
TEST_F(SaleFixture, FailedSaveKeepsEverythingForTheNextTry) {
  NewEditor();
  ChooseCustomer();
  AddLine("P01", 2);
  AddLine("P02", 1);
  {
    FileLock lock(Dir.File("data.mdb"));
    ASSERT_TRUE(lock.Held);
    EXPECT_THROW(Editor->Button1Click(nullptr), EDatabaseError);
  }
  EXPECT_NE(Editor->ModalResult(), mrOk);
  EXPECT_EQ(Scalar("select count(*) from Orders"), "0");
  EXPECT_EQ(Scalar("select count(*) from Orders_d"), "0");
  EXPECT_EQ(Editor->d_Orders_d->PendingCount(), 2);
  EXPECT_EQ(Editor->d_Orders->PendingCount(), 1);
  Editor->Button1Click(nullptr);
  EXPECT_EQ(Editor->ModalResult(), mrOk);
  EXPECT_EQ(Scalar("select count(*) || ' ' || sum(O_JE) from Orders"), "1 25.3333");
  EXPECT_EQ(Scalar("select count(*) from Orders_d"), "2");
}

// Two programs on one file handed out the same number: the second save is
// refused by the unique index, the order gets the next free number, and
// saving again succeeds.
TEST_F(SaleFixture, NumberTakenMeanwhileIsRenewed) {
  NewEditor();
  ChooseCustomer();
  AddLine("P01", 1);
  String mine = Editor->d_Orders->FieldByName("O_NO")->AsString();
  Exec("insert into Orders (O_ID, O_NO, C_ID) values (99, '" + mine + "', " + IntToStr(CustomerId) + ")");
  try {
    Editor->Button1Click(nullptr);
    ADD_FAILURE() << "saved with a taken number";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(String(e.Message()).find(Today() + "0002"), String::npos) << e.Message();
  }
  EXPECT_EQ(Scalar("select count(*) from Orders_d"), "0");
  EXPECT_EQ(Editor->d_Orders->FieldByName("O_NO")->AsString(), Today() + "0002");
  Editor->Button1Click(nullptr);
  EXPECT_EQ(Scalar("select O_NO from Orders where O_ID = 1"), Today() + "0002");
  EXPECT_EQ(Scalar("select count(*) from Orders_d where O_ID = 1"), "1");
}

// Order ids come from Keys and are kept as long integers: the last one is
// given to an order, and the next new order says that the ids ran out, in
// the user's words, instead of taking one that wraps to a negative id (or,
// past SQLite's largest integer, repeats and fails as a duplicate showing
// the program's SQL).
TEST_F(SaleFixture, OrderIdsThatRunOutAreSaidInsteadOfWrapping) {
  Exec("update Keys set AutoID = 2147483647 where TableName = 'Orders'");
  NewEditor();
  ChooseCustomer();
  AddLine("P01", 1);
  Editor->Button1Click(nullptr);
  ASSERT_EQ(Editor->ModalResult(), mrOk);
  EXPECT_EQ(Scalar("select O_ID from Orders"), "2147483647");
  // What Keys holds is said as it is: a counter past the last id, the
  // last id in use with the counter behind it, a counter that is no number.
  struct Case {
    const char* Counter;
    std::vector<const char*> Said;
    const char* Unsaid;
  } const cases[] = {
      {"2147483648",
       {"数据表 Orders 的编号已经用完：Keys 中它的计数 AutoID 是 2147483648，", "新的销售单得不到编号"},
       "损坏"},
      {"9223372036854775807", {"已经用完：Keys 中它的计数 AutoID 是 9223372036854775807，"}, "损坏"},
      {"5", {"数据表 Orders 的编号已经用完：其中已有编号 2147483647，", "Keys 中它的计数 AutoID 是 5）"}, "2147483648"},
      {"'12abc'",
       {"数据表 Orders 的编号计数已经损坏：Keys 中它的计数 AutoID 是\"12abc\"，不是一个编号", "改为 2147483648。"},
       "已经用完"},
  };
  for (const Case& c : cases) {
    // (As a tool writes it: a text stays a text.)
    FileLock tool(Dir.File("data.mdb"));
    ASSERT_EQ(sqlite3_exec(tool.Db, (std::string("update Keys set AutoID = ") + c.Counter +
                                     " where TableName = 'Orders'; commit").c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    try {
      NewEditor();
      ADD_FAILURE() << "a new order past the last id: " << Editor->d_Orders->FieldByName("O_ID")->AsString();
    } catch (const EDatabaseError& e) {
      const String m = e.Message();
      for (const char* said : c.Said) EXPECT_NE(m.find(said), String::npos) << m;
      for (const char* unsaid : {"SQL", c.Unsaid}) EXPECT_EQ(m.find(unsaid), String::npos) << m;
      EXPECT_EQ(m.substr(m.size() - 3), "。") << m;
    }
  }
  EXPECT_EQ(Scalar("select count(*) from Orders"), "1");
}

// A new order while another copy of the program holds the file's write
// lock is refused as every other write then is: in Chinese, naming the file.
TEST_F(SaleFixture, ANewOrderUnderAnotherCopysWriteLockIsSaidInChinese) {
  {
    FileLock lock(Dir.File("data.mdb"));
    ASSERT_TRUE(lock.Held);
    try {
      NewEditor();
      ADD_FAILURE() << "an id was taken under another program's write lock";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find("data.mdb' 正被其他用户锁定，请稍后再试"), String::npos) << e.Message();
      EXPECT_EQ(e.Message().find("locked"), String::npos) << e.Message();
    }
  }
  NewEditor();
  EXPECT_EQ(Editor->d_Orders->FieldByName("O_ID")->AsInteger(), 1);
}

TEST_F(SaleFixture, EditingAnOrderChangesItsLinesAndTotal) {
  NewEditor();
  ChooseCustomer();
  AddLine("P01", 1);
  AddLine("P02", 3);
  Editor->Button1Click(nullptr);
  Editor.reset(TCustomForm::Create<TSaleEditForm>(nullptr));
  Editor->EditOrder(Variant(1));
  EXPECT_EQ(Editor->d_Orders_d->RecordCount(), 2);
  Editor->d_Orders_d->First();   // P01 first (read in insert order)
  Editor->d_Orders_d->Delete();
  Editor->d_Orders->FieldByName("O_IsBack")->SetAsBoolean(true);   // now a return
  Editor->Button1Click(nullptr);
  EXPECT_EQ(Scalar("select O_JE || ' ' || O_IsBack from Orders"), "0.9999 1");
  EXPECT_EQ(Scalar("select group_concat(P_NO) from Orders_d"), "P02");
}

namespace {
// What the thread takes while the program runs its own loop: the messages
// by kind, counted by a hook on the thread's queue.
struct TTakenMessages {
  static inline TTakenMessages* Current = nullptr;
  HHOOK Hook = nullptr;
  HWND Pointed = nullptr;   // the window whose pointer moves are counted in Moves
  int Blinks = 0, Others = 0, Moves = 0;
  UINT_PTR Guard = 0;
  std::map<UINT, int> Kinds;
  TTakenMessages() {
    Current = this;
    Hook = SetWindowsHookExW(WH_GETMESSAGE, &Taken, nullptr, GetCurrentThreadId());
  }
  ~TTakenMessages() {
    UnhookWindowsHookEx(Hook);
    Current = nullptr;
  }
  static LRESULT CALLBACK Taken(int Code, WPARAM WParam, LPARAM LParam) {
    const MSG& m = *reinterpret_cast<const MSG*>(LParam);
    if (Code == HC_ACTION && WParam == PM_REMOVE && Current) {
      TTakenMessages& t = *Current;
      if (m.message == WM_MOUSEMOVE && (m.hwnd == t.Pointed || IsChild(t.Pointed, m.hwnd))) ++t.Moves;
      // (The system's own timers: 0xFFFF the caret's blink.)
      if (m.message == 0x0118 && m.wParam == 0xFFFF) ++t.Blinks;
      else if (m.message != 0x0118 && m.message != WM_PAINT && !(m.message == WM_TIMER && m.wParam == t.Guard))
        ++t.Others, ++t.Kinds[m.message];
    }
    return CallNextHookEx(nullptr, Code, WParam, LParam);
  }
};

double ThreadSeconds() {
  FILETIME created, ended, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto seconds = [](const FILETIME& t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
  return seconds(kernel) + seconds(user);
}
}  // namespace

// The order editor at rest with a line in edit, the keyboard and the
// pointer on 备注: over four blinks of the caret (the program's own clock
// while nobody types) the program takes no message of its own and uses next
// to no processor time, as its own loop runs.
TEST_F(SaleFixture, AnOrderLineAtRestUnderThePointerCostsNothing) {
  NewEditor();
  ChooseCustomer();
  Editor->Show();
  TDataSet* lines = Editor->d_Orders_d;
  lines->Append();
  lines->FieldByName("P_ID")->SetAsString(Scalar("select P_ID from Products where P_NO = 'P01'"));
  Editor->FBeiZhu->SetFocus();
  TTakenMessages taken;
  // The pointer moved onto 备注, and the move taken there.
  taken.Pointed = Editor->FBeiZhu->Handle();
  const TPoint middle = Editor->FBeiZhu->ClientToScreen(TPoint(Editor->FBeiZhu->Width() / 2, 10));
  SetCursorPos(middle.X, middle.Y);
  // (A bound for a state that never comes, not a pace.)
  for (TWorkClock clock; taken.Moves == 0 && clock.Within(30);) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    Application->ProcessMessages();
  }
  ASSERT_GT(taken.Moves, 0) << "备注 took no move of the pointer onto it";
  ASSERT_EQ(lines->State(), dsInsert);

  // At rest, the program's own loop: from the caret's first blink to its
  // fifth. (A timer of the test's own wakes the loop now and then, so that
  // the bound is looked at even where nothing else comes.)
  taken.Guard = SetTimer(nullptr, 0, 1000, nullptr);
  taken.Blinks = 0;
  double from = 0;
  int othersFrom = 0;
  for (TWorkClock clock; taken.Blinks < 5 && clock.Within(60);) {
    Application->HandleMessage();
    if (taken.Blinks >= 1 && from == 0) from = ThreadSeconds(), othersFrom = taken.Others, taken.Kinds.clear();
  }
  const double used = ThreadSeconds() - from;
  KillTimer(nullptr, taken.Guard);
  ASSERT_EQ(taken.Blinks, 5) << "the caret did not blink";
  String kinds;
  for (const auto& [msg, n] : taken.Kinds) kinds += " 0x" + IntToHex(Integer(msg), 4) + ":" + IntToStr(n);
  EXPECT_LE(taken.Others - othersFrom, 4) << "messages taken at rest (kind:count):" << kinds;
  EXPECT_LT(used, 0.05) << "processor time over four blinks of the caret at rest";
  std::printf("at rest over four blinks of the caret: %d messages, %.3f s of processor time\n",
              taken.Others - othersFrom, used);
  lines->Cancel();
}

// 打印 with no order in the list (before the first 查询) previews the printed
// order all the same: one page with empty header fields and no lines, and no
// message. Closing the preview loses nothing: the stored order and its line,
// and the list with its query, stay as they were.
TEST_F(SaleFixture, PrintWithNoOrderListedPreviewsAnEmptyPage) {
  NewEditor();
  ChooseCustomer();
  AddLine("P01", 3);
  Editor->Button1Click(nullptr);
  const String stored = "select O_NO || ' ' || O_JE || ' ' || (select group_concat(P_NO || ' ' || OD_Qty) from Orders_d) "
                        "from Orders";
  const String before = Scalar(stored);
  ASSERT_NE(before, "");

  std::unique_ptr<TSaleForm> form(TCustomForm::Create<TSaleForm>(nullptr));
  ASSERT_TRUE(form->d_Orders->IsEmpty());
  const String query = form->d_Orders->CommandText();
  // The page the preview shows, read while it is on the screen; then the
  // preview is closed as the user closes it.
  // (The preview comes on the screen first and its pages are built a
  // moment later, on the report's timer: they are read once built. A build
  // that fails closes the preview.)
  std::vector<String> texts;
  Integer pageCount = -1;
  bool built = false;
  form->frxReport1->OnEndDoc = [&](TObject*) { built = true; };
  TIdleEvent idle = Application->OnIdle;
  Application->OnIdle = [&](TObject*, bool& Done) {
    for (Integer i = 0; i < Screen->FormCount(); ++i) {
      auto* preview = dynamic_cast<TfrxPreviewForm*>(Screen->Forms(i));
      if (!preview || !preview->Visible() || !built || pageCount >= 0) continue;
      TfrxCustomPreviewPages* pages = form->frxReport1->PreviewPages();
      pageCount = pages->GetPageCount();
      if (pageCount > 0) {
        TList* all = pages->GetPage(0)->AllObjects();
        for (Integer j = 0; j < all->Count(); ++j)
          if (auto* c = static_cast<TfrxComponent*>(all->Items(j)); c->Is<TfrxCustomMemoView>()) {
            String t = Utf16ToUtf8(static_cast<TfrxCustomMemoView*>(c)->Text());
            while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
            texts.push_back(t);
          }
      }
      preview->Close();
      Done = false;   // the preview's loop goes on at once to see it closed
    }
  };
  std::vector<DialogAnswerer::Seen> seen;
  {
    DialogAnswerer answer(IDOK);
    form->ToolButton7Click(nullptr);
    seen = answer.Dialogs();
  }
  Application->OnIdle = idle;
  EXPECT_TRUE(seen.empty()) << seen.front().Text;   // no message
  ASSERT_EQ(pageCount, 1);
  auto has = [&](const String& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  for (const char* header : {"客户：", "单号：", "日期：", "地址：", "电话：", "传真："}) EXPECT_TRUE(has(header)) << header;
  EXPECT_TRUE(has("编号"));
  EXPECT_TRUE(has("合计"));
  EXPECT_FALSE(has("P01"));
  EXPECT_FALSE(has("茶杯"));

  EXPECT_EQ(Scalar(stored), before);
  EXPECT_TRUE(form->d_Orders->Active());
  EXPECT_TRUE(form->d_Orders->IsEmpty());
  EXPECT_EQ(form->d_Orders->CommandText(), query);
  // The list still lists the order once asked.
  form->Button1Click(nullptr);
  EXPECT_EQ(form->d_Orders->RecordCount(), 1);
}

TEST_F(SaleFixture, ListQueriesAPeriodAndDeletesOrdersWithTheirLines) {
  // Orders on three days; the machine's short date format plays no part.
  TDateTime day = EncodeDate(2026, 3, 10);
  for (int i = 0; i < 3; ++i)
    Exec(Format("insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_JE) values (%d, '2026031%d0001', '%s', %d, 1, %d)",
                {i + 1, i, DateTimeToISO(day + i), CustomerId, 10 * (i + 1)}));
  Exec("insert into Orders_d (O_ID, P_ID, OD_Qty) values (2, 1, 1), (2, 2, 1), (3, 1, 1)");
  TFormatSettings saved = FormatSettings();
  FormatSettings().ShortDateFormat = "dd/mm/yy";
  FormatSettings().DateSeparator = '/';
  std::unique_ptr<TSaleForm> form(TCustomForm::Create<TSaleForm>(nullptr));
  EXPECT_TRUE(form->d_Orders->IsEmpty());   // nothing before the first "查询"
  EXPECT_EQ(form->dt1->Date(), Date() - 30);
  form->dt1->SetDate(day + 1);
  form->dt2->SetDate(day + 1);
  form->Button1Click(nullptr);
  FormatSettings() = saved;
  ASSERT_EQ(form->d_Orders->RecordCount(), 1);   // the whole day dt2, not the next
  EXPECT_EQ(form->d_Orders->FieldByName("C_Name")->AsString(), "上海贸易公司");
  EXPECT_EQ(form->d_Orders_d->RecordCount(), 2);
  form->dt1->SetChecked(false);
  form->dt2->SetChecked(false);
  form->Button1Click(nullptr);
  EXPECT_EQ(form->d_Orders->RecordCount(), 3);
  SnapshotForm(form.get(), "sales_list_window");

  form->d_Orders->Locate("O_ID", Variant(2), {});
  {
    DialogAnswerer answer(IDCANCEL);
    form->ToolButton5Click(nullptr);
  }
  EXPECT_EQ(Scalar("select count(*) from Orders"), "3");
  {
    DialogAnswerer answer(IDOK);
    form->ToolButton5Click(nullptr);
    ASSERT_EQ(answer.Dialogs().size(), 1u);
    EXPECT_EQ(answer.Dialogs()[0].Text, "确定要删除记录吗？");
  }
  EXPECT_EQ(form->d_Orders->RecordCount(), 2);
  EXPECT_EQ(Scalar("select group_concat(O_ID) from Orders"), "1,3");
  EXPECT_EQ(Scalar("select group_concat(O_ID) from Orders_d"), "3");
  EXPECT_EQ(PeriodCondition("x", false, 0, false, 0), "");
}

// Orders whose date in the file is no date (a number of days past
// 9999-12-31, a text, binary data) are listed with the date shown as
// invalid, never as some date; the list draws and sorts them.
TEST_F(SaleFixture, OrdersDatedOutsideTheCalendarAreListedAsInvalid) {
  Application->OnException = [](TObject*, Exception* e) { ADD_FAILURE() << e->Message(); };
  Exec(Format("insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_JE) values (1, 'N1', 99999999, %d, 1, 1), "
              "(2, 'N2', 'no date', %d, 1, 2), (3, 'N3', x'00ff', %d, 1, 3), (4, 'N4', '2026-03-10 00:00:00', %d, 1, 4)",
              {CustomerId, CustomerId, CustomerId, CustomerId}));
  std::unique_ptr<TSaleForm> form(TCustomForm::Create<TSaleForm>(nullptr));
  form->dt1->SetChecked(false);
  form->dt2->SetChecked(false);
  form->Button1Click(nullptr);
  TColumnEh* date = nullptr;
  for (Integer c = 0; c < form->DBGridEh1->Columns()->Count(); ++c)
    if (form->DBGridEh1->Columns()->Item(c)->FieldName() == "O_OrderDate") date = form->DBGridEh1->Columns()->Item(c);
  ASSERT_NE(date, nullptr);
  auto shown = [&] {
    std::vector<String> out;
    TDataSet* d = form->d_Orders;
    for (d->First(); !d->Eof(); d->Next()) out.push_back(d->FieldByName("O_NO")->AsString() + " " + date->DisplayText());
    return out;
  };
  EXPECT_EQ(shown(), (std::vector<String>{"N1 (无效日期)", "N2 (无效日期)", "N3 (无效日期)", "N4 2026-03-10"}));
  form->d_Orders->SetSort("O_OrderDate DESC");
  EXPECT_EQ(shown().back(), "N4 2026-03-10");
  SnapshotForm(form.get(), "sales_list_invalid_dates");
  form.reset();

  // The order opened in the editor shows it too, and an order saved with a
  // new line keeps the date as the file had it.
  Editor.reset(TCustomForm::Create<TSaleEditForm>(nullptr));
  Editor->EditOrder(Variant(1));
  Editor->Show();
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  EXPECT_EQ(Editor->d_Orders->FieldByName("O_OrderDate")->DisplayText(), "(无效日期)");
  char16_t shownDate[64] = {};
  GetWindowTextW(Editor->cxDBDateEdit1->Handle(), reinterpret_cast<LPWSTR>(shownDate), 64);
  EXPECT_EQ(Utf16ToUtf8(shownDate), "(无效日期)");
  AddLine("P01", 2);
  Editor->Button1Click(nullptr);
  EXPECT_EQ(Editor->ModalResult(), mrOk);
  EXPECT_EQ(Scalar("select typeof(O_OrderDate) || ' ' || O_OrderDate || ' ' || O_JE from Orders where O_ID = 1"),
            "integer 99999999 25");
  Application->OnException = nullptr;
}

// The statistics over a period, a customer and a kind: "正常" and "退货"
// partition "全部", the footer holds the sum of the listed orders in
// the money format.
TEST_F(SaleFixture, StatisticsPartitionOrdersByKindAndCustomer) {
  Exec("insert into Customers (C_NO, C_Name) values ('C02', '北京商行')");
  Integer other = CustomerId + 1;
  TDateTime day = EncodeDate(2026, 5, 20);
  struct Row {
    int Id, Day, Customer;
    bool Back;
    double Amount;
  } const rows[] = {{1, 0, 0, false, 100}, {2, 0, 0, true, -30}, {3, 1, 1, false, 12.5}, {4, 2, 0, false, 7}};
  for (const Row& r : rows)
    Exec(Format("insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_JE) values (%d, 'N%d', '%s', %d, 1, %d, %s)",
                {r.Id, r.Id, DateTimeToISO(day + r.Day), r.Customer ? other : CustomerId, r.Back ? 1 : 0,
                 FloatToStr(r.Amount)}));
  std::unique_ptr<TSaleStatForm> form(TCustomForm::Create<TSaleStatForm>(nullptr));
  form->Show();
  EXPECT_TRUE(form->d_Orders->IsEmpty());
  EXPECT_EQ(form->dt1->Date(), Date() - 31);
  EXPECT_EQ(form->cb2->Text(), "全部");   // the form file's selection
  form->dt1->SetDate(day);
  form->dt2->SetDate(day + 1);
  auto run = [&](int kind, const Variant& who) {
    form->cb2->SetItemIndex(kind);
    form->customer->SetKeyValue(who);
    form->Button1Click(nullptr);
    String ids;
    for (form->d_Orders->First(); !form->d_Orders->Eof(); form->d_Orders->Next())
      ids += form->d_Orders->FieldByName("O_ID")->AsString();
    return ids + " " + form->DBGridEh1->GetFooterValue(0, form->DBGridEh1->Columns()->Item(5));
  };
  EXPECT_EQ(run(0, Variant::Null()), "123 ￥82.50");
  EXPECT_EQ(run(1, Variant::Null()), "13 ￥112.50");
  EXPECT_EQ(run(2, Variant::Null()), "2 -￥30.00");
  EXPECT_EQ(run(0, Variant(other)), "3 ￥12.50");
  EXPECT_EQ(run(1, Variant(CustomerId)), "1 ￥100.00");
  form->dt1->SetChecked(false);
  form->dt2->SetChecked(false);
  EXPECT_EQ(run(0, Variant::Null()), "1234 ￥89.50");
  SnapshotForm(form.get(), "sales_statistics");
}

// Amounts a database tool left as texts that say no amount ('12abc', '',
// '￥12.50'): every window opens on them and lists them as invalid, with
// the footer's total unknown. Where such an amount is computed with (a line
// takes the product's price, a line is kept with its price, an order's
// total is taken from its lines) the user is told in the editor's words
// (the product's number, the order's number and the line) and the rest of
// the work goes on: the line's price is left empty for the user to type.
TEST_F(SaleFixture, AmountsThatAreNoAmountOpenEveryWindowAndAreRefusedWhereComputed) {
  Application->OnException = [](TObject*, Exception* e) { ADD_FAILURE() << e->Message(); };
  Exec("update Products set P_Price = '12abc' where P_NO = 'P02'");
  Exec(Format("insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_JE) values (1, 'N1', '2026-03-10 00:00:00', "
              "%d, 1, '￥12.50'), (2, 'N2', '2026-03-11 00:00:00', %d, 1, 5)",
              {CustomerId, CustomerId}));
  Exec("insert into Orders_d (O_ID, P_ID, OD_Price, OD_Qty, OD_JE) values (1, 1, 12.5, 1, ''), (2, 1, 5, 1, 5)");
  Exec("update Keys set AutoID = 3 where TableName = 'Orders'");
  const String p02 = Scalar("select P_ID from Products where P_NO = 'P02'");
  auto expectRefused = [](const std::function<void()>& work, const String& message) {
    try {
      work();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  };
  const String noPrice = "产品 P02 的单价保存的值\"12abc\"不是有效的金额，这一行没有填入单价，请输入单价。";

  // The order editor: a line of P02 gets no price, and the user is told
  // once the input is handled; one of P01 is saved.
  auto toldOnce = [&](const TLaterNotice& notice) {
    EXPECT_EQ(notice.Pending(), noPrice);
    DialogAnswerer answer;
    Application->ProcessMessages();
    ASSERT_EQ(answer.Dialogs().size(), 1u);
    EXPECT_EQ(answer.Dialogs()[0].Text, noPrice);
    EXPECT_EQ(notice.Pending(), "");
  };
  NewEditor();
  Editor->Show();
  ChooseCustomer();
  TDataSet* lines = Editor->d_Orders_d;
  lines->Append();
  lines->FieldByName("P_ID")->SetAsString(p02);
  EXPECT_TRUE(lines->FieldByName("OD_Price")->IsNull());
  EXPECT_EQ(lines->FieldByName("P_NO")->AsString(), "P02");
  toldOnce(Editor->Notice);
  lines->Cancel();
  AddLine("P01", 2);
  Editor->Button1Click(nullptr);
  EXPECT_EQ(Editor->ModalResult(), mrOk);
  const String saved = Editor->d_Orders->FieldByName("O_ID")->AsString();
  EXPECT_EQ(Scalar("select O_JE from Orders where O_ID = " + saved), "25");

  // The quotation editor alike.
  std::unique_ptr<TPriceListEditForm> quotation(TCustomForm::Create<TPriceListEditForm>(nullptr));
  quotation->NewPriceList();
  quotation->Show();
  quotation->d_PriceList->Edit();
  quotation->d_PriceList->FieldByName("C_ID")->SetAsInteger(CustomerId);
  quotation->Button3Click(nullptr);
  quotation->d_PriceList_d->FieldByName("P_ID")->SetAsString(p02);
  EXPECT_TRUE(quotation->d_PriceList_d->FieldByName("PLD_Price")->IsNull());
  toldOnce(quotation->Notice);
  quotation.reset();

  // The class's product list shows the price as invalid.
  Exec("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '茶具', 0)");
  Exec("update Products set CLS_ID = 1");
  std::unique_ptr<TProductForm> products(TCustomForm::Create<TProductForm>(nullptr));
  ProductForm = products.get();
  products->Show();
  products->tvClasses->DBNodes()->FindNodeByKey(Variant(1))->SetSelected(true);
  EXPECT_EQ(products->d_Products->RecordCount(), 2);
  ASSERT_TRUE(products->d_Products->Locate("P_NO", Variant(String("P02")), {}));
  EXPECT_EQ(products->d_Products->FieldByName("P_Price")->DisplayText(), "(无效金额)");
  products.reset();
  ProductForm = nullptr;

  // The sales list and the statistics list the order, its total invalid.
  std::unique_ptr<TSaleForm> sales(TCustomForm::Create<TSaleForm>(nullptr));
  sales->Show();
  sales->dt1->SetChecked(false);
  sales->dt2->SetChecked(false);
  sales->Button1Click(nullptr);
  EXPECT_EQ(sales->d_Orders->RecordCount(), 3);
  ASSERT_TRUE(sales->d_Orders->Locate("O_ID", Variant(1), {}));
  EXPECT_EQ(sales->d_Orders->FieldByName("O_JE")->DisplayText(), "(无效金额)");
  TColumnEh* total = nullptr;
  for (Integer c = 0; c < sales->DBGridEh1->Columns()->Count(); ++c)
    if (sales->DBGridEh1->Columns()->Item(c)->FieldName() == "O_JE") total = sales->DBGridEh1->Columns()->Item(c);
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(sales->DBGridEh1->GetFooterValue(0, total), "(无效金额)");
  SnapshotForm(sales.get(), "sales_list_invalid_amounts");
  sales.reset();
  std::unique_ptr<TSaleStatForm> statistics(TCustomForm::Create<TSaleStatForm>(nullptr));
  statistics->Show();
  statistics->dt1->SetChecked(false);
  statistics->dt2->SetChecked(false);
  statistics->Button1Click(nullptr);
  EXPECT_EQ(statistics->d_Orders->RecordCount(), 3);
  EXPECT_EQ(statistics->DBGridEh1->GetFooterValue(0, statistics->DBGridEh1->Columns()->Item(5)), "(无效金额)");
  statistics.reset();

  // Order 1 in the editor: its total cannot be taken from a line whose
  // amount is none (the footer shows it so); once the line's quantity is
  // typed again it can.
  Editor.reset(TCustomForm::Create<TSaleEditForm>(nullptr));
  Editor->EditOrder(Variant(1));
  Editor->Show();
  EXPECT_EQ(Editor->DBGridEh1->GetFooterValue(0, Editor->DBGridEh1->Columns()->Item(9)), "(无效金额)");
  expectRefused([&] { Editor->Button1Click(nullptr); },
                "单号 N1 的第 1 行明细的金额保存的值\"\"不是有效的金额，算不出合计金额。请重新输入这一行的数量，金额会重新算出。");
  EXPECT_EQ(Scalar("select O_JE || '' from Orders where O_ID = 1"), "￥12.50");
  lines = Editor->d_Orders_d;
  lines->Edit();
  lines->FieldByName("OD_Qty")->SetAsFloat(2);
  lines->Post();
  EXPECT_EQ(Editor->DBGridEh1->GetFooterValue(0, Editor->DBGridEh1->Columns()->Item(9)), "￥25.00");
  Editor->Button1Click(nullptr);
  EXPECT_EQ(Editor->ModalResult(), mrOk);
  EXPECT_EQ(Scalar("select O_JE || ' ' || (select OD_JE from Orders_d where O_ID = 1) from Orders where O_ID = 1"),
            "25 25");

  // Order 2's line price is no amount: the quantity typed again gives no
  // amount, and the line is not kept with that price. Its price is cleared
  // for the user to type; undoing the change keeps what the file holds.
  Exec("update Orders_d set OD_Price = '12abc', P_NO = 'P01' where O_ID = 2");
  Editor.reset(TCustomForm::Create<TSaleEditForm>(nullptr));
  Editor->EditOrder(Variant(2));
  lines = Editor->d_Orders_d;
  lines->Edit();
  lines->FieldByName("OD_Qty")->SetAsFloat(3);
  EXPECT_TRUE(lines->FieldByName("OD_JE")->IsNull());
  {
    DialogAnswerer answer;
    EXPECT_THROW(lines->Post(), EAbort);
    ASSERT_EQ(answer.Dialogs().size(), 1u);
    EXPECT_EQ(answer.Dialogs()[0].Text,
              "单号 N2 的第 1 行明细（产品 P01）的单价保存的值\"12abc\"不是有效的金额，请输入单价。");
  }
  EXPECT_EQ(lines->State(), dsEdit);
  EXPECT_TRUE(lines->FieldByName("OD_Price")->IsNull());
  lines->Cancel();
  EXPECT_EQ(lines->FieldByName("OD_Price")->DisplayText(), "(无效金额)");
  lines->Edit();
  lines->FieldByName("OD_Price")->SetAsCurrency(Currency(4));
  lines->FieldByName("OD_Qty")->SetAsFloat(3);
  lines->Post();
  Editor->Button1Click(nullptr);
  EXPECT_EQ(Editor->ModalResult(), mrOk);
  EXPECT_EQ(Scalar("select O_JE || ' ' || (select OD_Price || 'x' || OD_Qty || '=' || OD_JE from Orders_d where O_ID = 2) "
                   "from Orders where O_ID = 2"),
            "12 4x3.0=12");
  Application->OnException = nullptr;
}
