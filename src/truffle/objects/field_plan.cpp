/*
 * Holds the description of one declared field as a value that is checked when built, then
 * compared, hashed and rendered. Changing the type goes through the same constructor, so the
 * checks and the key derivation run again.
 */
#include "truffle/objects/field_plan.hpp"

#include "base/component.hpp"
#include "truffle/values/host_values.hpp"

namespace vesk::truffle::RuntimeValues {

namespace component = base::component;

namespace {

std::string initializerText(const CallTargetHandlePtr& initializer) {
    return initializer != nullptr ? "Optional[" + initializer->name() + "]" : std::string("Optional.empty");
}

}  // namespace

// The key uses the explicit identity when there is one, else the owner's representative. It reads
// `parts_`, since the parameter has been moved from.
FieldPlan::FieldPlan(Parts parts)
    : parts_(std::move(parts)), key_(parts_.identity.value_or(parts_.owner.representative()), parts_.name) {
    component::checkPresent(parts_.type, "type");
    if (parts_.index < 0) {
        throw base::ArgumentError("field index must not be negative");
    }
}

FieldPlan FieldPlan::withType(core::CoreTypePtr type) const {
    Parts parts = parts_;
    parts.type = std::move(type);
    return FieldPlan(std::move(parts));
}

// Initializers are equal only as the same handle; two handles with the same name still differ.
bool FieldPlan::operator==(const FieldPlan& other) const {
    return parts_.owner == other.parts_.owner && parts_.name == other.parts_.name &&
           parts_.index == other.parts_.index && parts_.publicField == other.parts_.publicField &&
           component::equal(parts_.interceptors, other.parts_.interceptors) &&
           component::equal(parts_.type, other.parts_.type) && parts_.initializer == other.parts_.initializer &&
           parts_.identity == other.parts_.identity;
}

// The identity is left out, which keeps equal plans hashing equally; plans differing only in
// identity share a hash but compare unequal.
std::int32_t FieldPlan::hashCode() const {
    return component::recordHash(parts_.owner, parts_.name, parts_.index, parts_.publicField, parts_.interceptors,
                                 parts_.type, identityHash(parts_.initializer.get()));
}

std::string FieldPlan::toString() const {
    return base::RecordText("FieldPlan")
        .field("owner", parts_.owner)
        .field("name", parts_.name)
        .field("index", parts_.index)
        .field("publicField", parts_.publicField)
        .field("interceptors", component::text(parts_.interceptors))
        .field("type", parts_.type)
        .field("initializer", initializerText(parts_.initializer))
        .str();
}

}  // namespace vesk::truffle::RuntimeValues
