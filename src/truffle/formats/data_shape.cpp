/*
 * Builds the nodes of the shape tree, checks them as they are made and answers lookups on them.
 * The make functions forward to constructors, and those hold the checks, so a shape built directly
 * passes the same ones. Recursion goes through DeferredShape: a placeholder is handed out first,
 * then settled once with a shape or a failure. Code that meets a possibly deferred shape passes it
 * through the free function resolve before asking for a concrete kind.
 */
#include "truffle/formats/data_shape.hpp"

#include "base/failure.hpp"
#include "base/text.hpp"

namespace vesk::truffle {

// Reached from as<T>() when the kind differs. A deferred shape counts as its own kind there, even
// when it stands for the kind asked for.
void DataShape::throwWrongKind() const {
    throw base::StateError("data shape is of another kind");
}

// Returns a strong pointer, so the layout stays alive as long as the caller keeps the result; the
// shape itself goes on holding it weakly.
RuntimeValues::AggregateInfoPtr ShapeType::layout() const {
    RuntimeValues::AggregateInfoPtr layout = info.lock();
    if (!layout) {
        throw base::StateError("serialization aggregate is not initialized");
    }
    return layout;
}

std::shared_ptr<const ScalarShape> ScalarShape::make(ScalarKind scalar, ShapeType declared) {
    return std::make_shared<const ScalarShape>(scalar, std::move(declared));
}

EnumShape::EnumShape(std::string name, std::vector<std::string> variants, ShapeType declared)
    : DataShape(shapeKind, std::move(declared)), name_(std::move(name)), variants_(std::move(variants)) {}

std::shared_ptr<const EnumShape> EnumShape::make(std::string name, std::vector<std::string> variants,
                                                 ShapeType declared) {
    return std::make_shared<const EnumShape>(std::move(name), std::move(variants), std::move(declared));
}

// A linear scan with exact comparison: for keys "A" and "B", "B" gives 1 and "C" gives -1. Test
// for -1 before using the result as an index, since it would convert to a huge unsigned value.
std::ptrdiff_t EnumShape::variantOf(std::string_view key) const noexcept {
    for (std::size_t i = 0; i < variants_.size(); ++i) {
        if (variants_[i] == key) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

SequenceShape::SequenceShape(SequenceKind sequence, ShapePtr element, ShapeType declared)
    : DataShape(shapeKind, std::move(declared)), sequence_(sequence), element_(base::requirePresent(std::move(element), "element")) {}

std::shared_ptr<const SequenceShape> SequenceShape::make(SequenceKind sequence, ShapePtr element, ShapeType declared) {
    return std::make_shared<const SequenceShape>(sequence, std::move(element), std::move(declared));
}

MapShape::MapShape(ShapePtr key, ShapePtr value, ShapeType declared)
    : DataShape(shapeKind, std::move(declared)),
      key_(base::requirePresent(std::move(key), "key")),
      value_(base::requirePresent(std::move(value), "value")) {}

std::shared_ptr<const MapShape> MapShape::make(ShapePtr key, ShapePtr value, ShapeType declared) {
    return std::make_shared<const MapShape>(std::move(key), std::move(value), std::move(declared));
}

NullableShape::NullableShape(ShapePtr value, ShapeType declared)
    : DataShape(shapeKind, std::move(declared)), value_(base::requirePresent(std::move(value), "value")) {
    // Looks at the direct kind only. A deferred value is accepted, as it may have no target yet at
    // this point.
    if (value_->kind() == Kind::Nullable) {
        throw base::ArgumentError("nullable shape wraps a nullable shape");
    }
}

std::shared_ptr<const NullableShape> NullableShape::make(ShapePtr value, ShapeType declared) {
    return std::make_shared<const NullableShape>(std::move(value), std::move(declared));
}

// texts_ is sized from the member fields_, not from the parameter, which has been moved from by
// then. This relies on fields_ being declared before texts_.
AggregateShape::AggregateShape(std::string name, std::vector<FieldShape> fields, ShapeType declared)
    : DataShape(shapeKind, std::move(declared)),
      name_(std::move(name)),
      fields_(std::move(fields)),
      texts_(fields_.size()) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const FieldShape& field = fields_[i];
        // Both field lookups use the ordinal as an index into fields_, so the two must agree.
        if (field.ordinal != static_cast<std::int32_t>(i)) {
            throw base::ArgumentError("field ordinal is not its position");
        }
        // An ignored field keeps its slot but gets no text and no entry in names_. With field 1 of
        // three ignored, names_ holds the ordinals 0 and 2 only.
        if (field.ignored) {
            continue;
        }
        static_cast<void>(base::requirePresent(field.shape, "shape"));
        texts_[i] = base::utf8ToUtf16(field.name);
        if (!names_.emplace(texts_[i], field.ordinal).second) {
            throw base::ArgumentError("duplicate serialized field name '" + field.name + "'");
        }
    }
}

std::shared_ptr<const AggregateShape> AggregateShape::make(std::string name, std::vector<FieldShape> fields,
                                                           ShapeType declared) {
    return std::make_shared<const AggregateShape>(std::move(name), std::move(fields), std::move(declared));
}

const FieldShape* AggregateShape::field(std::u16string_view name) const noexcept {
    // The transparent hash and comparison let the view be looked up without building a string.
    const auto found = names_.find(name);
    return found == names_.end() ? nullptr : &fields_[static_cast<std::size_t>(found->second)];
}

const FieldShape* AggregateShape::field(std::u16string_view name, std::size_t expected) const noexcept {
    // The guess may lie one past the last field, hence the bound. The ignored test keeps an empty
    // name from matching the empty text of an ignored field. With fields id, name, tags and a
    // guess of 2, "tags" is found here, while "id" goes to the hash lookup.
    if (expected < fields_.size() && !fields_[expected].ignored && texts_[expected] == name) {
        return &fields_[expected];
    }
    return field(name);
}

std::shared_ptr<DeferredShape> DeferredShape::make(ShapeType declared) {
    return std::make_shared<DeferredShape>(std::move(declared));
}

// Each call after a failure throws the recorded exception again. A target that was set but has
// since been destroyed is reported like one never set.
const DataShape& DeferredShape::resolved() const {
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    const ShapePtr shape = shape_.lock();
    if (!shape) {
        throw base::StateError("serialization shape is unresolved");
    }
    return *shape;
}

void DeferredShape::requireOpen() const {
    // The flag is kept apart from shape_ because an expired weak pointer would otherwise make a
    // settled shape look open again.
    if (resolved_ || failure_) {
        throw base::StateError("deferred shape is settled already");
    }
}

void DeferredShape::resolve(ShapePtr shape) {
    requireOpen();
    // Stores a weak reference only, so the caller must see that the target is owned elsewhere,
    // normally by the tree's root.
    shape_ = base::requirePresent(std::move(shape), "shape");
    resolved_ = true;
}

void DeferredShape::fail(std::exception_ptr failure) {
    requireOpen();
    failure_ = base::requirePresent(std::move(failure), "failure");
}

// The result is a plain reference that keeps nothing alive: the strong pointer taken in resolved()
// is released on return, so the tree must outlive its use.
const DataShape& resolve(const DataShape& shape) {
    const DataShape* current = &shape;
    while (current->kind() == DataShape::Kind::Deferred) {
        current = &current->as<DeferredShape>().resolved();
    }
    return *current;
}

}  // namespace vesk::truffle
