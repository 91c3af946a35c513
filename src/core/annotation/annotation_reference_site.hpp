#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/named_constants.hpp"
#include "core/annotation/annotation_application_id.hpp"
#include "core/annotation/annotation_path.hpp"
#include "core/definition_id.hpp"

namespace vesk::core {

// One place inside annotation metadata: an owner and a path below it. The
// authoring map keys the definitions that annotations refer to by site, so a
// child site built at run time must equal and hash like the built one.
class CoreAnnotationReferenceSite {
public:
    // The closed family of owners: metadata inside an authored definition, or
    // one annotation application.
    class Owner {
    public:
#define VESK_CORE_REFERENCE_SITE_OWNER_KINDS(X) X(Definition) X(Metadata)
        enum class Kind { VESK_CORE_REFERENCE_SITE_OWNER_KINDS(VESK_CONSTANT) };

        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;

        [[nodiscard]] Kind kind() const noexcept { return kind_; }
        [[nodiscard]] bool operator==(const Owner& other) const noexcept;
        [[nodiscard]] std::int32_t hashCode() const noexcept;
        // "Definition[occurrence=...]" or "Metadata[application=...]".
        [[nodiscard]] std::string toString() const;

    protected:
        explicit Owner(Kind kind) noexcept : kind_(kind) {}
        ~Owner() = default;

    private:
        Kind kind_;
    };
    class Definition;
    class Metadata;
    using OwnerPtr = std::shared_ptr<const Owner>;

    // An absent owner fails with the missing-value error "owner".
    CoreAnnotationReferenceSite(OwnerPtr owner, CoreAnnotationPath path);

    [[nodiscard]] const OwnerPtr& owner() const noexcept { return owner_; }
    [[nodiscard]] const CoreAnnotationPath& path() const noexcept { return path_; }

    // The same owner with `path.child(kind, index)`.
    [[nodiscard]] CoreAnnotationReferenceSite child(CoreAnnotationPath::Kind kind, std::int32_t index) const;

    [[nodiscard]] bool operator==(const CoreAnnotationReferenceSite& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "CoreAnnotationReferenceSite[owner=" + owner + ", path=" + path + "]".
    [[nodiscard]] std::string toString() const;

private:
    OwnerPtr owner_;
    CoreAnnotationPath path_;
};

class CoreAnnotationReferenceSite::Definition final : public CoreAnnotationReferenceSite::Owner {
    struct Token {
        explicit Token() = default;
    };

public:
    [[nodiscard]] static std::shared_ptr<const Definition> make(const DefinitionOccurrenceId& occurrence) {
        return std::make_shared<const Definition>(Token{}, occurrence);
    }
    Definition(Token, const DefinitionOccurrenceId& occurrence) noexcept
        : Owner(Kind::Definition), occurrence_(occurrence) {}

    [[nodiscard]] const DefinitionOccurrenceId& occurrence() const noexcept { return occurrence_; }

private:
    DefinitionOccurrenceId occurrence_;
};

class CoreAnnotationReferenceSite::Metadata final : public CoreAnnotationReferenceSite::Owner {
    struct Token {
        explicit Token() = default;
    };

public:
    [[nodiscard]] static std::shared_ptr<const Metadata> make(CoreAnnotationApplicationId application) {
        return std::make_shared<const Metadata>(Token{}, std::move(application));
    }
    Metadata(Token, CoreAnnotationApplicationId application) noexcept
        : Owner(Kind::Metadata), application_(std::move(application)) {}

    [[nodiscard]] const CoreAnnotationApplicationId& application() const noexcept { return application_; }

private:
    CoreAnnotationApplicationId application_;
};

[[nodiscard]] std::string_view name(CoreAnnotationReferenceSite::Owner::Kind kind) noexcept;

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::CoreAnnotationReferenceSite> {
    std::size_t operator()(const vesk::core::CoreAnnotationReferenceSite& site) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(site.hashCode()));
    }
};
