#pragma once
// The inflate stream of the PNG reader: zlib's inflate behind the small
// decompressor interface that image readers use.

#include "core/platform/Exceptions.h"

#include <cstdint>
#include <zlib.h>

QUILLON_EXCEPTION_CLASS(EVyGraexGCm, Exception);

// Raises EVyGraexGCm with msg.
[[noreturn]] void RaiseDecoderError(const std::string& msg);

// Abstract base of the decompressors. Decode and Encode take the source and
// target positions by reference and advance them past what they consumed
// and produced; the start and finish operations do nothing by default.
class TDecoder {
public:
    virtual ~TDecoder() = default;
    virtual void Decode(const std::uint8_t*& source, std::uint8_t*& dest, std::int32_t sourceSize,
                        std::int32_t destSize) = 0;
    virtual void FinishDecoding() {}
    virtual void StartDecoding() {}
    virtual void Encode(const std::uint8_t*& source, std::uint8_t*& dest, std::int32_t sourceSize,
                        std::int32_t destSize) = 0;
    virtual void StartEncoding() {}
    virtual void FinishEncoding() {}
};

// Decompresses zlib-format deflate data (15-bit window, zlib header and
// Adler-32 trailer, both verified by zlib).
class TLZ77Decoder : public TDecoder {
public:
    // flushMode is handed to every inflate call; resetEach starts a new
    // zlib stream at every Decode call.
    TLZ77Decoder(int flushMode, bool resetEach);
    ~TLZ77Decoder() override;
    TLZ77Decoder(const TLZ77Decoder&) = delete;
    TLZ77Decoder& operator=(const TLZ77Decoder&) = delete;

    // Once inflate has reported the stream's end or an error, Decode only
    // records its input's size and returns (unless resetEach is set). The
    // stream holds no pointer into source or dest after the call.
    void Decode(const std::uint8_t*& source, std::uint8_t*& dest, std::int32_t sourceSize,
                std::int32_t destSize) override;
    // inflateInit / inflateEnd; a negative result raises EVyGraexGCm
    // "LZ77 decompression error.".
    void StartDecoding() override;
    void FinishDecoding() override;
    void Encode(const std::uint8_t*&, std::uint8_t*&, std::int32_t, std::int32_t) override {}

    // zlib's avail_in and avail_out.
    std::int32_t InputLeft() const { return static_cast<std::int32_t>(FZStream.avail_in); }
    std::int32_t OutputLeft() const { return static_cast<std::int32_t>(FZStream.avail_out); }
    // The last inflate (or reset) result: 0 going on, 1 stream end, negative an error.
    int LastResult() const { return FLastResult; }

private:
    z_stream FZStream{};
    int FLastResult = 0;
    int FFlush;
    bool FResetEach;
};
