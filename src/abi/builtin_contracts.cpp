/*
 * Holds the table that describes the built-in types, as value records nested inside one another: a
 * type definition contains its symbol, capabilities and members, and these contain parameters,
 * types and intrinsic ids. On the first call of instance() the definitions come from
 * detail::builtinTypeDefinitions(), and the constructor indexes them by symbol name. From then on
 * type() turns a name into a position, and the position into a pointer to the definition.
 */
#include "abi/builtin_contracts.hpp"

#include <utility>

#include "base/component.hpp"
#include "base/record_text.hpp"

namespace vesk::abi {

using Contracts = BuiltinContracts;

// The name is taken by value and moved, so a caller that passes a temporary avoids a copy of the
// string. An empty upperBound or defaultType means that the parameter has none.
Contracts::TypeParameter::TypeParameter(std::string name, AbiType type, std::optional<AbiType> upperBound,
                                        std::optional<AbiType> defaultType)
    : name_(std::move(name)),
      type_(std::move(type)),
      upperBound_(std::move(upperBound)),
      defaultType_(std::move(defaultType)) {}

// Hashes the same four fields that the defaulted operator== compares. A field added to the class
// joins operator== by itself, but has to be added here and in toString() by hand; the same holds
// for the other records below.
std::int32_t Contracts::TypeParameter::hashCode() const {
    return base::component::recordHash(name_, type_, upperBound_, defaultType_);
}

std::string Contracts::TypeParameter::toString() const {
    return base::RecordText("TypeParameter")
        .field("name", name_)
        .field("type", type_)
        .field("upperBound", upperBound_)
        .field("defaultType", defaultType_)
        .str();
}

Contracts::Parameter::Parameter(std::string name, AbiType type, bool hasDefault)
    : name_(std::move(name)), type_(std::move(type)), hasDefault_(hasDefault) {}

std::int32_t Contracts::Parameter::hashCode() const { return base::component::recordHash(name_, type_, hasDefault_); }

std::string Contracts::Parameter::toString() const {
    return base::RecordText("Parameter")
        .field("name", name_)
        .field("type", type_)
        .field("hasDefault", hasDefault_)
        .str();
}

Contracts::Symbol::Symbol(std::string name, SymbolKind kind, AbiType type, std::vector<TypeParameter> typeParameters,
                          std::vector<Parameter> parameters, std::string documentation)
    : name_(std::move(name)),
      kind_(kind),
      type_(std::move(type)),
      typeParameters_(std::move(typeParameters)),
      parameters_(std::move(parameters)),
      documentation_(std::move(documentation)) {}

// The documentation counts here as it does in operator==, so two symbols that differ only in that
// text are unequal.
std::int32_t Contracts::Symbol::hashCode() const {
    return base::component::recordHash(name_, kind_, type_, typeParameters_, parameters_, documentation_);
}

std::string Contracts::Symbol::toString() const {
    return base::RecordText("Symbol")
        .field("name", name_)
        .field("kind", kind_)
        .field("type", type_)
        .field("typeParameters", typeParameters_)
        .field("parameters", parameters_)
        .field("documentation", documentation_)
        .str();
}

Contracts::MemberDefinition::MemberDefinition(Symbol symbol, IntrinsicId intrinsic,
                                              std::optional<IntrinsicId> writeIntrinsic)
    : symbol_(std::move(symbol)), intrinsic_(intrinsic), writeIntrinsic_(writeIntrinsic) {}

std::int32_t Contracts::MemberDefinition::hashCode() const {
    return base::component::recordHash(symbol_, intrinsic_, writeIntrinsic_);
}

std::string Contracts::MemberDefinition::toString() const {
    return base::RecordText("MemberDefinition")
        .field("symbol", symbol_)
        .field("intrinsic", intrinsic_)
        .field("writeIntrinsic", writeIntrinsic_)
        .str();
}

Contracts::ConstructorCapability::ConstructorCapability(std::vector<Parameter> parameters, IntrinsicId intrinsic)
    : parameters_(std::move(parameters)), intrinsic_(intrinsic) {}

std::int32_t Contracts::ConstructorCapability::hashCode() const { return base::component::recordHash(parameters_, intrinsic_); }

std::string Contracts::ConstructorCapability::toString() const {
    return base::RecordText("ConstructorCapability")
        .field("parameters", parameters_)
        .field("intrinsic", intrinsic_)
        .str();
}

Contracts::IterableCapability::IterableCapability(AbiType elementType, IntrinsicId intrinsic)
    : elementType_(std::move(elementType)), intrinsic_(intrinsic) {}

std::int32_t Contracts::IterableCapability::hashCode() const { return base::component::recordHash(elementType_, intrinsic_); }

std::string Contracts::IterableCapability::toString() const {
    return base::RecordText("IterableCapability")
        .field("elementType", elementType_)
        .field("intrinsic", intrinsic_)
        .str();
}

// The read intrinsic is a plain id, so an index capability cannot exist without one; an empty
// writeIntrinsic leaves index access read-only.
Contracts::IndexCapability::IndexCapability(IndexKind kind, AbiType keyType, AbiType resultType,
                                            IntrinsicId readIntrinsic, std::optional<IntrinsicId> writeIntrinsic)
    : kind_(kind),
      keyType_(std::move(keyType)),
      resultType_(std::move(resultType)),
      readIntrinsic_(readIntrinsic),
      writeIntrinsic_(writeIntrinsic) {}

std::int32_t Contracts::IndexCapability::hashCode() const {
    return base::component::recordHash(kind_, keyType_, resultType_, readIntrinsic_, writeIntrinsic_);
}

std::string Contracts::IndexCapability::toString() const {
    return base::RecordText("IndexCapability")
        .field("kind", kind_)
        .field("keyType", keyType_)
        .field("resultType", resultType_)
        .field("readIntrinsic", readIntrinsic_)
        .field("writeIntrinsic", writeIntrinsic_)
        .str();
}

// Each capability is optional on its own, and an empty one says that the type lacks it. Members
// and type members are kept in two separate lists, so a search through one does not see the other.
Contracts::TypeDefinition::TypeDefinition(Symbol symbol, RuntimeShape runtimeShape,
                                          std::optional<ConstructorCapability> constructor,
                                          std::optional<IntrinsicId> collectionLiteral, bool defaultCollectionLiteral,
                                          std::optional<IterableCapability> iterable,
                                          std::optional<IndexCapability> index, std::vector<MemberDefinition> members,
                                          std::vector<MemberDefinition> typeMembers, bool hidden)
    : symbol_(std::move(symbol)),
      runtimeShape_(runtimeShape),
      constructor_(std::move(constructor)),
      collectionLiteral_(collectionLiteral),
      defaultCollectionLiteral_(defaultCollectionLiteral),
      iterable_(std::move(iterable)),
      index_(std::move(index)),
      members_(std::move(members)),
      typeMembers_(std::move(typeMembers)),
      hidden_(hidden) {}

std::int32_t Contracts::TypeDefinition::hashCode() const {
    return base::component::recordHash(symbol_, runtimeShape_, constructor_, collectionLiteral_, defaultCollectionLiteral_,
                              iterable_, index_, members_, typeMembers_, hidden_);
}

std::string Contracts::TypeDefinition::toString() const {
    return base::RecordText("TypeDefinition")
        .field("symbol", symbol_)
        .field("runtimeShape", runtimeShape_)
        .field("constructor", constructor_)
        .field("collectionLiteral", collectionLiteral_)
        .field("defaultCollectionLiteral", defaultCollectionLiteral_)
        .field("iterable", iterable_)
        .field("index", index_)
        .field("members", members_)
        .field("typeMembers", typeMembers_)
        .field("hidden", hidden_)
        .str();
}

// The argument has been moved from before the body runs, so the loop has to read the field types_.
// The index holds positions into that vector, and copies of the names as its keys.
Contracts::BuiltinContracts(std::vector<TypeDefinition> types) : types_(std::move(types)) {
    for (std::size_t position = 0; position < types_.size(); ++position) {
        // emplace leaves an existing entry alone, so the first definition of a name wins: for
        // names A, B, A the index maps A to 0 and B to 1, and the third definition is found only
        // through types().
        positionByName_.emplace(types_[position].symbol().name(), position);
    }
}

// The language runs the initialisation of a static local once, and threads that arrive meanwhile
// wait for it to finish. If building the table throws, the static stays uninitialised and the next
// call tries again.
const Contracts& Contracts::instance() {
    static const BuiltinContracts contracts(detail::builtinTypeDefinitions());
    return contracts;
}

const Contracts::TypeDefinition* Contracts::type(std::string_view name) const {
    // The map's std::less<> comparator lets find() take the string_view without building a
    // temporary std::string. The returned pointer refers into types_, which does not change after
    // construction, so it stays valid as long as the table does.
    const auto found = positionByName_.find(name);
    return found == positionByName_.end() ? nullptr : &types_[found->second];
}

// Returns a view of a string literal, which the caller may keep without copying. With no default
// label, a compiler can warn when a new enumerator lacks its case.
std::string_view name(Contracts::SymbolKind kind) noexcept {
    switch (kind) {
        case Contracts::SymbolKind::TYPE:
            return "TYPE";
        case Contracts::SymbolKind::METHOD:
            return "METHOD";
        case Contracts::SymbolKind::TYPE_METHOD:
            return "TYPE_METHOD";
        case Contracts::SymbolKind::FIELD:
            return "FIELD";
        case Contracts::SymbolKind::FUNCTION:
            return "FUNCTION";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast; the result is
    // an empty view.
    return {};
}

std::string_view name(Contracts::IndexKind kind) noexcept {
    switch (kind) {
        case Contracts::IndexKind::NONE:
            return "NONE";
        case Contracts::IndexKind::INTEGER:
            return "INTEGER";
        case Contracts::IndexKind::VALUE:
            return "VALUE";
    }
    return {};
}

}  // namespace vesk::abi
