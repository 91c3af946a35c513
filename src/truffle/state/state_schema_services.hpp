#pragma once

#include <memory>

#include "core/core_type.hpp"
#include "core/schema/runtime_schema.hpp"

namespace vesk::truffle {

// What the state schema asks of a layout's annotation runtime beyond its type
// relations: type fingerprints from its per-type cache. An annotation runtime
// offers them by implementing this interface next to
// `execution::AnnotationRuntime`; a layout whose runtime does not (or that has
// none) takes the paths without them: fingerprints with an empty contracts map
// and no type contract.
class StateSchemaServices {
public:
    using FingerprintPtr = std::shared_ptr<const core::CoreRuntimeSchema::TypeFingerprint>;

    // The fingerprint of `type`; equal types give the same object.
    [[nodiscard]] virtual FingerprintPtr typeFingerprint(const core::CoreTypePtr& type) const = 0;

    virtual ~StateSchemaServices() = default;
};

}  // namespace vesk::truffle
