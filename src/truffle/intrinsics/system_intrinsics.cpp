#include "truffle/intrinsics/system_intrinsics.hpp"

#include <array>
#include <memory>
#include <string>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "truffle/intrinsics/host_capabilities.hpp"
#include "truffle/intrinsics/instant_text.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/run_access.hpp"
#include "truffle/intrinsics/zone_capability.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/program/guest_value_factory.hpp"

namespace vesk::truffle {
namespace {

namespace RV = RuntimeValues;
using abi::IntrinsicId;
using IntrinsicOperands::argument;
using IntrinsicOperands::requiredType;
using RV::Value;

// The host link of a system or runtime value: the run's context.
class SystemHost final : public RV::HostObject {
public:
    explicit SystemHost(std::shared_ptr<const execution::ExecutionContext> context) : context(std::move(context)) {}
    const std::shared_ptr<const execution::ExecutionContext> context;
};

// The run's wall clock; a platform without one fails as its capability does.
const SystemClock& clockOf(const execution::ExecutionState& state) {
    const auto* capabilities = dynamic_cast<const FileAndClockCapabilities*>(state.context().platform().get());
    if (capabilities == nullptr || capabilities->clock() == nullptr) {
        execution::failUnavailable(execution::PlatformCapability::CLOCK);
    }
    return *capabilities->clock();
}

// Clock values are plain `SystemClock` objects: the type is a value type, whose
// copies carry no host link, so `now` finds the run's clock again each time.
Value systemClock(const IntrinsicCall& call) {
    const core::CoreType& type = requiredType(call, "system clock runtime type is unavailable");
    execution::ExecutionState& state = stateOf(call);
    static_cast<void>(clockOf(state));
    return factoryOf(state).allocate(type);
}

Value clockNow(const IntrinsicCall& call) {
    const core::CoreType& type = requiredType(call, "instant runtime type is unavailable");
    if (RV::asObject(argument(call, 0)) == nullptr) {
        internalFailure("clock host value is unavailable");
    }
    execution::ExecutionState& state = stateOf(call);
    const GuestValueFactory& factory = factoryOf(state);
    try {
        const PlatformInstant now = clockOf(state).now();
        const std::array arguments{Value::ofLong(now.epochSecond()), Value::ofInteger(now.nanosecond())};
        return factory.construct(type, state, arguments);
    } catch (const PlatformTimeException& failure) {
        throw factory.timeException({"CLOCK_UNAVAILABLE", "NOW", base::messageOf(failure), {}}, state,
                                    call.location);
    }
}

// System and runtime values are objects of their class (never copied) with
// the run's context attached.
template <const char* missingType>
Value contextObject(const IntrinsicCall& call) {
    const core::CoreType& type = requiredType(call, missingType);
    execution::ExecutionState& state = stateOf(call);
    const Value object = factoryOf(state).allocate(type);
    RV::asObject(object)->attachHost(std::make_shared<SystemHost>(state.contextPointer()));
    return object;
}

constexpr char missingSystemType[] = "system runtime type is unavailable";
constexpr char missingRuntimeType[] = "runtime capability type is unavailable";

// The zone set for the run, else the machine's (UTC when the machine names
// a zone the run's platform cannot use).
std::shared_ptr<const TimeZone> zoneOf(const execution::ExecutionState& state) {
    const TimeZones& zones = timeZonesOf(state);
    if (const auto chosen = state.context().timeZoneCell().get()) {
        return zones.zone(*chosen);
    }
    try {
        return zones.zone(execution::systemTimeZoneId());
    } catch (const ZoneIdError&) {
        return zones.zone("UTC");
    }
}

Value timeZone(const IntrinsicCall& call) {
    return IntrinsicOperands::string(base::utf8ToUtf16(zoneOf(stateOf(call))->id()));
}

// A rejected id leaves the zone as it was and reaches Vesk code as a
// catchable `Exception` with the parser's message.
Value setTimeZone(const IntrinsicCall& call) {
    execution::ExecutionState& state = stateOf(call);
    const std::string id = base::utf16ToUtf8Lossy(IntrinsicOperands::text(argument(call, 0)));
    try {
        state.context().timeZoneCell().set(timeZonesOf(state).zone(id)->id());
    } catch (const ZoneIdError& failure) {
        throwHostFailure(HostFailureKind::IllegalState, base::messageOf(failure), state, call.location);
    }
    return {};
}

// An instant beyond the dates that can be written is a catchable
// `TimeException` ("VESK-TIME-INVALID-INSTANT"), not the end of the run.
Value formatTime(const IntrinsicCall& call) {
    execution::ExecutionState& state = stateOf(call);
    const std::int64_t epochSecond = IntrinsicOperands::longInteger(argument(call, 0));
    try {
        return IntrinsicOperands::string(
            base::utf8ToUtf16(formatIsoOffsetDateTime(epochSecond, *zoneOf(state))));
    } catch (const InstantRangeError& failure) {
        const GuestValueFactory& factory = factoryOf(state);
        const std::array arguments{
            IntrinsicOperands::string(u"VESK-TIME-INVALID-INSTANT"),
            IntrinsicOperands::string(base::utf8ToUtf16(base::messageOf(failure))),
            factory.enumValue({"std", 1, "std.time", "TimeOperation"}, "FormatTime", state),
            factory.enumValue({"std", 1, "std.time", "TimeFailure"}, "InvalidInstant", state),
        };
        throw VeskThrownException(factory.construct({"std", 1, "std.time", "TimeException"}, state, arguments),
                                  call.location);
    }
}

constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::TIME_SYSTEM_CLOCK, &systemClock},
    IntrinsicBinding{IntrinsicId::TIME_CLOCK_NOW, &clockNow},
    IntrinsicBinding{IntrinsicId::SYSTEM_CURRENT, &contextObject<missingSystemType>},
    IntrinsicBinding{IntrinsicId::SYSTEM_RUNTIME, &contextObject<missingRuntimeType>},
    IntrinsicBinding{IntrinsicId::SYSTEM_TIME_ZONE, &timeZone},
    IntrinsicBinding{IntrinsicId::SYSTEM_SET_TIME_ZONE, &setTimeZone},
    IntrinsicBinding{IntrinsicId::SYSTEM_FORMAT_TIME, &formatTime},
};

}  // namespace

void registerSystemIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
