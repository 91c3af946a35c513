#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "truffle/values/host_values.hpp"

// The flat host properties a configuration value flattens to: property names
// ("endpoint.port", "routes[0]") in the order the walk met them, each with one
// host scalar. Handed to host code as it is, never copied.
namespace vesk::truffle {

// Text (a code point or an enum constant is stored as its text), Boolean,
// Integer, Long, Float or Double, as the scalar shapes carry them.
using ConfigurationScalar = std::variant<std::u16string, bool, std::int32_t, std::int64_t, float, double>;

class ConfigurationProperties final : public RuntimeValues::HostObject {
public:
    using Entry = std::pair<std::u16string, ConfigurationScalar>;

    // Appends the property; false, and nothing changes, when the name is
    // present already.
    [[nodiscard]] bool append(const std::u16string& name, ConfigurationScalar value) {
        if (!index_.try_emplace(name, entries_.size()).second) {
            return false;
        }
        entries_.emplace_back(name, std::move(value));
        return true;
    }

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }
    // The value of `name`, or null.
    [[nodiscard]] const ConfigurationScalar* find(const std::u16string& name) const {
        const auto found = index_.find(name);
        return found == index_.end() ? nullptr : &entries_[found->second].second;
    }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::u16string, std::size_t> index_;
};

}  // namespace vesk::truffle
