#pragma once

#include <cstdint>
#include <span>

#include <boost/container/small_vector.hpp>

#include "core/definition.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/node.hpp"

namespace vesk::truffle {

// The values a constructor call supplies, laid out by parameter index, a flag
// per parameter saying whether it was supplied, and the type arguments the
// constructor receives after its parameters. Made for one call; a record the
// call evaluated itself hands its values to the binding (see `bind`).
class ConstructionArguments {
public:
    // A constructor takes a handful of parameters: they stay inline, so a
    // construction allocates no record of its own.
    using Values = boost::container::small_vector<RuntimeValues::Value, 4>;
    using Provided = boost::container::small_vector<bool, 8>;

    // Lays `values` out at `indexes`: "invalid constructor argument layout"
    // for a negative count or arrays of different lengths, "invalid provided
    // constructor parameter" for an index out of range or given twice.
    [[nodiscard]] static ConstructionArguments supplied(std::int32_t count, std::span<const std::int32_t> indexes,
                                                        std::span<const RuntimeValues::Value> values,
                                                        std::span<const RuntimeValues::Value> typeArguments);
    // Checks the layout as `supplied` does, then evaluates `arguments` in
    // written order, copying each value to its place at `indexes`. The record
    // holds the only other reference to each copy, so it gives them up to the
    // binding.
    [[nodiscard]] static ConstructionArguments evaluate(std::int32_t count, std::span<const ExpressionPtr> arguments,
                                                        std::span<const std::int32_t> indexes,
                                                        std::span<const RuntimeValues::Value> typeArguments,
                                                        Frame& frame);
    // The record at position 2 of a constructor's frame; "constructor
    // requires typed argument binding" for any other frame.
    [[nodiscard]] static const ConstructionArguments& from(const Frame& frame);

    [[nodiscard]] std::int32_t count() const noexcept { return static_cast<std::int32_t>(values_.size()); }
    [[nodiscard]] std::span<const RuntimeValues::Value> values() const noexcept {
        return {values_.data(), values_.size()};
    }
    [[nodiscard]] std::span<const RuntimeValues::Value> typeArguments() const noexcept {
        return {typeArguments_.data(), typeArguments_.size()};
    }
    // "constructor parameter is outside its binding" for an index outside 0..count-1.
    [[nodiscard]] bool isProvided(std::int32_t index) const;
    // Whether each provided value is the copy `evaluate` made for it: bound,
    // its parameter is then its one holder, so a store may keep it as it is.
    [[nodiscard]] bool handsOver() const noexcept { return handsOver_; }

    // Writes the receiver through binding 0, each provided value i through
    // binding i+1 (moved there from a record that `evaluate` made: the
    // parameter is then the copy's one holder, and the constructor can store
    // it in a field as it is instead of copying a nested value object deep) (a defaulted parameter left unsupplied stays unwritten;
    // "required constructor parameter is absent" for any other), then the type
    // arguments after them. "constructor argument binding does not match its
    // declaration" when the record, the declaration and the bindings differ
    // in size.
    void bind(const Frame& frame, std::span<const FrameBinding> parameters,
              const core::CoreConstructorParameters& declared) const;

private:
    // `count` parameters, none given a value yet, of which `indexes` are
    // provided (one per `supplied` value): "invalid constructor argument
    // layout" for a negative count or a mismatch of the two, "invalid
    // provided constructor parameter" for an index out of range or given twice.
    ConstructionArguments(std::int32_t count, std::span<const std::int32_t> indexes, std::size_t supplied,
                          std::span<const RuntimeValues::Value> typeArguments);

    // Given up by `bind` when `handsOver_`: nothing reads them after it.
    mutable Values values_;
    bool handsOver_ = false;
    Provided provided_;
    Values typeArguments_;
};

}  // namespace vesk::truffle
