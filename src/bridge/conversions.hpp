#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/binding_types.hpp"
#include "bridge/class_catalog.hpp"
#include "bridge/jar_binding_result.hpp"

// Argument conversions and result adapters of linked calls. The design has
// one conversion interface for both; here they are two, because their outputs
// differ in type: a host value, or a classified `JarBindingResult`.
namespace vesk::bridge {

class ArgumentConversion {
public:
    virtual ~ArgumentConversion() = default;
    [[nodiscard]] virtual jvm::Ref apply(ClassCatalog& classes, const jvm::Ref& value) const = 0;
};

class ResultConversion {
public:
    virtual ~ResultConversion() = default;
    [[nodiscard]] virtual ResultPtr apply(ClassCatalog& classes, const jvm::Ref& value) const = 0;
};

using ArgumentConversionPtr = std::shared_ptr<const ArgumentConversion>;
using ResultConversionPtr = std::shared_ptr<const ResultConversion>;

// Each factory returns its kind inside the wrapper every conversion has: an
// argument wrapper resolves class references and enum values and lets none
// pass untouched; a result wrapper classifies none as `Void` or `Null`.
namespace conversions {

[[nodiscard]] ArgumentConversionPtr referenceTest(std::shared_ptr<const JavaReferenceType> type);
[[nodiscard]] ArgumentConversionPtr primitive(JavaPrimitive type);
[[nodiscard]] ArgumentConversionPtr passThrough();
[[nodiscard]] ArgumentConversionPtr arrayTest(std::shared_ptr<const JavaArrayType> type);
[[nodiscard]] ArgumentConversionPtr callback(std::shared_ptr<const JavaCallbackType> type,
                                             std::vector<ResultConversionPtr> parameterAdapters,
                                             ArgumentConversionPtr returnConversion, bool voidReturn);

[[nodiscard]] ResultConversionPtr voidResult();
[[nodiscard]] ResultConversionPtr scalar();
[[nodiscard]] ResultConversionPtr reference(std::string displayName);
[[nodiscard]] ResultConversionPtr resource(std::string displayName);
[[nodiscard]] ResultConversionPtr variable(std::string displayName);
[[nodiscard]] ResultConversionPtr array(std::string displayName);
[[nodiscard]] ResultConversionPtr boxed(std::shared_ptr<const JavaBoxedType> type);

// The kind a declared parameter or result type gets.
[[nodiscard]] ArgumentConversionPtr forParameter(const BindingTypePtr& type);
[[nodiscard]] ResultConversionPtr forResult(const BindingTypePtr& type);

// The declared type's text: "a.B<c.D>", a variable's name, "a.B[]".
[[nodiscard]] std::string displayName(const JavaBindingType& type);

}  // namespace conversions

// `value` when it is none or an instance of `expected`. A class of the same
// name elsewhere in its supertypes fails with `JAVA_MIGRATION_REQUIRED`; any
// other value with "Java argument expected " + expected + " but received " + class.
const jvm::Ref& compatible(const jvm::Class& expected, const jvm::Ref& value);

// The value as the primitive's box, by the host's narrowing; out-of-range
// bytes, shorts and chars fail, a non-number fails with a class-cast failure.
[[nodiscard]] jvm::Ref adaptPrimitive(JavaPrimitive type, const jvm::Ref& value);

// The classification of a host object by its run-time class (not none).
[[nodiscard]] ResultPtr dynamicResult(ClassCatalog& classes, const jvm::Ref& value);

// A boxed callback parameter as a scalar; bytes, shorts and chars as ints.
[[nodiscard]] ResultPtr boxedResult(const JavaBoxedType& type, const jvm::Ref& value);

}  // namespace vesk::bridge
