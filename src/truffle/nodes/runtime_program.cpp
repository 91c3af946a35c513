/*
 * Holds the tables of a prepared program and answers lookups in them. The tables use different
 * keys: structures and annotation policies go by runtime id, callables by source member id, so
 * each public lookup first converts its id through the identity. resolve works across the tables
 * and turns a reference made in one definition into a runtime id. Parameter and Callable are plain
 * signature values that compare types by content, not by address.
 */
#include "truffle/nodes/runtime_program.hpp"

#include "base/failure.hpp"
#include "base/record_text.hpp"

namespace vesk::truffle {

using core::DefinitionId;

namespace {

// The pointer test settles the shared case and two nulls, which count as equal. One null against a
// type is unequal, and two distinct objects are compared by content.
bool sameType(const core::CoreTypePtr& left, const core::CoreTypePtr& right) {
    return left == right || (left != nullptr && right != nullptr && *left == *right);
}

}  // namespace

// The type is checked here because toString dereferences it without a test.
RuntimeProgram::Parameter::Parameter(std::string name, core::CoreTypePtr type)
    : name_(std::move(name)), type_(base::requirePresent(std::move(type), "type")) {}

bool RuntimeProgram::Parameter::operator==(const Parameter& other) const {
    return name_ == other.name_ && sameType(type_, other.type_);
}

std::string RuntimeProgram::Parameter::toString() const {
    return base::RecordText("Parameter").field("name", name_).field("type", type_->toString()).str();
}

// A receiver type may be absent, but one that is given must not hold a null pointer, since
// toString dereferences it. The counts are stored as given.
RuntimeProgram::Callable::Callable(std::optional<core::CoreTypePtr> receiverType, std::vector<Parameter> parameters,
                                   core::CoreTypePtr returnType, std::int32_t captureCount,
                                   std::int32_t typeParameterCount, std::int32_t receiverTypeParameterCount)
    : receiverType_(std::move(receiverType)),
      parameters_(std::move(parameters)),
      returnType_(base::requirePresent(std::move(returnType), "returnType")),
      captureCount_(captureCount),
      typeParameterCount_(typeParameterCount),
      receiverTypeParameterCount_(receiverTypeParameterCount) {}

std::vector<core::CoreTypePtr> RuntimeProgram::Callable::parameterTypes() const {
    std::vector<core::CoreTypePtr> types;
    types.reserve(parameters_.size());
    for (const Parameter& parameter : parameters_) {
        types.push_back(parameter.type());
    }
    return types;
}

bool RuntimeProgram::Callable::operator==(const Callable& other) const {
    // Comparing presence first makes the dereferences valid: past this point both receiver types
    // are set or both are absent.
    return receiverType_.has_value() == other.receiverType_.has_value() &&
           (!receiverType_.has_value() || sameType(*receiverType_, *other.receiverType_)) &&
           parameters_ == other.parameters_ && sameType(returnType_, other.returnType_) &&
           captureCount_ == other.captureCount_ && typeParameterCount_ == other.typeParameterCount_ &&
           receiverTypeParameterCount_ == other.receiverTypeParameterCount_;
}

std::string RuntimeProgram::Callable::toString() const {
    // The brackets are added by hand, so a callable without parameters prints "[]".
    std::string parameters = "[";
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        parameters += (i == 0 ? "" : ", ") + parameters_[i].toString();
    }
    return base::RecordText("Callable")
        .field("receiverType", receiverType_.has_value() ? (*receiverType_)->toString() : "Optional.empty")
        .field("parameters", parameters + "]")
        .field("returnType", returnType_->toString())
        .field("captureCount", captureCount_)
        .field("typeParameterCount", typeParameterCount_)
        .field("receiverTypeParameterCount", receiverTypeParameterCount_)
        .str();
}

// The maps are stored without converting their keys, so they must arrive keyed the way the lookups
// below expect.
RuntimeProgram::RuntimeProgram(std::unordered_map<DefinitionId, core::CoreDefinitionPtr> structures,
                               std::vector<core::CoreDefinitionRecord> definitions,
                               std::unordered_map<DefinitionId, Callable> callables,
                               std::unordered_map<DefinitionId, core::CoreAnnotationPolicy> annotationPolicies,
                               core::CoreRuntimeIdentity identity)
    : structures_(std::move(structures)),
      definitions_(std::move(definitions)),
      callables_(std::move(callables)),
      annotationPolicies_(std::move(annotationPolicies)),
      identity_(std::move(identity)) {}

core::CoreDefinitionPtr RuntimeProgram::structure(const DefinitionId& id) const {
    // Takes two steps, first to the source member and then to that member's runtime id, which is
    // the key. An unknown id gives null.
    const auto found = structures_.find(identity_.id(identity_.sourceMember(id)));
    return found != structures_.end() ? found->second : nullptr;
}

const RuntimeProgram::Callable* RuntimeProgram::callable(const DefinitionId& id) const {
    // Stops at the source member, the key of this table. The pointer leads into the map and stays
    // valid as long as the program does.
    const auto found = callables_.find(identity_.sourceMember(id));
    return found != callables_.end() ? &found->second : nullptr;
}

const core::CoreAnnotationPolicy& RuntimeProgram::annotationPolicy(const DefinitionId& id) const {
    // Converts the id directly, without the source member step that structure takes. A missing
    // policy throws instead of giving null.
    const auto found = annotationPolicies_.find(identity_.id(id));
    if (found == annotationPolicies_.end()) {
        throw base::ArgumentError("annotation policy requires an annotation aggregate");
    }
    return found->second;
}

// Probes both tables with the id as it stands, so a callable is found only if its source member id
// equals the runtime id passed in.
bool RuntimeProgram::known(const DefinitionId& id) const {
    return structures_.contains(id) || callables_.contains(id);
}

DefinitionId RuntimeProgram::resolve(const DefinitionId& origin, const core::DefinitionReference& reference) const {
    if (reference.kind() == core::CoreDefinitionLink::Kind::External) {
        // The kind test above is what makes this cast valid. If the tables do not know the id,
        // control goes on to the general resolution below.
        const DefinitionId runtime =
            identity_.id(static_cast<const core::DefinitionReference::External&>(reference).definition());
        if (known(runtime)) {
            return runtime;
        }
    }
    // Resolution works on source ids, hence the conversion of the origin. The callback accepts a
    // member that is either a type or a callable; structure converts the id itself, while
    // callables_ is probed with it directly.
    const DefinitionId resolved = reference.resolve(identity_.source(origin), [this](const DefinitionId& member) {
        return structure(member) != nullptr || callables_.contains(member);
    });
    // Converts back, so both paths return a runtime id.
    return identity_.id(resolved);
}

}  // namespace vesk::truffle
