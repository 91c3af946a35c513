/*
 * Builds the host binding runtime by appending the classes of six registries to one vector,
 * wrapping that vector in a class space over the bootstrap space, and handing the space to the
 * bridge with the generated calls and classes.
 */
#include "bindings/binding_linkage.hpp"

#include "bridge/generated_table.hpp"
#include "jvm/application_context.hpp"
#include "jvm/class_library.hpp"
#include "jvm/class_space.hpp"
#include "jvm/collections.hpp"
#include "jvm/collectors.hpp"
#include "jvm/futures.hpp"
#include "ui/binding/ui_classes.hpp"

namespace vesk::generated::binding {

std::shared_ptr<execution::JarBindingRuntime> BindingLinkage::closedWorld() const {
    std::vector<std::shared_ptr<const jvm::Class>> classes = jvm::classLibrary().all();
    for (auto& type : jvm::collectionClasses().all()) {
        classes.push_back(std::move(type));
    }
    for (auto& type : jvm::futureClasses().all()) {
        classes.push_back(std::move(type));
    }
    for (auto& type : jvm::collectorClasses().all()) {
        classes.push_back(std::move(type));
    }
    for (auto& type : jvm::ApplicationContext::classes().all()) {
        classes.push_back(std::move(type));
    }
    for (auto& type : ui::binding::uiClasses().all()) {
        classes.push_back(std::move(type));
    }
    // The space takes the vector by move, so further classes have to be appended above this line
    // to be part of it. Nothing is cached here: each call builds its own space.
    auto space = std::make_shared<const jvm::ClassSpace>("application", jvm::ClassSpace::bootstrap(), std::move(classes));
    return bridge::JvmJarBindingRuntime::closedWorld(linkedCalls(), linkedClasses(),
                                                     bridge::JavaApplicationLinkage::empty(), std::move(space));
}

}  // namespace vesk::generated::binding
