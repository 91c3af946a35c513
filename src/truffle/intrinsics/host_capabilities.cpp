/*
 * Gives file failures a non-empty message and read chunks a length checked against their storage.
 */
#include "truffle/intrinsics/host_capabilities.hpp"

namespace vesk::truffle {

PlatformFileException::PlatformFileException(FileOperation operation, FileFailure failure, std::string path,
                                             std::string message, std::exception_ptr cause)
    : Failure(message.empty() ? std::string(name(failure)) : std::move(message), std::move(cause)),
      operation_(operation),
      failure_(failure),
      path_(std::move(path)) {}

PlatformRead PlatformRead::data(std::vector<std::uint8_t> storage, std::int32_t length) {
    // Zero is refused too, and testing below 1 first keeps negatives out of the unsigned cast; 10
    // bytes of storage accept lengths 1 to 10.
    if (length < 1 || static_cast<std::size_t>(length) > storage.size()) {
        throw base::ArgumentError(std::string("data length must be within its storage"));
    }
    return PlatformRead(std::move(storage), length);
}

}  // namespace vesk::truffle
