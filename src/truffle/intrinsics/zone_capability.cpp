/*
 * Picks the time zones a run can name: the platform's own when it offers them, otherwise a
 * built-in set that holds just UTC, with offset 0 at each instant.
 */
#include "truffle/intrinsics/zone_capability.hpp"

#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"

namespace vesk::truffle {
namespace {

class Utc final : public TimeZone {
public:
    [[nodiscard]] const std::string& id() const noexcept override { return id_; }
    [[nodiscard]] std::int32_t offsetSecondsAt(std::int64_t) const override { return 0; }

private:
    const std::string id_ = "UTC";
};

class UtcAlone final : public TimeZones {
public:
    [[nodiscard]] std::shared_ptr<const TimeZone> zone(std::string_view id) const override {
        // The match is exact, so "utc" is refused like an unknown name.
        if (id != utc_->id()) {
            throw ZoneIdError("Unknown time-zone ID: " + std::string(id));
        }
        return utc_;
    }

private:
    const std::shared_ptr<const TimeZone> utc_ = std::make_shared<const Utc>();
};

}  // namespace

const TimeZones& timeZonesOf(const execution::ExecutionState& state) {
    // Casting a null platform pointer gives null, so that case takes the fallback too.
    const auto* capabilities = dynamic_cast<const ZoneCapabilities*>(state.context().platform().get());
    if (capabilities != nullptr && capabilities->timeZones() != nullptr) {
        return *capabilities->timeZones();
    }
    // Static because a reference to it is returned; it is built once, on first use.
    static const UtcAlone utcAlone;
    return utcAlone;
}

}  // namespace vesk::truffle
