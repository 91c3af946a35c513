/*
 * Keeps the adapters by declaration key beside the type names, checks at construction that each
 * adapter is present, and renders both as text.
 */
#include "bridge/java_application_linkage.hpp"

#include <cstdio>

#include "base/component.hpp"

namespace vesk::bridge {

JavaApplicationLinkage::JavaApplicationLinkage(Calls calls, std::set<std::string> types)
    : calls_(std::move(calls)), types_(std::move(types)) {
    // Walks the member, since the parameter was already moved from in the initialiser list.
    for (const auto& [key, call] : calls_) {
        base::component::checkPresent(call, "call");
    }
}

const std::shared_ptr<const JavaApplicationLinkage>& JavaApplicationLinkage::empty() {
    static const auto linkage = std::make_shared<const JavaApplicationLinkage>(Calls{}, std::set<std::string>{});
    return linkage;
}

std::string JavaApplicationLinkage::toString() const {
    std::string calls = "{";
    for (const auto& [key, call] : calls_) {
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<const void*>(call.get()));
        // The text starts as "{", so its size passes 1 only after the first entry, which therefore
        // gets no leading comma.
        calls += (calls.size() > 1 ? ", " : "") + key + "=JavaDirectCall@" + address;
    }
    return base::RecordText("JavaApplicationLinkage")
        .field("calls", calls + "}")
        .field("types", base::component::text(types_))
        .str();
}

}  // namespace vesk::bridge
