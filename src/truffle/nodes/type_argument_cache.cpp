#include "truffle/nodes/type_argument_cache.hpp"

#include <utility>

namespace vesk::truffle {

void TypeArgumentCache::add(RuntimeValues::RuntimeType type, std::span<const core::CoreTypePtr> templates,
                            std::vector<RuntimeValues::Value> values) {
    // A full cache is the common case of a site that keeps missing: it
    // answers with a load, not a write other threads would contend for.
    if (claimed_.load(std::memory_order_relaxed) >= capacity) {
        return;
    }
    const std::size_t index = claimed_.fetch_add(1, std::memory_order_relaxed);
    if (index >= capacity) {
        return;
    }
    entries_[index] = std::make_unique<const Entry>(
        Entry{type, std::vector<core::CoreTypePtr>(templates.begin(), templates.end()), std::move(values)});
    published_[index].store(entries_[index].get(), std::memory_order_release);
}

}  // namespace vesk::truffle
