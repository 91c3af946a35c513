#include "truffle/intrinsics/host_capabilities.hpp"

namespace vesk::truffle {

std::string_view name(FileWriteMode mode) noexcept {
    switch (mode) {
        case FileWriteMode::CREATE_NEW: return "CREATE_NEW";
        case FileWriteMode::REPLACE: return "REPLACE";
        case FileWriteMode::APPEND: return "APPEND";
    }
    return "";
}

std::string_view name(FileOperation operation) noexcept {
    switch (operation) {
        case FileOperation::OPEN_READ: return "OPEN_READ";
        case FileOperation::OPEN_WRITE: return "OPEN_WRITE";
        case FileOperation::READ: return "READ";
        case FileOperation::WRITE: return "WRITE";
        case FileOperation::FLUSH: return "FLUSH";
        case FileOperation::SYNC: return "SYNC";
        case FileOperation::CLOSE: return "CLOSE";
    }
    return "";
}

std::string_view name(FileFailure failure) noexcept {
    switch (failure) {
        case FileFailure::INVALID_PATH: return "INVALID_PATH";
        case FileFailure::NOT_FOUND: return "NOT_FOUND";
        case FileFailure::PERMISSION_DENIED: return "PERMISSION_DENIED";
        case FileFailure::ALREADY_EXISTS: return "ALREADY_EXISTS";
        case FileFailure::CLOSED: return "CLOSED";
        case FileFailure::IO: return "IO";
    }
    return "";
}

PlatformFileException::PlatformFileException(FileOperation operation, FileFailure failure, std::string path,
                                             std::string message, std::exception_ptr cause)
    : Failure(message.empty() ? std::string(name(failure)) : std::move(message), std::move(cause)),
      operation_(operation),
      failure_(failure),
      path_(std::move(path)) {}

PlatformRead PlatformRead::data(std::vector<std::uint8_t> storage, std::int32_t length) {
    if (length < 1 || static_cast<std::size_t>(length) > storage.size()) {
        throw base::ArgumentError(std::string("data length must be within its storage"));
    }
    return PlatformRead(std::move(storage), length);
}

}  // namespace vesk::truffle
