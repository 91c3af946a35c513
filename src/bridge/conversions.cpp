/*
 * Builds and runs the conversions between Vesk values and host values in both directions.
 * forParameter() chooses an ArgumentConversion for a value going to the host and forResult() a
 * ResultConversion for one coming back; a callback type needs both, since its parameters and its
 * result travel in opposite directions. The factories put each inner conversion in a wrapper that
 * settles null first, so the inner ones see a present value. Conversions keep no state between
 * calls and receive the catalog with each apply(), while the free functions at the end hold the
 * checks and classifications they share.
 */
#include "bridge/conversions.hpp"

#include <deque>
#include <unordered_set>

#include "base/component.hpp"
#include "bridge/binding_failures.hpp"
#include "bridge/callbacks.hpp"
#include "jvm/boxes.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/host_string.hpp"
#include "jvm/library.hpp"

namespace vesk::bridge {
namespace {

// --- argument conversions -------------------------------------------------

class ArgumentWrapper final : public ArgumentConversion {
public:
    // The outer layer of each argument conversion made by the factories. It first lets the catalog
    // turn class references and enum values into their host class or constant, so the inner
    // conversion tests the real host object. Null stays null and skips the inner conversion.
    explicit ArgumentWrapper(std::shared_ptr<const ArgumentConversion> inner) : inner_(std::move(inner)) {}
    jvm::Ref apply(ClassCatalog& classes, const jvm::Ref& value) const override {
        const jvm::Ref resolved = classes.argument(value);
        return resolved ? inner_->apply(classes, resolved) : nullptr;
    }

private:
    std::shared_ptr<const ArgumentConversion> inner_;
};

// Passes a value on unchanged if it is an instance of the named class. The class is loaded by name
// on each call, so the test uses the class space of the catalog passed in and not one fixed when
// the conversion was built.
class ReferenceTest final : public ArgumentConversion {
public:
    explicit ReferenceTest(std::shared_ptr<const JavaReferenceType> type) : type_(std::move(type)) {}
    jvm::Ref apply(ClassCatalog& classes, const jvm::Ref& value) const override {
        return compatible(*classes.load(type_->binaryName()), value);
    }

private:
    std::shared_ptr<const JavaReferenceType> type_;
};

class ArrayTest final : public ArgumentConversion {
public:
    explicit ArrayTest(std::shared_ptr<const JavaArrayType> type) : type_(std::move(type)) {}
    jvm::Ref apply(ClassCatalog& classes, const jvm::Ref& value) const override {
        // Class lookup by name expects dots inside an array descriptor: "[Ljava/lang/String;"
        // becomes "[Ljava.lang.String;", while "[I" has nothing to replace.
        std::string name = type_->descriptor();
        std::replace(name.begin(), name.end(), '/', '.');
        return compatible(*classes.load(name), value);
    }

private:
    std::shared_ptr<const JavaArrayType> type_;
};

class PrimitiveAdaptation final : public ArgumentConversion {
public:
    explicit PrimitiveAdaptation(JavaPrimitive type) : type_(type) {}
    jvm::Ref apply(ClassCatalog&, const jvm::Ref& value) const override { return adaptPrimitive(type_, value); }

private:
    JavaPrimitive type_;
};

// Adds no test of its own, but inside the wrapper class references and enum values are still
// resolved first.
class PassThrough final : public ArgumentConversion {
public:
    jvm::Ref apply(ClassCatalog&, const jvm::Ref& value) const override { return value; }
};

// Turns a guest function into a host object of the callback's interface. The adapters are result
// conversions because the callback's arguments come from the host, and the return conversion is an
// argument conversion because the guest's answer goes back to it.
class CallbackAdaptation final : public ArgumentConversion {
public:
    CallbackAdaptation(std::shared_ptr<const JavaCallbackType> type, std::vector<ResultConversionPtr> adapters,
                       ArgumentConversionPtr returnConversion, bool voidReturn)
        : type_(std::move(type)),
          adapters_(std::move(adapters)),
          returnConversion_(std::move(returnConversion)),
          voidReturn_(voidReturn) {}
    jvm::Ref apply(ClassCatalog& classes, const jvm::Ref& value) const override {
        return adaptCallback(classes, type_, adapters_, returnConversion_, voidReturn_, value);
    }

private:
    std::shared_ptr<const JavaCallbackType> type_;
    std::vector<ResultConversionPtr> adapters_;
    ArgumentConversionPtr returnConversion_;
    bool voidReturn_;
};

// Argument factories build through this helper, so none of them can leave out the catalog lookup
// and the null handling.
template <typename Inner, typename... Args>
ArgumentConversionPtr wrapArgument(Args&&... args) {
    return std::make_shared<const ArgumentWrapper>(std::make_shared<const Inner>(std::forward<Args>(args)...));
}

// --- result adapters -------------------------------------------------------

class ResultWrapper final : public ResultConversion {
public:
    // Settles what null means before the inner conversion runs: Void for a method without a
    // result, Null for the others. The inner conversions may therefore dereference the value.
    ResultWrapper(std::shared_ptr<const ResultConversion> inner, bool isVoid) : inner_(std::move(inner)), isVoid_(isVoid) {}
    ResultPtr apply(ClassCatalog& classes, const jvm::Ref& value) const override {
        if (!value) {
            return isVoid_ ? JarBindingResult::Void::INSTANCE() : JarBindingResult::Null::INSTANCE();
        }
        return inner_->apply(classes, value);
    }

private:
    std::shared_ptr<const ResultConversion> inner_;
    bool isVoid_;
};

// A non-null value can still reach a void conversion; it is dropped and the answer is Void all the
// same.
class VoidResult final : public ResultConversion {
public:
    ResultPtr apply(ClassCatalog&, const jvm::Ref&) const override { return JarBindingResult::Void::INSTANCE(); }
};

class ScalarResult final : public ResultConversion {
public:
    ResultPtr apply(ClassCatalog&, const jvm::Ref& value) const override { return JarBindingResult::Scalar::of(value); }
};

bool closable(const jvm::Ref& value) { return jvm::library().autoCloseable->isInstance(value.get()); }

// Reference, resource, variable and array results differ only in how they classify.
enum class ObjectResultKind { REFERENCE, RESOURCE, VARIABLE, ARRAY };

// Wraps a host object under the display name of its declared type. The nominal references, where
// given, come from the object's runtime class, so a more specific object also brings the
// references of its own class.
class ObjectResult final : public ResultConversion {
public:
    ObjectResult(ObjectResultKind kind, std::string displayName) : kind_(kind), displayName_(std::move(displayName)) {}
    ResultPtr apply(ClassCatalog& classes, const jvm::Ref& value) const override {
        switch (kind_) {
            case ObjectResultKind::REFERENCE:
                return std::make_shared<const JarBindingResult::Reference>(
                    value, displayName_, classes.nominalReferences(value->hostClass()));
            case ObjectResultKind::RESOURCE:
                // The declared type alone is not enough: an object that is not AutoCloseable fails
                // as a class cast rather than being presented as a resource.
                if (!closable(value)) {
                    throw jvm::castFailure(value->hostClass().typeName(), jvm::library().autoCloseable->typeName());
                }
                return resourceOf(classes, value);
            case ObjectResultKind::VARIABLE:
                // Closability is tested first, so an object that dynamicResult() would classify
                // otherwise still becomes a resource when it can be closed.
                return closable(value) ? resourceOf(classes, value) : dynamicResult(classes, value);
            case ObjectResultKind::ARRAY:
                // Arrays carry no nominal references, so the catalog is not asked.
                return std::make_shared<const JarBindingResult::Reference>(value, displayName_,
                                                                          std::vector<NominalPtr>{});
        }
        return nullptr;
    }

private:
    ResultPtr resourceOf(ClassCatalog& classes, const jvm::Ref& value) const {
        return std::make_shared<const JarBindingResult::ResourceReference>(
            value, displayName_, classes.nominalReferences(value->hostClass()));
    }

    ObjectResultKind kind_;
    std::string displayName_;
};

class BoxedResult final : public ResultConversion {
public:
    explicit BoxedResult(std::shared_ptr<const JavaBoxedType> type) : type_(std::move(type)) {}
    ResultPtr apply(ClassCatalog&, const jvm::Ref& value) const override { return boxedResult(*type_, value); }

private:
    std::shared_ptr<const JavaBoxedType> type_;
};

// The flag concerns only the wrapper's answer to null; the remaining arguments build the inner
// conversion.
template <typename Inner, typename... Args>
ResultConversionPtr wrapResult(bool isVoid, Args&&... args) {
    return std::make_shared<const ResultWrapper>(std::make_shared<const Inner>(std::forward<Args>(args)...), isVoid);
}

// Gives null when the type is of another class, so callers use it only after switching on kind().
template <typename T>
std::shared_ptr<const T> typed(const BindingTypePtr& type) {
    return std::dynamic_pointer_cast<const T>(type);
}


}  // namespace

namespace conversions {

// A missing type is reported here, when the conversion is built, and not at the first call that
// uses it.
ArgumentConversionPtr referenceTest(std::shared_ptr<const JavaReferenceType> type) {
    return wrapArgument<ReferenceTest>(base::requirePresent(std::move(type), "type"));
}
ArgumentConversionPtr primitive(JavaPrimitive type) { return wrapArgument<PrimitiveAdaptation>(type); }
ArgumentConversionPtr passThrough() { return wrapArgument<PassThrough>(); }
ArgumentConversionPtr arrayTest(std::shared_ptr<const JavaArrayType> type) {
    return wrapArgument<ArrayTest>(base::requirePresent(std::move(type), "type"));
}
ArgumentConversionPtr callback(std::shared_ptr<const JavaCallbackType> type,
                               std::vector<ResultConversionPtr> parameterAdapters,
                               ArgumentConversionPtr returnConversion, bool voidReturn) {
    return wrapArgument<CallbackAdaptation>(base::requirePresent(std::move(type), "type"),
                                            base::component::copyPresent(std::move(parameterAdapters)),
                                            base::requirePresent(std::move(returnConversion), "returnConversion"),
                                            voidReturn);
}

// The only factory that passes true, so null becomes Void here and Null in the others.
ResultConversionPtr voidResult() { return wrapResult<VoidResult>(true); }
ResultConversionPtr scalar() { return wrapResult<ScalarResult>(false); }
ResultConversionPtr reference(std::string displayName) {
    return wrapResult<ObjectResult>(false, ObjectResultKind::REFERENCE, std::move(displayName));
}
ResultConversionPtr resource(std::string displayName) {
    return wrapResult<ObjectResult>(false, ObjectResultKind::RESOURCE, std::move(displayName));
}
ResultConversionPtr variable(std::string displayName) {
    return wrapResult<ObjectResult>(false, ObjectResultKind::VARIABLE, std::move(displayName));
}
ResultConversionPtr array(std::string displayName) {
    return wrapResult<ObjectResult>(false, ObjectResultKind::ARRAY, std::move(displayName));
}
ResultConversionPtr boxed(std::shared_ptr<const JavaBoxedType> type) {
    return wrapResult<BoxedResult>(false, base::requirePresent(std::move(type), "type"));
}

ArgumentConversionPtr forParameter(const BindingTypePtr& type) {
    switch (base::requirePresent(type, "type")->kind()) {
        case JavaBindingType::Kind::PRIMITIVE: return primitive(type->as<JavaPrimitiveType>().constant());
        case JavaBindingType::Kind::REFERENCE: return referenceTest(typed<JavaReferenceType>(type));
        case JavaBindingType::Kind::ARRAY: return arrayTest(typed<JavaArrayType>(type));
        case JavaBindingType::Kind::BOXED:
            // A boxed parameter is tested like a reference to its box class. ReferenceTest reads
            // only the binary name, so the kind given here does not affect the check.
            return referenceTest(std::make_shared<const JavaReferenceType>(type->as<JavaBoxedType>().binaryName(),
                                                                           JavaReferenceKind::NUMBER));
        // A type variable names no class to load, so there is nothing to test against.
        case JavaBindingType::Kind::VARIABLE: return passThrough();
        case JavaBindingType::Kind::CALLBACK: {
            const auto callbackType = typed<JavaCallbackType>(type);
            std::vector<ResultConversionPtr> adapters;
            // One adapter per parameter, in declared order. They come from forResult() because the
            // host supplies these values and the guest receives them.
            for (const auto& parameter : callbackType->parameters()) {
                adapters.push_back(forResult(parameter));
            }
            const auto& result = *callbackType->returnType();
            // A void return has no value to convert, so passThrough() only fills the required slot
            // and the flag carries the meaning. Other return types recurse, which also covers a
            // callback that returns a callback.
            const bool isVoid = result.kind() == JavaBindingType::Kind::PRIMITIVE &&
                                result.as<JavaPrimitiveType>().constant() == JavaPrimitive::VOID;
            return callback(callbackType, std::move(adapters),
                            isVoid ? passThrough() : forParameter(callbackType->returnType()), isVoid);
        }
    }
    return passThrough();
}

ResultConversionPtr forResult(const BindingTypePtr& type) {
    switch (base::requirePresent(type, "type")->kind()) {
        case JavaBindingType::Kind::PRIMITIVE:
            // Non-void primitives share one conversion: the box is kept as the scalar, without
            // narrowing or widening.
            return type->as<JavaPrimitiveType>().constant() == JavaPrimitive::VOID ? voidResult() : scalar();
        case JavaBindingType::Kind::REFERENCE:
            switch (type->as<JavaReferenceType>().referenceKind()) {
                // A string is data to the guest, so it becomes a scalar and not an object
                // reference.
                case JavaReferenceKind::STRING: return scalar();
                case JavaReferenceKind::OPAQUE: return reference(displayName(*type));
                case JavaReferenceKind::RESOURCE: return resource(displayName(*type));
                // Kinds no linked result declares: classified by the returned object.
                case JavaReferenceKind::OBJECT:
                case JavaReferenceKind::CLASS:
                case JavaReferenceKind::ENUM:
                case JavaReferenceKind::NUMBER: return variable(displayName(*type));
            }
            break;
        case JavaBindingType::Kind::ARRAY: return array(displayName(*type));
        case JavaBindingType::Kind::BOXED: return boxed(typed<JavaBoxedType>(type));
        case JavaBindingType::Kind::VARIABLE: return variable(displayName(*type));
        // A callback object coming from the host stays a host reference; it is not turned into a
        // guest function.
        case JavaBindingType::Kind::CALLBACK: return reference(displayName(*type));
    }
    return variable(displayName(*type));
}

// Builds the readable name recursively, such as "java.util.Map<java.lang.String, ?>" or
// "java.lang.String[][]". An array adds one "[]" to the name of its component, so nested arrays
// add one pair per level.
std::string displayName(const JavaBindingType& type) {
    switch (type.kind()) {
        case JavaBindingType::Kind::PRIMITIVE: return type.toString();
        case JavaBindingType::Kind::REFERENCE: {
            const auto& reference = type.as<JavaReferenceType>();
            std::string out = reference.binaryName();
            if (!reference.arguments().empty()) {
                out += "<";
                for (std::size_t i = 0; i < reference.arguments().size(); ++i) {
                    const auto& argument = reference.arguments()[i];
                    out += i > 0 ? ", " : "";
                    // An argument without a type prints as "?".
                    out += argument.type() ? displayName(*argument.type()) : std::string("?");
                }
                out += ">";
            }
            return out;
        }
        case JavaBindingType::Kind::ARRAY: return displayName(*type.as<JavaArrayType>().component()) + "[]";
        case JavaBindingType::Kind::BOXED: return type.as<JavaBoxedType>().binaryName();
        case JavaBindingType::Kind::CALLBACK: return type.as<JavaCallbackType>().binaryName();
        case JavaBindingType::Kind::VARIABLE: return type.as<JavaBindingTypeVariable>().name();
    }
    return type.toString();
}

}  // namespace conversions

// Returns the caller's own reference when the value fits, so the result must not outlive that
// argument. Null fits every class. Otherwise the supertypes are searched only to choose the right
// failure; no path after the first test succeeds.
const jvm::Ref& compatible(const jvm::Class& expected, const jvm::Ref& value) {
    if (!value || expected.isInstance(value.get())) {
        return value;
    }
    std::deque<const jvm::Class*> queue{&value->hostClass()};
    std::unordered_set<const jvm::Class*> visited;
    while (!queue.empty()) {
        const jvm::Class* next = queue.front();
        queue.pop_front();
        if (!visited.insert(next).second) {
            continue;
        }
        // The instance test has already failed, so an equal name means a different class object
        // with the same name, held by the value's class or one of its supertypes. That gets its
        // own error code, apart from a plain type mismatch.
        if (next->binaryName() == expected.binaryName()) {
            throw JarBindingRuntimeException(execution::RuntimeErrorCode::JAVA_MIGRATION_REQUIRED,
                                             "MIGRATION_REQUIRED: Java value " + next->typeName() +
                                                 " belongs to a different linkage component than the current " +
                                                 expected.typeName());
        }
        if (next->superclass()) {
            queue.push_back(next->superclass().get());
        }
        for (const auto& implemented : next->interfaces()) {
            queue.push_back(implemented.get());
        }
    }
    throw bindingFailure("Java argument expected " + expected.typeName() + " but received " +
                         value->hostClass().typeName());
}

// Converts a number to the box of the exact primitive the host method takes. For example, an
// Integer 5 becomes a Byte for a byte parameter and a Double 5.0 for a double parameter.
jvm::Ref adaptPrimitive(JavaPrimitive type, const jvm::Ref& value) {
    // Boolean and void leave before the Number test, which a Boolean would fail.
    switch (type) {
        case JavaPrimitive::BOOLEAN:
        case JavaPrimitive::VOID: return value;
        case JavaPrimitive::BYTE:
        case JavaPrimitive::SHORT:
        case JavaPrimitive::CHAR:
        case JavaPrimitive::INT:
        case JavaPrimitive::LONG:
        case JavaPrimitive::FLOAT:
        case JavaPrimitive::DOUBLE: break;
    }
    const auto* number = dynamic_cast<const jvm::Number*>(value.get());
    if (!number) {
        // The cast gives null both for a missing value and for a wrong type, and the two are told
        // apart here. ArgumentWrapper answers null itself, so the missing case arises only for
        // callers that do not go through it.
        if (!value) {
            throw base::MissingValueError();
        }
        throw jvm::castFailure(value->hostClass().typeName(), "java.lang.Number");
    }
    // Used by the byte, short, char and int cases. Long, float and double read their own accessors
    // below, so a long such as 3000000000 is not cut down to 32 bits.
    const std::int32_t low = number->intValue();
    switch (type) {
        case JavaPrimitive::BYTE:
            // Both bounds are included: an Integer 127 passes and 128 fails. The test must come
            // before the cast, which would turn 128 into -128.
            if (low < -128 || low > 127) {
                throw bindingFailure("JAR byte argument is out of range");
            }
            return jvm::Byte::of(static_cast<std::int8_t>(low));
        case JavaPrimitive::SHORT:
            if (low < -32768 || low > 32767) {
                throw bindingFailure("JAR short argument is out of range");
            }
            return jvm::Short::of(static_cast<std::int16_t>(low));
        case JavaPrimitive::CHAR:
            // A char is taken from its numeric code, so 65 gives 'A'. The range is unsigned,
            // unlike that of short: -1 fails and 40000 passes.
            if (low < 0 || low > 65535) {
                throw bindingFailure("JAR char argument is out of range");
            }
            return std::make_shared<jvm::Character>(static_cast<char16_t>(low));
        case JavaPrimitive::INT: return jvm::integerOf(low);
        case JavaPrimitive::LONG: return jvm::Long::of(number->longValue());
        case JavaPrimitive::FLOAT: return jvm::Float::of(number->floatValue());
        case JavaPrimitive::DOUBLE: return jvm::Double::of(number->doubleValue());
        // Already returned by the first switch; listed to keep this one complete.
        case JavaPrimitive::BOOLEAN:
        case JavaPrimitive::VOID: break;
    }
    return value;
}

// Classifies a value by its runtime type when the declared type does not settle it. The tests run
// from special to general: classes, bound enum constants, boxes and strings, then a plain
// reference for the rest. A class object without a Vesk mapping fails here and does not fall
// through to a reference.
ResultPtr dynamicResult(ClassCatalog& classes, const jvm::Ref& value) {
    const jvm::Object& object = *base::requirePresent(value, "value");
    if (const auto* type = dynamic_cast<const jvm::Class*>(&object)) {
        const auto references = classes.references(type);
        return std::make_shared<const JarBindingResult::ClassReference>(*references);
    }
    if (const auto* constant = dynamic_cast<const jvm::EnumConstant*>(&object)) {
        // Uses the lookup that does not throw, because an enum unknown to Vesk is still a valid
        // value and ends up as a plain reference.
        if (const auto references = classes.referencesOrNone(constant->declaringEnum())) {
            const bool bound = std::any_of(references->begin(), references->end(),
                                           [&classes](const ClassReferencePtr& ref) { return classes.bindsEnum(*ref); });
            // Once one reference has an enum table, the strict lookup applies: it still fails if
            // several declarations match or the constant has no variant.
            if (bound) {
                return std::make_shared<const JarBindingResult::EnumReference>(classes.reference(*constant));
            }
        }
    }
    // Bytes and shorts are widened to Integer, so the guest sees one integer box for them. This
    // has to come before the general Number test, which returns a value in its original box.
    if (const auto* byte = dynamic_cast<const jvm::Byte*>(&object)) {
        return JarBindingResult::Scalar::of(jvm::integerOf(byte->value()));
    }
    if (const auto* shortBox = dynamic_cast<const jvm::Short*>(&object)) {
        return JarBindingResult::Scalar::of(jvm::integerOf(shortBox->value()));
    }
    if (dynamic_cast<const jvm::Character*>(&object) || dynamic_cast<const jvm::String*>(&object) ||
        dynamic_cast<const jvm::Number*>(&object) || dynamic_cast<const jvm::Boolean*>(&object)) {
        return JarBindingResult::Scalar::of(value);
    }
    // The name comes from the object's own class, as no declared name is at hand here.
    return std::make_shared<const JarBindingResult::Reference>(value, object.hostClass().binaryName(),
                                                              classes.nominalReferences(object.hostClass()));
}

// Classifies by the declared box type, not by inspecting the value. A Character shows the
// difference: here it becomes the Integer 65 for 'A', while dynamicResult() keeps it a Character.
ResultPtr boxedResult(const JavaBoxedType& type, const jvm::Ref& value) {
    const auto asInt = [&value](auto* box, const char* boxName) -> ResultPtr {
        if (!box) {
            // A null value also yields a null box, and the failure then names "null" as the actual
            // type.
            throw jvm::castFailure(value ? value->hostClass().typeName() : std::string("null"), boxName);
        }
        return JarBindingResult::Scalar::of(jvm::integerOf(box->value()));
    };
    switch (type.primitive()) {
        // These boxes go to the guest unchanged; only the three narrower types below are widened
        // to Integer.
        case JavaPrimitive::BOOLEAN:
        case JavaPrimitive::INT:
        case JavaPrimitive::LONG:
        case JavaPrimitive::FLOAT:
        case JavaPrimitive::DOUBLE: return JarBindingResult::Scalar::of(value);
        case JavaPrimitive::BYTE: return asInt(dynamic_cast<const jvm::Byte*>(value.get()), "java.lang.Byte");
        case JavaPrimitive::SHORT: return asInt(dynamic_cast<const jvm::Short*>(value.get()), "java.lang.Short");
        case JavaPrimitive::CHAR:
            return asInt(dynamic_cast<const jvm::Character*>(value.get()), "java.lang.Character");
        case JavaPrimitive::VOID: throw base::StateError(std::string("Void cannot be boxed"));
    }
    return nullptr;
}

}  // namespace vesk::bridge
