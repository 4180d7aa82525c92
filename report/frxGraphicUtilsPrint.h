// Report text on a PostScript printer, written as the program's own
// PostScript (frxGraphicUtilsPrint.cpp). Used by the text drawing of
// frxGraphicUtils.cpp only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "SysUtils.h"

namespace frx_print_text {

// The font a run is drawn in, as the text drawing made it for the printer.
struct TRunFont {
  HFONT Font;               // selected on the printer's context
  const String* Face;
  Byte Charset;
  Byte Style;               // bold 1, italic 2, underline 4, strike-out 8
  Integer EmHeight;         // device pixels
  Integer Ascent;           // device pixels
  Integer Angle;            // degrees, counter-clockwise
};

// A part of a run that starts at a point of its own: glyphs [From, To).
struct TRunPiece {
  size_t From, To;
  Integer X, Y;
};

// Draws Count glyphs (Glyphs[k] shows Chars[k]) on the printer's context DC
// at the pieces' points (the top left of their first character cell), in
// Color, clipped to Clip when it is given; each glyph advances by
// Advances[k] device pixels when Advances is given, by the font's own width
// otherwise. A glyph 0xFFFF is one the face lacks: it is taken from the
// program's print font, as the system's text output takes it from another
// font. The text is kept for Flush. False, with nothing kept, when the
// context or the font is not one this writer serves or a character is in
// neither face (the caller then draws the run by the system's text output).
bool Add(HDC DC, const TRunFont& Font, COLORREF Color, const WORD* Glyphs, const char32_t* Chars, size_t Count,
         const TRunPiece* Pieces, size_t PieceCount, const INT* Advances, const RECT* Clip);

// Writes the text kept for DC to the job, in the order it was added.
void Flush(HDC DC);

// Whether DC is the context of a page this writer serves (a PostScript
// printer's page that has begun).
bool Serves(HDC DC);

}  // namespace frx_print_text
