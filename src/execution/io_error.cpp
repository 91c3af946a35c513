/*
 * Joins the caller's text and the message for an errno value into one IoError.
 */
#include "execution/io_error.hpp"

#include <system_error>

namespace vesk::execution {

IoError systemIoError(const std::string& what, int errorNumber) {
    return IoError(what + ": " + std::generic_category().message(errorNumber));
}

}  // namespace vesk::execution
