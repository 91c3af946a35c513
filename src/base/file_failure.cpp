/*
 * Maps a failed call's errno to a failure kind by a fixed, stateless switch.
 */
#include "base/file_failure.hpp"

#include <cerrno>

namespace vesk::base {

FileFailureKind fileFailureKind(int errorNumber) noexcept {
    switch (errorNumber) {
        case ENOENT:
        // A path prefix that is not a directory means the target cannot exist either.
        case ENOTDIR:
            return FileFailureKind::NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileFailureKind::PERMISSION_DENIED;
        case EEXIST:
            return FileFailureKind::ALREADY_EXISTS;
        case EBADF:
            return FileFailureKind::CLOSED;
        case ENAMETOOLONG:
        case ELOOP:
        case EINVAL:
            return FileFailureKind::INVALID_PATH;
        // Unlisted numbers, even 0, become IO.
        default:
            return FileFailureKind::IO;
    }
}

}  // namespace vesk::base
