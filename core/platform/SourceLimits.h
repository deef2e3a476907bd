#pragma once
// What a source file may cost the program, for every reader of the picture
// loader. The rule: no source makes the program touch more memory or time
// than its image data can fill, about a thousand bytes per byte of coded
// data plus a few MB, whatever its header claims. A reader refuses what its
// header or its structure shows to cost more before it spends the memory or
// the time, and what it touches follows what has arrived. Above 2^28 pixels
// a picture is refused in the header pass by the loader's bound
// (TPicture::CheckPictureSize). The PNG reader's own limits are in its
// PngLimits.h; the JPEG reader's follow.

#include <cstdint>

// A JPEG file in several scans (progressive, or one scan per component) is
// held as the coefficients of the whole picture, 128 bytes a block, until
// its last scan. The first scan of a component codes each of its blocks in
// at least one bit, so a file of fewer bytes than its blocks divided by
// this is cut short: it is refused before that memory is asked for, which
// keeps it to 1024 bytes of coefficients per byte of data.
inline constexpr std::int64_t kJpegBlocksPerByte = 8;

// Each scan is a pass over every block of its components whatever its size:
// an end-of-band run of a few bytes stands for thousands of blocks, and a
// file of thousands of such scans would keep the program busy for minutes.
// So the count is bounded. Real encoders write about ten scans (libjpeg's
// simple progression ten for colour and six for grey, a sequential file in
// several scans one per component, optimised progressions a dozen or so);
// 100 leaves ten times that for scripts of one's own, and keeps a load to
// at most 100 passes over coefficients that its data must have filled:
// about 800 block visits per byte of data.
inline constexpr int kMaxJpegScans = 100;
