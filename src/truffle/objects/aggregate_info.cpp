/*
 * Checks a layout's parts when it is built, and gives the finished layout its equality, a hash
 * that agrees with it and a text form. It also holds the locked side of the two members of a
 * layout that still change, the view leases and the schema cache. A schema lookup reaches
 * findLocked only after the lock-free test of the first entry has missed. A caller that then
 * builds a schema hands it to add and goes on with the one add returns, which may be another
 * thread's.
 */
#include "truffle/objects/aggregate_info.hpp"

#include "base/component.hpp"
#include "truffle/values/host_values.hpp"

namespace vesk::truffle::RuntimeValues {

namespace component = base::component;

void StateViewLeases::add(std::shared_ptr<const void> view) {
    const std::lock_guard guard(lock_);
    views_.insert(std::move(view));
}

// Addresses are tried over all entries before any full comparison. For entries A and B and a query
// equal to B but at another address, both address tests fail, A compares unequal and B is
// returned. The result may point into entries_, which can reallocate, so it must not be used after
// the lock is released.
const StateSchemaCache::Entry* StateSchemaCache::entry(const core::CoreType& type) const {
    const Entry* first = firstEntry_.get();
    if (first == nullptr) {
        return nullptr;  // nothing kept yet: the later entries are empty too
    }
    // Run-time types are interned, so the address nearly always decides.
    if (first->type.get() == &type) {
        return first;
    }
    for (const Entry& each : entries_) {
        if (each.type.get() == &type) {
            return &each;
        }
    }
    if (*first->type == type) {
        return first;
    }
    for (const Entry& each : entries_) {
        if (*each.type == type) {
            return &each;
        }
    }
    return nullptr;
}

std::shared_ptr<const void> StateSchemaCache::findLocked(const core::CoreType& type) const {
    const std::lock_guard guard(lock_);
    const Entry* found = entry(type);
    // The shared pointer is copied before the guard unlocks, so the caller's schema no longer
    // depends on the entry.
    return found != nullptr ? found->schema : nullptr;
}

std::shared_ptr<const void> StateSchemaCache::add(core::CoreTypePtr type, std::shared_ptr<const void> schema) {
    const std::lock_guard guard(lock_);
    if (const Entry* found = entry(*type); found != nullptr) {
        return found->schema;  // another thread made one first
    }
    if (firstEntry_ == nullptr) {
        // Complete before it is published: a reader that sees the pointer
        // sees the entry it points to.
        firstEntry_ = std::make_unique<const Entry>(Entry{std::move(type), schema});
        first_.store(firstEntry_.get(), std::memory_order_release);
    } else {
        // This may reallocate the vector without disturbing lock-free readers, since they reach
        // only the separately allocated first entry.
        entries_.push_back(Entry{std::move(type), schema});
    }
    return schema;
}

std::shared_ptr<const AggregateInfo> AggregateInfo::make(Parts parts) {
    // The sign is tested first because the cast would turn -1 into a huge unsigned count.
    if (parts.fieldCount < 0 || static_cast<std::size_t>(parts.fieldCount) != parts.fields.size()) {
        throw base::ArgumentError("aggregate field count does not match its fields");
    }
    for (std::size_t i = 0; i < parts.fields.size(); ++i) {
        // Three fields must carry the indexes 0, 1, 2 in that order; 0, 2, 1 is refused at the
        // second field.
        if (parts.fields[i].index() != static_cast<std::int32_t>(i)) {
            throw base::ArgumentError("field index does not match its position: " + parts.fields[i].name());
        }
    }
    for (const auto& entry : parts.dispatch) {
        if (entry.second == nullptr) {
            throw base::MissingValueError();
        }
    }
    return std::make_shared<const AggregateInfo>(std::move(parts));
}

bool AggregateInfo::operator==(const AggregateInfo& other) const {
    return parts_.definition == other.parts_.definition && parts_.name == other.parts_.name &&
           parts_.fieldCount == other.parts_.fieldCount && parts_.fields == other.parts_.fields &&
           equalTables(parts_.dispatch, other.parts_.dispatch) && parts_.ancestors == other.parts_.ancestors &&
           parts_.annotations == other.parts_.annotations;
}

// Covers the same components as equality, with the annotation runtime taken by address in both, so
// equal layouts hash alike.
std::int32_t AggregateInfo::hashCode() const {
    return component::recordHash(parts_.definition, parts_.name, parts_.fieldCount, parts_.fields,
                                 tableHash(parts_.dispatch), parts_.ancestors, identityHash(parts_.annotations.get()));
}

std::string AggregateInfo::toString() const {
    return base::RecordText("AggregateInfo")
        .field("definition", parts_.definition)
        .field("name", parts_.name)
        .field("fieldCount", parts_.fieldCount)
        .field("fields", component::text(parts_.fields))
        .field("dispatch", tableText(parts_.dispatch))
        .field("ancestors", component::text(parts_.ancestors))
        .field("annotations", parts_.annotations != nullptr ? "AnnotationRuntime" : "null")
        .str();
}

}  // namespace vesk::truffle::RuntimeValues
