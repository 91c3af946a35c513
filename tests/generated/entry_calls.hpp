#pragma once

#include <exception>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "bridge/binding_failures.hpp"
#include "bridge/generated_table.hpp"
#include "bridge/jar_binding_result.hpp"

namespace vesk::generated::binding::entries {

// Calls the generated entry of `owner`'s member through `runtime`, as the binding runtime calls it.
inline bridge::ResultPtr callEntry(bridge::JvmJarBindingRuntime& runtime, const std::string& owner,
                                   const std::string& member, const std::vector<jvm::Ref>& arguments) {
    for (const auto& [key, linked] : linkedCalls().calls) {
        if (linked->declaration()->owner() == owner && linked->declaration()->name() == member) {
            return runtime.invoke(key, arguments);
        }
    }
    throw base::StateError("no entry " + owner + "." + member);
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
