// Searchable text on PostScript printers for fonts whose glyphs carry no
// PostScript names.
//
// Wine's PostScript driver names every glyph it prints after the font's
// glyph-name table, fetching the whole table for each glyph. The program's
// CJK font therefore has no glyph names (a short table), and the driver
// names its glyphs "g" and the glyph number in hexadecimal. A PDF made from
// such a job (a PDF printer queue) would then have text that cannot be
// searched or copied. So, for such fonts, the pages also carry the standard
// GlyphNames2Unicode map in the font's FontInfo: a PostScript procedure at
// the top of each page adds the page's map to every font defined on it,
// and before a text run its glyphs not yet in the map are added. Printers
// ignore the map; PDF makers read it. The printer classes announce their
// pages; the canvas and the report's text drawing name the glyphs of what
// they write.
#pragma once

#include <cstddef>
#include <string>

// A new page has begun on the printer's device context. The first page of a
// job also keeps a free room inside the process heap until the job ends, for
// the font tables the PostScript driver copies per glyph (PrintedGlyphs.cpp).
void PrinterPageStarted(void* DC);
// The job on the device context has ended.
void PrinterJobEnded(void* DC);
// Before Text (Count UTF-16 units) is written on DC with its selected font:
// for a printing PostScript device and a font without glyph names, the
// characters of the glyphs not yet named on the page are written to the job.
void NamePrintedGlyphs(void* DC, const char16_t* Text, size_t Count);
// The same for text written by glyph numbers: Glyphs[k] is the glyph of the
// character Chars[k] (which may lie beyond the BMP); a missing glyph (0) is
// named the replacement character.
void NamePrintedGlyphIndices(void* DC, const unsigned short* Glyphs, const char32_t* Chars, size_t Count);

// Whether text written on DC in its selected font prints nothing: on a
// page being printed, a font of height 0. (GDI takes that height for the
// font's default size, but the PostScript driver scales the font to
// nothing, and the printer's interpreter then ends the job at that text.)
bool PrintsNoText(void* DC);

// The document name a job on DC is started under, for the title Title
// (UTF-8). The PostScript driver writes the name into the job's title
// comment in the system's ANSI code page, which a PDF maker reads as
// Latin-1; on a PostScript printer a title beyond ASCII is therefore sent
// as its UTF-16 characters (with their byte-order mark) in the escapes of
// a PostScript string, the form a PDF maker takes for a Unicode title. The
// driver keeps 128 bytes of a title: a longer one is cut at a character.
std::u16string PrintedDocumentName(void* DC, const std::string& Title);
