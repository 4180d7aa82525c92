#include "PictureFiles.h"

#include <exception>

#include "Graphics.h"
#include "Jpeg.h"
#include "SysUtils.h"

void LoadPictureFile(TPicture* Picture, const String& File, const TSize& ShownWithin) {
  Picture->LoadFromFile(File);
  TGraphic* graphic = Picture->Graphic();
  if (!graphic || graphic->Empty()) return;
  // A JPEG keeps its compressed data and is decoded when first drawn: a file
  // whose header is sound but whose picture data is damaged would only fail
  // in a paint. Other kinds of picture are drawn once off screen for the
  // same reason.
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(graphic)) {
    // The size it is drawn at: scaled, in proportion, to fill the room
    // (smaller pictures are enlarged). Data that cannot be decoded fails
    // at every scale alike, so the smallest is check enough.
    Integer w = 1, h = 1;
    const Integer W = jpeg->Width(), H = jpeg->Height();
    if (ShownWithin.cx > 0 && ShownWithin.cy > 0 && W > 0 && H > 0) {
      if (double(ShownWithin.cx) / ShownWithin.cy >= double(W) / H) {
        w = Integer(int64_t(ShownWithin.cy) * W / H);
        h = ShownWithin.cy;
      } else {
        w = ShownWithin.cx;
        h = Integer(int64_t(ShownWithin.cx) * H / W);
      }
    }
    jpeg->DrawNeeded(w, h);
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
