/*
 * Keeps a list of beans behind one mutex and answers lookups by class until the context is closed.
 * run hands the beans over, getBean and inject check under the lock that the context still runs,
 * and close empties the list for good. The class objects that describe the context are built
 * separately, parents before children, on first use.
 */
#include "jvm/application_context.hpp"

#include "base/failure.hpp"
#include "jvm/library.hpp"

namespace vesk::jvm {

const ApplicationContext::Classes& ApplicationContext::classes() {
    static const Classes built = [] {
        const Library& lib = library();
        const auto make = [&lib](ClassSpec spec) { return Class::make(std::move(spec), lib.classClass); };
        const auto interfaceOf = [&make](const char* name, std::vector<std::shared_ptr<const Class>> parents) {
            return make({.binaryName = name, .kind = ClassKind::INTERFACE, .interfaces = std::move(parents)});
        };
        Classes c;
        c.lifeCycle = interfaceOf("io.micronaut.context.LifeCycle", {lib.autoCloseable});
        c.beanLocator = interfaceOf("io.micronaut.context.BeanLocator", {});
        c.beanContext = interfaceOf("io.micronaut.context.BeanContext", {c.lifeCycle, c.beanLocator});
        c.applicationContext = interfaceOf("io.micronaut.context.ApplicationContext", {c.beanContext});
        c.defaultApplicationContext = make({.binaryName = "io.micronaut.context.DefaultApplicationContext",
                                            .superclass = lib.object,
                                            .interfaces = {c.applicationContext}});
        return c;
    }();
    return built;
}

std::shared_ptr<ApplicationContext> ApplicationContext::run(std::vector<Ref> beans) {
    auto context = std::make_shared<ApplicationContext>(Token{});
    // A weak reference lets getBean return the context itself without an ownership cycle that
    // would keep it alive.
    context->self_ = context;
    context->beans_ = std::move(beans);
    return context;
}

Ref ApplicationContext::getBean(const std::shared_ptr<Class>& type) const {
    const Class& wanted = *base::requirePresent(type, "type");
    const std::lock_guard hold(mutex_);
    requireRunning();
    // The context is tried before the beans, so asking for a type it implements, such as
    // BeanContext, yields the context even if a bean matches too.
    if (wanted.isInstance(this)) {
        return self_.lock();
    }
    for (const Ref& bean : beans_) {
        if (wanted.isInstance(bean.get())) {
            return bean;
        }
    }
    return nullptr;
}

Ref ApplicationContext::inject(const Ref& instance) const {
    const std::lock_guard hold(mutex_);
    requireRunning();
    return instance;
}

bool ApplicationContext::isRunning() const {
    const std::lock_guard hold(mutex_);
    return running_;
}

void ApplicationContext::close() {
    // Declared outside the locked block, so the beans are released after the mutex: a bean whose
    // destructor calls back into this context would otherwise deadlock.
    std::vector<Ref> released;
    {
        const std::lock_guard hold(mutex_);
        running_ = false;
        released.swap(beans_);
    }
}

// Takes no lock itself: the caller must already hold mutex_, which is not recursive.
void ApplicationContext::requireRunning() const {
    if (!running_) {
        throw base::StateError(std::string("The application context is not running"));
    }
}

}  // namespace vesk::jvm
