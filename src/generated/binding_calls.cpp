/*
 * Builds the table through which seven static ColorMath functions are called by call id. Each
 * function has an entry that pairs its declared types with a small body; linking turns the entry
 * into a declaration, argument and result conversions, and an adapter around the body. At call
 * time the adapter runs the body, which unpacks the boxed arguments, calls the C++ function and
 * boxes its result. An entry states its signature in its call id, its type list and its body, and
 * these must agree.
 */
#include "generated/binding_calls.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/conversions.hpp"
#include "bridge/java_direct_call.hpp"
#include "jvm/boxes.hpp"
#include "jvm/host_string.hpp"
#include "jvm/library.hpp"
#include "theme/color_math.hpp"

namespace vesk::generated {
namespace {

using bridge::BindingTypePtr;
using bridge::DirectCallArgs;
using bridge::JavaPrimitive;
using bridge::JavaPrimitiveType;
using jvm::Ref;
using Args = const std::vector<Ref>*;

// One adapter: reads its values, performs one member, boxes the result.
class Adapter final : public bridge::JavaDirectCall {
public:
    using Body = Ref (*)(Args);
    // Takes a plain function pointer, to which a lambda converts just when it captures nothing, so
    // a body must get its input from the arguments alone.
    explicit Adapter(Body body) noexcept : body_(body) {}
    Ref invoke(Args args) const override { return body_(args); }

private:
    // The adapter's sole state, never changed after construction, so invoking it modifies nothing
    // in the adapter itself.
    Body body_;
};

// One row of the binding table before linking. The character pointers refer to string literals,
// which live as long as the program, so rows can be copied and moved freely.
struct Entry {
    const char* callId;
    const char* owner;
    const char* name;
    // In call order; position 0 here is index 0 in the body, since a static method has no receiver
    // to count.
    std::vector<BindingTypePtr> parameters;
    BindingTypePtr returnType;
    Adapter::Body body;
};

BindingTypePtr primitive(JavaPrimitive type) { return JavaPrimitiveType::of(type); }

// Makes a new descriptor object on each call, so the ones in the format and parse entries are
// equal in content but distinct in address.
BindingTypePtr hostString() {
    return std::make_shared<const bridge::JavaReferenceType>("java.lang.String", bridge::JavaReferenceKind::STRING);
}

Ref boxed(double value) { return jvm::Double::of(value); }

// Module ui.theme.internal, text ColorMath: the static members of the colour
// mathematics.
constexpr const char* colorMath = "dev.vesklanguage.theme.ColorMath";

// The number given to DirectCallArgs in a body equals the length of that entry's parameter list,
// and the indexes read run from 0 to one less. Changing a signature means changing the call id,
// the type list, that number and the reads together.
std::vector<Entry> themeEntries() {
    // These two descriptors are shared by the entries through their pointers.
    const BindingTypePtr integer = primitive(JavaPrimitive::INT);
    const BindingTypePtr real = primitive(JavaPrimitive::DOUBLE);
    return {
        {"java-v19:d995d2cbb103fd7e17a8c3071fa93ee1f74bd4c5d49f1f083241eae19b547411:"
         "071a2b31cca421fe7298a15640eec5325b7617425d24d6b3a29dd7af9d614da8:static_method:"
         "dev.vesklanguage.theme.ColorMath:alpha:(I)D",
         colorMath, "alpha", {integer}, real,
         [](Args a) -> Ref { return boxed(theme::ColorMath::alpha(DirectCallArgs(a, 1).intValue(0))); }},
        {"java-v19:d995d2cbb103fd7e17a8c3071fa93ee1f74bd4c5d49f1f083241eae19b547411:"
         "943908b44e736ed22cf6ce4464afb968866bbc7c0a7de655a51e23574be9f607:static_method:"
         "dev.vesklanguage.theme.ColorMath:contrast:(II)D",
         colorMath, "contrast", {integer, integer}, real,
         [](Args a) -> Ref {
             const DirectCallArgs values(a, 2);
             // C++ leaves the evaluation order of function arguments unspecified, so the first
             // value is read in its own statement; the second is then sure to be read after it.
             const std::int32_t first = values.intValue(0);
             return boxed(theme::ColorMath::contrast(first, values.intValue(1)));
         }},
        {"java-v19:d995d2cbb103fd7e17a8c3071fa93ee1f74bd4c5d49f1f083241eae19b547411:"
         "e85b789ab21ad641130e99ab717f5ef649f3b07d924ce4d3add73d736163bf92:static_method:"
         "dev.vesklanguage.theme.ColorMath:format:(I)Ljava/lang/String;",
         colorMath, "format", {integer}, hostString(),
         [](Args a) -> Ref { return jvm::String::of(theme::ColorMath::format(DirectCallArgs(a, 1).intValue(0))); }},
        {"java-v19:d995d2cbb103fd7e17a8c3071fa93ee1f74bd4c5d49f1f083241eae19b547411:"
         "5d1601a02130b1878f68c4ff78dc04ef85e8792ade4cd45fb71eea13a243ed65:static_method:"
         "dev.vesklanguage.theme.ColorMath:mix:(IID)I",
         colorMath, "mix", {integer, integer, real}, integer,
         [](Args a) -> Ref {
             const DirectCallArgs values(a, 3);
             // For a mix call with (from, to, 0.5), index 0 and 1 are read as ints here and index
             // 2 as a double in the call, which keeps the reads in parameter order.
             const std::int32_t from = values.intValue(0);
             const std::int32_t to = values.intValue(1);
             return jvm::integerOf(theme::ColorMath::mix(from, to, values.doubleValue(2)));
         }},
        {"java-v19:d995d2cbb103fd7e17a8c3071fa93ee1f74bd4c5d49f1f083241eae19b547411:"
         "2cf89bf3aecc5f0a49b53aa08d3e60ec21e6b172dd0cbea7f788d67c26a97558:static_method:"
         "dev.vesklanguage.theme.ColorMath:opacity:(ID)I",
         colorMath, "opacity", {integer, real}, integer,
         [](Args a) -> Ref {
             const DirectCallArgs values(a, 2);
             const std::int32_t color = values.intValue(0);
             // The color at index 0 has been read already, so the remaining read can stand inside
             // the call without making the order uncertain.
             return jvm::integerOf(theme::ColorMath::opacity(color, values.doubleValue(1)));
         }},
        {"java-v19:d995d2cbb103fd7e17a8c3071fa93ee1f74bd4c5d49f1f083241eae19b547411:"
         "0e26238cab2959e28edee6109872d0d397e4ea6920cdbaa69605e47f020a76aa:static_method:"
         "dev.vesklanguage.theme.ColorMath:parse:(Ljava/lang/String;)I",
         colorMath, "parse", {hostString()}, integer,
         [](Args a) -> Ref {
             // The reference may be null, and the lines below keep that case apart from an empty
             // string.
             const auto text = DirectCallArgs(a, 1).reference<jvm::String>(0, *jvm::library().string);
             // Owns the bytes that the string view below points to, so it must stay a named local
             // that outlives the call to parse.
             const std::string utf8 = text ? text->toString() : std::string();
             // A null Java string becomes nullopt, while an empty one becomes a present view of
             // length 0.
             return jvm::integerOf(theme::ColorMath::parse(text ? std::optional<std::string_view>(utf8)
                                                                : std::nullopt));
         }},
        {"java-v19:d995d2cbb103fd7e17a8c3071fa93ee1f74bd4c5d49f1f083241eae19b547411:"
         "c0ba8f9a4eb84211fbf80dbbae4b32f0a505345e49f495418eb330bb19bea2d1:static_method:"
         "dev.vesklanguage.theme.ColorMath:tone:(IDD)I",
         colorMath, "tone", {integer, real, real}, integer,
         [](Args a) -> Ref {
             const DirectCallArgs values(a, 3);
             const std::int32_t color = values.intValue(0);
             // As in mix, the leading values are read in separate statements, so the order is
             // color, lightness, then the last double.
             const double lightness = values.doubleValue(1);
             return jvm::integerOf(theme::ColorMath::tone(color, lightness, values.doubleValue(2)));
         }},
    };
}

// Turns one entry into a linked call and stores it under its call id. The entry is taken by value,
// so the caller can move it in.
void link(bridge::JvmJarBindingRuntime::LinkedCalls& table, Entry entry) {
    using bridge::JavaBindingCallable;
    auto declaration = std::make_shared<const JavaBindingCallable>(JavaBindingCallable::Components{
        .owner = entry.owner,
        .name = entry.name,
        .descriptor = bridge::methodDescriptor(bridge::JavaCallableKind::STATIC_METHOD, entry.parameters,
                                               *entry.returnType),
        .kind = bridge::JavaCallableKind::STATIC_METHOD,
        .parameters = entry.parameters,
        .returnType = entry.returnType,
    });
    // One conversion per parameter in the same order, so conversion and argument positions
    // correspond.
    std::vector<bridge::ArgumentConversionPtr> conversions;
    for (const BindingTypePtr& parameter : entry.parameters) {
        conversions.push_back(bridge::conversions::forParameter(parameter));
    }
    table.calls.emplace(entry.callId, std::make_shared<const bridge::JvmJarBindingRuntime::LinkedCall>(
                                          std::move(declaration), std::move(conversions),
                                          bridge::conversions::forResult(entry.returnType),
                                          std::make_shared<const Adapter>(entry.body)));
}

}  // namespace

// Builds a new table on each call and returns it by value, so the caller owns its copy.
bridge::JvmJarBindingRuntime::LinkedCalls bindingCalls() {
    bridge::JvmJarBindingRuntime::LinkedCalls table;
    // The temporary vector lives until the loop ends, and its entries are not const, so each can
    // be moved into linking.
    for (Entry& entry : themeEntries()) {
        link(table, std::move(entry));
    }
    return table;
}

}  // namespace vesk::generated
