#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/definition_id.hpp"
#include "execution/program_parts.hpp"
#include "truffle/objects/aggregate_info.hpp"

// The layouts a run holds in force: one program version's layout per type
// definition, replaced as a whole when the run adopts a new version's. An
// object whose creation layout is not the one in force for its definition is
// migrated on its next field access (the layout check).
namespace vesk::truffle::RuntimeValues {

// The layouts of one program version, by the type's identity across
// versions (its runtime identity; a layout's own definition where a version
// has none). Immutable.
class LayoutTable {
public:
    using Layouts = std::unordered_map<core::DefinitionId, AggregateInfoPtr>;

    // `version` names the version by its annotation runtime, the one its
    // layouts carry (an address compared, never followed).
    LayoutTable(const execution::AnnotationRuntime* version, Layouts layouts);

    [[nodiscard]] const execution::AnnotationRuntime* version() const noexcept { return version_; }
    // The layout of the type `identity`, or null when the version has none.
    [[nodiscard]] const AggregateInfoPtr* find(const core::DefinitionId& identity) const noexcept {
        const auto found = layouts_.find(identity);
        return found == layouts_.end() ? nullptr : &found->second;
    }
    // The identity under which this table holds `layout`, or null.
    [[nodiscard]] const core::DefinitionId* identityOf(const AggregateInfo& layout) const noexcept {
        const auto found = identities_.find(&layout);
        return found == identities_.end() ? nullptr : &found->second;
    }

private:
    const execution::AnnotationRuntime* version_;
    Layouts layouts_;
    std::unordered_map<const AggregateInfo*, core::DefinitionId> identities_;
};

// What an annotation runtime offers beside `execution::AnnotationRuntime`
// (found by dynamic_cast on a layout's `annotations()`): the layout table of
// its program version, which gives a layout's identity across versions.
class LayoutTableSource {
public:
    // The table, or null while the program is not complete or gone.
    [[nodiscard]] virtual std::shared_ptr<const LayoutTable> layoutTable() const = 0;

    virtual ~LayoutTableSource() = default;
};

// A per-run annotation state with a layout table: the table of the version
// the run adopted last. Every table adopted stays with the run, so a layout
// handed out lives as long as the run whatever is adopted after.
class LayoutsInForce : public execution::AnnotationExecution {
public:
    // The table in force, or null before any was adopted.
    [[nodiscard]] const LayoutTable* layouts() const noexcept {
        return adopted_.empty() ? nullptr : adopted_.back().get();
    }
    // Puts `layouts` in force (nothing for null). Under the run's lock.
    void adoptLayouts(std::shared_ptr<const LayoutTable> layouts);

protected:
    explicit LayoutsInForce(std::shared_ptr<const LayoutTable> layouts) { adoptLayouts(std::move(layouts)); }

private:
    std::vector<std::shared_ptr<const LayoutTable>> adopted_;
};

// The layout in force under `run` for an object made with `creation`: the
// adopted version's layout of the same type (by the identity the creation
// version's table gives, else by its definition); `creation` when the run
// has no table or the version has no such type.
[[nodiscard]] const AggregateInfoPtr& layoutInForce(const execution::AnnotationExecution& run,
                                                    const AggregateInfoPtr& creation);

}  // namespace vesk::truffle::RuntimeValues
