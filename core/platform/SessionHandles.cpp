/*
 * Turns an errno into a raised EOSError, and gives THandle its moves: assignment closes its own
 * descriptor first, and Release hands one over without closing it.
 */
#include "core/platform/Session.h"

#include "core/platform/SysUtils.h"

#include <unistd.h>

void RaiseLastOSError(int error)
{
    throw EOSError(Format(SOSError, {std::int64_t{error}, SysErrorMessage(error)}));
}

THandle& THandle::operator=(THandle&& other) noexcept
{
    if (this != &other) {
        Close();
        FFd = other.Release();
    }
    return *this;
}

int THandle::Release()
{
    const int fd = FFd;
    FFd = -1;
    return fd;
}

void THandle::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}
