// The product window's picture page (kept apart from the grid code: the
// editor library's and the grid library's headers do not mix).
#include "uProductForm.h"

#include "ADODB.h"
#include "DB.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include <exception>
#include "Graphics.h"
#include "PictureFiles.h"
#include "cxImage.h"
#include "uDataForm.h"

void TProductForm::BindPicture() {
  BindComponent(this, "Image1", Image1);
  // Shown, not edited: the picture is the file's.
  Image1->Properties()->SetReadOnly(true);
}

void TProductForm::ds_ProductsDataChange(TObject*, TField* Field) {
  if (Field || !Image1) return;
  String no = d_Products->Active() && !d_Products->IsEmpty() ? d_Products->FieldByName("P_NO")->AsString() : String();
  bool found = false;
  String file = no.empty() ? String() : PictureFileName(no, &found);
  lbPictureError->SetVisible(false);
  lbPictureFile->SetVisible(false);
  Image1->SetVisible(true);
  // The previous product's picture goes first: a file that cannot be read
  // must not leave it on the page.
  Image1->Picture()->Assign(nullptr);
  Image1->Invalidate();
  if (file.empty()) return;
  if (!found) {
    // The user puts the pictures there: the page says under which name
    // (a number with characters a file name cannot hold is escaped).
    Image1->SetVisible(false);
    lbPictureFile->SetCaption("没有找到图片文件 \"" + file + "\"");
    lbPictureFile->SetVisible(true);
    return;
  }
  String error;
  try {
    // Decoded for the size the page shows it at.
    LoadPictureFile(Image1->Picture(), file, TSize(Image1->ClientWidth(), Image1->ClientHeight()));
  } catch (const Exception& e) {
    error = e.Message();
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (error.empty()) return;
  // A damaged file is named on the page, in place of the picture (the
  // label is no window and would lie under it); the product itself is
  // untouched.
  Image1->Picture()->Assign(nullptr);
  Image1->SetVisible(false);
  lbPictureError->SetCaption("无法读取图片文件 \"" + file + "\"：" + error);
  lbPictureError->SetVisible(true);
}

