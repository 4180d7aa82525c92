// The one nesting bound of the program's XML readers (report files and the
// script engine's XML). Both readers and everything that later walks their
// trees (loaders, copies, writers, destructors) recurse once per level, so a
// deeper tree is refused with this message instead of risking the stack.
// Real files are a handful of levels deep.
#pragma once

constexpr int MaxXMLElementDepth = 1000;
inline constexpr char SXMLNestedTooDeeply[] = "Invalid file format: elements nested too deeply";
