/*
 * Works out, in one walk over a callable's body, which reads of a local are the last use of its
 * value. Count visits the body tree recursively: overload resolution picks the rule for each
 * component, and the kind switches pick the concrete node. It adds weighted reads to one counter
 * per local, flags locals whose address is taken, and lists candidate assignments that rebuild a
 * local from itself. The LocalUses constructor filters those candidates once the walk is complete,
 * since an address may be taken anywhere in the body. Afterwards readOnce and replaced answer from
 * the stored results without walking again.
 */
#include "truffle/nodes/local_uses.hpp"

#include <algorithm>
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/failure.hpp"
#include "core/body.hpp"
#include "core/expression.hpp"
#include "core/literal_value.hpp"
#include "core/nominal_type_key.hpp"
#include "core/pattern.hpp"
#include "core/runtime_type.hpp"
#include "core/statement.hpp"

namespace vesk::truffle {
namespace {

// Components that hold no body node: names, indexes, flags, enum constants,
// literals, types and links. Any other component type needs its own rule
// below, so a new kind of body node cannot be skipped by accident.
template <typename T>
concept Leaf = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::same_as<T, std::string> ||
               std::same_as<T, core::CoreLiteralValue> || std::same_as<T, core::CoreNominalTypeKey> ||
               std::same_as<T, core::CoreTypePtr> || std::same_as<T, core::CoreDefinitionLinkPtr> ||
               std::same_as<T, core::CoreRuntimeType>;

// A record held by value (an argument, a switch case, a catch clause).
template <typename R>
concept ValueRecord = requires(const R& record) { record.components().forEach([](std::string_view, const auto&, auto) {}); };

// A construction argument that reads the local its assignment stores over.
struct Replacement {
    // Index of the local that is both read and stored over.
    std::int32_t local;
    // Points into the callable's own tree and owns nothing. It serves as the identity of the read,
    // so the tree has to stay alive and in place while it is used for lookups.
    const core::CoreExpression* read;
};

// One walk over a body, counting the reads of each local, noting the locals
// whose address is taken and, when given `replacements`, the assignments
// outside every try statement that store over the local a construction
// argument reads.
class Count {
public:
    // The vectors are borrowed and filled in place, so they must outlive the walk. A null
    // `replacements` turns off the search for candidates and leaves just the counting.
    Count(std::vector<std::int32_t>& reads, std::vector<bool>& addressed,
          std::vector<Replacement>* replacements) noexcept
        : reads_(reads), addressed_(addressed), replacements_(replacements) {}

    // Ends the recursion: a leaf contributes no reads.
    template <Leaf T>
    void operator()(const T&) const {}

    template <typename T>
    void operator()(const std::optional<T>& value) {
        if (value) {
            (*this)(*value);
        }
    }

    template <typename T>
    void operator()(const std::vector<T>& values) {
        for (const T& value : values) {
            (*this)(value);
        }
    }

    template <ValueRecord R>
    void operator()(const R& record) {
        components(record);
    }

    void operator()(const core::CoreBlockPtr& block) { components(present(block)); }

    void operator()(const core::CoreStatementPtr& statement) {
        using S = core::CoreStatement;
        const S& node = present(statement);
        // Each case returns, so the throw after the switch is reached only by a kind that no case
        // names. The other kind switches below follow the same pattern.
        switch (node.kind()) {
            case S::Kind::LocalDeclaration: return components(node.as<S::LocalDeclaration>());
            case S::Kind::LocalAssignment: {
                const auto& assignment = node.as<S::LocalAssignment>();
                // This only notes a candidate and leaves the counters alone; the walk on the next
                // line still counts the reads in the assigned value. The store itself is not a
                // read.
                replacement(assignment);
                return components(assignment);
            }
            case S::Kind::FieldAssignment: return components(node.as<S::FieldAssignment>());
            case S::Kind::IntrinsicAssignment: return components(node.as<S::IntrinsicAssignment>());
            case S::Kind::ReferenceAssignment: return components(node.as<S::ReferenceAssignment>());
            case S::Kind::ExpressionStatement: return components(node.as<S::ExpressionStatement>());
            case S::Kind::IfStatement: return components(node.as<S::IfStatement>());
            case S::Kind::ConditionalForStatement: return repeated(node.as<S::ConditionalForStatement>());
            case S::Kind::ForStatement: return repeated(node.as<S::ForStatement>());
            case S::Kind::TryStatement: return guarded(node.as<S::TryStatement>());
            case S::Kind::ThrowStatement: return components(node.as<S::ThrowStatement>());
            case S::Kind::ReturnStatement: return components(node.as<S::ReturnStatement>());
            case S::Kind::YieldStatement: return components(node.as<S::YieldStatement>());
            case S::Kind::BreakStatement: return;
        }
        throw base::MatchError();
    }

    void operator()(const core::CoreExpressionPtr& expression) {
        using E = core::CoreExpression;
        const E& node = present(expression);
        switch (node.kind()) {
            // A read outside loops weighs 1 and a read inside one weighs 2, whatever the nesting
            // depth. As readOnce asks for a total of exactly 1, a single read in a loop already
            // rules the local out, because a later pass would need the value again.
            case E::Kind::LocalRead: return read(node.as<E::LocalRead>().localIndex(), loops_ == 0 ? 1 : 2);
            case E::Kind::AddressLocal: return address(node.as<E::AddressLocal>().localIndex());
            case E::Kind::Literal: return components(node.as<E::Literal>());
            case E::Kind::NullLiteral: return components(node.as<E::NullLiteral>());
            case E::Kind::CollectionLiteral: return components(node.as<E::CollectionLiteral>());
            // Not counted as a read of any local.
            case E::Kind::ParameterProvided: return;
            case E::Kind::Let: return components(node.as<E::Let>());
            case E::Kind::FieldRead: return components(node.as<E::FieldRead>());
            case E::Kind::AddressField: return components(node.as<E::AddressField>());
            case E::Kind::Dereference: return components(node.as<E::Dereference>());
            case E::Kind::EnumConstruct: return components(node.as<E::EnumConstruct>());
            case E::Kind::Unary: return components(node.as<E::Unary>());
            case E::Kind::Binary: return components(node.as<E::Binary>());
            case E::Kind::Switch: return components(node.as<E::Switch>());
            case E::Kind::Index: return components(node.as<E::Index>());
            case E::Kind::CopyObject: return components(node.as<E::CopyObject>());
            case E::Kind::Closure: return components(node.as<E::Closure>());
            case E::Kind::Invoke: return components(node.as<E::Invoke>());
            case E::Kind::Call: return components(node.as<E::Call>());
            case E::Kind::InterfaceCall: return components(node.as<E::InterfaceCall>());
            case E::Kind::Construct: return components(node.as<E::Construct>());
            case E::Kind::Intrinsic: return components(node.as<E::Intrinsic>());
        }
        throw base::MatchError();
    }

    void operator()(const core::CoreCollectionElementPtr& element) {
        using C = core::CoreCollectionElement;
        const C& node = present(element);
        switch (node.elementKind()) {
            // The kind tag vouches for the downcast. The new pointer shares the same node, so node
            // addresses recorded further down stay valid as identities.
            case C::Kind::Expression: return (*this)(std::static_pointer_cast<const core::CoreExpression>(element));
            case C::Kind::Conditional: return components(node.as<C::Conditional>());
            case C::Kind::Repeated: return repeated(node.as<C::Repeated>());
        }
        throw base::MatchError();
    }

    void operator()(const core::CorePatternPtr& pattern) {
        using P = core::CorePattern;
        const P& node = present(pattern);
        switch (node.kind()) {
            case P::Kind::Variant: return components(node.as<P::Variant>());
            case P::Kind::Binding: return components(node.as<P::Binding>());
            case P::Kind::Wildcard: return;
            case P::Kind::Literal: return components(node.as<P::Literal>());
        }
        throw base::MatchError();
    }

    void operator()(const core::CoreIterationPtr& iteration) {
        const core::CoreIteration& node = present(iteration);
        switch (node.kind()) {
            case core::CoreIteration::Kind::Builtin: return;
            case core::CoreIteration::Kind::Interface: return components(node.as<core::CoreIteration::Interface>());
        }
        throw base::MatchError();
    }

private:
    template <typename T>
    static const T& present(const std::shared_ptr<const T>& record) {
        // A missing node aborts the analysis; skipping it could leave a read uncounted and make a
        // local look dead too early.
        if (!record) {
            throw base::MissingValueError();
        }
        return *record;
    }

    template <typename R>
    void components(const R& record) {
        // Sends each component back through the overloads by its static type, which is what drives
        // the recursion. The component's name and the third argument play no part.
        record.components().forEach([this](std::string_view, const auto& value, auto) { (*this)(value); });
    }

    // A loop or a repeated element: whatever it reads may run more than once.
    template <typename R>
    void repeated(const R& record) {
        // A depth rather than a flag, so that leaving an inner loop does not end the outer one.
        // The whole record counts as repeated, including parts that may be evaluated just once,
        // which can only make the answer more cautious.
        ++loops_;
        components(record);
        --loops_;
    }

    // A try statement: a local its catch or finally blocks read must still
    // hold its value when the body fails.
    void guarded(const core::CoreStatement::TryStatement& statement) {
        // Covers the entire statement, so assignments in its catch and finally blocks are ruled
        // out as well as those in its body.
        ++tries_;
        components(statement);
        --tries_;
    }

    // Records the argument in an assignment such as `x = Link(next: x)`. The read must be an
    // argument itself: in `x = Link(next: Wrap(x))` it lies deeper and is not matched. Being
    // inside a loop does not matter here, since each pass stores a new value before the next pass
    // reads it.
    void replacement(const core::CoreStatement::LocalAssignment& assignment) {
        using E = core::CoreExpression;
        const E& value = present(assignment.value());
        if (replacements_ == nullptr || tries_ != 0 || !value.is<E::Construct>()) {
            return;
        }
        for (const core::CoreArgument& argument : value.as<E::Construct>().arguments()) {
            const E& read = present(argument.value());
            if (read.is<E::LocalRead>() && read.as<E::LocalRead>().localIndex() == assignment.localIndex()) {
                // With `x = Link(next: x, other: x)` the count is 2 and nothing is recorded,
                // because the second argument still needs the value. The first match settles the
                // question for the whole construction, hence the return either way.
                if (readsIn(value.as<E::Construct>(), assignment.localIndex()) == 1) {
                    replacements_->push_back({assignment.localIndex(), &read});
                }
                return;
            }
        }
    }

    // The reads of `local` within `construction` alone (an address counts).
    [[nodiscard]] std::int32_t readsIn(const core::CoreExpression::Construct& construction,
                                       std::int32_t local) const {
        // An index outside the known locals gives 0, which is not the 1 the caller wants, so such
        // a local never becomes a candidate.
        if (local < 0 || static_cast<std::size_t>(local) >= reads_.size()) {
            return 0;
        }
        // Scratch vectors keep this partial count out of the main totals, where the same reads are
        // counted by the ordinary walk.
        std::vector<std::int32_t> reads(reads_.size(), 0);
        std::vector<bool> addressed(reads_.size(), false);
        // The fresh walk starts at loop depth 0, so a loop around the assignment does not double
        // the weight. A repeated element inside the construction still does, and that rules the
        // candidate out.
        Count count(reads, addressed, nullptr);
        count.components(construction);
        return reads[static_cast<std::size_t>(local)];
    }

    void read(std::int32_t local, std::int32_t weight) {
        // Indexes outside the table are ignored, so they neither count nor fail.
        if (local >= 0 && static_cast<std::size_t>(local) < reads_.size()) {
            reads_[static_cast<std::size_t>(local)] += weight;
        }
    }

    void address(std::int32_t local) {
        // Weight 2 makes readOnce false even if the address is the only use, as the value could be
        // reached later through it. The flag is kept separately because the replacement filter
        // needs to know about addresses, not totals.
        read(local, 2);
        if (local >= 0 && static_cast<std::size_t>(local) < addressed_.size()) {
            addressed_[static_cast<std::size_t>(local)] = true;
        }
    }

    std::vector<std::int32_t>& reads_;
    std::vector<bool>& addressed_;
    // Null during the nested count made by readsIn.
    std::vector<Replacement>* const replacements_;
    // Number of loops and repeated elements around the current node; 0 means the node is outside
    // all of them.
    std::int32_t loops_ = 0;
    // Number of try statements around the current node; candidates are taken only at 0.
    std::int32_t tries_ = 0;
};

}  // namespace

// One counter per local, all starting at 0. Count writes straight into this member, so the table
// is final when the walk returns.
LocalUses::LocalUses(const core::CoreDefinition::Callable& callable) : reads_(callable.locals().size(), 0) {
    std::vector<bool> addressed(reads_.size(), false);
    std::vector<Replacement> replacements;
    Count count(reads_, addressed, &replacements);
    count(callable.body());
    // Only a variable's or a parameter's slot holds a reference of its own to
    // give up: a receiver is lent, captures stay held by their closure.
    for (const Replacement& replacement : replacements) {
        // In range without a check: readsIn lets a candidate through only if its index fits the
        // counter table, which has the same size as the callable's locals.
        const auto local = static_cast<std::size_t>(replacement.local);
        const core::CoreLocalKind kind = callable.locals()[local].kind();
        if (!addressed[local] && (kind == core::CoreLocalKind::VARIABLE || kind == core::CoreLocalKind::PARAMETER)) {
            replaced_.push_back(replacement.read);
        }
    }
}

bool LocalUses::readOnce(std::int32_t local) const {
    // A total of 0 also gives false: a local that is never read has no read to hand its value
    // over. One plain read outside loops gives 1 and true; two such reads, one in a loop or one
    // address give at least 2 and false.
    return local >= 0 && static_cast<std::size_t>(local) < reads_.size() && reads_[static_cast<std::size_t>(local)] == 1;
}

bool LocalUses::replaced(const core::CoreExpression& read) const {
    // Compares addresses, not contents, so the caller must pass the very node from the analysed
    // body; an equal copy of it is not found.
    return std::find(replaced_.begin(), replaced_.end(), &read) != replaced_.end();
}

}  // namespace vesk::truffle
