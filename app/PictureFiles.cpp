#include "PictureFiles.h"

#include <exception>

#include "Graphics.h"
#include "Jpeg.h"
#include "SysUtils.h"

void LoadPictureFile(TPicture* Picture, const String& File) {
  Picture->LoadFromFile(File);
  TGraphic* graphic = Picture->Graphic();
  if (!graphic || graphic->Empty()) return;
  // A JPEG keeps its compressed data and is decoded when first drawn: a file
  // whose header is sound but whose picture data is damaged would only fail
  // in a paint. Other kinds of picture are drawn once off screen for the
  // same reason.
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(graphic)) {
    jpeg->DIBNeeded();
    return;
  }
  TBitmap probe;
  probe.SetSize(1, 1);
  probe.Canvas()->StretchDraw(TRect(0, 0, 1, 1), graphic);
}

String PictureFileProblem(const String& File) {
  try {
    TPicture picture;
    LoadPictureFile(&picture, File);
    if (!picture.Graphic() || picture.Graphic()->Empty()) return "文件中没有图片";
    return String();
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  }
}
