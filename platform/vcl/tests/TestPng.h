// Writes what a test drew into a PNG in the build tree, for a person to look at.
#pragma once
#include <cstdint>
#include <string>
class TBitmap;
// Writes the bitmap as an RGB PNG to TOVANI_TEST_BINARY_DIR/name.png; returns the path.
std::string WriteTestPng(TBitmap* bitmap, const std::string& name);
// A PNG file of W x H pixels, all zero, in 8-bit samples of the colour type
// given: its image data deflate to about a thousandth of what they decode
// to, so a small file stands for a picture of any size.
std::string ZeroPng(uint32_t W, uint32_t H, char ColorType, uint32_t BytesPerPixel);
