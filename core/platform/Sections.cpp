/*
 * Shared-memory sections as sealed anonymous memory files. CreateSection makes a file of the given
 * size and seals it so that no holder can shrink or grow it. TSectionView maps such a file, shared
 * so that writes reach every mapping, and refuses any file whose size could still shrink or is
 * smaller than asked.
 */
#include "core/platform/Session.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

THandle CreateSection(std::size_t size)
{
    // Sealing must be allowed when the file is made; it cannot be added later.
    THandle section(::memfd_create("quillon-section", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!section)
        RaiseLastOSError(errno);
    // The new bytes read as zero.
    if (::ftruncate(section.Get(), static_cast<off_t>(size)) != 0)
        RaiseLastOSError(errno);
    // The size seals come after ftruncate, which they would otherwise refuse; F_SEAL_SEAL then
    // stops anyone from changing the seals.
    if (::fcntl(section.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        RaiseLastOSError(errno);
    return section;
}

TSectionView::TSectionView(const THandle& section, std::size_t size, bool writable)
{
    // Reading a mapped page past the file's end raises SIGBUS: only a
    // section that cannot shrink, and holds Size bytes, is mapped.
    struct stat info {};
    const int seals = ::fcntl(section.Get(), F_GET_SEALS);
    // Every refusal here raises EINVAL rather than the error of the call that failed; a size of 0
    // is refused because it cannot be mapped.
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || ::fstat(section.Get(), &info) != 0 || size == 0 ||
        static_cast<std::uint64_t>(info.st_size) < size)
        RaiseLastOSError(EINVAL);
    void* view = ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                        section.Get(), 0);
    if (view == MAP_FAILED)
        RaiseLastOSError(errno);
    FData = static_cast<unsigned char*>(view);
    FSize = size;
}

// Only the view is unmapped; the view does not keep the section handle, so closing it is left to
// its owner.
TSectionView::~TSectionView()
{
    ::munmap(FData, FSize);
}
