/*
 * Gives the results of host calls value semantics: equality, hash and text for the different
 * kinds, plus shared instances for common results. Equality first requires the same kind and then
 * compares the contents, and the hashes are built from the same fields, so equal results hash
 * alike as long as their contents do. Null, Void and ResourceClosed each come from one lazily made
 * instance, and Scalar::of reuses wrappers for small integers and booleans. The three object
 * reference kinds share one template, whose member bodies live here and are instantiated
 * explicitly.
 */
#include "bridge/jar_binding_result.hpp"

#include <array>
#include <typeinfo>

#include "base/component.hpp"
#include "base/hash.hpp"
#include "jvm/boxes.hpp"
#include "jvm/library.hpp"

namespace vesk::bridge {
namespace {

namespace component = base::component;

// Null counts as 0, so a scalar holding null can still be hashed.
std::int32_t hashOfRef(const jvm::Ref& value) { return value ? value->hashCode() : 0; }

// Order matters: [A, B] differs from [B, A]. Elements are dereferenced without a test, so neither
// list may hold null.
template <typename P>
bool sameObjects(const std::vector<P>& left, const std::vector<P>& right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (!left[i]->equals(*right[i])) {
            return false;
        }
    }
    return true;
}

// Folds the elements in order, matching the order-sensitive comparison in sameObjects. Starting at
// 1 gives an empty list the hash 1 rather than 0.
template <typename P>
std::int32_t listHash(const std::vector<P>& values) {
    std::int32_t hash = 1;
    for (const auto& value : values) {
        hash = base::hashCombine(hash, value->hashCode());
    }
    return hash;
}

template <typename P>
std::string listText(const std::vector<P>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += (i > 0 ? ", " : "") + values[i]->toString();
    }
    return out + "]";
}

// The kind alone justifies the static_cast, so a kind must belong to exactly one class. A class
// reporting another's kind would be read as the wrong type. Callers test the result for null
// before touching any field.
template <typename T>
const T* sameKind(const JarBindingResult& self, const JarBindingResult& other) {
    return other.kind() == self.kind() ? &static_cast<const T&>(other) : nullptr;
}

}  // namespace

// The views point at string literals and stay valid for the whole run. ObjectReference also uses
// these names as the heading of its text, so changing one changes that output.
std::string_view name(JarBindingResult::Kind kind) noexcept {
    using Kind = JarBindingResult::Kind;
    switch (kind) {
        case Kind::SCALAR: return "Scalar";
        case Kind::CLASS_REFERENCE: return "ClassReference";
        case Kind::ENUM_REFERENCE: return "EnumReference";
        case Kind::NULL_: return "Null";
        case Kind::VOID: return "Void";
        case Kind::REFERENCE: return "Reference";
        case Kind::RECEIVER_ALIAS: return "ReceiverAlias";
        case Kind::BORROWED_REFERENCE: return "BorrowedReference";
        case Kind::RESOURCE_REFERENCE: return "ResourceReference";
        case Kind::RESOURCE_CLOSED: return "ResourceClosed";
    }
    return "";
}

std::shared_ptr<const JarBindingResult::Scalar> JarBindingResult::Scalar::of(jvm::Ref value) {
    // The table covers -128 to 127, with the number n at index n + 128: 5 sits at index 133.
    constexpr std::int32_t smallest = -128;
    constexpr std::size_t sharedIntegers = 256;
    struct Shared {
        std::array<std::shared_ptr<const Scalar>, sharedIntegers> integers;
        std::shared_ptr<const Scalar> yes;
        std::shared_ptr<const Scalar> no;
    };
    // Built once, on the first call; the language makes that initialization safe between threads,
    // and the table is constant afterwards.
    static const Shared shared = [] {
        Shared made;
        for (std::size_t i = 0; i < sharedIntegers; ++i) {
            made.integers[i] = std::make_shared<const Scalar>(jvm::integerOf(smallest + static_cast<std::int32_t>(i)));
        }
        made.yes = std::make_shared<const Scalar>(jvm::Boolean::of(true));
        made.no = std::make_shared<const Scalar>(jvm::Boolean::of(false));
        return made;
    }();
    // Both boxes are final: the dynamic type's tag names them, with no type
    // test and no class lookup.
    const std::type_info* type = value != nullptr ? &typeid(*value) : nullptr;
    if (type != nullptr && *type == typeid(jvm::Integer)) {
        const std::int32_t number = static_cast<const jvm::Integer&>(*value).value();
        // The upper bound is exclusive: 127 passes and 128 does not. The check also keeps the
        // index below within the array.
        if (number >= smallest && number < smallest + static_cast<std::int32_t>(sharedIntegers)) {
            const auto& result = shared.integers[static_cast<std::size_t>(number - smallest)];
            // Compares the references, not the numbers. A separate box that also holds 5 gets its
            // own Scalar, so the result carries the very object the caller passed.
            if (result->value() == value) {
                return result;
            }
        }
    } else if (type != nullptr && *type == typeid(jvm::Boolean)) {
        const auto& result = static_cast<const jvm::Boolean&>(*value).value() ? shared.yes : shared.no;
        if (result->value() == value) {
            return result;
        }
    }
    // Takes whatever found no shared wrapper: null, other types, integers out of range, and boxes
    // that are not the shared ones. The move must stay last, since the checks above read the
    // value.
    return std::make_shared<const Scalar>(std::move(value));
}

bool JarBindingResult::Scalar::operator==(const JarBindingResult& other) const {
    const auto* same = sameKind<Scalar>(*this, other);
    return same && jvm::equalRefs(value_, same->value_);
}

std::int32_t JarBindingResult::Scalar::hashCode() const { return base::hashCombine(0, hashOfRef(value_)); }

std::string JarBindingResult::Scalar::toString() const {
    return base::RecordText("Scalar").field("value", jvm::textOf(value_)).str();
}

JarBindingResult::ClassReference::ClassReference(std::vector<ClassReferencePtr> candidates)
    : candidates_(component::copyPresent(std::move(candidates))) {
    // Tests the member, because the parameter has already been moved from.
    if (candidates_.empty()) {
        throw base::ArgumentError(std::string("JAR class result requires a Vesk class candidate"));
    }
}

bool JarBindingResult::ClassReference::operator==(const JarBindingResult& other) const {
    const auto* same = sameKind<ClassReference>(*this, other);
    return same && sameObjects(candidates_, same->candidates_);
}

std::int32_t JarBindingResult::ClassReference::hashCode() const {
    return base::hashCombine(0, listHash(candidates_));
}

std::string JarBindingResult::ClassReference::toString() const {
    return base::RecordText("ClassReference").field("candidates", listText(candidates_)).str();
}

bool JarBindingResult::EnumReference::operator==(const JarBindingResult& other) const {
    const auto* same = sameKind<EnumReference>(*this, other);
    // Pointer equality settles the same object and the case of two nulls. The null tests before
    // equals make one null and one present value unequal without dereferencing null.
    return same && (value_ == same->value_ || (value_ && same->value_ && value_->equals(*same->value_)));
}

std::int32_t JarBindingResult::EnumReference::hashCode() const {
    return base::hashCombine(0, value_ ? value_->hashCode() : 0);
}

std::string JarBindingResult::EnumReference::toString() const {
    return base::RecordText("EnumReference").field("value", value_ ? value_->toString() : "null").str();
}

// A function-local static is created on first use, so code running during static initialization
// elsewhere can call this without depending on file order. Void and ResourceClosed work the same
// way.
const ResultPtr& JarBindingResult::Null::INSTANCE() {
    static const ResultPtr instance = std::make_shared<const Null>();
    return instance;
}

const ResultPtr& JarBindingResult::Void::INSTANCE() {
    static const ResultPtr instance = std::make_shared<const Void>();
    return instance;
}

const ResultPtr& JarBindingResult::ResourceClosed::INSTANCE() {
    static const ResultPtr instance = std::make_shared<const ResourceClosed>();
    return instance;
}

// The object itself is required, but unlike ClassReference an empty candidate list is accepted;
// HostTypes::referenceType then gives the expected type itself.
template <JarBindingResult::Kind K>
JarBindingResult::ObjectReference<K>::ObjectReference(jvm::Ref value, std::string displayName,
                                                       std::vector<NominalPtr> candidates)
    : value_(base::requirePresent(std::move(value), "value")),
      displayName_(std::move(displayName)),
      candidates_(component::copyPresent(std::move(candidates))) {}

// The kind is part of equality: a REFERENCE and a BORROWED_REFERENCE to one object with the same
// name and candidates are unequal. The objects are compared with their own equals, so two distinct
// objects can match.
template <JarBindingResult::Kind K>
bool JarBindingResult::ObjectReference<K>::operator==(const JarBindingResult& other) const {
    const auto* same = sameKind<ObjectReference>(*this, other);
    return same && value_->equals(*same->value_) && displayName_ == same->displayName_ &&
           sameObjects(candidates_, same->candidates_);
}

// The kind is left out, so references that differ only in kind share a hash, which is allowed
// because equality still tells them apart.
template <JarBindingResult::Kind K>
std::int32_t JarBindingResult::ObjectReference<K>::hashCode() const {
    std::int32_t hash = base::hashCombine(0, value_->hashCode());
    hash = base::hashCombine(hash, base::stringHash(std::string_view(displayName_)));
    return base::hashCombine(hash, listHash(candidates_));
}

template <JarBindingResult::Kind K>
std::string JarBindingResult::ObjectReference<K>::toString() const {
    return base::RecordText(name(K))
        .field("value", value_->toString())
        .field("displayName", displayName_)
        .field("candidates", listText(candidates_))
        .str();
}

// The template's member bodies are visible only in this file, so other files link against these
// instantiations. Another kind built on ObjectReference needs its own line here.
template class JarBindingResult::ObjectReference<JarBindingResult::Kind::REFERENCE>;
template class JarBindingResult::ObjectReference<JarBindingResult::Kind::BORROWED_REFERENCE>;
template class JarBindingResult::ObjectReference<JarBindingResult::Kind::RESOURCE_REFERENCE>;

// Follows the same null handling as EnumReference, but compares the contents with operator==
// instead of equals.
bool JarBindingResult::ReceiverAlias::operator==(const JarBindingResult& other) const {
    const auto* same = sameKind<ReceiverAlias>(*this, other);
    return same && (value_ == same->value_ || (value_ && same->value_ && *value_ == *same->value_));
}

std::int32_t JarBindingResult::ReceiverAlias::hashCode() const {
    return base::hashCombine(0, value_ ? value_->hashCode() : 0);
}

std::string JarBindingResult::ReceiverAlias::toString() const {
    return base::RecordText("ReceiverAlias").field("value", value_ ? value_->toString() : "null").str();
}

// RECEIVER_ALIAS counts as false even though it carries a value, so callers must handle it
// separately. Every kind is listed without a default, which lets a compiler point out a new one;
// the last return serves only values outside the enum.
bool isObjectReference(const JarBindingResult& result) noexcept {
    using Kind = JarBindingResult::Kind;
    switch (result.kind()) {
        case Kind::REFERENCE:
        case Kind::BORROWED_REFERENCE:
        case Kind::RESOURCE_REFERENCE: return true;
        case Kind::SCALAR:
        case Kind::CLASS_REFERENCE:
        case Kind::ENUM_REFERENCE:
        case Kind::NULL_:
        case Kind::VOID:
        case Kind::RECEIVER_ALIAS:
        case Kind::RESOURCE_CLOSED: return false;
    }
    return false;
}

}  // namespace vesk::bridge
