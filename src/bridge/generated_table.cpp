/*
 * Turns a declared host call into a linked call, and gives adapters shared text and array-class
 * helpers. `link` builds the callable first, then derives argument and result conversions from its
 * types.
 */
#include "bridge/generated_table.hpp"

#include "bridge/conversions.hpp"
#include "jvm/class_space.hpp"

namespace vesk::bridge::table {

void link(JvmJarBindingRuntime::LinkedCalls& calls, std::string id, JavaBindingCallable::Components declaration,
          std::shared_ptr<const JavaDirectCall> adapter, Lending lending) {
    const auto callable = std::make_shared<const JavaBindingCallable>(std::move(declaration));
    std::vector<ArgumentConversionPtr> parameters;
    parameters.reserve(callable->parameters().size());
    for (const auto& parameter : callable->parameters()) {
        parameters.push_back(conversions::forParameter(parameter));
    }
    // `callable` is copied, not moved: another argument of this same call reads its return type,
    // and argument evaluation order is unspecified.
    calls.calls.emplace(std::move(id), std::make_shared<const JvmJarBindingRuntime::LinkedCall>(
                                           callable, std::move(parameters),
                                           conversions::forResult(callable->returnType()), std::move(adapter),
                                           lending));
}

std::shared_ptr<const jvm::Class> arrayClass(std::string_view name) { return jvm::ClassSpace::bootstrap()->load(name); }

jvm::Ref text(const std::string& utf8) { return jvm::String::of(utf8); }

jvm::Ref text(std::u16string units) { return std::make_shared<jvm::String>(std::move(units)); }

// An empty optional gives none, while a present empty string still gives a host string.
jvm::Ref text(const std::optional<std::string>& utf8) { return utf8 ? text(*utf8) : nullptr; }

}  // namespace vesk::bridge::table
