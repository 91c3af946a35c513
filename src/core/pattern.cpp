/*
 * Holds the one shared wildcard pattern, built on the first call to instance().
 */
#include "core/pattern.hpp"

namespace vesk::core {

const std::shared_ptr<const CorePattern::Wildcard>& CorePattern::Wildcard::instance() {
    static const std::shared_ptr<const Wildcard> wildcard = std::make_shared<const Wildcard>(Token{});
    return wildcard;
}

}  // namespace vesk::core
