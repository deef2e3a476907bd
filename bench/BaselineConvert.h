#pragma once
// The conversion benchmarks' baseline: a PNG file decoded by libpng to 8-bit
// RGB and written by libjpeg-turbo with the settings the program uses
// (float DCT, quality 90).

#include <filesystem>
#include <string>

void BaselineConvert(const std::string& in, const std::filesystem::path& out);
