#pragma once

#include <memory>

#include "jvm/host_class.hpp"

namespace vesk::bridge {

// Host classes of the binding contract's own objects (in the bootstrap
// space's family: no class space defines them by name).
struct ContractClasses {
    std::shared_ptr<const jvm::Class> builtin;
    std::shared_ptr<const jvm::Class> nominal;
    std::shared_ptr<const jvm::Class> enumValue;
    std::shared_ptr<const jvm::Class> callback;
};

[[nodiscard]] const ContractClasses& contractClasses();

}  // namespace vesk::bridge
