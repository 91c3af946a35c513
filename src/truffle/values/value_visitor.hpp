#pragma once

#include <utility>

#include "truffle/values/value_kind.hpp"

namespace vesk::truffle::RuntimeValues {

class Value;

// The kind a visit dispatches on: a bare kind is its own (value.hpp gives a
// value's).
[[nodiscard]] constexpr ValueKind visitedKind(ValueKind kind) noexcept { return kind; }

// The one dispatch over value kinds. `visit` calls the `visitX` of the
// subject's kind; by default each hands on to its kind's group and each group
// to `visitValue`:
//
//   Array, List                   -> visitSequence    -> visitContainer
//   Stack, Queue, Deque           -> visitDequeBacked -> visitContainer
//   Map, Set, Pair, Builder       -> visitContainer   -> visitValue
//   every other kind              -> visitValue
//
// A walk (`Derived`) defines the members for the kinds and groups it treats
// apart and `visitValue` for the rest; each hides the default of its name.
// The base declares no `visitValue`, so a walk without one must treat every
// kind itself, and a kind it leaves out fails to compile: the walk stays as
// exhaustive as a switch. `Subject` is what the walk looks at (a value, or a
// bare kind for a walk over kinds); the extra arguments of `visit` reach every
// member.
template <typename Derived, typename Result = void, typename Subject = const Value&>
class ValueVisitor {
public:
    template <typename... Args>
    constexpr Result visit(Subject subject, Args&&... args) {
        switch (visitedKind(subject)) {
#define VESK_VISIT_KIND(kind, text) \
    case ValueKind::kind:           \
        return self().visit##kind(subject, std::forward<Args>(args)...);
            VESK_VALUE_KINDS(VESK_VISIT_KIND)
#undef VESK_VISIT_KIND
        }
        __builtin_unreachable();  // the kinds are a closed list: a slot holds one of them
    }

#define VESK_VISIT_DEFAULT(kind, group)                                    \
    template <typename... Args>                                            \
    constexpr Result visit##kind(Subject subject, Args&&... args) {        \
        return self().visit##group(subject, std::forward<Args>(args)...); \
    }
    VESK_VISIT_DEFAULT(Empty, Value)
    VESK_VISIT_DEFAULT(Null, Value)
    VESK_VISIT_DEFAULT(Boolean, Value)
    VESK_VISIT_DEFAULT(Integer, Value)
    VESK_VISIT_DEFAULT(Long, Value)
    VESK_VISIT_DEFAULT(Float, Value)
    VESK_VISIT_DEFAULT(Double, Value)
    VESK_VISIT_DEFAULT(CodePoint, Value)
    VESK_VISIT_DEFAULT(String, Value)
    VESK_VISIT_DEFAULT(Array, Sequence)
    VESK_VISIT_DEFAULT(List, Sequence)
    VESK_VISIT_DEFAULT(Map, Container)
    VESK_VISIT_DEFAULT(Set, Container)
    VESK_VISIT_DEFAULT(Stack, DequeBacked)
    VESK_VISIT_DEFAULT(Queue, DequeBacked)
    VESK_VISIT_DEFAULT(Deque, DequeBacked)
    VESK_VISIT_DEFAULT(Pair, Container)
    VESK_VISIT_DEFAULT(Builder, Container)
    VESK_VISIT_DEFAULT(Range, Value)
    VESK_VISIT_DEFAULT(NativeIterator, Value)
    VESK_VISIT_DEFAULT(Opaque, Value)
    VESK_VISIT_DEFAULT(OpaqueResource, Value)
    VESK_VISIT_DEFAULT(Closure, Value)
    VESK_VISIT_DEFAULT(Enum, Value)
    VESK_VISIT_DEFAULT(Object, Value)
    VESK_VISIT_DEFAULT(Class, Value)
    VESK_VISIT_DEFAULT(Field, Value)
    VESK_VISIT_DEFAULT(FieldContext, Value)
    VESK_VISIT_DEFAULT(Sequence, Container)
    VESK_VISIT_DEFAULT(DequeBacked, Container)
    VESK_VISIT_DEFAULT(Container, Value)
#undef VESK_VISIT_DEFAULT

private:
    [[nodiscard]] constexpr Derived& self() noexcept { return static_cast<Derived&>(*this); }
};

}  // namespace vesk::truffle::RuntimeValues
