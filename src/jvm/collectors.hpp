#pragma once

#include <memory>
#include <vector>

#include "jvm/functional.hpp"
#include "jvm/host_class.hpp"

// The host's collectors: a reduction given as three host function objects
// (a new container, a step adding an element to it, the finishing step), as
// host code hands them out for any caller to run.
namespace vesk::jvm {

struct CollectorClasses {
    std::shared_ptr<const Class> collector;      // java.util.stream.Collector
    std::shared_ptr<const Class> collectors;     // java.util.stream.Collectors
    std::shared_ptr<const Class> collectorImpl;  // java.util.stream.Collectors$CollectorImpl
    [[nodiscard]] std::vector<std::shared_ptr<const Class>> all() const { return {collector, collectors, collectorImpl}; }
};

// Built once, on first use, and never changed.
[[nodiscard]] const CollectorClasses& collectorClasses();

// A collector over its three function objects (a `Supplier`, a `BiConsumer`
// and a `Function`); immutable.
class Collector final : public Object {
public:
    // Collects into a new `ArrayList`, in order; the finishing step gives the list itself.
    [[nodiscard]] static std::shared_ptr<Collector> toList();

    Collector(Ref supplier, Ref accumulator, Ref finisher)
        : supplier_(std::move(supplier)), accumulator_(std::move(accumulator)), finisher_(std::move(finisher)) {}
    [[nodiscard]] const Class& hostClass() const noexcept override { return *collectorClasses().collectorImpl; }

    [[nodiscard]] const Ref& supplier() const noexcept { return supplier_; }
    [[nodiscard]] const Ref& accumulator() const noexcept { return accumulator_; }
    [[nodiscard]] const Ref& finisher() const noexcept { return finisher_; }

private:
    Ref supplier_;
    Ref accumulator_;
    Ref finisher_;
};

}  // namespace vesk::jvm
