/*
 * Creates the built-in class objects and connects the functional interfaces to their proxies.
 * buildLibrary makes each class after its supertypes and gives each functional interface a Method
 * address and a proxy maker. The proxy classes turn a typed C++ call into Proxy::call with that
 * same Method and the arguments as a span of Ref. Since library() runs buildLibrary while
 * initialising its static, nothing reached from the build may call library().
 */
#include "jvm/library.hpp"

#include <array>

#include "jvm/functional.hpp"
#include "jvm/proxy.hpp"

namespace vesk::jvm {
namespace {

// The proxy faces of the library's functional interfaces.
class RunnableProxy final : public Proxy, public Runnable {
public:
    using Proxy::Proxy;
    // The handler's result is dropped, since run returns nothing; the empty braces pass a span of
    // no arguments.
    void run() override { call(Library::runnableRun, {}); }
};

class SupplierProxy final : public Proxy, public Supplier {
public:
    using Proxy::Proxy;
    Ref get() override { return call(Library::supplierGet, {}); }
};

class ConsumerProxy final : public Proxy, public Consumer {
public:
    using Proxy::Proxy;
    // Views the caller's reference as a one-element span, so the Ref is not copied at this step.
    void accept(const Ref& value) override { call(Library::consumerAccept, std::span(&value, 1)); }
};

class FunctionProxy final : public Proxy, public Function {
public:
    using Proxy::Proxy;
    Ref apply(const Ref& value) override { return call(Library::functionApply, std::span(&value, 1)); }
};

class BiConsumerProxy final : public Proxy, public BiConsumer {
public:
    using Proxy::Proxy;
    void accept(const Ref& first, const Ref& second) override {
        // The two references may lie apart in memory, but a span needs them side by side; the
        // array holds copies until call returns.
        const std::array<Ref, 2> args{first, second};
        call(Library::biConsumerAccept, args);
    }
};

class BiFunctionProxy final : public Proxy, public BiFunction {
public:
    using Proxy::Proxy;
    Ref apply(const Ref& first, const Ref& second) override {
        const std::array<Ref, 2> args{first, second};
        return call(Library::biFunctionApply, args);
    }
};

class ComparatorProxy final : public Proxy, public Comparator {
public:
    using Proxy::Proxy;
    std::int32_t compare(const Ref& first, const Ref& second) override {
        const std::array<Ref, 2> args{first, second};
        // The handler answers with a Ref, which intResult converts to the std::int32_t that
        // compare must return.
        return intResult(call(Library::comparatorCompare, args));
    }
};

class AutoCloseableProxy final : public Proxy, public AutoCloseable {
public:
    using Proxy::Proxy;
    void close() override { call(Library::autoCloseableClose, {}); }
};

}  // namespace

Library detail::buildLibrary() {
    Library lib;
    // Made first and with no metaclass, so its hostClass() returns the class itself. The later
    // classes receive it as their metaclass.
    lib.classClass = Class::make({.binaryName = "java.lang.Class"}, nullptr);
    const auto meta = lib.classClass;
    const auto make = [&meta](ClassSpec spec) { return Class::make(std::move(spec), meta); };
    lib.object = make({.binaryName = "java.lang.Object"});
    // The superclass must already be built: passing a field of lib that is still empty would
    // silently create a class without a superclass.
    const auto classOf = [&](const char* name, const std::shared_ptr<const Class>& superclass) {
        return make({.binaryName = name, .superclass = superclass});
    };
    // Stores the address of method, not a copy, so the argument must outlive the class, as the
    // static members of Library do.
    const auto interfaceOf = [&](const char* name, const Method& method, ProxyMaker maker) {
        return make({.binaryName = name, .kind = ClassKind::INTERFACE, .methods = {&method}, .proxyMaker = maker});
    };
    lib.charSequence = make({.binaryName = "java.lang.CharSequence", .kind = ClassKind::INTERFACE});
    lib.string = make({.binaryName = "java.lang.String", .superclass = lib.object, .interfaces = {lib.charSequence}});
    lib.number = classOf("java.lang.Number", lib.object);
    lib.boolean = classOf("java.lang.Boolean", lib.object);
    lib.character = classOf("java.lang.Character", lib.object);
    lib.byte = classOf("java.lang.Byte", lib.number);
    lib.shortBox = classOf("java.lang.Short", lib.number);
    lib.integer = classOf("java.lang.Integer", lib.number);
    lib.longBox = classOf("java.lang.Long", lib.number);
    lib.floatBox = classOf("java.lang.Float", lib.number);
    lib.doubleBox = classOf("java.lang.Double", lib.number);
    lib.enumBase = classOf("java.lang.Enum", lib.object);
    lib.throwable = classOf("java.lang.Throwable", lib.object);
    lib.exception = classOf("java.lang.Exception", lib.throwable);
    lib.runtimeException = classOf("java.lang.RuntimeException", lib.exception);
    lib.autoCloseable =
        interfaceOf("java.lang.AutoCloseable", Library::autoCloseableClose, &makeProxyOf<AutoCloseableProxy>);
    lib.runnable = interfaceOf("java.lang.Runnable", Library::runnableRun, &makeProxyOf<RunnableProxy>);
    lib.supplier = interfaceOf("java.util.function.Supplier", Library::supplierGet, &makeProxyOf<SupplierProxy>);
    lib.consumer =
        interfaceOf("java.util.function.Consumer", Library::consumerAccept, &makeProxyOf<ConsumerProxy>);
    lib.function = interfaceOf("java.util.function.Function", Library::functionApply, &makeProxyOf<FunctionProxy>);
    lib.biConsumer =
        interfaceOf("java.util.function.BiConsumer", Library::biConsumerAccept, &makeProxyOf<BiConsumerProxy>);
    lib.biFunction =
        interfaceOf("java.util.function.BiFunction", Library::biFunctionApply, &makeProxyOf<BiFunctionProxy>);
    lib.comparator =
        interfaceOf("java.util.Comparator", Library::comparatorCompare, &makeProxyOf<ComparatorProxy>);
    // Must keep the order documented for Library::primitives, so index 3 is int. Each name has to
    // be one primitiveDescriptor knows, or make throws, and the count must fit the nine slots.
    constexpr const char* primitiveNames[] = {"boolean", "byte", "short", "int", "long",
                                              "float",   "double", "char", "void"};
    for (std::size_t i = 0; i < std::size(primitiveNames); ++i) {
        lib.primitives[i] = make({.binaryName = primitiveNames[i], .kind = ClassKind::PRIMITIVE});
    }
    return lib;
}

// These definitions are constant-initialised through a constexpr constructor, so they are ready
// before any dynamic initialiser that might call library(). Interfaces and proxy classes refer to
// the same objects, which matters because methods are compared by address.
const Method Library::runnableRun("java.lang.Runnable", "run", "()V", MethodKind::ABSTRACT);
const Method Library::supplierGet("java.util.function.Supplier", "get", "()Ljava/lang/Object;", MethodKind::ABSTRACT);
const Method Library::consumerAccept("java.util.function.Consumer", "accept", "(Ljava/lang/Object;)V",
                                     MethodKind::ABSTRACT);
const Method Library::functionApply("java.util.function.Function", "apply",
                                    "(Ljava/lang/Object;)Ljava/lang/Object;", MethodKind::ABSTRACT);
const Method Library::biConsumerAccept("java.util.function.BiConsumer", "accept",
                                       "(Ljava/lang/Object;Ljava/lang/Object;)V", MethodKind::ABSTRACT);
const Method Library::biFunctionApply("java.util.function.BiFunction", "apply",
                                      "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;",
                                      MethodKind::ABSTRACT);
const Method Library::comparatorCompare("java.util.Comparator", "compare", "(Ljava/lang/Object;Ljava/lang/Object;)I",
                                        MethodKind::ABSTRACT);
const Method Library::autoCloseableClose("java.lang.AutoCloseable", "close", "()V", MethodKind::ABSTRACT);

// Derives each letter from the class itself: 'J' passes Z, B, S and I, then matches long at index
// 4. 'L' and '[' match nothing and give none.
std::shared_ptr<const Class> Library::primitive(char letter) const noexcept {
    for (const auto& type : primitives) {
        if (type->descriptor()[0] == letter) {
            return type;
        }
    }
    return nullptr;
}

}  // namespace vesk::jvm
