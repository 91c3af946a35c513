#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "bridge/java_direct_call.hpp"

namespace vesk::bridge {

// The application call table (declaration key text to adapter) and the Vesk
// type names that have a generated host class.
class JavaApplicationLinkage {
public:
    using Calls = std::map<std::string, std::shared_ptr<const JavaDirectCall>>;

    JavaApplicationLinkage(Calls calls, std::set<std::string> types);

    // The linkage of no application: what a runtime holds before it is built and after close.
    [[nodiscard]] static const std::shared_ptr<const JavaApplicationLinkage>& empty();

    [[nodiscard]] const Calls& calls() const noexcept { return calls_; }
    [[nodiscard]] const std::set<std::string>& types() const noexcept { return types_; }
    [[nodiscard]] bool operator==(const JavaApplicationLinkage& other) const = default;
    // "JavaApplicationLinkage[calls={key=adapter, ...}, types=[a, b]]".
    [[nodiscard]] std::string toString() const;

private:
    Calls calls_;
    std::set<std::string> types_;
};

}  // namespace vesk::bridge
