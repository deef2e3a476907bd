#include "core/platform/PixelMemory.h"

#include <sys/mman.h>

namespace {
// A buffer from one huge page on is mapped on its own, aligned to 2 MiB and
// asked for huge pages, and unmapped when freed. Through malloc, freed
// buffers would stay in the heap (glibc raises its mapping threshold to the
// size of each mapped block it frees, up to 32 MiB, and takes later blocks
// up to that size from the heap), and a long run would keep the largest it
// ever held. Huge pages, because touching a new image page by page is what
// costs most when one is made (thousands of page faults for a photo): in
// small pages a conversion of a 1080p or 12 MP photo takes about twice the
// processor time. A buffer written from its start onward is resident at
// most one huge page ahead of its data.
// Smaller buffers come from the heap, where a row's buffers reuse those of
// the rows before it: mapping them too saved 1.5 MiB over a run of photos
// and cost 6 to 16 % more processor time a row in page faults.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Up to this size a buffer of scattered writes keeps its huge pages: all of
// it resident ahead of its data is no more than the conversion of an
// ordinary photo holds anyway (a 12 MP image in 32 bits is 48 MB), and in
// small pages such an image takes 1.6 to 1.9 times the processor time.
constexpr std::size_t kMostScatteredInHugePages = std::size_t{64} << 20;
std::size_t HugeRounded(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
} // namespace

void* AllocatePixelMemory(std::size_t bytes)
{
    if (bytes < kHugePage)
        return ::operator new(bytes);
    // Mapped one huge page more than needed, then trimmed to a 2 MiB boundary.
    const std::size_t size = HugeRounded(bytes);
    void* const mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* const start = static_cast<std::uint8_t*>(mapped);
    const std::size_t lead = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
    if (lead > 0)
        ::munmap(start, lead);
    ::munmap(start + lead + size, kHugePage - lead);
    ::madvise(start + lead, size, MADV_HUGEPAGE); // only advice: no huge pages is fine too
    return start + lead;
}

void AdviseScatteredWrites(void* memory, std::size_t bytes) noexcept
{
    // Also where the system puts every large mapping in huge pages unasked.
    if (bytes > kMostScatteredInHugePages)
        ::madvise(memory, HugeRounded(bytes), MADV_NOHUGEPAGE);
}

void FreePixelMemory(void* memory, std::size_t bytes) noexcept
{
    if (bytes < kHugePage)
        ::operator delete(memory);
    else
        ::munmap(memory, HugeRounded(bytes));
}
