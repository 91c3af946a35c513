/*
 * Links a program version's layouts to the types they describe, in both directions, and picks the
 * layout a run uses for an object. A run adopts tables one after another and the newest is in
 * force. layoutInForce goes from the creation layout to its identity in the creation version's
 * table, and from there to the layout in the adopted table.
 */
#include "truffle/objects/layout_table.hpp"

namespace vesk::truffle::RuntimeValues {

LayoutTable::LayoutTable(const execution::AnnotationRuntime* version, Layouts layouts)
    : version_(version), layouts_(std::move(layouts)) {
    for (const auto& [identity, layout] : layouts_) {
        identities_.emplace(layout.get(), identity);
    }
}

void LayoutsInForce::adoptLayouts(std::shared_ptr<const LayoutTable> layouts) {
    if (!layouts) {
        return;
    }
    setLayoutVersion(layouts->version());
    adopted_.push_back(std::move(layouts));
}

const AggregateInfoPtr& layoutInForce(const execution::AnnotationExecution& run, const AggregateInfoPtr& creation) {
    if (run.layoutVersion() == nullptr || creation->annotations().get() == run.layoutVersion()) {
        return creation;
    }
    const auto* withTable = dynamic_cast<const LayoutsInForce*>(&run);
    const LayoutTable* table = withTable == nullptr ? nullptr : withTable->layouts();
    if (table == nullptr) {
        return creation;
    }
    // Definitions are named anew by every build; the identity across versions
    // comes from the creation version's own table.
    const auto* source = dynamic_cast<const LayoutTableSource*>(creation->annotations().get());
    // Keeps the creation version's table alive for the lookup below, because `identity` points
    // into that table's own map.
    const std::shared_ptr<const LayoutTable> own = source == nullptr ? nullptr : source->layoutTable();
    const core::DefinitionId* identity = own ? own->identityOf(*creation) : nullptr;
    const AggregateInfoPtr* found = table->find(identity != nullptr ? *identity : creation->definition());
    return found == nullptr ? creation : *found;
}

}  // namespace vesk::truffle::RuntimeValues
