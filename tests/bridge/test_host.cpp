/*
 * Builds a host call runtime for tests from a table of static members, each with its types and a
 * lambda as its body. Every row becomes a linked call under its call id, with conversions chosen
 * from the declared types and an adapter that passes the argument list to the lambda. Lambdas that
 * count, record or block share one HostState through a shared pointer, so a test can steer them
 * and read what happened. The host classes are built once and serve the linked classes, the class
 * space and the argument checks alike.
 */
#include "test_host.hpp"

#include <functional>
#include <vector>

#include "bridge/java_direct_call.hpp"
#include "jvm/boxes.hpp"
#include "jvm/enum_constant.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_class.hpp"
#include "jvm/host_string.hpp"
#include "jvm/library.hpp"
#include "jvm/throwable.hpp"
#include "jvm/thread.hpp"
#include "logging/dependency_logs.hpp"

namespace vesk::bridge::testhost {
namespace {

using jvm::Ref;
using Args = const std::vector<Ref>*;
using Body = std::function<Ref(Args)>;

struct Classes {
    std::shared_ptr<const jvm::Class> calc;
    std::shared_ptr<const jvm::Class> server;
    std::shared_ptr<const jvm::Class> mode;
    std::shared_ptr<const jvm::ClassSpace> space;
};

// A local static is built on first use, even when several threads arrive together, and lives until
// the program ends. Every runtime therefore sees the same class objects, and references to them
// stay valid.
const Classes& classes() {
    static const Classes built = [] {
        const auto& lib = jvm::library();
        Classes c;
        c.calc = jvm::Class::make({.binaryName = "test.host.Calc", .superclass = lib.object}, lib.classClass);
        // The interface listed here matches the AutoCloseable base of the C++ Server below; keep
        // the two in step.
        c.server = jvm::Class::make({.binaryName = "test.host.Server", .superclass = lib.object,
                                     .interfaces = {lib.autoCloseable}},
                                    lib.classClass);
        // The constant names are used again by the flip member and by the variant table in
        // linkedClasses, so a rename has to reach all three.
        c.mode = jvm::Class::make(
            {.binaryName = "test.host.Mode", .superclass = lib.enumBase, .enumConstants = {"FAST", "SLOW"}},
            lib.classClass);
        // Lists the classes by hand, on top of the bootstrap space; a class added to Classes has
        // to be added here too.
        c.space = std::make_shared<const jvm::ClassSpace>("application", jvm::ClassSpace::bootstrap(),
                                                          std::vector{c.calc, c.server, c.mode});
        return c;
    }();
    return built;
}

// A started server: closing it is what a caller that gave up must not skip.
class Server final : public jvm::Object, public jvm::AutoCloseable {
public:
    // Shares ownership of the state, so a server closed late still has a counter to write to.
    explicit Server(std::shared_ptr<HostState> state) : state_(std::move(state)) {}
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *classes().server; }
    // Counts calls, not servers: closing one server twice adds two.
    void close() override { ++state_->closedServers; }

private:
    std::shared_ptr<HostState> state_;
};

class Adapter final : public JavaDirectCall {
public:
    explicit Adapter(Body body) : body_(std::move(body)) {}
    // Takes no lock, so a body that blocks, such as openServer, holds up only the thread that
    // called it.
    Ref invoke(Args args) const override { return body_(args); }

private:
    Body body_;
};

struct Member {
    const char* name;
    // The descriptor, the argument conversions and the call id all follow from these types. The
    // body must unpack the same number of arguments.
    std::vector<BindingTypePtr> parameters;
    BindingTypePtr returnType;
    Body body;
    // A row that names no lending is linked as LENT; inlineProbe is the one that overrides it.
    JvmJarBindingRuntime::LinkedCall::Lending lending = JvmJarBindingRuntime::LinkedCall::Lending::LENT;
};

BindingTypePtr primitive(JavaPrimitive type) { return JavaPrimitiveType::of(type); }

// The Vesk enum `host_calls.Mode` as the host's `test.host.Mode`, and texts as host strings.
LinkedJavaClasses linkedClasses() {
    // The same reference is the key in both maps below, which ties the enum's class to its variant
    // names.
    const auto mode = JarBindingClassReference::Nominal::of(coordinates::ModuleCoordinate("host_calls", 1), "host_calls", "Mode");
    LinkedJavaClasses::EnumConstants enums;
    // Each pair maps the Vesk variant to the host constant, so Fast becomes FAST on the way in and
    // FAST becomes Fast on the way back.
    enums.emplace(mode, LinkedJavaClasses::Variants{{"Fast", "FAST"}, {"Slow", "SLOW"}});
    return LinkedJavaClasses({{mode, classes().mode},
                              {JarBindingClassReference::Builtin::of("std.core.String"), jvm::library().string}},
                             std::move(enums));
}

}  // namespace

std::string callId(const std::string& name, const std::string& descriptor) {
    return "java-v19:" + std::string(64, 'c') + ":" + std::string(64, 'd') + ":static_method:test.host.Calc:" + name +
           ":" + descriptor;
}

std::shared_ptr<JvmJarBindingRuntime> openRuntime(const std::shared_ptr<HostState>& state,
                                                  std::shared_ptr<const JavaApplicationLinkage> application) {
    const auto string = std::make_shared<const JavaReferenceType>("java.lang.String", JavaReferenceKind::STRING);
    const auto server = std::make_shared<const JavaReferenceType>("test.host.Server", JavaReferenceKind::RESOURCE);
    const auto mode = std::make_shared<const JavaReferenceType>("test.host.Mode", JavaReferenceKind::ENUM);
    const auto type = std::make_shared<const JavaReferenceType>("java.lang.Class", JavaReferenceKind::CLASS);
    const auto throwable = std::make_shared<const JavaReferenceType>("java.lang.Throwable", JavaReferenceKind::OBJECT);
    // Describes the callback by its interface, its method run, no parameters and a void result.
    const auto runnable = std::make_shared<const JavaCallbackType>("java.lang.Runnable", "run",
                                                                   std::vector<BindingTypePtr>{},
                                                                   primitive(JavaPrimitive::VOID));
    // Void members return null. The count given to DirectCallArgs equals the length of the row's
    // parameter list, and argument positions start at 0.
    const std::vector<Member> members{
        {"twice", {primitive(JavaPrimitive::INT)}, primitive(JavaPrimitive::INT),
         [](Args a) -> Ref { return jvm::integerOf(2 * DirectCallArgs(a, 1).intValue(0)); }},
        {"reset", {}, primitive(JavaPrimitive::VOID),
         [state](Args) -> Ref {
             ++state->resets;
             return nullptr;
         }},
        {"resets", {}, primitive(JavaPrimitive::INT), [state](Args) -> Ref { return jvm::integerOf(state->resets); }},
        {"boom", {}, primitive(JavaPrimitive::VOID),
         [](Args) -> Ref { throw base::StateError(std::string("boom")); }},
        {"threadName", {}, string,
         [state](Args) -> Ref {
             // Kept in the state as well as returned, so a test can read the name without going
             // through the Vesk program.
             state->lastThread = jvm::HostThread::currentName();
             return jvm::String::of(state->lastThread);
         }},
        {"probe", {}, primitive(JavaPrimitive::VOID),
         [state](Args) -> Ref {
             // The test must set probed before the call; calling an empty std::function throws
             // std::bad_function_call.
             state->probed();
             return nullptr;
         }},
        {"inlineProbe", {}, primitive(JavaPrimitive::VOID),
         [state](Args) -> Ref {
             // Same body as probe, so a difference a test sees between the two comes from the
             // lending mode alone.
             state->probed();
             return nullptr;
         },
         JvmJarBindingRuntime::LinkedCall::Lending::INLINE},
        {"callBack", {runnable}, primitive(JavaPrimitive::VOID),
         [](Args a) -> Ref {
             // The argument is first checked against the host class and then cast to the C++
             // interface. The cast is to a reference, so an object without that interface throws
             // std::bad_cast instead of giving null.
             const auto action = DirectCallArgs(a, 1).reference<jvm::Object>(0, *jvm::library().runnable);
             dynamic_cast<jvm::Runnable&>(*action).run();
             return nullptr;
         }},
        {"openServer", {}, server,
         [state](Args) -> Ref {
             // Set before the wait, so a test can tell that the call is inside the host before it
             // cancels or releases it.
             state->entered = true;
             std::unique_lock hold(state->mutex);
             // The predicate covers spurious wakeups and a release that came before the wait. As
             // open is not reset, later calls on the same state pass straight through.
             state->released.wait(hold, [&] { return state->open; });  // deaf to interrupts, as a slow start is
             // The server exists only after the release, so a caller that has given up by then
             // still gets a result that must be closed.
             return std::make_shared<Server>(state);
         }},
        {"flip", {mode}, mode,
         [](Args a) -> Ref {
             // The class passed along makes this accept a constant of test.host.Mode.
             const auto constant = DirectCallArgs(a, 1).reference<jvm::EnumConstant>(0, *classes().mode);
             // FAST gives SLOW, and SLOW gives FAST. The result is looked up in the class, so it
             // is the enum's own constant and not a new object.
             return classes().mode->enumConstant(constant->name() == "FAST" ? "SLOW" : "FAST");
         }},
        {"className", {type}, string,
         [](Args a) -> Ref {
             return jvm::String::of(DirectCallArgs(a, 1).reference<jvm::Class>(0, *jvm::library().classClass)->binaryName());
         }},
        {"note", {string}, primitive(JavaPrimitive::VOID),
         [](Args a) -> Ref {
             logging::DependencyLogs::write(logging::LogLevel::INFO, "test.host",
                                            DirectCallArgs(a, 1).reference<jvm::Object>(0, *jvm::library().string)->toString(),
                                            nullptr);
             return nullptr;
         }},
        {"textClass", {}, type, [](Args) -> Ref { return hostRef(jvm::library().string); }},
        {"describe", {throwable}, string,
         [](Args a) -> Ref {
             // The superclass is used without a null check: only java.lang.Object has none, and a
             // throwable's class lies below it.
             const auto thrown = DirectCallArgs(a, 1).reference<jvm::Throwable>(0, *jvm::library().throwable);
             return jvm::String::of(thrown->toString() + " extends " +
                                    thrown->hostClass().superclass()->binaryName());
         }},
        {"raise", {throwable}, primitive(JavaPrimitive::VOID),
         [](Args a) -> Ref {
             // HostFailure carries the given throwable as a C++ exception, so the object that was
             // passed in is the one thrown.
             throw jvm::HostFailure(DirectCallArgs(a, 1).reference<jvm::Throwable>(0, *jvm::library().throwable));
         }},
        {"keep", {throwable}, throwable, [](Args a) -> Ref { return DirectCallArgs(a, 1).reference<jvm::Object>(0, *jvm::library().throwable); }},
    };
    JvmJarBindingRuntime::LinkedCalls calls;
    for (const Member& member : members) {
        auto declaration = std::make_shared<const JavaBindingCallable>(JavaBindingCallable::Components{
            .owner = "test.host.Calc",
            .name = member.name,
            .descriptor = methodDescriptor(JavaCallableKind::STATIC_METHOD, member.parameters, *member.returnType),
            .kind = JavaCallableKind::STATIC_METHOD,
            .parameters = member.parameters,
            .returnType = member.returnType,
        });
        // One conversion for each parameter, in the same order; a member without parameters, such
        // as reset, gets an empty list.
        std::vector<ArgumentConversionPtr> conversions;
        for (const BindingTypePtr& parameter : member.parameters) {
            conversions.push_back(conversions::forParameter(parameter));
        }
        // Uses the declaration's own descriptor, so the id and the declaration cannot disagree.
        const std::string id = callId(member.name, declaration->descriptor());
        // emplace keeps the first entry when an id repeats, so a second row with the same name and
        // parameter types would be dropped silently. The body is copied because the table is
        // const.
        calls.calls.emplace(id, std::make_shared<const JvmJarBindingRuntime::LinkedCall>(
                                    declaration, std::move(conversions), conversions::forResult(member.returnType),
                                    std::make_shared<const Adapter>(member.body), member.lending));
    }
    return JvmJarBindingRuntime::closedWorld(calls, linkedClasses(), std::move(application),
                                             classes().space);
}

}  // namespace vesk::bridge::testhost
