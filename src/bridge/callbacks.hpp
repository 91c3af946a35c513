#pragma once

#include <functional>
#include <optional>
#include <span>
#include <typeinfo>
#include <vector>

#include "bridge/conversions.hpp"
#include "jvm/proxy.hpp"
#include "truffle/values/value.hpp"

namespace vesk::bridge {

// The host object for a guest callback presented as `type`: the live one of
// an equal (function, type) pair, else a new proxy of exactly that interface.
// "JAR callback argument is not a Vesk function" for another value; "Java
// callback type is not an interface: " + name for a class.
[[nodiscard]] jvm::Ref adaptCallback(ClassCatalog& classes, const std::shared_ptr<const JavaCallbackType>& type,
                                     const std::vector<ResultConversionPtr>& parameterAdapters,
                                     const ArgumentConversionPtr& returnConversion, bool voidReturn,
                                     const jvm::Ref& value);

// The six standard functional shapes of the host library.
#define VESK_JAVA_FUNCTION_SHAPES(X) X(ACTION) X(SUPPLIER) X(CONSUMER) X(FUNCTION) X(BI_CONSUMER) X(BI_FUNCTION)
enum class JavaFunctionShape {
#define VESK_SHAPE(constant) constant,
    VESK_JAVA_FUNCTION_SHAPES(VESK_SHAPE)
#undef VESK_SHAPE
};

[[nodiscard]] std::string_view name(JavaFunctionShape shape) noexcept;
[[nodiscard]] const std::shared_ptr<const jvm::Class>& interfaceOf(JavaFunctionShape shape) noexcept;
[[nodiscard]] std::size_t parameterCount(JavaFunctionShape shape) noexcept;
[[nodiscard]] bool returnsNothing(JavaFunctionShape shape) noexcept;

// The C++ face of the shape's interface (what a closure's adapter cache is keyed by).
[[nodiscard]] const std::type_info& faceType(JavaFunctionShape shape) noexcept;

struct JavaFunctionShapes {
    // What a host function object made by `adapt` runs: the host arguments to its result.
    using Invoker = std::function<jvm::Ref(std::span<const jvm::Ref>)>;


    // The first shape, in order, with that count and result; none for three or more.
    [[nodiscard]] static std::optional<JavaFunctionShape> of(std::size_t parameterCount, bool returnsNothing) noexcept;
    // Calls the functional method of `function`; none for the shapes that
    // return nothing. "Java function argument count does not match" for a
    // wrong count; a class-cast failure for an object of another interface.
    [[nodiscard]] static jvm::Ref invoke(JavaFunctionShape shape, const jvm::Ref& function,
                                         std::span<const jvm::Ref> args);
    // A host function object implementing the shape's interface and
    // `JavaApplicationObject`: its functional method runs `invoker` (the name
    // is not compared), default methods their own body; equality is identity
    // and its text the interface's name + "@" + its identity hash in hex.
    // Its handler's state slot starts as `state`. Not cached.
    [[nodiscard]] static std::shared_ptr<jvm::Proxy> adapt(JavaFunctionShape shape,
                                                          truffle::RuntimeValues::Value state, Invoker invoker);
};

}  // namespace vesk::bridge
