#pragma once

#include <memory>

#include "core/core_type.hpp"
#include "core/schema/runtime_schema.hpp"

namespace vesk::truffle {

// What the state schema asks of a layout's annotation runtime: type
// fingerprints from its per-type cache and assignability between types. An
// annotation runtime offers them by implementing this interface next to
// `execution::AnnotationRuntime`; a layout whose runtime does not (or that has
// none) takes the paths without annotation runtime: fingerprints with an empty
// contracts map, no type contract, and exact type equality on writes.
class StateSchemaServices {
public:
    using FingerprintPtr = std::shared_ptr<const core::CoreRuntimeSchema::TypeFingerprint>;

    // The fingerprint of `type`; equal types give the same object.
    [[nodiscard]] virtual FingerprintPtr typeFingerprint(const core::CoreTypePtr& type) const = 0;
    // Whether a value of type `source` may be stored where `target` is expected.
    [[nodiscard]] virtual bool isAssignable(const core::CoreTypePtr& target, const core::CoreTypePtr& source) const = 0;

    virtual ~StateSchemaServices() = default;
};

}  // namespace vesk::truffle
