#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "core/core_type.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle {

// The type values a call site made for the run-time types it met, so that a
// generic receiver's owner type arguments are made once per site and type
// instead of on every call (each one interned again and its text converted).
// A key is a run-time type (interned for the process, so never reused) and
// the templates the values were substituted into, compared by identity: an
// entry holds its templates, so their addresses cannot be reused while it
// lives. Type values are immutable and shared across threads by atomic
// counts, so one made on one run's thread serves every run of the tree.
//
// Entries are filled once each and never replaced, so a reader on another
// thread never sees one change; a site that meets more keys than there are
// entries makes the values of the rest on each call.
class TypeArgumentCache {
public:
    TypeArgumentCache() = default;
    TypeArgumentCache(const TypeArgumentCache&) = delete;
    TypeArgumentCache& operator=(const TypeArgumentCache&) = delete;

    // The values remembered for `type` and `templates`, or null.
    [[nodiscard]] const std::vector<RuntimeValues::Value>* find(
        RuntimeValues::RuntimeType type, std::span<const core::CoreTypePtr> templates) const noexcept {
        for (const std::atomic<const Entry*>& slot : published_) {
            const Entry* entry = slot.load(std::memory_order_acquire);
            if (entry != nullptr && entry->matches(type, templates)) {
                return &entry->values;
            }
        }
        return nullptr;
    }
    // Remembers `values` for `type` and `templates` when an entry is free.
    void add(RuntimeValues::RuntimeType type, std::span<const core::CoreTypePtr> templates,
             std::vector<RuntimeValues::Value> values);

private:
    static constexpr std::size_t capacity = 4;

    struct Entry {
        RuntimeValues::RuntimeType type;
        std::vector<core::CoreTypePtr> templates;
        std::vector<RuntimeValues::Value> values;

        [[nodiscard]] bool matches(RuntimeValues::RuntimeType other,
                                   std::span<const core::CoreTypePtr> otherTemplates) const noexcept {
            return type == other && std::equal(templates.begin(), templates.end(), otherTemplates.begin(),
                                               otherTemplates.end());
        }
    };

    // Written by the one writer that claimed the index, before it publishes it.
    std::array<std::unique_ptr<const Entry>, capacity> entries_;
    // Published last (release), once the entry is complete.
    std::array<std::atomic<const Entry*>, capacity> published_{};
    std::atomic<std::size_t> claimed_{0};  // entries handed to a writer
};

}  // namespace vesk::truffle
