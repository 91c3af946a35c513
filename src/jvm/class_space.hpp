#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "jvm/host_class.hpp"

namespace vesk::jvm {

// A class space (the host's class loader): classes found by binary name,
// asking the parent first. Array classes ("[I", "[[I", "[Ljava.lang.String;")
// are made on first request and belong to the space that defines their
// element class, so every space sees one class per array type.
class ClassSpace {
public:
    ClassSpace(std::string name, std::shared_ptr<const ClassSpace> parent,
               std::vector<std::shared_ptr<const Class>> classes);

    // The space of the host class library (`Library`), the root of every chain.
    [[nodiscard]] static const std::shared_ptr<const ClassSpace>& bootstrap();

    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] const std::shared_ptr<const ClassSpace>& parent() const noexcept { return parent_; }

    // The class of that name, or none.
    [[nodiscard]] std::shared_ptr<const Class> find(std::string_view binaryName) const;
    // The class of that name; a `ClassNotFoundError` whose message is the name.
    [[nodiscard]] std::shared_ptr<const Class> load(std::string_view binaryName) const;
    // The array class of `component`.
    [[nodiscard]] std::shared_ptr<const Class> arrayOf(const std::shared_ptr<const Class>& component) const;

private:
    [[nodiscard]] std::shared_ptr<const Class> own(std::string_view binaryName) const;
    [[nodiscard]] const ClassSpace& definingSpace(const Class& element) const;

    std::string name_;
    std::shared_ptr<const ClassSpace> parent_;
    std::unordered_map<std::string, std::shared_ptr<const Class>> classes_;
    mutable std::mutex arraysMutex_;
    mutable std::unordered_map<const Class*, std::shared_ptr<const Class>> arrays_;
};

// The per-thread default class space that host code consults, and that the
// binding runtime sets around each call. None until a thread sets one.
class ContextClassSpace {
public:
    [[nodiscard]] static std::shared_ptr<const ClassSpace> current();

    // Sets the calling thread's space; restores the previous one on exit.
    // The thread refers to the caller's `space` while the scope is open,
    // taking no count, so `space` must outlive the scope unchanged (no
    // temporary: a member of the caller or a local it keeps).
    class Scope {
    public:
        explicit Scope(const std::shared_ptr<const ClassSpace>& space) noexcept;
        explicit Scope(std::shared_ptr<const ClassSpace>&&) = delete;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const std::shared_ptr<const ClassSpace>* previous_;
    };
};

}  // namespace vesk::jvm
