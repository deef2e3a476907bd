#pragma once
// What the PNG reader refuses before it allocates anything, and why. A
// file's header alone could otherwise make the reader ask for gigabytes and
// spend seconds filling them before the first row shows that the data is
// missing.
//
// These limits serve the rule of every source, which SourceLimits.h in
// core/platform states: no source makes the program touch more memory or
// time than its image data can fill. For PNG that is about 1032 bytes per
// byte of compressed data, deflate's best ratio, plus a few MB. So the
// IDAT data is counted before anything is made (other chunks fill no row),
// the bitmap is made without writing a pixel, and the row buffers grow with
// the inflated bytes; what a load touches follows what has arrived. (The
// first passes of an Adam7 image write a few pixels into whole bitmap rows:
// up to 8 times the memory and time their bytes would fill.)

#include <cstdint>

// The PNG standard limits chunk lengths and image sizes to 2^31 - 1, which
// also keeps every size this reader computes from them within 64 bits. A
// larger value is no valid header: the format message.
inline constexpr std::uint32_t kMaxPngValue = 0x7FFFFFFF;

// A row's bytes are counted in 32 bits, as the bitmap's are: a row of more
// than 2^31 - 1 bytes (16-bit RGBA, 2^28 pixels wide) is refused with the
// format message before the bitmap is made.
inline constexpr std::int64_t kMaxRowBytes = 0x7FFFFFFF;

// Deflate's best ratio is 1032 bytes out for one byte in (a 258-byte match
// in 2 bits). Image data whose filtered rows would need more than that from
// the bytes of the IDAT run, plus a small margin for the edges of the
// stream's blocks, is certainly cut short, before the bitmap is made: the
// compression error of a truncated stream, or the read error when the file
// ends inside the run.
inline constexpr std::int64_t kDeflateBestRatio = 1032;
inline constexpr std::int64_t kDeflateMarginBytes = 4096;
