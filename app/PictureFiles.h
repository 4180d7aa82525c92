// Product pictures as the program reads them: a file is a picture only when
// it can be loaded and decoded, not merely when its header looks right.
#pragma once
#include "System.h"
#include "Types.h"

class TPicture;

// Loads File into Picture and decodes it at once, so that damaged picture
// data fails here, with the reader's error, rather than later in a paint.
// A JPEG shown scaled to fit within ShownWithin (a page showing it whole) is
// decoded at the size it is drawn, and keeps that for its paint; without a
// size it is decoded as small as it can be, as a check only.
void LoadPictureFile(TPicture* Picture, const String& File, const TSize& ShownWithin = TSize());
// Empty when File is a picture the program can show; otherwise why not.
String PictureFileProblem(const String& File);
