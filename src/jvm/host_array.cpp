/*
 * Implements the host's arrays of references with the run-time checks the host makes: a valid
 * array class and length at creation, the index on each access, and the element's class on each
 * store.
 */
#include "jvm/host_array.hpp"

#include <string>

#include "jvm/host_failures.hpp"

namespace vesk::jvm {

Array::Array(std::shared_ptr<const Class> arrayClass, std::int32_t length) : class_(std::move(arrayClass)) {
    // The order matters: the null test guards isArray, and only an array class is asked for its
    // component.
    if (!class_ || !class_->isArray() || class_->component()->isPrimitive()) {
        throw base::ArgumentError(std::string("a reference array needs an array class of references"));
    }
    // Must come before the cast below, which would turn -1 into a huge size. Zero is allowed.
    if (length < 0) {
        throw NegativeArraySizeError(std::to_string(length));
    }
    // The new slots are null references.
    elements_.resize(static_cast<std::size_t>(length));
}

void Array::check(std::int32_t index) const {
    if (index < 0 || index >= length()) {
        throw indexFailure(index, length());
    }
}

const Ref& Array::get(std::int32_t index) const {
    check(index);
    return elements_[static_cast<std::size_t>(index)];
}

void Array::set(std::int32_t index, Ref value) {
    check(index);
    // Null may be stored whatever the component class. The test comes before the write, so a
    // refused value leaves the old element in place.
    if (value && !class_->component()->isInstance(value.get())) {
        throw ArrayStoreError(value->hostClass().typeName());
    }
    elements_[static_cast<std::size_t>(index)] = std::move(value);
}

}  // namespace vesk::jvm
