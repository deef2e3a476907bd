#pragma once
// The PNG reader's byte buffers (chunk data, row strips): a block that grows
// only when asked, whose new bytes are left as the allocator gives them, so
// that nothing is touched before it is written.

#include "core/platform/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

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
        std::unique_ptr<std::uint8_t[]> data;
        try {
            data = std::make_unique_for_overwrite<std::uint8_t[]>(size);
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
    std::unique_ptr<std::uint8_t[]> FData;
    std::size_t FSize = 0;
};
