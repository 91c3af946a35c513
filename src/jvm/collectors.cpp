/*
 * Supplies the host's list collector as three function objects, along with the class descriptors
 * they and the collector report. A caller takes a new list from the supplier, passes it with each
 * element to the accumulator, and hands it to the finisher at the end. The function objects keep
 * no state, so what is collected lives only in the list passed between them.
 */
#include "jvm/collectors.hpp"

#include "base/failure.hpp"
#include "jvm/collections.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/library.hpp"

namespace vesk::jvm {
namespace {

// The classes of the function objects `toList` hands out, as the host names
// its lambda classes.
struct StepClasses {
    std::shared_ptr<const Class> supplier;
    std::shared_ptr<const Class> accumulator;
    std::shared_ptr<const Class> finisher;
};

// Each step's descriptor names the library interface that matches the C++ face its object
// implements, and the two must stay in agreement. Built once, on first use.
const StepClasses& stepClasses() {
    static const StepClasses built = [] {
        const Library& lib = library();
        const auto step = [&lib](const char* name, const std::shared_ptr<const Class>& face) {
            return Class::make({.binaryName = std::string("java.util.stream.Collectors$$Lambda/") + name,
                                .superclass = lib.object,
                                .interfaces = {face}},
                               lib.classClass);
        };
        return StepClasses{.supplier = step("toListSupplier", lib.supplier),
                           .accumulator = step("toListAccumulator", lib.biConsumer),
                           .finisher = step("toListFinisher", lib.function)};
    }();
    return built;
}

class NewList final : public Object, public Supplier {
public:
    [[nodiscard]] const Class& hostClass() const noexcept override { return *stepClasses().supplier; }
    // Gives a fresh list on each call, so separate reductions do not share a container.
    Ref get() override { return std::make_shared<ArrayList>(); }
};

class AddToList final : public Object, public BiConsumer {
public:
    [[nodiscard]] const Class& hostClass() const noexcept override { return *stepClasses().accumulator; }
    void accept(const Ref& list, const Ref& element) override {
        // Casts to List, not ArrayList, so a caller may pass a host list of another kind. A null
        // list is rejected before the cast, which leaves a null result below to mean an object of
        // the wrong class.
        auto* const target = dynamic_cast<List*>(base::requirePresent(list, "list").get());
        if (target == nullptr) {
            throw castFailure(list->hostClass().binaryName(), "java.util.List");
        }
        // The one-argument add appends, which keeps the elements in the order they are given; its
        // answer is not needed.
        static_cast<void>(target->add(element));
    }
};

// The container is already the result, so finishing returns the same reference without copying.
class SameList final : public Object, public Function {
public:
    [[nodiscard]] const Class& hostClass() const noexcept override { return *stepClasses().finisher; }
    Ref apply(const Ref& list) override { return list; }
};

}  // namespace

const CollectorClasses& collectorClasses() {
    static const CollectorClasses built = [] {
        const Library& lib = library();
        CollectorClasses c;
        c.collector = Class::make({.binaryName = "java.util.stream.Collector", .kind = ClassKind::INTERFACE},
                                  lib.classClass);
        c.collectors = Class::make({.binaryName = "java.util.stream.Collectors", .superclass = lib.object},
                                   lib.classClass);
        // Made after c.collector, whose pointer is copied into the interfaces here.
        c.collectorImpl = Class::make({.binaryName = "java.util.stream.Collectors$CollectorImpl",
                                       .superclass = lib.object,
                                       .interfaces = {c.collector}},
                                      lib.classClass);
        return c;
    }();
    return built;
}

std::shared_ptr<Collector> Collector::toList() {
    // The constructor takes three plain Refs, so the compiler would not notice a swapped order:
    // supplier, accumulator, finisher.
    return std::make_shared<Collector>(std::make_shared<NewList>(), std::make_shared<AddToList>(),
                                       std::make_shared<SameList>());
}

}  // namespace vesk::jvm
