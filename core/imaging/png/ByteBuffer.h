#pragma once
// The PNG reader's byte buffers (chunk data, row strips): a block that grows
// only when asked, whose new bytes are left as the allocator gives them, so
// that nothing is touched before it is written. Its memory is the bitmaps'
// pixel memory, so a large block goes back to the system when it is freed.

#include "core/platform/Exceptions.h"
#include "core/platform/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

// Frees a block of pixel memory of Bytes bytes.
struct TPixelMemoryFree {
    std::size_t Bytes = 0;
    void operator()(std::uint8_t* data) const noexcept { FreePixelMemory(data, Bytes); }
};

class TByteBuffer {
public:
    std::uint8_t* Data() const { return FData.get(); }
    std::size_t Size() const { return FSize; }

    // Makes room for at least size bytes; a move to a larger block keeps the
    // first keep bytes (at most the present size). Running out of memory
    // raises EOutOfMemory "Out of memory" and leaves the buffer as it was.
    void Reserve(std::size_t size, std::size_t keep = 0)
    {
        if (size <= FSize)
            return;
        TBlock data;
        try {
            data = TBlock(static_cast<std::uint8_t*>(AllocatePixelMemory(size)), TPixelMemoryFree{size});
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory(SOutOfMemory);
        }
        if (keep > 0)
            std::memcpy(data.get(), FData.get(), keep);
        FData = std::move(data);
        FSize = size;
    }

    void Release()
    {
        FData.reset();
        FSize = 0;
    }

private:
    using TBlock = std::unique_ptr<std::uint8_t[], TPixelMemoryFree>;
    TBlock FData;
    std::size_t FSize = 0;
};
