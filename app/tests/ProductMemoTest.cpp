// 备注 of the product window at the longest value the program stores.
#include <memory>
#include <string>
#include <vector>
#include "ADODB.h"
#include "SysUtils.h"
#include "AppFixture.h"
#include "Clipbrd.h"
#include "DBCtrls.h"
#include "SqliteBound.h"
#include "Utf8.h"
#include "dxdbtree.h"
#include "uProductForm.h"

namespace {

struct ProductMemoFixture : AppFixture {
  std::unique_ptr<TProductForm> Form;
  std::vector<String> Shown;
  void SetUp() override {
    AppFixture::SetUp();
    if (HasFatalFailure()) return;
    Application->OnException = [this](TObject*, Exception* e) { Shown.push_back(e->Message()); };
    LogIn("管理员");
    Exec("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '服装', 0)");
    Exec("insert into Products (CLS_ID, P_NO, P_Name, P_Cost, P_Memo) values (1, 'A1', '衬衫', 0, '旧备注')");
  }
  void TearDown() override {
    Form.reset();
    Application->OnException = nullptr;
    AppFixture::TearDown();
  }
};

void Pump() {
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();
}

}  // namespace

// A paste that makes the note exactly the longest value is taken and
// stored; a paste past it, and a character typed at it, are refused in
// words, the note as it was.
TEST_F(ProductMemoFixture, TheLongestValueIsReachedThroughTheMemoAndSaidInWords) {
  Form.reset(TCustomForm::Create<TProductForm>(nullptr));
  ProductForm = Form.get();
  Form->Show();
  Form->tvClasses->DBNodes()->FindNodeByKey(Variant(1))->SetSelected(true);
  auto* memo = dynamic_cast<TDBMemo*>(Form->FindComponent("DBMemo1"));
  ASSERT_NE(memo, nullptr);
  ASSERT_EQ(memo->Text(), "旧备注");
  const int64_t longest = AcceptedValueLength();
  // Chinese characters of three bytes, and letters for the rest.
  const String exact = Utf16ToUtf8(std::u16string(size_t(longest / 3), u'货') + std::u16string(size_t(longest % 3), u'a'));
  ASSERT_EQ(int64_t(exact.size()), longest);
  memo->SetFocus();
  Pump();
  const HWND h = memo->Handle();
  SendMessageW(h, EM_SETSEL, 0, -1);
  Clipboard()->SetAsText(exact + "b");
  SendMessageW(h, WM_CHAR, 0x16, 1);   // Ctrl+V
  Pump();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find("备注太长，不能粘贴"), String::npos) << Shown[0];
  EXPECT_NE(Shown[0].find("本程序保存的一个值最长 " + IntToStr(Integer(longest >> 20)) + " MB"), String::npos) << Shown[0];
  EXPECT_EQ(memo->Text(), "旧备注");
  EXPECT_EQ(Form->d_Products->State(), dsBrowse);

  Clipboard()->SetAsText(exact);
  SendMessageW(h, WM_CHAR, 0x16, 1);
  Pump();
  EXPECT_EQ(Shown.size(), 1u);
  SendMessageW(h, WM_CHAR, u'x', 1);
  Pump();
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_NE(Shown[1].find("备注已到本程序保存的一个值的最长长度"), String::npos) << Shown[1];
  Form->d_Products->Post();
  EXPECT_EQ(int64_t(Scalar("select P_Memo from Products where P_NO = 'A1'").size()), longest);
  EXPECT_EQ(Shown.size(), 2u) << Shown.back();
}
