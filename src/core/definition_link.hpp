#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/definition_id.hpp"

namespace vesk::core {

class CoreDefinitionLink;
class DefinitionReference;
using CoreDefinitionLinkPtr = std::shared_ptr<const CoreDefinitionLink>;

// Everything that can stand where a definition is linked: the two kinds of
// DefinitionReference, and the pending reference of a program being assembled.
class CoreDefinitionLink {
public:
    enum class Kind { External, RecursiveMember, Pending };

    CoreDefinitionLink(const CoreDefinitionLink&) = delete;
    CoreDefinitionLink& operator=(const CoreDefinitionLink&) = delete;

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    // True for External and RecursiveMember.
    [[nodiscard]] bool isReference() const noexcept { return kind_ != Kind::Pending; }

    [[nodiscard]] bool operator==(const CoreDefinitionLink& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    [[nodiscard]] std::string toString() const;

protected:
    explicit CoreDefinitionLink(Kind kind) noexcept : kind_(kind) {}
    ~CoreDefinitionLink() = default;

private:
    Kind kind_;
};

[[nodiscard]] std::string_view name(CoreDefinitionLink::Kind kind) noexcept;

// A bound link: External or RecursiveMember.
class DefinitionReference : public CoreDefinitionLink {
public:
    class External;
    class RecursiveMember;

    // Turns the link found inside `owner` into the definition it names.
    // External: its definition, unchecked. RecursiveMember: the member of the
    // owner's group, which `isMember` must accept, else an argument error.
    [[nodiscard]] DefinitionId resolve(const DefinitionId& owner,
                                       const std::function<bool(const DefinitionId&)>& isMember) const;

protected:
    using CoreDefinitionLink::CoreDefinitionLink;
    ~DefinitionReference() = default;
};

// An absolute link to any definition. Prints "External[definition=<id>]".
class DefinitionReference::External final : public DefinitionReference {
    struct Token {
        explicit Token() = default;
    };

public:
    [[nodiscard]] static std::shared_ptr<const External> make(const DefinitionId& definition);

    External(Token, const DefinitionId& definition) noexcept
        : DefinitionReference(Kind::External), definition_(definition) {}

    [[nodiscard]] const DefinitionId& definition() const noexcept { return definition_; }

private:
    DefinitionId definition_;
};

// A link to another member of the holder's own group. Prints
// "RecursiveMember[memberIndex=<n>]".
class DefinitionReference::RecursiveMember final : public DefinitionReference {
    struct Token {
        explicit Token() = default;
    };

public:
    [[nodiscard]] static std::shared_ptr<const RecursiveMember> make(std::int32_t memberIndex);

    RecursiveMember(Token, std::int32_t memberIndex) noexcept
        : DefinitionReference(Kind::RecursiveMember), memberIndex_(memberIndex) {}

    [[nodiscard]] std::int32_t memberIndex() const noexcept { return memberIndex_; }

private:
    std::int32_t memberIndex_;
};

// A link not yet bound, named by the assembler's own symbol; a finished
// program holds none. Prints "PendingDefinitionReference[symbol=<symbol>]".
class PendingDefinitionReference final : public CoreDefinitionLink {
    struct Token {
        explicit Token() = default;
    };

public:
    [[nodiscard]] static std::shared_ptr<const PendingDefinitionReference> make(std::string symbol);

    PendingDefinitionReference(Token, std::string symbol) noexcept
        : CoreDefinitionLink(Kind::Pending), symbol_(std::move(symbol)) {}

    [[nodiscard]] const std::string& symbol() const noexcept { return symbol_; }

private:
    std::string symbol_;
};

// Resolves the references found inside a definition to absolute ids.
class DefinitionResolver {
public:
    [[nodiscard]] virtual DefinitionId resolve(const DefinitionId& owner,
                                               const DefinitionReference& reference) const = 0;

protected:
    DefinitionResolver() = default;
    DefinitionResolver(const DefinitionResolver&) = default;
    DefinitionResolver& operator=(const DefinitionResolver&) = default;
    ~DefinitionResolver() = default;
};

}  // namespace vesk::core
