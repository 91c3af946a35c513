#pragma once

// A small host: ten test classes in an application class space and a dozen
// linked calls over them, as the generated tables will provide for real ones.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "bridge/binding_failures.hpp"
#include "bridge/jvm_jar_binding_runtime.hpp"
#include "jvm/class_space.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_string.hpp"
#include "jvm/library.hpp"

namespace vesk::bridge::fixture {

struct Classes {
    std::shared_ptr<const jvm::Class> node;         // interface test.ui.Node
    std::shared_ptr<const jvm::Class> control;      // test.ui.Control implements Node, AutoCloseable
    std::shared_ptr<const jvm::Class> button;       // test.ui.Control$Button extends Control
    std::shared_ptr<const jvm::Class> counter;      // test.ui.Counter
    std::shared_ptr<const jvm::Class> orientation;  // enum test.ui.Orientation
    std::shared_ptr<const jvm::Class> side;         // enum test.ui.Side, mapped without constants
    std::shared_ptr<const jvm::Class> failing;      // test.ui.Failing
    std::shared_ptr<const jvm::Class> sorter;       // test.ui.Sorter
    std::shared_ptr<const jvm::Class> holder;       // test.ui.Holder
    std::shared_ptr<const jvm::Class> window;       // ui.Window, a generated application class
    std::shared_ptr<const jvm::ClassSpace> space;
};

// Built once per process; immutable.
[[nodiscard]] const Classes& classes();

class Control : public jvm::Object, public jvm::AutoCloseable {
public:
    Control(std::shared_ptr<const jvm::Class> type, std::string text) : text(std::move(text)), type_(std::move(type)) {}
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *type_; }
    void close() override { ++closes; }

    std::string text;
    int closes = 0;

private:
    std::shared_ptr<const jvm::Class> type_;
};

class Button final : public Control {
public:
    explicit Button(std::string text) : Control(classes().button, std::move(text)) {}
    jvm::Ref onAction;
};

class Counter final : public jvm::Object {
public:
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *classes().counter; }
    std::int32_t total = 0;
};

class Holder final : public jvm::Object {
public:
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *classes().holder; }
    std::shared_ptr<Control> child = std::make_shared<Control>(classes().control, "child");
};

// A module coordinate and references of the fixture's Vesk declarations.
[[nodiscard]] const coordinates::ModuleCoordinate& module();
[[nodiscard]] NominalPtr nominal(const std::string& packageName, const std::string& name);

// The linked classes: Control twice (a declaration and its companion), Node,
// Orientation with its variants, Side without, and two built-in types.
[[nodiscard]] LinkedJavaClasses linkedClasses();

// Call ids of the linked calls, by member.
struct Ids {
    std::string controlNew, controlClose, controlText, buttonNew, buttonSetOnAction, buttonFire, counterNew,
        counterAdd, counterScale, failingBoom, sorterCompare, sorterIdentity, sorterTakeByte, sorterTakeChar,
        holderNew, holderChild, orientationFlip, stringsNew;
};
[[nodiscard]] const Ids& ids();

[[nodiscard]] JvmJarBindingRuntime::LinkedCalls linkedCalls();

[[nodiscard]] std::shared_ptr<JvmJarBindingRuntime> openRuntime();

// A guest function that records its calls and answers `answer`.
class GuestFunction final : public JarBindingCallback {
public:
    GuestFunction(const void* function, jvm::Ref answer) : function_(function), answer_(std::move(answer)) {}
    jvm::Ref invoke(const std::vector<ResultPtr>& arguments) override {
        ++calls;
        lastArguments = arguments;
        seenSpace = jvm::ContextClassSpace::current();
        if (failure) {
            throw JarBindingCallbackException(failure);
        }
        return answer_;
    }
    [[nodiscard]] const void* functionIdentity() const noexcept override { return function_; }

    int calls = 0;
    std::vector<ResultPtr> lastArguments;
    std::shared_ptr<const jvm::ClassSpace> seenSpace;
    std::exception_ptr failure;  // thrown as the guest failure when set

private:
    const void* function_;
    jvm::Ref answer_;
};

[[nodiscard]] inline jvm::Ref text(const char* utf8) { return jvm::String::of(utf8); }

}  // namespace vesk::bridge::fixture
