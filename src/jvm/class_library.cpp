/*
 * Builds the class objects of the optional value and the weekday enum, and implements their
 * operations. The order of the names in days fixes the enum's constants as well as the conversion
 * between day and number, so reordering them changes both.
 */
#include "jvm/class_library.hpp"

#include "base/failure.hpp"
#include "jvm/library.hpp"

namespace vesk::jvm {
namespace {

constexpr const char* days[] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};

}  // namespace

const ClassLibrary& classLibrary() {
    static const ClassLibrary built = [] {
        const Library& lib = library();
        ClassLibrary c;
        c.optional = Class::make({.binaryName = "java.util.Optional", .superclass = lib.object}, lib.classClass);
        c.dayOfWeek = Class::make({.binaryName = "java.time.DayOfWeek",
                                   .superclass = lib.enumBase,
                                   .enumConstants = std::vector<std::string>(std::begin(days), std::end(days))},
                                  lib.classClass);
        return c;
    }();
    return built;
}

std::shared_ptr<Optional> Optional::of(Ref value) {
    // Null is rejected here, whereas ofNullable stores it as the absent value.
    return std::make_shared<Optional>(base::requirePresent(std::move(value), "value"));
}

std::shared_ptr<Optional> Optional::ofNullable(Ref value) { return std::make_shared<Optional>(std::move(value)); }

const Ref& Optional::get() const {
    if (value_ == nullptr) {
        throw base::StateError(std::string("No value present"));
    }
    return value_;
}

void Optional::ifPresent(const std::shared_ptr<Consumer>& action) const {
    // Checked before the value, so a missing action fails even on an empty optional.
    Consumer& consumer = *base::requirePresent(action, "action");
    if (value_ != nullptr) {
        consumer.accept(value_);
    }
}

// MONDAY has ordinal 0 and gives 1, SUNDAY has 6 and gives 7.
std::int32_t dayOfWeekValue(const EnumConstant& day) { return day.ordinal() + 1; }

Ref dayOfWeekOf(std::int32_t value) {
    // Must precede the array access below: 0 would index days at -1 and 8 would run past its end.
    if (value < 1 || value > 7) {
        throw base::ArgumentError("Invalid value for DayOfWeek: " + std::to_string(value));
    }
    return classLibrary().dayOfWeek->enumConstant(days[value - 1]);
}

}  // namespace vesk::jvm
