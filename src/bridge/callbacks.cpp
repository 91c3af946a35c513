/*
 * Lets guest functions be called as host interface objects, and host function objects be called by
 * shape. adaptCallback() wraps a guest callback in a proxy whose CallbackHandler converts the
 * arguments, runs the function and converts the result, with the catalog's cache giving one live
 * proxy per function and type. JavaFunctionShapes::adapt() makes a proxy over an invoker that also
 * carries a guest value as replaceable state, while invoke() goes the other way and calls a host
 * object through the interface of its shape. The shape table drives interface lookup, parameter
 * counts and the search by signature.
 */
#include "bridge/callbacks.hpp"

#include <array>
#include <charconv>
#include <mutex>
#include <tuple>

#include "bridge/binding_failures.hpp"
#include "bridge/jar_binding_runtime.hpp"
#include "bridge/java_application_state.hpp"
#include "jvm/boxes.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/host_string.hpp"
#include "jvm/library.hpp"

namespace vesk::bridge {
namespace {

// A proxy's answer to the host's root methods: identity equality and hash,
// and `text` for its text form; none for any other root method.
template <typename Text>
std::optional<jvm::Ref> rootAnswer(const jvm::Proxy& proxy, const jvm::Method& method, std::span<const jvm::Ref> args,
                                   const Text& text) {
    if (&method == &jvm::Method::rootEquals()) {
        // An empty argument list counts as unequal, and the test must come first because args[0]
        // would otherwise be out of range.
        return jvm::Boolean::of(!args.empty() && args[0].get() == &proxy);
    }
    if (&method == &jvm::Method::rootHashCode()) {
        return jvm::integerOf(proxy.identityHash());
    }
    if (&method == &jvm::Method::rootToString()) {
        return jvm::String::of(text());
    }
    return std::nullopt;
}

// Routes the calls of one callback object into the guest function.
class CallbackHandler final : public jvm::ProxyHandler {
public:
    // The handler owns its catalog and a copy of the key, so the guest function stays reachable
    // for as long as the host keeps the proxy and its handler.
    CallbackHandler(std::shared_ptr<ClassCatalog> classes, CallbackKey key,
                    std::vector<ResultConversionPtr> parameterAdapters, ArgumentConversionPtr returnConversion,
                    bool voidReturn)
        : classes_(std::move(classes)),
          key_(std::move(key)),
          parameterAdapters_(std::move(parameterAdapters)),
          returnConversion_(std::move(returnConversion)),
          voidReturn_(voidReturn) {}

    // Only calls of abstract methods reach the guest function. Root methods are answered from the
    // proxy itself, and a default method runs its own body with the proxy as receiver, from where
    // it may call the abstract method and come back in here.
    jvm::Ref invoke(jvm::Proxy& proxy, const jvm::Method& method, std::span<const jvm::Ref> args) override {
        const std::string& interface = key_.type()->binaryName();
        switch (method.kind()) {
            case jvm::MethodKind::ROOT:
                if (auto answer = rootAnswer(proxy, method, args, [&] { return "Vesk function as " + interface; })) {
                    return *answer;
                }
                throw base::StateError("unexpected Object method " + method.toString());
            case jvm::MethodKind::DEFAULT: return method.invokeDefault(proxy, args);
            case jvm::MethodKind::ABSTRACT: break;
        }
        // An interface may declare further abstract methods; the guest function stands for one of
        // them, so the others are refused.
        if (method.name() != key_.type()->methodName()) {
            throw bindingFailure("unexpected Java callback method " + interface + "." + std::string(method.name()));
        }
        if (args.size() != parameterAdapters_.size()) {
            throw bindingFailure("Java callback expected " + std::to_string(parameterAdapters_.size()) +
                                 " arguments but received " + std::to_string(args.size()));
        }
        std::vector<ResultPtr> results;
        results.reserve(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            // Conversion runs left to right and finishes before the guest function starts, so a
            // failing argument means the function is not run.
            results.push_back(parameterAdapters_[i]->apply(*classes_, args[i]));
        }
        jvm::Ref guestResult = key_.callback()->invoke(results);
        if (voidReturn_) {
            return nullptr;
        }
        return returnConversion_->apply(*classes_, guestResult);
    }

private:
    std::shared_ptr<ClassCatalog> classes_;
    CallbackKey key_;
    std::vector<ResultConversionPtr> parameterAdapters_;
    ArgumentConversionPtr returnConversion_;
    bool voidReturn_;
};

// Runs the calls of a host function object made for a guest value, and
// keeps that value as the object's state.
class FunctionObjectHandler final : public jvm::ProxyHandler, public JavaApplicationObject::StateHandler {
public:
    FunctionObjectHandler(JavaFunctionShape shape, truffle::RuntimeValues::Value state,
                          JavaFunctionShapes::Invoker invoker)
        : shape_(shape), state_(std::move(state)), invoker_(std::move(invoker)) {}

    jvm::Ref invoke(jvm::Proxy& proxy, const jvm::Method& method, std::span<const jvm::Ref> args) override {
        switch (method.kind()) {
            case jvm::MethodKind::ROOT:
                if (auto answer = rootAnswer(proxy, method, args, [&] {
                        return interfaceOf(shape_)->binaryName() + "@" + hex(proxy.identityHash());
                    })) {
                    return *answer;
                }
                throw base::StateError(std::string("Unsupported function object method"));
            case jvm::MethodKind::DEFAULT: return method.invokeDefault(proxy, args);
            case jvm::MethodKind::ABSTRACT: break;
        }
        // Arguments and result pass through unconverted, in contrast to CallbackHandler, so the
        // invoker works on host references directly.
        return invoker_(args);
    }

    [[nodiscard]] truffle::RuntimeValues::Value state() const override {
        const std::lock_guard hold(mutex_);
        return state_;
    }
    void state(truffle::RuntimeValues::Value value) override {
        truffle::RuntimeValues::Value released;  // let go outside the lock
        const std::lock_guard hold(mutex_);
        released = std::exchange(state_, std::move(value));
    }

private:
    // Lower-case hexadecimal of the hash's 32 bits, without leading zeros.
    static std::string hex(std::int32_t hash) {
        // Eight digits are the most that 32 bits need, so the buffer can't run short. The cast to
        // unsigned avoids a minus sign: 31 gives 1f, and -1 gives ffffffff.
        std::array<char, 8> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), static_cast<std::uint32_t>(hash), 16);
        return {digits.data(), end.ptr};
    }

    const JavaFunctionShape shape_;
    // Guards state_ alone: the shape and the invoker are const, and invoke() runs without the
    // lock, so the invoked code can read or replace the state.
    mutable std::mutex mutex_;
    truffle::RuntimeValues::Value state_;
    const JavaFunctionShapes::Invoker invoker_;
};

constexpr std::string_view shapeNames[] = {
#define VESK_SHAPE(constant) std::string_view(#constant),
    VESK_JAVA_FUNCTION_SHAPES(VESK_SHAPE)
#undef VESK_SHAPE
};

// Interface, parameter count and result of each shape, in shape order.
constexpr std::tuple<std::shared_ptr<const jvm::Class> jvm::Library::*, std::size_t, bool> shapeFacts[] = {
    {&jvm::Library::runnable, 0, true},   {&jvm::Library::supplier, 0, false},
    {&jvm::Library::consumer, 1, true},   {&jvm::Library::function, 1, false},
    {&jvm::Library::biConsumer, 2, true}, {&jvm::Library::biFunction, 2, false},
};
// Compares lengths only; keeping the rows in the order of the shapes is up to whoever edits the
// table, since facts() indexes it by the shape's number.
static_assert(std::size(shapeFacts) == std::size(shapeNames));

const auto& facts(JavaFunctionShape shape) noexcept { return shapeFacts[static_cast<std::size_t>(shape)]; }

template <typename Face>
Face& faceOf(const jvm::Ref& function, const jvm::Class& interface) {
    auto* face = dynamic_cast<Face*>(function.get());
    if (!face) {
        // A null function and one of another class both fail the cast, so they are told apart here
        // to give each its own failure.
        if (!function) {
            throw base::MissingValueError();
        }
        throw jvm::castFailure(function->hostClass().typeName(), interface.typeName());
    }
    return *face;
}

}  // namespace

jvm::Ref adaptCallback(ClassCatalog& classes, const std::shared_ptr<const JavaCallbackType>& type,
                       const std::vector<ResultConversionPtr>& parameterAdapters,
                       const ArgumentConversionPtr& returnConversion, bool voidReturn, const jvm::Ref& value) {
    // The cast also gives null for a null value, so a missing callback ends in the same failure as
    // a value of the wrong type.
    auto callback = std::dynamic_pointer_cast<JarBindingCallback>(value);
    if (!callback) {
        throw bindingFailure("JAR callback argument is not a Vesk function");
    }
    const auto interface = classes.load(type->binaryName());
    if (!interface->isInterface()) {
        throw bindingFailure("Java callback type is not an interface: " + type->binaryName());
    }
    CallbackKey key(std::move(callback), type);
    // A live proxy for an equal key is returned as it is, with the adapters it was made with;
    // those passed this time are then unused. The maker runs before getOrMake() returns, so its
    // reference to key stays valid.
    return classes.callbacks().getOrMake(key, [&] {
        return jvm::makeProxy(interface, std::make_shared<CallbackHandler>(classes.shared_from_this(), key,
                                                                           parameterAdapters, returnConversion,
                                                                           voidReturn));
    });
}

const std::type_info& faceType(JavaFunctionShape shape) noexcept {
    switch (shape) {
        case JavaFunctionShape::ACTION: return typeid(jvm::Runnable);
        case JavaFunctionShape::SUPPLIER: return typeid(jvm::Supplier);
        case JavaFunctionShape::CONSUMER: return typeid(jvm::Consumer);
        case JavaFunctionShape::FUNCTION: return typeid(jvm::Function);
        case JavaFunctionShape::BI_CONSUMER: return typeid(jvm::BiConsumer);
        case JavaFunctionShape::BI_FUNCTION: return typeid(jvm::BiFunction);
    }
    return typeid(jvm::Runnable);
}

std::string_view name(JavaFunctionShape shape) noexcept { return shapeNames[static_cast<std::size_t>(shape)]; }

const std::shared_ptr<const jvm::Class>& interfaceOf(JavaFunctionShape shape) noexcept {
    return jvm::library().*std::get<0>(facts(shape));
}

std::size_t parameterCount(JavaFunctionShape shape) noexcept { return std::get<1>(facts(shape)); }

bool returnsNothing(JavaFunctionShape shape) noexcept { return std::get<2>(facts(shape)); }

std::optional<JavaFunctionShape> JavaFunctionShapes::of(std::size_t count, bool nothing) noexcept {
    for (std::size_t i = 0; i < std::size(shapeFacts); ++i) {
        const auto shape = static_cast<JavaFunctionShape>(i);
        // No two rows share both count and result, so the first match is the only one: one
        // parameter with a result passes over the first three rows and gives FUNCTION, and three
        // parameters give none.
        if (parameterCount(shape) == count && returnsNothing(shape) == nothing) {
            return shape;
        }
    }
    return std::nullopt;
}

jvm::Ref JavaFunctionShapes::invoke(JavaFunctionShape shape, const jvm::Ref& function, std::span<const jvm::Ref> args) {
    // Must come before the switch, which reads args[0] and args[1] by shape.
    if (args.size() != parameterCount(shape)) {
        throw base::ArgumentError(std::string("Java function argument count does not match"));
    }
    const jvm::Class& interface = *interfaceOf(shape);
    switch (shape) {
        case JavaFunctionShape::ACTION: faceOf<jvm::Runnable>(function, interface).run(); return nullptr;
        case JavaFunctionShape::SUPPLIER: return faceOf<jvm::Supplier>(function, interface).get();
        case JavaFunctionShape::CONSUMER: faceOf<jvm::Consumer>(function, interface).accept(args[0]); return nullptr;
        case JavaFunctionShape::FUNCTION: return faceOf<jvm::Function>(function, interface).apply(args[0]);
        case JavaFunctionShape::BI_CONSUMER:
            faceOf<jvm::BiConsumer>(function, interface).accept(args[0], args[1]);
            return nullptr;
        case JavaFunctionShape::BI_FUNCTION:
            return faceOf<jvm::BiFunction>(function, interface).apply(args[0], args[1]);
    }
    return nullptr;
}

std::shared_ptr<jvm::Proxy> JavaFunctionShapes::adapt(JavaFunctionShape shape, truffle::RuntimeValues::Value state,
                                                      Invoker invoker) {
    // The second interface lets the proxy serve as an application object too, with its state kept
    // by the handler's StateHandler side. No cache is consulted here, so equal states do not share
    // a proxy through one.
    return jvm::makeProxy(std::vector{interfaceOf(shape), javaApplicationObjectInterface()},
                          std::make_shared<FunctionObjectHandler>(shape, std::move(state),
                                                                  base::requirePresent(std::move(invoker), "invoker")));
}

}  // namespace vesk::bridge
