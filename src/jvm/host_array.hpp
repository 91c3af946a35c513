#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jvm/host_class.hpp"

namespace vesk::jvm {

// A host array of references; the element class is the array class's component.
class Array final : public Object {
public:
    // Every element none; a negative length fails with the index error
    // carrying the length in decimal (the host's negative-size failure).
    Array(std::shared_ptr<const Class> arrayClass, std::int32_t length);

    [[nodiscard]] const Class& hostClass() const noexcept override { return *class_; }
    [[nodiscard]] std::int32_t length() const noexcept { return static_cast<std::int32_t>(elements_.size()); }

    // Index errors "Index " + i + " out of bounds for length " + n; a value of
    // the wrong class fails as the host's array store failure (a state error).
    [[nodiscard]] const Ref& get(std::int32_t index) const;
    void set(std::int32_t index, Ref value);

private:
    void check(std::int32_t index) const;

    std::shared_ptr<const Class> class_;
    std::vector<Ref> elements_;
};

}  // namespace vesk::jvm
