/*
 * Builds a small set of host classes and the calls on them, and opens a binding runtime over both.
 * One table gives each callable's kind, owner, types and a plain function as its body. The ids and
 * the linked calls are both derived from that table, so an id handed to a test equals the key its
 * call is linked under. Instance bodies find their receiver first in the argument vector, and the
 * bodies take their classes from one shared set built at first use. Ids are assigned by position,
 * so the order of the table matters.
 */
#include "host_fixture.hpp"

#include <algorithm>

#include "bridge/java_direct_call.hpp"
#include "jvm/boxes.hpp"
#include "jvm/enum_constant.hpp"
#include "jvm/host_array.hpp"

namespace vesk::bridge::fixture {
namespace {

using jvm::Ref;
using Args = const std::vector<Ref>*;

std::shared_ptr<const jvm::Class> make(jvm::ClassSpec spec) {
    return jvm::Class::make(std::move(spec), jvm::library().classClass);
}

Classes build() {
    const auto& lib = jvm::library();
    Classes c;
    // The order matters: a class takes pointers to its superclass and interfaces when it is made,
    // so `node` must exist before `control`, and `control` before `button`.
    c.node = make({.binaryName = "test.ui.Node", .kind = jvm::ClassKind::INTERFACE});
    c.control = make({.binaryName = "test.ui.Control", .superclass = lib.object, .interfaces = {c.node, lib.autoCloseable}});
    c.button = make({.binaryName = "test.ui.Control$Button", .superclass = c.control});
    c.counter = make({.binaryName = "test.ui.Counter", .superclass = lib.object});
    c.orientation = make({.binaryName = "test.ui.Orientation", .superclass = lib.enumBase,
                          .enumConstants = {"HORIZONTAL", "VERTICAL"}});
    c.side = make({.binaryName = "test.ui.Side", .superclass = lib.enumBase, .enumConstants = {"LEFT"}});
    c.failing = make({.binaryName = "test.ui.Failing", .superclass = lib.object});
    c.sorter = make({.binaryName = "test.ui.Sorter", .superclass = lib.object});
    c.holder = make({.binaryName = "test.ui.Holder", .superclass = lib.object});
    c.window = make({.binaryName = "ui.Window", .superclass = lib.object});
    c.space = std::make_shared<const jvm::ClassSpace>(
        "application", jvm::ClassSpace::bootstrap(),
        std::vector{c.node, c.control, c.button, c.counter, c.orientation, c.side, c.failing, c.sorter, c.holder,
                    c.window});
    return c;
}

class Adapter final : public JavaDirectCall {
public:
    // Holds a bare function pointer, so a body has to be a lambda without captures. It keeps no
    // state of its own and reaches everything through its arguments or through functions such as
    // classes().
    explicit Adapter(Ref (*body)(Args)) : body_(body) {}
    Ref invoke(Args args) const override { return body_(args); }

private:
    Ref (*body_)(Args);
};

BindingTypePtr primitive(JavaPrimitive type) { return JavaPrimitiveType::of(type); }
BindingTypePtr reference(const char* name, JavaReferenceKind kind) {
    return std::make_shared<const JavaReferenceType>(name, kind);
}
BindingTypePtr variableT() {
    return std::make_shared<const JavaBindingTypeVariable>("T", reference("java.lang.Object", JavaReferenceKind::OPAQUE));
}
BindingTypePtr runnable() {
    return std::make_shared<const JavaCallbackType>("java.lang.Runnable", "run", std::vector<BindingTypePtr>{},
                                                    primitive(JavaPrimitive::VOID));
}
BindingTypePtr comparator() {
    return std::make_shared<const JavaCallbackType>("java.util.Comparator", "compare",
                                                    std::vector{variableT(), variableT()}, primitive(JavaPrimitive::INT));
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct Member {
    JavaCallableKind kind;
    const char* owner;
    const char* name;
    std::vector<BindingTypePtr> parameters;
    BindingTypePtr returnType;
    Ref (*body)(Args);
    // Comes last and has a default, so that a row can leave it out. Only getChild sets it, to
    // BORROWED.
    JavaResourceOwnership ownership = JavaResourceOwnership::OWNED;
};

// Only kind, owner, name and descriptor vary, so two members need to differ in at least one of
// them; overloads differ in the descriptor. For Counter.add the id ends in
// "test.ui.Counter:add:(I)I". The kind is put in lower case.
std::string idOf(const JavaBindingCallable& callable) {
    return "java-v19:" + std::string(64, 'a') + ":" + std::string(64, 'b') + ":" + lower(name(callable.kind())) + ":" +
           callable.owner() + ":" + callable.name() + ":" + callable.descriptor();
}

std::shared_ptr<const JavaBindingCallable> callableOf(const Member& member) {
    return std::make_shared<const JavaBindingCallable>(JavaBindingCallable::Components{
        .owner = member.owner,
        .name = member.name,
        .descriptor = methodDescriptor(member.kind, member.parameters, *member.returnType),
        .kind = member.kind,
        .parameters = member.parameters,
        .returnType = member.returnType,
        .ownership = member.ownership,
    });
}

// Takes a pointer to a field of Classes and looks the class up when a body runs, since a body
// without captures cannot carry the class itself.
const jvm::Class& cls(std::shared_ptr<const jvm::Class> Classes::*member) { return *(classes().*member); }

std::vector<Member> members() {
    using K = JavaCallableKind;
    using P = JavaPrimitive;
    using R = JavaReferenceKind;
    // The rows below are read by position: ids() copies entries 0 to 17 of this table into its
    // fields in order. Inserting or moving a row shifts the ids after it to other members, so Ids
    // and that list must change along with it.
    const auto string = reference("java.lang.String", R::STRING);
    const auto control = reference("test.ui.Control", R::RESOURCE);
    const auto orientation = reference("test.ui.Orientation", R::ENUM);
    return {
        {K::CONSTRUCTOR, "test.ui.Control", "<init>", {string}, control,
         [](Args a) -> Ref {
             // A constructor has no receiver, so its first declared argument is at index 0. A null
             // text is accepted and becomes an empty string.
             const DirectCallArgs args(a, 1);
             auto textValue = args.reference<jvm::String>(0, *jvm::library().string);
             return std::make_shared<Control>(classes().control, textValue ? textValue->toString() : "");
         }},
        {K::INSTANCE_METHOD, "test.ui.Control", "close", {}, primitive(P::VOID),
         [](Args a) -> Ref {
             // The count of 1 is the receiver alone. Declared arguments of an instance method
             // start at index 1, so add and setOnAction below expect 2.
             const DirectCallArgs args(a, 1);
             receiver(args.reference<Control>(0, cls(&Classes::control))).close();
             return nullptr;
         }},
        {K::INSTANCE_METHOD, "test.ui.Control", "getText", {}, string,
         [](Args a) -> Ref {
             const DirectCallArgs args(a, 1);
             return jvm::String::of(receiver(args.reference<Control>(0, cls(&Classes::control))).text);
         }},
        {K::CONSTRUCTOR, "test.ui.Control$Button", "<init>", {}, reference("test.ui.Control$Button", R::RESOURCE),
         [](Args) -> Ref { return std::make_shared<Button>("button"); }},
        {K::INSTANCE_METHOD, "test.ui.Control$Button", "setOnAction", {runnable()}, primitive(P::VOID),
         [](Args a) -> Ref {
             const DirectCallArgs args(a, 2);
             auto& button = *args.reference<Button>(0, cls(&Classes::button));
             button.onAction = args.reference<jvm::Object>(1, *jvm::library().runnable);
             return nullptr;
         }},
        {K::INSTANCE_METHOD, "test.ui.Control$Button", "fire", {}, primitive(P::VOID),
         [](Args a) -> Ref {
             const DirectCallArgs args(a, 1);
             auto& button = receiver(args.reference<Button>(0, cls(&Classes::button)));
             // The cast gives null both when no action was set and when the stored object is no
             // Runnable; fire then returns without running anything.
             if (auto* action = dynamic_cast<jvm::Runnable*>(button.onAction.get())) {
                 action->run();
             }
             return nullptr;
         }},
        {K::CONSTRUCTOR, "test.ui.Counter", "<init>", {}, reference("test.ui.Counter", R::OPAQUE),
         [](Args) -> Ref { return std::make_shared<Counter>(); }},
        {K::INSTANCE_METHOD, "test.ui.Counter", "add", {primitive(P::INT)}, primitive(P::INT),
         [](Args a) -> Ref {
             const DirectCallArgs args(a, 2);
             auto counter = args.reference<Counter>(0, cls(&Classes::counter));
             const std::int32_t amount = args.intValue(1);
             // Returns the new total and not the amount: with total at 5, adding 3 stores and
             // returns 8.
             return boxResult(receiver(counter).total += amount);
         }},
        {K::STATIC_METHOD, "test.ui.Counter", "scale", {primitive(P::DOUBLE)}, primitive(P::DOUBLE),
         [](Args a) -> Ref { return boxResult(DirectCallArgs(a, 1).doubleValue(0) * 2); }},
        {K::STATIC_METHOD, "test.ui.Failing", "boom", {}, primitive(P::VOID),
         [](Args) -> Ref { throw base::StateError(std::string("boom")); }},
        {K::STATIC_METHOD, "test.ui.Sorter", "compare", {comparator(), variableT(), variableT()}, primitive(P::INT),
         [](Args a) -> Ref {
             const DirectCallArgs args(a, 3);
             auto& order = dynamic_cast<jvm::Comparator&>(*args.reference<jvm::Object>(0, *jvm::library().comparator));
             // The two compared values go on as they came, nulls included, because their type is
             // the variable T and only the comparator knows what it accepts.
             return boxResult(order.compare((*a)[1], (*a)[2]));
         }},
        {K::STATIC_METHOD, "test.ui.Sorter", "identity", {variableT()}, variableT(),
         [](Args a) -> Ref { return DirectCallArgs(a, 1).reference<jvm::Object>(0, *jvm::library().object); }},
        {K::STATIC_METHOD, "test.ui.Sorter", "takeByte", {primitive(P::BYTE)}, primitive(P::INT),
         [](Args a) -> Ref { return boxResult(DirectCallArgs(a, 1).reference<jvm::Byte>(0, *jvm::library().byte)->value() + 0); }},
        {K::STATIC_METHOD, "test.ui.Sorter", "takeChar", {primitive(P::CHAR)}, primitive(P::INT),
         [](Args a) -> Ref {
             return boxResult(static_cast<std::int32_t>(
                 DirectCallArgs(a, 1).reference<jvm::Character>(0, *jvm::library().character)->value()));
         }},
        {K::CONSTRUCTOR, "test.ui.Holder", "<init>", {}, reference("test.ui.Holder", R::OPAQUE),
         [](Args) -> Ref { return std::make_shared<Holder>(); }},
        {K::INSTANCE_METHOD, "test.ui.Holder", "getChild", {}, control,
         [](Args a) -> Ref {
             const DirectCallArgs args(a, 1);
             // The child stays the property of the holder, so the row marks the result as borrowed
             // and the caller must not close it.
             return receiver(args.reference<Holder>(0, cls(&Classes::holder))).child;
         },
         JavaResourceOwnership::BORROWED},
        {K::STATIC_METHOD, "test.ui.Orientation", "flip", {orientation}, orientation,
         [](Args a) -> Ref {
             const auto& constant = *DirectCallArgs(a, 1).reference<jvm::EnumConstant>(0, cls(&Classes::orientation));
             // HORIZONTAL gives VERTICAL and the other way round. The result is looked up in the
             // class, so it is one of its own constants and not a new object.
             return classes().orientation->enumConstant(constant.name() == "VERTICAL" ? "HORIZONTAL" : "VERTICAL");
         }},
        {K::ARRAY_CONSTRUCTOR, "[Ljava/lang/String;", "<array>", {primitive(P::INT)},
         std::make_shared<const JavaArrayType>(reference("java.lang.String", R::STRING)),
         [](Args a) -> Ref {
             // The class space is asked for the name with dots, while the owner of this row writes
             // the same array class with slashes. The argument is the array's length.
             return std::make_shared<jvm::Array>(jvm::ClassSpace::bootstrap()->load("[Ljava.lang.String;"),
                                                 DirectCallArgs(a, 1).intValue(0));
         }},
    };
}

}  // namespace

// Built once, at the first call. Callers rely on getting the same class objects each time, since
// the fixture's instances, linked classes and class space all point to them.
const Classes& classes() {
    static const Classes built = build();
    return built;
}

const coordinates::ModuleCoordinate& module() {
    static const coordinates::ModuleCoordinate coordinate("ui.test", 1);
    return coordinate;
}

NominalPtr nominal(const std::string& packageName, const std::string& name) {
    return JarBindingClassReference::Nominal::of(module(), packageName, name);
}

LinkedJavaClasses linkedClasses() {
    const auto& c = classes();
    const auto& lib = jvm::library();
    LinkedJavaClasses::EnumConstants enums;
    // Maps variant names to host constant names, which are equal here. Side is linked as a class
    // below but has no entry in this map.
    enums.emplace(nominal("ui.test", "Orientation"),
                  LinkedJavaClasses::Variants{{"HORIZONTAL", "HORIZONTAL"}, {"VERTICAL", "VERTICAL"}});
    return LinkedJavaClasses(
        {
            {nominal("ui.test", "Control"), c.control},
            {nominal("ui.test", "ControlBindingValue"), c.control},
            {nominal("ui.test", "Node"), c.node},
            {nominal("ui.test", "Orientation"), c.orientation},
            {nominal("ui.test", "Side"), c.side},
            {JarBindingClassReference::Builtin::of("std.core.Integer"), lib.primitive('I')},
            {JarBindingClassReference::Builtin::of("std.core.String"), lib.string},
        },
        std::move(enums));
}

const Ids& ids() {
    static const Ids all = [] {
        std::vector<std::string> list;
        for (const auto& member : members()) {
            list.push_back(idOf(*callableOf(member)));
        }
        return Ids{list[0], list[1], list[2],  list[3],  list[4],  list[5],  list[6],  list[7],  list[8],
                   list[9], list[10], list[11], list[12], list[13], list[14], list[15], list[16], list[17]};
    }();
    return all;
}

JvmJarBindingRuntime::LinkedCalls linkedCalls() {
    JvmJarBindingRuntime::LinkedCalls linked;
    for (auto& member : members()) {
        const auto callable = callableOf(member);
        // One conversion for each declared parameter, in order. The receiver is not among them:
        // add gets one conversion although its body reads two arguments.
        std::vector<ArgumentConversionPtr> parameters;
        for (const auto& parameter : callable->parameters()) {
            parameters.push_back(conversions::forParameter(parameter));
        }
        // The callable is a new object here, yet its id equals the one from ids(), because idOf
        // uses only its text and kind. A second member with an equal id would be dropped silently
        // by emplace.
        linked.calls.emplace(idOf(*callable), std::make_shared<const JvmJarBindingRuntime::LinkedCall>(
                                                  callable, std::move(parameters),
                                                  conversions::forResult(callable->returnType()),
                                                  std::make_shared<const Adapter>(member.body)));
    }
    return linked;
}

// Each call links the table anew and opens another runtime, while the class objects and their
// space are shared by all of them.
std::shared_ptr<JvmJarBindingRuntime> openRuntime() {
    return JvmJarBindingRuntime::closedWorld(linkedCalls(), linkedClasses(), JavaApplicationLinkage::empty(),
                                             classes().space);
}

}  // namespace vesk::bridge::fixture
