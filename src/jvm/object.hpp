#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vesk::jvm {

class Class;
class Object;

// A host reference. The empty pointer is the host's null ("none"), distinct
// from the guest null value.
using Ref = std::shared_ptr<Object>;

// Told when a watched host object dies. `died` runs from the object's
// destructor, before its storage is released, so an address key taken from
// the object cannot have been reused yet.
class DeathListener {
public:
    virtual ~DeathListener() = default;
    virtual void died(const Object* object) noexcept = 0;
};

// The root of every host object. Objects are shared by `Ref`; equality,
// hashing and text default to identity, as on the host.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    [[nodiscard]] virtual const Class& hostClass() const noexcept = 0;
    [[nodiscard]] virtual bool equals(const Object& other) const { return this == &other; }
    [[nodiscard]] virtual std::int32_t hashCode() const { return identityHash(); }
    // The binary name of the class, "@", the hash code in lower-case hexadecimal.
    [[nodiscard]] virtual std::string toString() const;

    // A stable, non-negative per-object value for the object's lifetime.
    [[nodiscard]] std::int32_t identityHash() const noexcept;

    // Registers `listener` to be told of this object's death. A listener that
    // has died by then is skipped.
    void watchDeath(std::weak_ptr<DeathListener> listener) const;

protected:
    Object() = default;

private:
    struct Watchers;
    // Allocated on the first watch only: most objects are never watched.
    mutable std::atomic<Watchers*> watchers_{nullptr};
};

// `other` as a reference that owns nothing, for handing an object that a
// caller holds by reference to code that takes references.
[[nodiscard]] inline Ref borrowedRef(const Object& object) {
    return Ref(Ref(), const_cast<Object*>(&object));
}

// The host's text form of a possibly absent reference: "null" for none.
[[nodiscard]] std::string textOf(const Ref& value);

// Host equality of two possibly absent references.
[[nodiscard]] bool equalRefs(const Ref& left, const Ref& right);

}  // namespace vesk::jvm
