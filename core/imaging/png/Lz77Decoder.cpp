#include "core/imaging/png/Lz77Decoder.h"

namespace {
constexpr const char* SLZ77Error = "LZ77 decompression error.";
}

void RaiseDecoderError(const std::string& msg)
{
    throw EVyGraexGCm(msg);
}

TLZ77Decoder::TLZ77Decoder(int flushMode, bool resetEach) : FFlush(flushMode), FResetEach(resetEach) {}

TLZ77Decoder::~TLZ77Decoder()
{
    // A stream that was started but never finished still frees zlib's state.
    if (FZStream.state)
        inflateEnd(&FZStream);
}

void TLZ77Decoder::StartDecoding()
{
    if (inflateInit(&FZStream) < 0)
        RaiseDecoderError(SLZ77Error);
}

void TLZ77Decoder::FinishDecoding()
{
    if (inflateEnd(&FZStream) < 0)
        RaiseDecoderError(SLZ77Error);
}

void TLZ77Decoder::Decode(const std::uint8_t*& source, std::uint8_t*& dest, std::int32_t sourceSize,
                          std::int32_t destSize)
{
    FZStream.avail_in = static_cast<uInt>(sourceSize);
    if (FResetEach)
        FLastResult = inflateReset(&FZStream);
    if (FLastResult != Z_OK)
        return;
    FZStream.next_in = const_cast<Bytef*>(source);
    FZStream.next_out = dest;
    FZStream.avail_out = static_cast<uInt>(destSize);
    FLastResult = inflate(&FZStream, FFlush);
    source = FZStream.next_in;
    dest = FZStream.next_out;
    // The buffers are the caller's only for this call: the stream keeps no
    // pointer into them, only the counts of what was left.
    FZStream.next_in = nullptr;
    FZStream.next_out = nullptr;
}
