#pragma once
// Pixel memory, and the memory of the other large buffers a conversion row
// makes and frees (TPixelBuffer): from 2 MiB on each buffer is mapped on its
// own, in huge pages where the system gives them, and unmapped when freed,
// so that its memory goes back to the system at once and a run's peak stays
// that of its largest row.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

void* AllocatePixelMemory(std::size_t bytes);
void FreePixelMemory(void* memory, std::size_t bytes) noexcept;
// Tells of a buffer of AllocatePixelMemory, not yet written, that its first
// writes are spread over all of it rather than running on from its start.
// One byte written in a huge page makes all of it resident, so a large such
// buffer is kept in small pages: its memory then follows its data.
void AdviseScatteredWrites(void* memory, std::size_t bytes) noexcept;

template <typename T>
struct TPixelAllocator {
    using value_type = T;
    TPixelAllocator() = default;
    template <typename U>
    TPixelAllocator(const TPixelAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixelMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreePixelMemory(p, n * sizeof(T)); }
    // New elements are not initialised (a new image is filled once, with
    // its colour): resize(n) leaves them as allocated, resize(n, 0) zeroes.
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U>
    friend bool operator==(const TPixelAllocator&, const TPixelAllocator<U>&) noexcept { return true; }
};
using TPixelBuffer = std::vector<std::uint8_t, TPixelAllocator<std::uint8_t>>;
