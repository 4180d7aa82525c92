// Product pictures as the program reads them: a file is a picture only when
// it can be loaded and decoded, not merely when its header looks right.
#pragma once
#include "System.h"

class TPicture;

// Loads File into Picture and decodes it at once, so that damaged picture
// data fails here, with the reader's error, rather than later in a paint.
void LoadPictureFile(TPicture* Picture, const String& File);
// Empty when File is a picture the program can show; otherwise why not.
String PictureFileProblem(const String& File);
