#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "source/source_span.hpp"

namespace vesk::core {

// Where an authored definition came from: its declared name, the span of the
// whole declaration, the span of each IR node (by node index), its authored
// key, and the source names of its locals (by local index). Node 0 is the
// definition's root; its span equals the root span.
class CoreDefinitionOrigin {
public:
    CoreDefinitionOrigin(std::string definitionName, source::SourceSpan rootSpan,
                         std::map<std::int32_t, source::SourceSpan> nodeSpans,
                         std::optional<std::string> declarationIdentity,
                         std::map<std::int32_t, std::string> localNames);

    // "typographyNew"; for a default value "runProxy/argument/2"; for a lambda
    // its authored key.
    [[nodiscard]] const std::string& definitionName() const noexcept { return definitionName_; }
    [[nodiscard]] const source::SourceSpan& rootSpan() const noexcept { return rootSpan_; }
    [[nodiscard]] const std::map<std::int32_t, source::SourceSpan>& nodeSpans() const noexcept { return nodeSpans_; }
    // The authored key; absent only for built-in conformances.
    [[nodiscard]] const std::optional<std::string>& declarationIdentity() const noexcept {
        return declarationIdentity_;
    }
    [[nodiscard]] const std::map<std::int32_t, std::string>& localNames() const noexcept { return localNames_; }

    // The span of a node, or nullptr when the node has none.
    [[nodiscard]] const source::SourceSpan* nodeSpan(std::int32_t nodeIndex) const noexcept;

    // First difference wins: the URI of the root span's document (UTF-16 code
    // unit order), the root span's start, its length (shorter first), the
    // definition name (UTF-16 code unit order). Coarser than equality: origins
    // that tie on these four compare equivalent.
    [[nodiscard]] std::weak_ordering compareTo(const CoreDefinitionOrigin& other) const noexcept;

    [[nodiscard]] bool operator==(const CoreDefinitionOrigin& other) const;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // The record form; maps print as "{key=value, ...}" in ascending key order.
    [[nodiscard]] std::string toString() const;

private:
    std::string definitionName_;
    source::SourceSpan rootSpan_;
    std::map<std::int32_t, source::SourceSpan> nodeSpans_;
    std::optional<std::string> declarationIdentity_;
    std::map<std::int32_t, std::string> localNames_;
};

}  // namespace vesk::core
