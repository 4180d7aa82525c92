// Columns that show a document number (yyyymmdd and four digits) or a bar
// code (thirteen digits) are wide enough for the whole value in the font
// their grid draws it with: a number cut short reads as another number.
#include <algorithm>
#include <memory>
#include "AppFixture.h"
#include "DBGridEh.h"
#include "Graphics.h"
#include "SysUtils.h"
#include "uPriceListForm.h"
#include "uProductForm.h"
#include "uSaleForm.h"
#include "uSaleListForm.h"
#include "uSaleStatForm.h"

namespace {

// The widest text of `digits` digits in the font (digits need not all be
// equally wide).
Integer WidestNumber(TFont* font, size_t digits) {
  TBitmap bmp;
  bmp.SetSize(8, 8);
  bmp.Canvas()->Font()->Assign(font);
  Integer widest = 0;
  for (char d = '0'; d <= '9'; ++d) widest = std::max(widest, bmp.Canvas()->TextWidth(String(digits, d)));
  return widest;
}

// Checks every column of the form's grids that shows one of the numbers.
void CheckNumberColumns(TCustomForm* form) {
  form->Show();
  int checked = 0;
  for (Integer i = 0; i < form->ComponentCount(); ++i) {
    auto* grid = dynamic_cast<TDBGridEh*>(form->Components(i));
    if (!grid) continue;
    for (Integer c = 0; c < grid->Columns()->Count(); ++c) {
      TColumnEh* col = grid->Columns()->Item(c);
      String name = UpperCase(col->FieldName());
      size_t digits = name == "O_NO" || name == "PL_NO" ? 12 : name == "P_BARCODE" ? 13 : 0;
      if (!digits) continue;
      ++checked;
      // The grid draws a cell's text 2 pixels in from each side, and the
      // grid line takes one.
      EXPECT_GE(col->Width(), WidestNumber(col->Font(), digits) + 2 * 2 + 1)
          << form->ClassName() << "." << grid->Name() << " " << col->FieldName();
    }
  }
  EXPECT_GT(checked, 0) << form->ClassName();
}

}  // namespace

TEST_F(AppFixture, DocumentNumberAndBarCodeColumnsShowTheWholeValue) {
  LogIn("管理员");
  std::unique_ptr<TPriceListForm> quotations(TCustomForm::Create<TPriceListForm>(nullptr));
  CheckNumberColumns(quotations.get());
  std::unique_ptr<TProductForm> products(TCustomForm::Create<TProductForm>(nullptr));
  ProductForm = products.get();
  CheckNumberColumns(products.get());
  products.reset();
  ProductForm = nullptr;
  std::unique_ptr<TSaleForm> sales(TCustomForm::Create<TSaleForm>(nullptr));
  CheckNumberColumns(sales.get());
  std::unique_ptr<TSaleListForm> picker(TCustomForm::Create<TSaleListForm>(nullptr));
  CheckNumberColumns(picker.get());
  std::unique_ptr<TSaleStatForm> statistics(TCustomForm::Create<TSaleStatForm>(nullptr));
  CheckNumberColumns(statistics.get());
}
