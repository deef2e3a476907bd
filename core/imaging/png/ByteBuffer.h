#pragma once
// The PNG reader's byte buffers (chunk data, row strips): pixel memory that
// grows only when asked, whose new bytes are left as the allocator gives
// them, so that nothing is touched before it is written, and whose large
// blocks go back to the system when freed.

#include "core/platform/Exceptions.h"
#include "core/platform/PixelMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

class TByteBuffer {
public:
    std::uint8_t* Data() { return FData.data(); }
    std::size_t Size() const { return FData.size(); }

    // Makes room for at least size bytes; a move to a larger block keeps the
    // first keep bytes (at most the present size). Running out of memory
    // raises EOutOfMemory "Out of memory" and leaves the buffer as it was.
    void Reserve(std::size_t size, std::size_t keep = 0)
    {
        if (size <= FData.size())
            return;
        try {
            TPixelBuffer data(size);
            if (keep > 0)
                std::memcpy(data.data(), FData.data(), keep);
            FData = std::move(data);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory(SOutOfMemory);
        }
    }

    void Release() { FData = TPixelBuffer(); }

private:
    TPixelBuffer FData;
};
