#pragma once

// What the generated binding table (tools/bindgen) is written in: binding
// types, linked calls and the reads and results its adapters share. The
// table itself, `vesk_generated_bindings`, defines the two functions at the
// end.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/binding_types.hpp"
#include "bridge/class_catalog.hpp"
#include "bridge/java_direct_call.hpp"
#include "bridge/jvm_jar_binding_runtime.hpp"
#include "jvm/boxes.hpp"
#include "jvm/enum_constant.hpp"
#include "jvm/host_array.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_string.hpp"
#include "jvm/library.hpp"

namespace vesk::bridge::table {

[[nodiscard]] inline BindingTypePtr primitive(JavaPrimitive constant) { return JavaPrimitiveType::of(constant); }
[[nodiscard]] inline BindingTypePtr reference(std::string binaryName, JavaReferenceKind kind) {
    return std::make_shared<const JavaReferenceType>(std::move(binaryName), kind);
}
[[nodiscard]] inline BindingTypePtr boxed(std::string binaryName, JavaPrimitive primitive) {
    return std::make_shared<const JavaBoxedType>(std::move(binaryName), primitive);
}
[[nodiscard]] inline BindingTypePtr variable(std::string name, BindingTypePtr erasure) {
    return std::make_shared<const JavaBindingTypeVariable>(std::move(name), std::move(erasure));
}
[[nodiscard]] inline BindingTypePtr array(BindingTypePtr component) {
    return std::make_shared<const JavaArrayType>(std::move(component));
}
[[nodiscard]] inline BindingTypePtr callback(std::string binaryName, std::string methodName,
                                             std::vector<BindingTypePtr> parameters, BindingTypePtr returnType) {
    return std::make_shared<const JavaCallbackType>(std::move(binaryName), std::move(methodName),
                                                    std::move(parameters), std::move(returnType));
}

// A reference array class of the bootstrap space, by its loading name ("[Ljava.lang.String;").
[[nodiscard]] std::shared_ptr<const jvm::Class> arrayClass(std::string_view name);

using Lending = JvmJarBindingRuntime::LinkedCall::Lending;
// The mark of a member its description sets `"inline"`.
inline constexpr Lending runsInline = Lending::INLINE;

// One linked call: the declaration's conversions follow its declared types.
void link(JvmJarBindingRuntime::LinkedCalls& calls, std::string id, JavaBindingCallable::Components declaration,
          std::shared_ptr<const JavaDirectCall> adapter, Lending lending = Lending::LENT);

// A text result of host code: a host string, or none for an absent text.
[[nodiscard]] jvm::Ref text(const std::string& utf8);
[[nodiscard]] jvm::Ref text(std::u16string units);
[[nodiscard]] jvm::Ref text(const std::optional<std::string>& utf8);
[[nodiscard]] inline jvm::Ref text(jvm::Ref value) { return value; }

}  // namespace vesk::bridge::table

namespace vesk::generated::binding {

// Every linked call of the described modules, and the Vesk declarations of
// their host classes.
[[nodiscard]] bridge::JvmJarBindingRuntime::LinkedCalls linkedCalls();
[[nodiscard]] bridge::LinkedJavaClasses linkedClasses();

}  // namespace vesk::generated::binding
