// The fuzzers' mutator: libFuzzer's own mutation, then the CRC of every chunk
// set right again, so that a mutated chunk gets past the reader's CRC check
// and reaches the code behind it.

#include <zlib.h>

#include <cstddef>
#include <cstdint>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void PutBigEndian32(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Walks the chunks behind the 8 signature bytes as the reader would, by their
// lengths, and stores in each the CRC-32 of its type and data. The walk stops
// at a chunk that runs past the end, and at IEND: the reader reads nothing
// from there on, not even IEND's CRC, so those bytes stay as mutated (the row
// target takes its resize from the last bytes).
void RecomputeChunkCrcs(std::uint8_t* data, std::size_t size)
{
    std::size_t at = 8;
    while (at < size && size - at >= 12) {
        const std::uint32_t length = BigEndian32(data + at);
        if (length > size - at - 12)
            return;
        std::uint8_t* type = data + at + 4;
        if ((type[0] & ~0x20) == 'I' && (type[1] & ~0x20) == 'E' && (type[2] & ~0x20) == 'N' &&
            (type[3] & ~0x20) == 'D')
            return;
        PutBigEndian32(type + 4 + length, static_cast<std::uint32_t>(crc32(0, type, 4 + length)));
        at += std::size_t{12} + length;
    }
}

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int /*seed*/)
{
    size = LLVMFuzzerMutate(data, size, maxSize);
    RecomputeChunkCrcs(data, size);
    return size;
}
