#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "jvm/functional.hpp"
#include "jvm/host_class.hpp"

namespace vesk::jvm {

// The web framework's application context, as far as the program uses it: a
// registry of singleton beans by class that runs from `run` until its first
// close. The context is a bean of itself.
class ApplicationContext final : public Object, public AutoCloseable {
public:
    // The framework's interfaces (io.micronaut.context: LifeCycle, BeanLocator,
    // BeanContext, ApplicationContext) and the context's own class; the
    // interfaces are what the binding table names as owners.
    struct Classes {
        std::shared_ptr<const Class> lifeCycle;
        std::shared_ptr<const Class> beanLocator;
        std::shared_ptr<const Class> beanContext;
        std::shared_ptr<const Class> applicationContext;
        std::shared_ptr<const Class> defaultApplicationContext;
        [[nodiscard]] std::vector<std::shared_ptr<const Class>> all() const {
            return {lifeCycle, beanLocator, beanContext, applicationContext, defaultApplicationContext};
        }
    };
    // Built once, on first use, and never changed.
    [[nodiscard]] static const Classes& classes();
    [[nodiscard]] static const std::shared_ptr<const Class>& interfaceClass() { return classes().applicationContext; }

    // A running context whose beans are `beans` and itself.
    [[nodiscard]] static std::shared_ptr<ApplicationContext> run(std::vector<Ref> beans);

    [[nodiscard]] const Class& hostClass() const noexcept override { return *classes().defaultApplicationContext; }

    // The first bean that is an instance of `type`, or none; "The application
    // context is not running" once closed, and a missing type is a missing value.
    [[nodiscard]] Ref getBean(const std::shared_ptr<Class>& type) const;
    // Our beans have no injection points: the instance comes back as it is.
    [[nodiscard]] Ref inject(const Ref& instance) const;
    [[nodiscard]] bool isRunning() const;
    // Stops the context; later closes do nothing.
    void close() override;

    struct Token {};
    explicit ApplicationContext(Token) {}

private:
    void requireRunning() const;

    mutable std::mutex mutex_;
    std::vector<Ref> beans_;
    std::weak_ptr<ApplicationContext> self_;
    bool running_ = true;
};

}  // namespace vesk::jvm
