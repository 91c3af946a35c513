/*
 * Builds the program's binding runtime from its call table, with no linked Java classes and an
 * empty application linkage.
 */
#include "generated/program_linkage.hpp"

#include "bridge/jvm_jar_binding_runtime.hpp"
#include "generated/binding_calls.hpp"
#include "jvm/class_space.hpp"

namespace vesk::generated {

std::shared_ptr<execution::JarBindingRuntime> ProgramLinkage::closedWorld() const {
    // This space defines no classes itself, so a lookup by name is answered by its bootstrap
    // parent.
    auto space = std::make_shared<const jvm::ClassSpace>("application", jvm::ClassSpace::bootstrap(),
                                                         std::vector<std::shared_ptr<const jvm::Class>>{});
    return bridge::JvmJarBindingRuntime::closedWorld(bindingCalls(), bridge::LinkedJavaClasses({}, {}),
                                                     bridge::JavaApplicationLinkage::empty(), std::move(space));
}

}  // namespace vesk::generated
