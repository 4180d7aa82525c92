// libjpeg behind plain functions, for comparing our picture paths with it.
#pragma once
#include <cstdint>
#include <vector>

// A Width x Height JPEG of printing inks (CMYK, or YCCK), stored inverted
// with Adobe's marker as photo editors write them, in the scans of
// libjpeg's simple progression when Progressive; the inks are noise over a
// ramp, as in a photograph.
bool LibjpegEncodeInks(int Width, int Height, bool Ycck, bool Progressive, std::vector<uint8_t>& Out);
// A Width x Height colour photograph as a phone stores it (YCbCr, quality
// 90, colours sampled at half the size): light in slow waves over the
// frame, and grain in every pixel.
bool LibjpegEncodePhoto(int Width, int Height, std::vector<uint8_t>& Out);
// Decodes a JPEG file in memory as libjpeg's own tools do by default
// (accurate integer transform, fancy upsampling, the file's own colour
// space: four bytes a pixel for inks), one row at a time into Row.
bool LibjpegDecode(const std::vector<uint8_t>& File, std::vector<uint8_t>& Row, int& Width, int& Height);
// Decodes a JPEG file at 1/ScaleDenom of its size (1, 2, 4 or 8) as
// libjpeg's own tools do (the file read through stdio as it is decoded),
// keeping the picture's rows in Pixels (three bytes a pixel): what a
// program showing the file at that scale does.
bool LibjpegDecodeFile(const char* Path, int ScaleDenom, std::vector<uint8_t>& Pixels, int& Width, int& Height);
