/*
 * Lays out a constructor call's values by parameter index and later writes them into the callee's
 * frame. Both factories go through the private constructor, which checks the layout, and then fill
 * the values. In the constructor's frame, `from` finds the record and `bind` writes receiver,
 * parameters and type arguments to consecutive bindings.
 */
#include "truffle/nodes/construction_arguments.hpp"

#include "base/failure.hpp"
#include "truffle/nodes/value_copy.hpp"

namespace vesk::truffle {

using RuntimeValues::Value;

ConstructionArguments::ConstructionArguments(std::int32_t count, std::span<const std::int32_t> indexes,
                                             std::size_t supplied, std::span<const Value> typeArguments)
    : typeArguments_(typeArguments.begin(), typeArguments.end()) {
    // Checked before the resize, where a negative count cast to an unsigned size would become
    // enormous.
    if (count < 0 || indexes.size() != supplied) {
        throw base::ArgumentError("invalid constructor argument layout");
    }
    values_.resize(static_cast<std::size_t>(count));
    provided_.resize(static_cast<std::size_t>(count), false);
    // With count 3, indexes {2, 0} mark parameters 0 and 2 and leave 1 unsupplied; {1, 1} fails on
    // its second entry because the flag is already set.
    for (const std::int32_t index : indexes) {
        if (index < 0 || index >= count || provided_[static_cast<std::size_t>(index)]) {
            throw base::ArgumentError("invalid provided constructor parameter");
        }
        provided_[static_cast<std::size_t>(index)] = true;
    }
}

ConstructionArguments ConstructionArguments::supplied(std::int32_t count, std::span<const std::int32_t> indexes,
                                                      std::span<const Value> values,
                                                      std::span<const Value> typeArguments) {
    ConstructionArguments construction(count, indexes, values.size(), typeArguments);
    for (std::size_t j = 0; j < indexes.size(); ++j) {
        construction.values_[static_cast<std::size_t>(indexes[j])] = values[j];
    }
    return construction;
}

ConstructionArguments ConstructionArguments::evaluate(std::int32_t count, std::span<const ExpressionPtr> arguments,
                                                      std::span<const std::int32_t> indexes,
                                                      std::span<const Value> typeArguments, Frame& frame) {
    // The layout is checked first, so each copy goes straight to its parameter.
    ConstructionArguments construction(count, indexes, arguments.size(), typeArguments);
    for (std::size_t j = 0; j < arguments.size(); ++j) {
        construction.values_[static_cast<std::size_t>(indexes[j])] = copyValue(arguments[j]->execute(frame));
    }
    // Set only for copies made here; a record from `supplied` keeps it false, so `bind` copies
    // from it instead of moving.
    construction.handsOver_ = true;
    return construction;
}

const ConstructionArguments& ConstructionArguments::from(const Frame& frame) {
    const CallArguments& arguments = frame.arguments();
    // The one ordinary value is the receiver, which `bind` reads as `values[0]`.
    if (arguments.construction == nullptr || arguments.values.size() != 1) {
        throw base::StateError("constructor requires typed argument binding");
    }
    return *arguments.construction;
}

bool ConstructionArguments::isProvided(std::int32_t index) const {
    if (index < 0 || index >= count()) {
        throw base::ArgumentError("constructor parameter is outside its binding");
    }
    return provided_[static_cast<std::size_t>(index)];
}

void ConstructionArguments::bind(const Frame& frame, std::span<const FrameBinding> parameters,
                                 const core::CoreConstructorParameters& declared) const {
    // Two parameters and one type argument need four bindings: receiver at 0, parameters at 1 and
    // 2, type argument at 3.
    if (declared.count() != count() || parameters.size() != values_.size() + typeArguments_.size() + 1) {
        throw base::StateError("constructor argument binding does not match its declaration");
    }
    parameters[0].write(frame, frame.arguments().values[0]);
    for (std::int32_t i = 0; i < count(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (provided_[index] && handsOver_) {
            // The move empties the record's value although `bind` is const, so a record from
            // `evaluate` can be bound only once.
            parameters[index + 1].write(frame, std::move(values_[index]));
        } else if (provided_[index]) {
            parameters[index + 1].write(frame, values_[index]);
        } else if (!declared.defaulted().contains(i)) {
            // Thrown partway through the loop, after the receiver and any earlier provided
            // parameters have been written.
            throw base::ArgumentError("required constructor parameter is absent");
        }
    }
    for (std::size_t j = 0; j < typeArguments_.size(); ++j) {
        // The offset counts every parameter, supplied or not, so an omitted default does not shift
        // the type arguments.
        parameters[values_.size() + 1 + j].write(frame, typeArguments_[j]);
    }
}

}  // namespace vesk::truffle
