/*
 * Rebuilds a definition or an annotation value from the inside out, with its definition links sent
 * through a mapper. One visitor holds a rule per component type: a record hands its components to
 * transform, which calls the visitor again for each of them, and the results go into a factory or
 * constructor. Pointer families first switch on the node's kind to find the concrete type, and
 * links inside types are left to CoreTypes::mapLinks. The recursion follows the nesting of the
 * input, so stack use grows with its depth.
 */
#include "core/rewrite/core_rewriter.hpp"

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/failure.hpp"
#include "core/annotation/annotation_value.hpp"
#include "core/body.hpp"
#include "core/expression.hpp"
#include "core/literal_value.hpp"
#include "core/nominal_type_key.hpp"
#include "core/pattern.hpp"
#include "core/runtime_type.hpp"
#include "core/statement.hpp"
#include "core/type_parameter.hpp"

namespace vesk::core {
namespace {

// Components taken over unchanged: names, indexes, counts, flags, enum
// constants (intrinsic ids among them), literal values, nominal type keys and
// the captures of runtime types. Any other component type must have its own
// rule below, so a new kind of component cannot be copied by accident.
template <typename T>
concept Copied = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::same_as<T, std::string> ||
                 std::same_as<T, CoreLiteralValue> || std::same_as<T, CoreNominalTypeKey> ||
                 std::same_as<T, CoreTypeCapture>;

// A record built from its components by value (an argument, a field, a switch
// case ...), as opposed to the family members shared through pointers.
template <typename R>
concept ValueRecord = requires(const R& record) {
    typename R::Fields;
    { record.components() } -> std::same_as<const typename R::Fields&>;
    // The components must be enough to construct the record; anything a record held beside them
    // would be lost in the rebuild.
    R(record.components());
};

template <typename T>
const T& present(const std::shared_ptr<const T>& record) {
    if (!record) {
        throw base::MissingValueError();
    }
    return *record;
}

// One rebuild: every component by the rule of its type. Components are
// rebuilt through `Fields::transform`, which evaluates them in declaration
// order, so the links reach `mapper` depth first in reading order.
class Rebuild {
public:
    // Keeps a reference, so the mapper must outlive the visitor; both map functions use a
    // temporary visitor that ends within the call.
    explicit Rebuild(const CoreTypes::LinkMapper& mapper) noexcept : mapper_(mapper) {}

    template <Copied T>
    T operator()(const T& value) const {
        return value;
    }

    CoreDefinitionLinkPtr operator()(const CoreDefinitionLinkPtr& link) const {
        // Tested at the link and not at the start, so a record in which no link or type is reached
        // passes even with an empty mapper.
        if (!mapper_) {
            throw base::MissingValueError(std::string("mapper"));
        }
        return mapper_(link);
    }

    CoreTypePtr operator()(const CoreTypePtr& type) const { return CoreTypes::mapLinks(type, mapper_); }

    template <typename T>
    std::optional<T> operator()(const std::optional<T>& value) const {
        // The explicit optional gives both branches a common type, which a bare T and std::nullopt
        // would not have. An empty value stays empty and does not reach the rule for T.
        return value ? std::optional<T>((*this)(*value)) : std::nullopt;
    }

    template <typename T>
    std::vector<T> operator()(const std::vector<T>& values) const {
        // Copied elements need no visit, so their list is copied in one piece. Other lists are
        // rebuilt one element after another, which shows the mapper their links in list order and
        // preserves length and duplicates.
        if constexpr (Copied<T>) {
            return values;
        } else {
            std::vector<T> result;
            result.reserve(values.size());
            for (const T& value : values) {
                result.push_back((*this)(value));
            }
            return result;
        }
    }

    // For the same argument type a non-template overload wins over this one, so CoreTypeParameter,
    // CoreRuntimeType and CoreAnnotationValue keep their own rules whatever shape they have.
    template <ValueRecord R>
    R operator()(const R& record) const {
        return R(record.components().transform(*this));
    }

    CoreTypeParameter operator()(const CoreTypeParameter& parameter) const {
        // Two named locals fix the order: C++ leaves the evaluation order of function arguments
        // open, and the mapper must see the links of the upper bound before those of the default.
        std::optional<CoreTypePtr> upperBound = (*this)(parameter.upperBound());
        std::optional<CoreTypePtr> defaultType = (*this)(parameter.defaultType());
        return CoreTypeParameter(parameter.index(), std::move(upperBound), std::move(defaultType));
    }

    CoreRuntimeType operator()(const CoreRuntimeType& runtimeType) const {
        // Only the template is rebuilt; the captures are passed on as they are, in line with their
        // place in Copied.
        return CoreRuntimeType((*this)(runtimeType.template_()), runtimeType.captures());
    }

    CoreAnnotationValue operator()(const CoreAnnotationValue& value) const {
        // Rebuilt in a statement of its own for the same reason, so that the type's links come
        // before those of the content.
        CoreTypePtr type = (*this)(value.type());
        return CoreAnnotationValue(std::move(type), (*this)(value.value()));
    }

    CoreAnnotationValue::ContentPtr operator()(const CoreAnnotationValue::ContentPtr& content) const {
        using Kind = CoreAnnotationValue::Content::Kind;
        const CoreAnnotationValue::Content& value = present(content);
        switch (value.kind()) {
            case Kind::Literal: return content;
            case Kind::Null: return CoreAnnotationValue::Null::instance();
            case Kind::ListValue: return rebuilt(value.as<CoreAnnotationValue::ListValue>());
            case Kind::ClassReference: return rebuilt(value.as<CoreAnnotationReference::ClassReference>());
            case Kind::CallableReference: return rebuilt(value.as<CoreAnnotationReference::CallableReference>());
            case Kind::FieldReference: return rebuilt(value.as<CoreAnnotationReference::FieldReference>());
            case Kind::EnumReference: return rebuilt(value.as<CoreAnnotationReference::EnumReference>());
        }
        // The switch has no default, so a compiler can warn about an enumerator that was left out;
        // this line is reached only for a kind outside the listed ones. The switches below end the
        // same way.
        throw base::MatchError();
    }

    CoreDefinitionPtr operator()(const CoreDefinitionPtr& definition) const {
        using D = CoreDefinition;
        const D& value = present(definition);
        // The kind picks the concrete type, and rebuilt then uses that type's own make, so the
        // result has the same kind as the input.
        switch (value.kind()) {
            case D::Kind::Aggregate: return rebuilt(value.as<D::Aggregate>());
            case D::Kind::Enum: return rebuilt(value.as<D::Enum>());
            case D::Kind::Interface: return rebuilt(value.as<D::Interface>());
            case D::Kind::MethodSignature: return rebuilt(value.as<D::MethodSignature>());
            case D::Kind::Callable: return rebuilt(value.as<D::Callable>());
            case D::Kind::BuiltinConformance: return rebuilt(value.as<D::BuiltinConformance>());
        }
        throw base::MatchError();
    }

    CoreFieldInitializerPtr operator()(const CoreFieldInitializerPtr& initializer) const {
        return rebuilt(present(initializer));
    }

    CoreWitnessTargetPtr operator()(const CoreWitnessTargetPtr& target) const {
        const CoreWitnessTarget& value = present(target);
        switch (value.kind()) {
            case CoreWitnessTarget::Kind::Callable: return rebuilt(value.as<CoreWitnessTarget::Callable>());
            // Handed back as the same shared object, so a result can share nodes with its input.
            // That works because both sides hold pointers to const.
            case CoreWitnessTarget::Kind::Intrinsic: return target;
        }
        throw base::MatchError();
    }

    CoreBlockPtr operator()(const CoreBlockPtr& block) const { return rebuilt(present(block)); }

    CoreStatementPtr operator()(const CoreStatementPtr& statement) const {
        using S = CoreStatement;
        const S& node = present(statement);
        switch (node.kind()) {
            case S::Kind::LocalDeclaration: return rebuilt(node.as<S::LocalDeclaration>());
            case S::Kind::LocalAssignment: return rebuilt(node.as<S::LocalAssignment>());
            case S::Kind::FieldAssignment: return rebuilt(node.as<S::FieldAssignment>());
            case S::Kind::IntrinsicAssignment: return rebuilt(node.as<S::IntrinsicAssignment>());
            case S::Kind::ReferenceAssignment: return rebuilt(node.as<S::ReferenceAssignment>());
            case S::Kind::ExpressionStatement: return rebuilt(node.as<S::ExpressionStatement>());
            case S::Kind::IfStatement: return rebuilt(node.as<S::IfStatement>());
            case S::Kind::ConditionalForStatement: return rebuilt(node.as<S::ConditionalForStatement>());
            case S::Kind::ForStatement: return rebuilt(node.as<S::ForStatement>());
            case S::Kind::TryStatement: return rebuilt(node.as<S::TryStatement>());
            case S::Kind::ThrowStatement: return rebuilt(node.as<S::ThrowStatement>());
            case S::Kind::ReturnStatement: return rebuilt(node.as<S::ReturnStatement>());
            case S::Kind::YieldStatement: return rebuilt(node.as<S::YieldStatement>());
            case S::Kind::BreakStatement: return statement;
        }
        throw base::MatchError();
    }

    CoreExpressionPtr operator()(const CoreExpressionPtr& expression) const {
        using E = CoreExpression;
        const E& node = present(expression);
        switch (node.kind()) {
            case E::Kind::Literal: return rebuilt(node.as<E::Literal>());
            // Unlike the null content of an annotation, a null literal expression is made anew
            // from its components and not replaced by a shared instance.
            case E::Kind::NullLiteral: return rebuilt(node.as<E::NullLiteral>());
            case E::Kind::CollectionLiteral: return rebuilt(node.as<E::CollectionLiteral>());
            case E::Kind::LocalRead: return rebuilt(node.as<E::LocalRead>());
            // The one expression kind that is passed through; each other kind gets a new node,
            // even if the mapper returns its links unchanged.
            case E::Kind::ParameterProvided: return expression;
            case E::Kind::Let: return rebuilt(node.as<E::Let>());
            case E::Kind::FieldRead: return rebuilt(node.as<E::FieldRead>());
            case E::Kind::AddressLocal: return rebuilt(node.as<E::AddressLocal>());
            case E::Kind::AddressField: return rebuilt(node.as<E::AddressField>());
            case E::Kind::Dereference: return rebuilt(node.as<E::Dereference>());
            case E::Kind::EnumConstruct: return rebuilt(node.as<E::EnumConstruct>());
            case E::Kind::Unary: return rebuilt(node.as<E::Unary>());
            case E::Kind::Binary: return rebuilt(node.as<E::Binary>());
            case E::Kind::Switch: return rebuilt(node.as<E::Switch>());
            case E::Kind::Index: return rebuilt(node.as<E::Index>());
            case E::Kind::CopyObject: return rebuilt(node.as<E::CopyObject>());
            case E::Kind::Closure: return rebuilt(node.as<E::Closure>());
            case E::Kind::Invoke: return rebuilt(node.as<E::Invoke>());
            case E::Kind::Call: return rebuilt(node.as<E::Call>());
            case E::Kind::InterfaceCall: return rebuilt(node.as<E::InterfaceCall>());
            case E::Kind::Construct: return rebuilt(node.as<E::Construct>());
            case E::Kind::Intrinsic: return rebuilt(node.as<E::Intrinsic>());
        }
        throw base::MatchError();
    }

    CoreCollectionElementPtr operator()(const CoreCollectionElementPtr& element) const {
        using C = CoreCollectionElement;
        const C& node = present(element);
        // elementKind only tells expressions from conditional and repeated elements; which
        // expression it is gets decided by kind in the expression overload.
        switch (node.elementKind()) {
            // The cast is valid because elementKind has just named an expression. It shares
            // ownership with the element, and the result converts back to an element pointer on
            // return.
            case C::Kind::Expression: return (*this)(std::static_pointer_cast<const CoreExpression>(element));
            case C::Kind::Conditional: return rebuilt(node.as<C::Conditional>());
            case C::Kind::Repeated: return rebuilt(node.as<C::Repeated>());
        }
        throw base::MatchError();
    }

    CorePatternPtr operator()(const CorePatternPtr& pattern) const {
        using P = CorePattern;
        const P& node = present(pattern);
        switch (node.kind()) {
            case P::Kind::Variant: return rebuilt(node.as<P::Variant>());
            case P::Kind::Binding: return rebuilt(node.as<P::Binding>());
            case P::Kind::Wildcard: return pattern;
            case P::Kind::Literal: return rebuilt(node.as<P::Literal>());
        }
        throw base::MatchError();
    }

    CoreIterationPtr operator()(const CoreIterationPtr& iteration) const {
        const CoreIteration& node = present(iteration);
        switch (node.kind()) {
            // Only an iteration through an interface is rebuilt; the built-in one stays the same
            // object.
            case CoreIteration::Kind::Builtin: return iteration;
            case CoreIteration::Kind::Interface: return rebuilt(node.as<CoreIteration::Interface>());
        }
        throw base::MatchError();
    }

private:
    // A family member made anew by its own factory from its rebuilt components.
    template <typename T>
    std::shared_ptr<const T> rebuilt(const T& record) const {
        // transform yields a new set of components and leaves the record as it was. An error
        // raised by a nested rule or by make ends the whole rebuild, and the parts finished so far
        // are released by their shared pointers.
        return T::make(record.components().transform(*this));
    }

    const CoreTypes::LinkMapper& mapper_;
};

}  // namespace

CoreDefinitionPtr CoreRewriter::map(const CoreDefinitionPtr& definition, const LinkMapper& mapper) {
    return Rebuild(mapper)(definition);
}

CoreAnnotationValue CoreRewriter::map(const CoreAnnotationValue& value, const LinkMapper& mapper) {
    // Enters at the annotation value rule, so type and content are mapped without a definition
    // around them.
    return Rebuild(mapper)(value);
}

}  // namespace vesk::core
