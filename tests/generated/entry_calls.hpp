#pragma once

#include <exception>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "bridge/binding_failures.hpp"
#include "bridge/generated_table.hpp"
#include "bridge/jar_binding_result.hpp"

namespace vesk::generated::binding::entries {

// Calls the generated entry of `owner`'s member through `runtime`, as the binding runtime calls it. Of
// overloads, the one taking as many arguments (the receiver among them) is called.
inline bridge::ResultPtr callEntry(bridge::JvmJarBindingRuntime& runtime, const std::string& owner,
                                   const std::string& member, const std::vector<jvm::Ref>& arguments) {
    const std::string* named = nullptr;
    for (const auto& [key, linked] : linkedCalls().calls) {
        const auto& declaration = *linked->declaration();
        if (declaration.owner() != owner || declaration.name() != member) {
            continue;
        }
        const std::size_t receiver = declaration.kind() == bridge::JavaCallableKind::INSTANCE_METHOD ? 1 : 0;
        if (declaration.parameters().size() + receiver == arguments.size()) {
            return runtime.invoke(key, arguments);
        }
        named = &key;
    }
    if (named == nullptr) {
        throw base::StateError("no entry " + owner + "." + member);
    }
    return runtime.invoke(*named, arguments);
}

// The message of the member's failure the call passed on; "no failure" when it returned.
template <class Call>
std::string memberFailure(Call call) {
    try {
        (void)call();
    } catch (const bridge::JarBindingInvocationException& error) {
        try {
            std::rethrow_exception(error.failure());
        } catch (const base::Failure& cause) {
            return cause.message().value_or("");
        }
    }
    return "no failure";
}

}  // namespace vesk::generated::binding::entries
