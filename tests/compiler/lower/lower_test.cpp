/*
 * Lowers small probe programs, and the repository's own modules, to core definitions and compares
 * the outcome with expected record texts, keys, annotation values and artifacts. Probe runs the
 * pipeline in its constructor: it loads the modules, adds a module with the text under test,
 * checks the set and lowers it. Its tests look at checkErrors first, then pick definitions with
 * named and turn their records into short text with readable. The table behind LowersTo takes one
 * language feature per row, while the later tests deal with stable keys, failed lowering, the
 * artifact round trip, long operator chains and built-in iteration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "compiler/assemble/assembler.hpp"
#include "compiler/check/checked_program.hpp"
#include "compiler/check/module_set.hpp"
#include "compiler/lower/lower.hpp"
#include "core/artifact/artifact_reader.hpp"
#include "core/artifact/artifact_writer.hpp"

namespace vesk::compiler::lower {
namespace {

// Both named and keysOf recognise the probe's definitions by this path ending. The manifest lies
// in probe/module.vesk, so its definitions do not match.
constexpr std::string_view probePath = "probe/probe.vesk";

// The repository's module texts plus a module "probe" holding `text`.
struct Probe {
    // The stages are kept side by side so that a test can tell a text the checker rejected from
    // one that passed the check but would not lower.
    check::ModuleSet set;
    check::CheckedProgram checked;
    LoweredProgram lowered;

    // Runs through all the stages without stopping at an error, so a text the checker rejects
    // still reaches lowerProgram. A test has to assert checkErrors before it reads anything from
    // `lowered`; otherwise a slip in the probe text shows up as a puzzling mismatch in the lowered
    // record.
    explicit Probe(const std::string& text) {
        // The probe texts build on the repository's modules: some import from std.validation or
        // std.annotation, and readable expects the std.core type ids.
        set = check::loadModuleSet(VESK_MODULES_DIR);
        check::addModuleText(set, "probe/module.vesk",
                             "public fun manifest(): Module {\n"
                             "    return module(name: \"probe\", version: 1, dependencies: [dependency(repository: "
                             "\"vesk\", name: \"std\", version: 1)])\n}\n");
        check::addModuleText(set, std::string(probePath), "package probe\n" + text);
        // Placing comes after both texts are in the set and before the check; a text added later
        // would miss this step.
        check::placeModuleTexts(set);
        checked = check::checkModuleSet(set);
        lowered = lowerProgram(set, checked);
    }

    // Gives an empty string when the checker reported nothing. Tests compare it with an empty
    // string instead of testing the list for emptiness, so that a failure prints the rendered
    // diagnostics.
    [[nodiscard]] std::string checkErrors() const {
        std::string text;
        for (const Diagnostic& diagnostic : checked.diagnostics) {
            text += render(diagnostic);
        }
        return text;
    }

    // The probe's definitions by their name, or by "ROLE name".
    [[nodiscard]] std::vector<const LoweredDefinition*> named(std::string_view name) const {
        std::string_view role;
        // Splits at the first blank: `CONSTRUCTOR Child` gives the role CONSTRUCTOR and the name
        // Child, while a plain `f` leaves the role empty and matches whatever the role is. The
        // role is needed where definitions share a name, as a class and its constructor do: both
        // read as `@Child` in the table.
        if (const std::size_t blank = name.find(' '); blank != std::string_view::npos) {
            // The role has to be cut out before `name` is shortened, since both are views into the
            // same text.
            role = name.substr(0, blank);
            name = name.substr(blank + 1);
        }
        // The pointers refer to elements of `lowered.definitions`, so they are good only while
        // this Probe lives and that vector is left unchanged. An unknown name gives an empty
        // result, not an error.
        std::vector<const LoweredDefinition*> found;
        for (const LoweredDefinition& definition : lowered.definitions) {
            // Filtering by path lets a probe declare a name that the modules use too, as the
            // annotation test does with Min.
            if (definition.origin.rootSpan().source()->path().generic_string().ends_with(probePath) &&
                definition.origin.definitionName() == name && (role.empty() || core::name(definition.role) == role)) {
                found.push_back(&definition);
            }
        }
        return found;
    }

    // A record text made readable: built-in types by their simple names, user
    // types and links by the names of the definitions they point at.
    [[nodiscard]] std::string readable(std::string text) const {
        // Maps each provisional id, in the form in which it is printed inside records, to a name.
        // Lambdas all get the word `lambda`, because their real names carry the whole key of the
        // enclosing function and would swamp the expected text.
        std::map<std::string, std::string> names;
        for (const LoweredDefinition& definition : lowered.definitions) {
            const bool lambda = definition.role == core::CoreDefinitionRole::LAMBDA;
            names.emplace(definition.provisional.toString(), lambda ? "lambda" : definition.origin.definitionName());
        }
        // Both type patterns accept only arguments without square brackets, so they match a type
        // that has no arguments or whose arguments have already been shortened. Group 1 is the
        // simple name or the id, group 2 the arguments and group 3 the nullability.
        const std::regex builtin(
            R"(Declared\[constructor=Builtin\[id=BuiltinTypeId\[value=std\.core\.(\w+)\]\], arguments=\[([^\[\]]*)\], category=\w+, nullability=(NON_NULL|NULLABLE)\])");
        const std::regex user(
            R"(Declared\[constructor=User\[definition=External\[definition=([0-9a-f]+:\d+)\]\], arguments=\[([^\[\]]*)\], category=\w+, nullability=(NON_NULL|NULLABLE)\])");
        const std::regex link(R"(External\[definition=([0-9a-f]+:\d+)\])");
        // Types are folded from the inside out. A list of integers starts as a List record with an
        // Integer record in its arguments: the brackets inside keep the List from matching, so
        // Integer is replaced first, and the next round sees `arguments=[Integer]` and writes
        // `List<Integer>`. Each replacement takes away one Declared record and adds none, so the
        // loop ends once neither pattern matches.
        for (bool changed = true; changed;) {
            std::smatch match;
            changed = false;
            for (const std::regex* pattern : {&builtin, &user}) {
                if (std::regex_search(text, match, *pattern)) {
                    // The name is copied here, and the arguments below, because `match` holds
                    // iterators into `text`, which is about to be replaced.
                    std::string name = match[1];
                    // A user type carries an id instead of a name, so it goes through the map. An
                    // id that belongs to no lowered definition shows as `?` and makes the
                    // comparison fail visibly instead of throwing.
                    if (pattern == &user) {
                        const auto found = names.find(name);
                        name = found == names.end() ? "?" : found->second;
                    }
                    const std::string arguments = match[2];
                    std::string shown = name + (arguments.empty() ? "" : "<" + arguments + ">");
                    // The mark is added after the arguments, so a nullable list of integers reads
                    // `List<Integer>?` and differs from `List<Integer?>`.
                    if (match[3] == "NULLABLE") {
                        shown += "?";
                    }
                    // The right side is built completely before the assignment, so `match` can
                    // still read the old text here. After it `match` is stale until the next
                    // search fills it again.
                    text = match.prefix().str() + shown + match.suffix().str();
                    changed = true;
                }
            }
        }
        std::smatch match;
        // Has to come after the types are folded. A user type contains a link of its own, and if
        // that were already rewritten to `@name`, the user pattern would no longer match. What is
        // left by now are links outside types, such as `target=@g` or `owner=@Box`.
        while (std::regex_search(text, match, link)) {
            const auto found = names.find(match[1]);
            text = match.prefix().str() + "@" + (found == names.end() ? std::string("?") : found->second) +
                   match.suffix().str();
        }
        // Done last, so a special type used as an argument still has its brackets while types are
        // folded, and the type around it stays in its long form. That is why `Field<?, ?>` appears
        // as a full Declared record in the annotation test.
        return std::regex_replace(text, std::regex(R"(Special\[kind=(\w+)\])"), "$1");
    }
};

// Needs no probe: the modules themselves are the input, so each construct they use must have a
// lowering.
TEST(LowerModules, EveryModuleTextLowers) {
    const check::ModuleSet set = check::loadModuleSet(VESK_MODULES_DIR);
    const check::CheckedProgram checked = check::checkModuleSet(set);
    // A module that fails the check stops the test here, so that it is not mistaken for a fault in
    // lowering.
    ASSERT_TRUE(checked.diagnostics.empty());
    const LoweredProgram lowered = lowerProgram(set, checked);
    std::string errors;
    for (const Diagnostic& diagnostic : lowered.diagnostics) {
        errors += render(diagnostic);
    }
    EXPECT_TRUE(lowered.diagnostics.empty()) << errors;
    // Asks for strictly more definitions than there are types, so functions and other members must
    // have been lowered as well. An empty result would fail here even though it comes with no
    // diagnostics.
    EXPECT_GT(lowered.definitions.size(), checked.types.size());
    // Every node of every definition has a span, and node 0 is the declaration's.
    for (const LoweredDefinition& definition : lowered.definitions) {
        // Must be an ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(definition.origin.nodeSpan(0), nullptr);
        EXPECT_EQ(*definition.origin.nodeSpan(0), definition.origin.rootSpan());
    }
}

// One entry of the table: a probe text, the definition to look at and the text that it must lower
// to. The members point at string literals, so they stay valid however often gtest copies a row.
struct Row {
    // Becomes the name of the test once blanks and punctuation are turned into underscores, so two
    // families have to differ in more than those characters.
    const char* family;
    const char* source;
    // May carry a role in front, as in `METHOD label`. A top-level constant can be named like a
    // function, because it is lowered to a callable without parameters; the row for constants
    // shows that reading `limit` is a Call of it.
    const char* definition;  // the name of the definition to show
    // INSTANCE as a pattern stands for the case that takes whatever is left, as `case _` does. A
    // literal shows the type that its context gives it: in `let limit: Long = 2 * 1024` both
    // numbers are of type Long.
    const char* expected;    // its record text, made readable
};

// Two numberings run through the expected texts. nodeIndex counts nodes from the outside in and
// from left to right; the body block is 1, as 0 belongs to the declaration. localIndex gives slot
// 0 to the receiver if there is one, then come the parameters and then the locals of the body. A
// declared variable gets its slot after those its initializer needs: in the null safety row the
// pattern variable made for `box?.value` is local 2 and `v` is local 3.
class LowersTo : public testing::TestWithParam<Row> {};

// The whole record is compared as one string, so a lowering change that adds a node also shifts
// the later nodeIndex values of the rows it touches. The record tells how a call is made: a class
// method is a Call with virtual=true, an interface requirement an InterfaceCall, and a free
// function or a private interface method a Call with virtual=false.
TEST_P(LowersTo, ExpectedText) {
    const Row& row = GetParam();
    const Probe probe(row.source);
    // The checks go from cause to effect: first the probe text itself, then its lowering, then the
    // one definition. Each is an ASSERT, since the later ones mean nothing once an earlier one has
    // failed.
    ASSERT_EQ(probe.checkErrors(), "");
    // gtest evaluates the streamed message only on failure, so `front` is not called on an empty
    // list.
    ASSERT_TRUE(probe.lowered.diagnostics.empty()) << render(probe.lowered.diagnostics.front());
    const auto found = probe.named(row.definition);
    // Two or more matches mean that the row needs a role in front of the name. None means that the
    // definition was not lowered or goes by another name.
    ASSERT_EQ(found.size(), 1U) << row.definition;
    EXPECT_EQ(probe.readable(found.front()->definition->toString()), row.expected);
}

// Several rows show a construct taken apart. `box?.value` becomes a switch with one case for a Box
// and one that yields null. `g(a: 1, c: "x")` stores the written arguments in order, calls
// `g/argument/1` with `a` for the missing default, and only then calls g with parameters 0, 1 and
// 2. The constructor of Child fills in missing defaults, calls the base constructor, runs field
// initializers and then its own statements. Field ordinals go on from the base class: `count` is
// 0, `name` 1 and `size` 2.
INSTANTIATE_TEST_SUITE_P(
    Families, LowersTo,
    testing::Values(
        Row{"operators",
            R"(fun f(a: Integer, b: Boolean): String {
    return "n" ++ (a * 2 + 1) ++ !b
})",
            "f",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[CoreCallableParameter[name=a, type=Integer, localIndex=0, interceptors=[]], CoreCallableParameter[name=b, type=Boolean, localIndex=1, interceptors=[]]], reifiedTypeLocals=[], interceptors=[], returnType=String, locals=[CoreLocal[index=0, type=Integer, kind=PARAMETER], CoreLocal[index=1, type=Boolean, kind=PARAMETER]], body=CoreBlock[nodeIndex=1, statements=[ReturnStatement[nodeIndex=2, value=Optional[Binary[nodeIndex=3, left=Binary[nodeIndex=4, left=Literal[nodeIndex=5, value=n, type=String], operator=STRING_CONCAT, right=Binary[nodeIndex=6, left=Binary[nodeIndex=7, left=LocalRead[nodeIndex=8, localIndex=0, type=Integer], operator=MULTIPLY, right=Literal[nodeIndex=9, value=2, type=Integer], type=Integer], operator=ADD, right=Literal[nodeIndex=10, value=1, type=Integer], type=Integer], type=String], operator=STRING_CONCAT, right=Unary[nodeIndex=11, operator=NOT, operand=LocalRead[nodeIndex=12, localIndex=1, type=Boolean], type=Boolean], type=String]]]]]])ir"},
        Row{"locals and loops",
            R"(fun f(limit: Integer): Integer {
    var total = 0
    var i = 0
    while true {
        if i >= limit {
            break
        } else if i == 3 {
            total = total - 1
        } else {
            total = total + i
        }
        i = i + 1
    }
    return total
})",
            "f",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[CoreCallableParameter[name=limit, type=Integer, localIndex=0, interceptors=[]]], reifiedTypeLocals=[], interceptors=[], returnType=Integer, locals=[CoreLocal[index=0, type=Integer, kind=PARAMETER], CoreLocal[index=1, type=Integer, kind=VARIABLE], CoreLocal[index=2, type=Integer, kind=VARIABLE]], body=CoreBlock[nodeIndex=1, statements=[LocalDeclaration[nodeIndex=2, localIndex=1, initializer=Literal[nodeIndex=3, value=0, type=Integer]], LocalDeclaration[nodeIndex=4, localIndex=2, initializer=Literal[nodeIndex=5, value=0, type=Integer]], ConditionalForStatement[nodeIndex=6, condition=Literal[nodeIndex=7, value=true, type=Boolean], body=CoreBlock[nodeIndex=8, statements=[IfStatement[nodeIndex=9, condition=Binary[nodeIndex=10, left=LocalRead[nodeIndex=11, localIndex=2, type=Integer], operator=GREATER_EQUAL, right=LocalRead[nodeIndex=12, localIndex=0, type=Integer], type=Boolean], thenBlock=CoreBlock[nodeIndex=13, statements=[BreakStatement[nodeIndex=14]]], elseBlock=CoreBlock[nodeIndex=15, statements=[IfStatement[nodeIndex=16, condition=Binary[nodeIndex=17, left=LocalRead[nodeIndex=18, localIndex=2, type=Integer], operator=EQUAL, right=Literal[nodeIndex=19, value=3, type=Integer], type=Boolean], thenBlock=CoreBlock[nodeIndex=20, statements=[LocalAssignment[nodeIndex=21, localIndex=1, value=Binary[nodeIndex=22, left=LocalRead[nodeIndex=23, localIndex=1, type=Integer], operator=SUBTRACT, right=Literal[nodeIndex=24, value=1, type=Integer], type=Integer]]]], elseBlock=CoreBlock[nodeIndex=25, statements=[LocalAssignment[nodeIndex=26, localIndex=1, value=Binary[nodeIndex=27, left=LocalRead[nodeIndex=28, localIndex=1, type=Integer], operator=ADD, right=LocalRead[nodeIndex=29, localIndex=2, type=Integer], type=Integer]]]]]]]], LocalAssignment[nodeIndex=30, localIndex=2, value=Binary[nodeIndex=31, left=LocalRead[nodeIndex=32, localIndex=2, type=Integer], operator=ADD, right=Literal[nodeIndex=33, value=1, type=Integer], type=Integer]]]]], ReturnStatement[nodeIndex=34, value=Optional[LocalRead[nodeIndex=35, localIndex=1, type=Integer]]]]]])ir"},
        Row{"iteration",
            R"(class Countdown implements Iterator<Integer> {
    var left: Integer = 2
    fun hasNext(): Boolean { return left > 0 }
    fun next(): Integer {
        left = left - 1
        return left
    }
}
class Numbers implements Iterable<Integer> {
    fun iterator(): Iterator<Integer> { return Countdown() }
}
fun f(values: List<Integer>, numbers: Numbers): Integer {
    var sum = 0
    for value, index in values {
        sum = sum + value * index
    }
    for n in numbers {
        sum = sum + n
    }
    return sum
})",
            "f",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[CoreCallableParameter[name=values, type=List<Integer>, localIndex=0, interceptors=[]], CoreCallableParameter[name=numbers, type=Numbers, localIndex=1, interceptors=[]]], reifiedTypeLocals=[], interceptors=[], returnType=Integer, locals=[CoreLocal[index=0, type=List<Integer>, kind=PARAMETER], CoreLocal[index=1, type=Numbers, kind=PARAMETER], CoreLocal[index=2, type=Integer, kind=VARIABLE], CoreLocal[index=3, type=DYNAMIC, kind=ITERATOR], CoreLocal[index=4, type=Integer, kind=VARIABLE], CoreLocal[index=5, type=Integer, kind=VARIABLE], CoreLocal[index=6, type=DYNAMIC, kind=ITERATOR], CoreLocal[index=7, type=Integer, kind=VARIABLE]], body=CoreBlock[nodeIndex=1, statements=[LocalDeclaration[nodeIndex=2, localIndex=2, initializer=Literal[nodeIndex=3, value=0, type=Integer]], ForStatement[nodeIndex=4, iteratorLocal=3, variableLocal=4, indexLocal=OptionalInt[5], iterable=LocalRead[nodeIndex=5, localIndex=0, type=List<Integer>], body=CoreBlock[nodeIndex=6, statements=[LocalAssignment[nodeIndex=7, localIndex=2, value=Binary[nodeIndex=8, left=LocalRead[nodeIndex=9, localIndex=2, type=Integer], operator=ADD, right=Binary[nodeIndex=10, left=LocalRead[nodeIndex=11, localIndex=4, type=Integer], operator=MULTIPLY, right=LocalRead[nodeIndex=12, localIndex=5, type=Integer], type=Integer], type=Integer]]]], iteration=Builtin[intrinsic=LIST_ITERATOR]], ForStatement[nodeIndex=13, iteratorLocal=6, variableLocal=7, indexLocal=OptionalInt.empty, iterable=LocalRead[nodeIndex=14, localIndex=1, type=Numbers], body=CoreBlock[nodeIndex=15, statements=[LocalAssignment[nodeIndex=16, localIndex=2, value=Binary[nodeIndex=17, left=LocalRead[nodeIndex=18, localIndex=2, type=Integer], operator=ADD, right=LocalRead[nodeIndex=19, localIndex=7, type=Integer], type=Integer]]]], iteration=Interface[iteratorRequirement=@iterator, hasNextRequirement=@hasNext, nextRequirement=@next]], ReturnStatement[nodeIndex=20, value=Optional[LocalRead[nodeIndex=21, localIndex=2, type=Integer]]]]]])ir"},
        Row{"switch and patterns",
            R"(enum Shape { Circle(radius: Integer), Square(side: Integer), Dot }
fun area(shape: Shape, name: String?): Integer {
    let bonus = switch name {
        case let n: String { yield 1 }
        case _ { yield 0 }
    }
    return switch shape {
        case Circle(let r) { yield 3 * r * r + bonus }
        case Square(2) { yield 4 }
        case Square(let s) { yield s * s }
        case Dot { yield 0 }
    }
})",
            "area",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[CoreCallableParameter[name=shape, type=Shape, localIndex=0, interceptors=[]], CoreCallableParameter[name=name, type=String?, localIndex=1, interceptors=[]]], reifiedTypeLocals=[], interceptors=[], returnType=Integer, locals=[CoreLocal[index=0, type=Shape, kind=PARAMETER], CoreLocal[index=1, type=String?, kind=PARAMETER], CoreLocal[index=2, type=String, kind=VARIABLE], CoreLocal[index=3, type=Integer, kind=VARIABLE], CoreLocal[index=4, type=Integer, kind=VARIABLE], CoreLocal[index=5, type=Integer, kind=VARIABLE]], body=CoreBlock[nodeIndex=1, statements=[LocalDeclaration[nodeIndex=2, localIndex=3, initializer=Switch[nodeIndex=3, value=LocalRead[nodeIndex=4, localIndex=1, type=String?], cases=[CoreSwitchCase[pattern=Binding[localIndex=2, runtimeType=CoreRuntimeType[template=String, captures=[]]], body=CoreBlock[nodeIndex=5, statements=[YieldStatement[nodeIndex=6, value=Literal[nodeIndex=7, value=1, type=Integer]]]]], CoreSwitchCase[pattern=INSTANCE, body=CoreBlock[nodeIndex=8, statements=[YieldStatement[nodeIndex=9, value=Literal[nodeIndex=10, value=0, type=Integer]]]]]], type=Integer]], ReturnStatement[nodeIndex=11, value=Optional[Switch[nodeIndex=12, value=LocalRead[nodeIndex=13, localIndex=0, type=Shape], cases=[CoreSwitchCase[pattern=Variant[variantKey=Circle, arguments=[Binding[localIndex=4, runtimeType=CoreRuntimeType[template=Integer, captures=[]]]]], body=CoreBlock[nodeIndex=14, statements=[YieldStatement[nodeIndex=15, value=Binary[nodeIndex=16, left=Binary[nodeIndex=17, left=Binary[nodeIndex=18, left=Literal[nodeIndex=19, value=3, type=Integer], operator=MULTIPLY, right=LocalRead[nodeIndex=20, localIndex=4, type=Integer], type=Integer], operator=MULTIPLY, right=LocalRead[nodeIndex=21, localIndex=4, type=Integer], type=Integer], operator=ADD, right=LocalRead[nodeIndex=22, localIndex=3, type=Integer], type=Integer]]]]], CoreSwitchCase[pattern=Variant[variantKey=Square, arguments=[Literal[value=2, type=Integer]]], body=CoreBlock[nodeIndex=23, statements=[YieldStatement[nodeIndex=24, value=Literal[nodeIndex=25, value=4, type=Integer]]]]], CoreSwitchCase[pattern=Variant[variantKey=Square, arguments=[Binding[localIndex=5, runtimeType=CoreRuntimeType[template=Integer, captures=[]]]]], body=CoreBlock[nodeIndex=26, statements=[YieldStatement[nodeIndex=27, value=Binary[nodeIndex=28, left=LocalRead[nodeIndex=29, localIndex=5, type=Integer], operator=MULTIPLY, right=LocalRead[nodeIndex=30, localIndex=5, type=Integer], type=Integer]]]]], CoreSwitchCase[pattern=Variant[variantKey=Dot, arguments=[]], body=CoreBlock[nodeIndex=31, statements=[YieldStatement[nodeIndex=32, value=Literal[nodeIndex=33, value=0, type=Integer]]]]]], type=Integer]]]]]])ir"},
        Row{"exceptions",
            R"(fun f(): Integer {
    try {
        throw Exception(message: "x")
    } catch e: Exception {
        return 1
    } finally {
        printLine("done")
    }
})",
            "f",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[], reifiedTypeLocals=[], interceptors=[], returnType=Integer, locals=[CoreLocal[index=0, type=Exception, kind=VARIABLE]], body=CoreBlock[nodeIndex=1, statements=[TryStatement[nodeIndex=2, body=CoreBlock[nodeIndex=3, statements=[ThrowStatement[nodeIndex=4, exception=Construct[nodeIndex=5, target=@Exception, initializer=@Exception, runtimeType=CoreRuntimeType[template=Exception, captures=[]], arguments=[CoreArgument[value=Literal[nodeIndex=6, value=x, type=String], parameterIndex=0]], type=Exception]]]], catches=[CoreCatchClause[type=Exception, localIndex=0, body=CoreBlock[nodeIndex=7, statements=[ReturnStatement[nodeIndex=8, value=Optional[Literal[nodeIndex=9, value=1, type=Integer]]]]]]], finallyBlock=Optional[CoreBlock[nodeIndex=10, statements=[ExpressionStatement[nodeIndex=11, expression=Intrinsic[nodeIndex=12, intrinsic=PRINT_LINE, receiver=Optional.empty, arguments=[CoreArgument[value=Literal[nodeIndex=13, value=done, type=String], parameterIndex=0]], runtimeType=Optional.empty, runtimeDependencies=[], nullSafe=false, type=VOID]]]]]]]]])ir"},
        Row{"null safety",
            R"(class Box {
    let value: Integer
}
fun f(box: Box?, fallback: Integer?): Integer {
    let v = box?.value
    return (v ?? fallback)!!
})",
            "f",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[CoreCallableParameter[name=box, type=Box?, localIndex=0, interceptors=[]], CoreCallableParameter[name=fallback, type=Integer?, localIndex=1, interceptors=[]]], reifiedTypeLocals=[], interceptors=[], returnType=Integer, locals=[CoreLocal[index=0, type=Box?, kind=PARAMETER], CoreLocal[index=1, type=Integer?, kind=PARAMETER], CoreLocal[index=2, type=Box, kind=VARIABLE], CoreLocal[index=3, type=Integer?, kind=VARIABLE]], body=CoreBlock[nodeIndex=1, statements=[LocalDeclaration[nodeIndex=2, localIndex=3, initializer=Switch[nodeIndex=3, value=LocalRead[nodeIndex=4, localIndex=0, type=Box?], cases=[CoreSwitchCase[pattern=Binding[localIndex=2, runtimeType=CoreRuntimeType[template=Box, captures=[]]], body=CoreBlock[nodeIndex=5, statements=[YieldStatement[nodeIndex=6, value=FieldRead[nodeIndex=7, receiver=LocalRead[nodeIndex=8, localIndex=2, type=Box], field=CoreFieldReference[owner=@Box, ordinal=0], nullSafe=false, type=Integer]]]]], CoreSwitchCase[pattern=INSTANCE, body=CoreBlock[nodeIndex=9, statements=[YieldStatement[nodeIndex=10, value=NullLiteral[nodeIndex=11, type=NULL]]]]]], type=Integer?]], ReturnStatement[nodeIndex=12, value=Optional[Unary[nodeIndex=13, operator=NON_NULL, operand=Binary[nodeIndex=14, left=LocalRead[nodeIndex=15, localIndex=3, type=Integer?], operator=COALESCE, right=LocalRead[nodeIndex=16, localIndex=1, type=Integer?], type=Integer?], type=Integer]]]]]])ir"},
        Row{"calls with defaults and named arguments",
            R"(fun g(a: Integer, b: Integer = a + 1, c: String = "c"): Integer { return a + b }
fun f(): Integer {
    return g(a: 1, c: "x")
})",
            "f",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[], reifiedTypeLocals=[], interceptors=[], returnType=Integer, locals=[CoreLocal[index=0, type=Integer, kind=VARIABLE], CoreLocal[index=1, type=String, kind=VARIABLE], CoreLocal[index=2, type=Integer, kind=VARIABLE]], body=CoreBlock[nodeIndex=1, statements=[ReturnStatement[nodeIndex=2, value=Optional[Let[nodeIndex=3, localIndex=0, initializer=Literal[nodeIndex=4, value=1, type=Integer], body=Let[nodeIndex=5, localIndex=1, initializer=Literal[nodeIndex=6, value=x, type=String], body=Let[nodeIndex=7, localIndex=2, initializer=Call[nodeIndex=8, target=@g/argument/1, receiver=Optional.empty, arguments=[CoreArgument[value=LocalRead[nodeIndex=9, localIndex=0, type=Integer], parameterIndex=0]], reifiedArguments=[], receiverTypeArguments=[], virtual=false, nullSafe=false, type=Integer], body=Call[nodeIndex=10, target=@g, receiver=Optional.empty, arguments=[CoreArgument[value=LocalRead[nodeIndex=11, localIndex=0, type=Integer], parameterIndex=0], CoreArgument[value=LocalRead[nodeIndex=12, localIndex=2, type=Integer], parameterIndex=1], CoreArgument[value=LocalRead[nodeIndex=13, localIndex=1, type=String], parameterIndex=2]], reifiedArguments=[], receiverTypeArguments=[], virtual=false, nullSafe=false, type=Integer]]]]]]]]])ir"},
        Row{"objects",
            R"(class Base {
    var count: Integer = 0
    fun step(): Integer { return 1 }
}
class Child extends Base {
    let name: String
    constructor(name: String) {
        super()
        this.name = name
    }
    override fun step(): Integer { return super.step() + count }
}
fun f(): Integer {
    let c = Child(name: "a")
    c.count = 2
    return c.step()
})",
            "f",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[], reifiedTypeLocals=[], interceptors=[], returnType=Integer, locals=[CoreLocal[index=0, type=Child, kind=VARIABLE]], body=CoreBlock[nodeIndex=1, statements=[LocalDeclaration[nodeIndex=2, localIndex=0, initializer=Construct[nodeIndex=3, target=@Child, initializer=@Child, runtimeType=CoreRuntimeType[template=Child, captures=[]], arguments=[CoreArgument[value=Literal[nodeIndex=4, value=a, type=String], parameterIndex=0]], type=Child]], FieldAssignment[nodeIndex=5, receiver=LocalRead[nodeIndex=6, localIndex=0, type=Child], field=CoreFieldReference[owner=@Base, ordinal=0], value=Literal[nodeIndex=7, value=2, type=Integer]], ReturnStatement[nodeIndex=8, value=Optional[Call[nodeIndex=9, target=@step, receiver=Optional[LocalRead[nodeIndex=10, localIndex=0, type=Child]], arguments=[], reifiedArguments=[], receiverTypeArguments=[], virtual=true, nullSafe=false, type=Integer]]]]]])ir"},
        Row{"constructor body",
            R"(class Base {
    var count: Integer = 0
}
class Child extends Base {
    let name: String
    var size: Integer = 3
    constructor(name: String, size: Integer = 2) {
        this.name = name
    }
})",
            "CONSTRUCTOR Child",
            R"ir(Callable[receiverType=Optional[Child], typeParameters=[], captureTypes=[], captureLocals=[], parameters=[CoreCallableParameter[name=name, type=String, localIndex=1, interceptors=[]], CoreCallableParameter[name=size, type=Integer, localIndex=2, interceptors=[]]], reifiedTypeLocals=[], interceptors=[], returnType=VOID, locals=[CoreLocal[index=0, type=Child, kind=RECEIVER], CoreLocal[index=1, type=String, kind=PARAMETER], CoreLocal[index=2, type=Integer, kind=PARAMETER]], body=CoreBlock[nodeIndex=1, statements=[IfStatement[nodeIndex=2, condition=Unary[nodeIndex=3, operator=NOT, operand=ParameterProvided[nodeIndex=4, parameterIndex=1], type=Boolean], thenBlock=CoreBlock[nodeIndex=5, statements=[LocalAssignment[nodeIndex=6, localIndex=2, value=Call[nodeIndex=7, target=@Child/argument/1, receiver=Optional.empty, arguments=[CoreArgument[value=LocalRead[nodeIndex=8, localIndex=0, type=Child], parameterIndex=0], CoreArgument[value=LocalRead[nodeIndex=9, localIndex=1, type=String], parameterIndex=1]], reifiedArguments=[], receiverTypeArguments=[], virtual=false, nullSafe=false, type=Integer]]]], elseBlock=CoreBlock[nodeIndex=10, statements=[]]], ExpressionStatement[nodeIndex=11, expression=Call[nodeIndex=12, target=@Base, receiver=Optional[LocalRead[nodeIndex=13, localIndex=0, type=Child]], arguments=[], reifiedArguments=[], receiverTypeArguments=[], virtual=false, nullSafe=false, type=VOID]], FieldAssignment[nodeIndex=14, receiver=LocalRead[nodeIndex=15, localIndex=0, type=Child], field=CoreFieldReference[owner=@Child, ordinal=2], value=Call[nodeIndex=16, target=@size/initializer, receiver=Optional.empty, arguments=[CoreArgument[value=LocalRead[nodeIndex=17, localIndex=0, type=Child], parameterIndex=0]], reifiedArguments=[], receiverTypeArguments=[], virtual=false, nullSafe=false, type=Integer]], FieldAssignment[nodeIndex=18, receiver=LocalRead[nodeIndex=19, localIndex=0, type=Child], field=CoreFieldReference[owner=@Child, ordinal=1], value=LocalRead[nodeIndex=20, localIndex=1, type=String]]]]])ir"},
        Row{"interfaces",
            R"(interface Named {
    fun name(): String
    fun greeting(): String { return "hi " ++ name() }
}
struct Person implements Named {
    let first: String
    fun name(): String { return first }
}
fun f(named: Named): String {
    return named.greeting()
})",
            "f",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[CoreCallableParameter[name=named, type=Named, localIndex=0, interceptors=[]]], reifiedTypeLocals=[], interceptors=[], returnType=String, locals=[CoreLocal[index=0, type=Named, kind=PARAMETER]], body=CoreBlock[nodeIndex=1, statements=[ReturnStatement[nodeIndex=2, value=Optional[InterfaceCall[nodeIndex=3, requirement=@greeting, receiver=LocalRead[nodeIndex=4, localIndex=0, type=Named], arguments=[], reifiedArguments=[], nullSafe=false, type=String]]]]]])ir"},
        Row{"lambdas",
            R"(class Counter {
    var count: Integer = 0
    fun adder(by: Integer): Function<Integer(Integer)> {
        return { x: Integer -> x + by + count }
    }
})",
            "adder",
            R"ir(Callable[receiverType=Optional[Counter], typeParameters=[], captureTypes=[], captureLocals=[], parameters=[CoreCallableParameter[name=by, type=Integer, localIndex=1, interceptors=[]]], reifiedTypeLocals=[], interceptors=[], returnType=Function[returnType=Integer, parameterTypes=[Integer], nullability=NON_NULL], locals=[CoreLocal[index=0, type=Counter, kind=RECEIVER], CoreLocal[index=1, type=Integer, kind=PARAMETER]], body=CoreBlock[nodeIndex=1, statements=[ReturnStatement[nodeIndex=2, value=Optional[Closure[nodeIndex=3, target=@lambda, receiver=Optional.empty, captures=[LocalRead[nodeIndex=4, localIndex=0, type=Counter], LocalRead[nodeIndex=5, localIndex=1, type=Integer]], reifiedArguments=[], receiverTypeArguments=[], virtual=false, type=Function[returnType=Integer, parameterTypes=[Integer], nullability=NON_NULL]]]]]]])ir"},
        Row{"collections and indexing",
            R"(fun f(flag: Boolean, more: List<Integer>): List<Integer> {
    var values: List<Integer> = [1, if flag { 2 } else { 3 }, for m in more { m * 2 }]
    values[0] = values[1]
    let table = Map<String, Integer>()
    table["a"] = 1
    return values
})",
            "f",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[CoreCallableParameter[name=flag, type=Boolean, localIndex=0, interceptors=[]], CoreCallableParameter[name=more, type=List<Integer>, localIndex=1, interceptors=[]]], reifiedTypeLocals=[], interceptors=[], returnType=List<Integer>, locals=[CoreLocal[index=0, type=Boolean, kind=PARAMETER], CoreLocal[index=1, type=List<Integer>, kind=PARAMETER], CoreLocal[index=2, type=DYNAMIC, kind=ITERATOR], CoreLocal[index=3, type=Integer, kind=VARIABLE], CoreLocal[index=4, type=List<Integer>, kind=VARIABLE], CoreLocal[index=5, type=Map<String, Integer>, kind=VARIABLE]], body=CoreBlock[nodeIndex=1, statements=[LocalDeclaration[nodeIndex=2, localIndex=4, initializer=CollectionLiteral[nodeIndex=3, elements=[Literal[nodeIndex=4, value=1, type=Integer], Conditional[nodeIndex=5, condition=LocalRead[nodeIndex=6, localIndex=0, type=Boolean], thenElement=Literal[nodeIndex=7, value=2, type=Integer], elseElement=Optional[Literal[nodeIndex=8, value=3, type=Integer]]], Repeated[nodeIndex=9, iteratorLocal=2, variableLocal=3, indexLocal=OptionalInt.empty, iterable=LocalRead[nodeIndex=10, localIndex=1, type=List<Integer>], iteration=Builtin[intrinsic=LIST_ITERATOR], element=Binary[nodeIndex=11, left=LocalRead[nodeIndex=12, localIndex=3, type=Integer], operator=MULTIPLY, right=Literal[nodeIndex=13, value=2, type=Integer], type=Integer]]], materializer=LIST_CONSTRUCT, runtimeType=CoreRuntimeType[template=List<Integer>, captures=[]], type=List<Integer>]], IntrinsicAssignment[nodeIndex=14, intrinsic=LIST_INDEX_WRITE, receiver=LocalRead[nodeIndex=15, localIndex=4, type=List<Integer>], index=Optional[Literal[nodeIndex=16, value=0, type=Integer]], value=Index[nodeIndex=17, receiver=LocalRead[nodeIndex=18, localIndex=4, type=List<Integer>], index=Literal[nodeIndex=19, value=1, type=Integer], readIntrinsic=LIST_INDEX_READ, writeIntrinsic=Optional[LIST_INDEX_WRITE], type=Integer]], LocalDeclaration[nodeIndex=20, localIndex=5, initializer=Intrinsic[nodeIndex=21, intrinsic=MAP_CONSTRUCT, receiver=Optional.empty, arguments=[], runtimeType=Optional[CoreRuntimeType[template=Map<String, Integer>, captures=[]]], runtimeDependencies=[], nullSafe=false, type=Map<String, Integer>]], IntrinsicAssignment[nodeIndex=22, intrinsic=MAP_INDEX_WRITE, receiver=LocalRead[nodeIndex=23, localIndex=5, type=Map<String, Integer>], index=Optional[Literal[nodeIndex=24, value=a, type=String]], value=Literal[nodeIndex=25, value=1, type=Integer]], ReturnStatement[nodeIndex=26, value=Optional[LocalRead[nodeIndex=27, localIndex=4, type=List<Integer>]]]]]])ir"},
        Row{"references",
            R"(class Item {
    var size: Integer = 0
    fun handle(): FieldHandle<Integer> { return this::size }
    fun kind(): Class<Item> { return Item::class }
})",
            "handle",
            R"ir(Callable[receiverType=Optional[Item], typeParameters=[], captureTypes=[], captureLocals=[], parameters=[], reifiedTypeLocals=[], interceptors=[], returnType=FieldHandle<Integer>, locals=[CoreLocal[index=0, type=Item, kind=RECEIVER]], body=CoreBlock[nodeIndex=1, statements=[ReturnStatement[nodeIndex=2, value=Optional[Intrinsic[nodeIndex=3, intrinsic=FIELD_BIND, receiver=Optional[Intrinsic[nodeIndex=4, intrinsic=FIELD_LITERAL, receiver=Optional.empty, arguments=[CoreArgument[value=Literal[nodeIndex=5, value=size, type=String], parameterIndex=0]], runtimeType=Optional[CoreRuntimeType[template=Item, captures=[]]], runtimeDependencies=[], nullSafe=false, type=Field<Item, Integer>]], arguments=[CoreArgument[value=LocalRead[nodeIndex=6, localIndex=0, type=Item], parameterIndex=0]], runtimeType=Optional.empty, runtimeDependencies=[], nullSafe=false, type=FieldHandle<Integer>]]]]]])ir"},
        // `continue` runs the body in an inner `while true`; a `break` of the loop sets the exit flag first
        Row{"continue",
            R"(fun f(values: List<Integer>): Integer {
    var sum = 0
    for v in values {
        if v == 0 {
            break
        }
        if v < 0 {
            continue
        }
        sum = sum + v
    }
    return sum
})",
            "f",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[CoreCallableParameter[name=values, type=List<Integer>, localIndex=0, interceptors=[]]], reifiedTypeLocals=[], interceptors=[], returnType=Integer, locals=[CoreLocal[index=0, type=List<Integer>, kind=PARAMETER], CoreLocal[index=1, type=Integer, kind=VARIABLE], CoreLocal[index=2, type=DYNAMIC, kind=ITERATOR], CoreLocal[index=3, type=Integer, kind=VARIABLE], CoreLocal[index=4, type=Boolean, kind=VARIABLE]], body=CoreBlock[nodeIndex=1, statements=[LocalDeclaration[nodeIndex=2, localIndex=1, initializer=Literal[nodeIndex=3, value=0, type=Integer]], ForStatement[nodeIndex=4, iteratorLocal=2, variableLocal=3, indexLocal=OptionalInt.empty, iterable=LocalRead[nodeIndex=5, localIndex=0, type=List<Integer>], body=CoreBlock[nodeIndex=6, statements=[LocalDeclaration[nodeIndex=7, localIndex=4, initializer=Literal[nodeIndex=8, value=false, type=Boolean]], ConditionalForStatement[nodeIndex=9, condition=Literal[nodeIndex=10, value=true, type=Boolean], body=CoreBlock[nodeIndex=11, statements=[IfStatement[nodeIndex=12, condition=Binary[nodeIndex=13, left=LocalRead[nodeIndex=14, localIndex=3, type=Integer], operator=EQUAL, right=Literal[nodeIndex=15, value=0, type=Integer], type=Boolean], thenBlock=CoreBlock[nodeIndex=16, statements=[LocalAssignment[nodeIndex=17, localIndex=4, value=Literal[nodeIndex=18, value=true, type=Boolean]], BreakStatement[nodeIndex=19]]], elseBlock=CoreBlock[nodeIndex=20, statements=[]]], IfStatement[nodeIndex=21, condition=Binary[nodeIndex=22, left=LocalRead[nodeIndex=23, localIndex=3, type=Integer], operator=LESS, right=Literal[nodeIndex=24, value=0, type=Integer], type=Boolean], thenBlock=CoreBlock[nodeIndex=25, statements=[BreakStatement[nodeIndex=26]]], elseBlock=CoreBlock[nodeIndex=27, statements=[]]], LocalAssignment[nodeIndex=28, localIndex=1, value=Binary[nodeIndex=29, left=LocalRead[nodeIndex=30, localIndex=1, type=Integer], operator=ADD, right=LocalRead[nodeIndex=31, localIndex=3, type=Integer], type=Integer]], BreakStatement[nodeIndex=32]]]], IfStatement[nodeIndex=33, condition=LocalRead[nodeIndex=34, localIndex=4, type=Boolean], thenBlock=CoreBlock[nodeIndex=35, statements=[BreakStatement[nodeIndex=36]]], elseBlock=CoreBlock[nodeIndex=37, statements=[]]]]], iteration=Builtin[intrinsic=LIST_ITERATOR]], ReturnStatement[nodeIndex=38, value=Optional[LocalRead[nodeIndex=39, localIndex=1, type=Integer]]]]]])ir"},
        // a private interface method is called directly on the receiver: it is no requirement
        Row{"private interface methods",
            R"(interface Named {
    fun size(): Integer
    fun label(): Integer { return twice() }
    private fun twice(): Integer { return size() * 2 }
})",
            "METHOD label",
            R"ir(Callable[receiverType=Optional[Named], typeParameters=[], captureTypes=[], captureLocals=[], parameters=[], reifiedTypeLocals=[], interceptors=[], returnType=Integer, locals=[CoreLocal[index=0, type=Named, kind=RECEIVER]], body=CoreBlock[nodeIndex=1, statements=[ReturnStatement[nodeIndex=2, value=Optional[Call[nodeIndex=3, target=@twice, receiver=Optional[LocalRead[nodeIndex=4, localIndex=0, type=Named]], arguments=[], reifiedArguments=[], receiverTypeArguments=[], virtual=false, nullSafe=false, type=Integer]]]]]])ir"},
        Row{"constants",
            R"(let limit: Long = 2 * 1024
fun f(n: Long): Boolean {
    return n > limit
})",
            "f",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[CoreCallableParameter[name=n, type=Long, localIndex=0, interceptors=[]]], reifiedTypeLocals=[], interceptors=[], returnType=Boolean, locals=[CoreLocal[index=0, type=Long, kind=PARAMETER]], body=CoreBlock[nodeIndex=1, statements=[ReturnStatement[nodeIndex=2, value=Optional[Binary[nodeIndex=3, left=LocalRead[nodeIndex=4, localIndex=0, type=Long], operator=GREATER, right=Call[nodeIndex=5, target=@limit, receiver=Optional.empty, arguments=[], reifiedArguments=[], receiverTypeArguments=[], virtual=false, nullSafe=false, type=Long], type=Boolean]]]]]])ir"},
        Row{"constant's callable",
            R"(let limit: Long = 2 * 1024)",
            "limit",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[], reifiedTypeLocals=[], interceptors=[], returnType=Long, locals=[], body=CoreBlock[nodeIndex=1, statements=[ReturnStatement[nodeIndex=2, value=Optional[Binary[nodeIndex=3, left=Literal[nodeIndex=4, value=2, type=Long], operator=MULTIPLY, right=Literal[nodeIndex=5, value=1024, type=Long], type=Long]]]]]])ir"},
        Row{"field literals",
            R"(struct Box<T> {
    let item: T
}
fun f(): Field<Box<String>, String> {
    return Box<String>::item
})",
            "f",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[], reifiedTypeLocals=[], interceptors=[], returnType=Field<Box<String>, String>, locals=[], body=CoreBlock[nodeIndex=1, statements=[ReturnStatement[nodeIndex=2, value=Optional[Intrinsic[nodeIndex=3, intrinsic=FIELD_LITERAL, receiver=Optional.empty, arguments=[CoreArgument[value=Literal[nodeIndex=4, value=item, type=String], parameterIndex=0]], runtimeType=Optional[CoreRuntimeType[template=Box<String>, captures=[]]], runtimeDependencies=[], nullSafe=false, type=Field<Box<String>, String>]]]]]])ir"},
        // interceptor annotations are recorded on the callable and its parameters, in the order written
        Row{"interceptors",
            R"(import std.validation.Min
import std.validation.NotBlank
fun f(@Min(value: 1) @Min(value: 2) count: Integer, @NotBlank name: String): Integer {
    return count
})",
            "f",
            R"ir(Callable[receiverType=Optional.empty, typeParameters=[], captureTypes=[], captureLocals=[], parameters=[CoreCallableParameter[name=count, type=Integer, localIndex=0, interceptors=[CoreInterceptor[annotation=@Min, values=[CoreAnnotationValue[type=Integer, value=Literal[value=1]]]], CoreInterceptor[annotation=@Min, values=[CoreAnnotationValue[type=Integer, value=Literal[value=2]]]]]], CoreCallableParameter[name=name, type=String, localIndex=1, interceptors=[CoreInterceptor[annotation=@NotBlank, values=[]]]]], reifiedTypeLocals=[], interceptors=[], returnType=Integer, locals=[CoreLocal[index=0, type=Integer, kind=PARAMETER], CoreLocal[index=1, type=String, kind=PARAMETER]], body=CoreBlock[nodeIndex=1, statements=[ReturnStatement[nodeIndex=2, value=Optional[LocalRead[nodeIndex=3, localIndex=0, type=Integer]]]]]])ir"}),
    [](const testing::TestParamInfo<Row>& info) {
        // gtest accepts only letters, digits and underscores in a parameter name, and the names
        // must be unique. For example, `constant's callable` becomes `constant_s_callable`.
        std::string name;
        for (const char c : std::string(info.param.family)) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

}  // namespace
}  // namespace vesk::compiler::lower

namespace vesk::compiler::lower {
namespace {

// The keys of the probe's definitions other than its manifest, by name.
std::map<std::string, std::string> keysOf(const Probe& probe) {
    std::map<std::string, std::string> keys;
    for (const LoweredDefinition& definition : probe.lowered.definitions) {
        if (definition.origin.rootSpan().source()->path().generic_string().ends_with(probePath)) {
            // A definition without an identity is listed with an empty key instead of being left
            // out. If two definitions shared a name, emplace would keep the first; the probes that
            // use this declare only functions and lambdas.
            keys.emplace(definition.origin.definitionName(), definition.origin.declarationIdentity().value_or(""));
        }
    }
    return keys;
}

// Compares the keys of the same declarations before and after an edit. In the second text helper
// has another name for its local, a blank line pushes f down by one line, and a new function
// follows. A key that held a line number or the name of a local would change and fail the test.
TEST(AuthoredKeys, StayUnderEditsThatDoNotTouchTheDeclaration) {
    const Probe before(R"(fun helper(): Integer {
    let unused = 1
    return unused
}
fun f(limit: Integer): Function<Integer()> {
    let x = limit
    return { x + 1 }
})");
    const Probe after(R"(fun helper(): Integer {
    let renamed = 1
    return renamed
}

fun f(limit: Integer): Function<Integer()> {
    let x = limit
    return { x + 1 }
}
fun added(): Integer { return 2 })");
    ASSERT_EQ(before.checkErrors(), "");
    ASSERT_EQ(after.checkErrors(), "");
    const auto keys = keysOf(before);
    const auto changed = keysOf(after);
    ASSERT_TRUE(keys.contains("f"));
    // The lambda inside f is a definition of its own, with `/lambda/` in its name. Finding it
    // first makes sure that the loop below covers a lambda too, and not just the two functions.
    const auto lambda = std::find_if(keys.begin(), keys.end(), [](const auto& entry) {
        return entry.first.find("/lambda/") != std::string::npos;
    });
    ASSERT_NE(lambda, keys.end());
    // Walks the names from before the edit, so the new function cannot disturb the comparison. It
    // is looked up separately at the end, which shows that the second probe really was the edited
    // one.
    for (const auto& [name, key] : keys) {
        // Has to stop the test, because `at` throws for a name that is gone.
        ASSERT_TRUE(changed.contains(name)) << name;
        EXPECT_EQ(changed.at(name), key) << name;
    }
    EXPECT_TRUE(changed.contains("added"));
}

TEST(AuthoredKeys, NameTheDeclarationAndTheLambdaPath) {
    const Probe probe(R"(fun f(limit: Integer): Function<Integer()> {
    return { limit }
}
fun g(a: Integer, b: String): Integer { return a })");
    ASSERT_EQ(probe.checkErrors(), "");
    const auto keys = keysOf(probe);
    // The parts of a key are written as length, colon, text, so a part may itself contain colons
    // or slashes without making the key ambiguous. `16:probe/probe.vesk` has 16 characters after
    // the colon and `17:g(Integer,String)` has 17. The leading 29 covers a nested group,
    // `5:probe1:116:probe/probe.vesk`: 7 + 3 + 19 characters. The parameter types are part of the
    // last piece, so changing them changes the key.
    EXPECT_EQ(keys.at("g"), "authored/29:5:probe1:116:probe/probe.vesk5:probe8:function1:g17:g(Integer,String)");
    // Below the function's key comes one step for each node on the way down to the lambda: the
    // block in `body`, the return statement in `statements` and the lambda in `value`. A step
    // holds the member and the node kind, both with their lengths, and no source position, so
    // moving the function leaves the path as it is.
    const std::string lambda = keys.at("f") +
                               "/lambda//4:body5:Block6:unique:0/10:statements15:ReturnStatement6:unique:0"
                               "/5:value6:Lambda6:unique:0";
    // Looks among the names, not the keys: the definition name of a lambda is itself the key of
    // its function with the path added.
    EXPECT_TRUE(keys.contains(lambda)) << lambda;
}

TEST(LoweringFailure, IsAnInternalErrorAtTheNodeNotACrash) {
    // A reference to an extension method has no lowering yet.
    const Probe probe(R"(extension String {
    fun shout(): String { return this }
}
fun g(text: String): Function<String()> {
    return text::shout
})");
    // The checker accepts the reference, so the failure asserted below belongs to lowering alone.
    ASSERT_EQ(probe.checkErrors(), "");
    // Exactly one diagnostic is wanted, so one construct that cannot be lowered must not set off a
    // series of further errors. It has to be an ASSERT, as the next line takes the first element.
    ASSERT_EQ(probe.lowered.diagnostics.size(), 1U);
    const Diagnostic& diagnostic = probe.lowered.diagnostics.front();
    EXPECT_EQ(codeText(diagnostic.code), "VESK-COMPILE-INTERNAL-ERROR");
    EXPECT_EQ(diagnostic.position.line, 6U);  // the package clause is line 1
    EXPECT_NE(diagnostic.message.find("cannot express"), std::string::npos) << diagnostic.message;
    // The definition that failed is left out as a whole, not kept half built. The loss stays
    // within it: shout, from the same text, is still lowered.
    EXPECT_TRUE(probe.named("g").empty());
    EXPECT_EQ(probe.named("shout").size(), 1U);
}

}  // namespace
}  // namespace vesk::compiler::lower

namespace vesk::compiler::lower {
namespace {

// The whole tree through the assembler and the artifact: what is read back is
// the program that was written, definition for definition.
TEST(LowerModules, SurviveTheArtifactRoundTrip) {
    const check::ModuleSet set = check::loadModuleSet(VESK_MODULES_DIR);
    // The checked program is a temporary that is gone after this statement, so what is used of
    // `lowered` from here on must not point into it.
    const LoweredProgram lowered = lowerProgram(set, check::checkModuleSet(set));
    const assemble::AssembledProgram assembled = assemble::assembleProgram(lowered);
    // The artifact goes through a byte vector in memory, so the test needs no file and leaves
    // nothing behind.
    const std::vector<std::uint8_t> bytes = core::writeProgramArtifact(assembled.artifact);
    const core::CoreProgramArtifact read = core::readProgramArtifact(bytes);
    const auto written = assembled.artifact.store().program().records();
    const auto back = read.store().program().records();
    // A difference in length has to stop the test, since the loop uses one index for both
    // sequences.
    ASSERT_EQ(back.size(), written.size());
    // Records are compared by position, so the artifact has to keep their order as well as their
    // contents. The id in the message tells which definition differs.
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(back[i], written[i]) << written[i].id().toString();
    }
    EXPECT_EQ(read.annotations, assembled.artifact.annotations);
    // The line above compares only the two sides of the artifact and would still hold if
    // assembling had lost annotations. This ties the number back to what lowering produced.
    EXPECT_EQ(lowered.annotations.size(), read.annotations.size());
    // Without it, both comparisons above would also pass if the modules applied no annotations.
    EXPECT_FALSE(read.annotations.empty());
}

// A chain of one operator thousands of links long lowers in segments, so its core tree is shallow: the
// artifact, whose reader refuses records nested deeper than 2048 levels, carries it.
TEST(LongChains, LowerShallowEnoughForTheArtifact) {
    // Returns `first` followed by `times` copies of `link`: with `n`, ` + n` and 2 it gives `n + n
    // + n`. So `times` is the number of operators, and there is one operand more.
    const auto chain = [](std::string_view first, std::string_view link, std::size_t times) {
        std::string text(first);
        for (std::size_t i = 0; i < times; ++i) {
            text += link;
        }
        return text;
    };
    // One function each for arithmetic, Boolean and string operators, because the three chains
    // differ in operand and result type. A tree that simply nested to the left would go one level
    // deeper with each operator, about 5000 levels in all, which is more than twice what the
    // reader allows.
    const Probe probe("fun sum(n: Integer): Integer {\n    return " + chain("n", " + n", 5000) +
                      "\n}\nfun all(b: Boolean): Boolean {\n    return " + chain("b", " && b", 5000) +
                      "\n}\nfun text(n: Integer): String {\n    return " + chain("n", " ++ n", 5000) + "\n}\n");
    ASSERT_EQ(probe.checkErrors(), "");
    ASSERT_TRUE(probe.lowered.diagnostics.empty()) << render(probe.lowered.diagnostics.front());
    const assemble::AssembledProgram assembled = assemble::assembleProgram(probe.lowered);
    // Reading back is the decisive step, since a tree that is still too deep would be refused
    // there.
    const core::CoreProgramArtifact read = core::readProgramArtifact(core::writeProgramArtifact(assembled.artifact));
    // The number of records is enough here; the round trip of the modules compares the records
    // themselves.
    EXPECT_EQ(read.store().program().records().size(), assembled.artifact.store().program().records().size());
}

}  // namespace
}  // namespace vesk::compiler::lower

namespace vesk::compiler::lower {
namespace {

// One value per parameter of the constructor an application binds: the written argument, the default, or null
// for a nullable parameter left out; function references and field literals are references; a constant is
// its value, through other constants.
TEST(AnnotationValues, FollowTheConstructorTheArgumentsBind) {
    // The probe declares its own Min, although std.validation has one as well, and gives it a
    // constructor whose parameter `value` differs from the field `minimum`, so values must follow
    // the parameters and not the fields. `lowest` is defined by way of `smallest`, which makes the
    // lookup of a constant go through two steps.
    const Probe probe(R"(import std.annotation.FieldTarget
import std.annotation.TypeTarget
import std.annotation.RuntimeRetention
annotation Size implements FieldTarget, RuntimeRetention {
    let min: Integer?
    let max: Integer?
    let unit: String = "chars"
}
annotation Min implements FieldTarget, RuntimeRetention {
    let minimum: Integer
    constructor(value: Integer) {
        minimum = value
    }
}
struct Settings {
    let port: Integer
}
annotation Converted implements TypeTarget, RuntimeRetention {
    let convert: Function<Void(Settings)>
    let fields: List<Field<?, ?>>
}
fun show(settings: Settings) {
}
let smallest: Integer = 1
let lowest: Integer = smallest
let unitName: String = "bytes"
@Converted(convert: ::show, fields: [Settings::port])
class Request {
    @Size(max: 10, unit: unitName)
    let path: String = ""
    @Min(value: lowest)
    let count: Integer = 1
})");
    ASSERT_EQ(probe.checkErrors(), "");
    ASSERT_TRUE(probe.lowered.diagnostics.empty()) << render(probe.lowered.diagnostics.front());
    // Puts together one line of readable text for each value of each use of the annotation, in the
    // order in which lowering recorded them. The probe applies each of its three annotations once,
    // so each result describes a single use.
    const auto valuesOf = [&](std::string_view annotation) {
        // Asks for the role AGGREGATE because the constructor of an annotation goes by the same
        // name as its type and would otherwise be found too.
        const auto declaration = probe.named("AGGREGATE " + std::string(annotation));
        std::string text;
        for (const LoweredAnnotation& applied : probe.lowered.annotations) {
            // Uses are matched by id and not by name, because the list also holds the annotations
            // applied in the modules, and a Min of theirs must not be mixed in. If the declaration
            // is missing or found twice, the text stays empty and the comparison fails.
            if (declaration.size() == 1 && applied.annotation == declaration.front()->provisional) {
                for (const core::CoreAnnotationValue& value : applied.values) {
                    text += probe.readable(value.toString()) + "\n";
                }
            }
        }
        return text;
    };
    // One line per parameter, in the order min, max, unit, whatever was written. `min` was left
    // out and is nullable, so it is null, which prints as INSTANCE; `max` is the written 10; and
    // `unit` is the value of the constant `unitName`, which takes the place of the default
    // `chars`.
    EXPECT_EQ(valuesOf("Size"), "CoreAnnotationValue[type=Integer?, value=INSTANCE]\n"
                                "CoreAnnotationValue[type=Integer?, value=Literal[value=10]]\n"
                                "CoreAnnotationValue[type=String, value=Literal[value=bytes]]\n");
    // `lowest` leads to `smallest` and that to 1, and the value itself is recorded, not a
    // reference to either constant.
    EXPECT_EQ(valuesOf("Min"), "CoreAnnotationValue[type=Integer, value=Literal[value=1]]\n");
    // This is `Field<?, ?>` in its long form. While readable folds types, the two arguments still
    // have brackets of their own, so the pattern for built-in types does not match; only the last
    // replacement shortens them to EXISTENTIAL.
    const std::string field =
        "Declared[constructor=Builtin[id=BuiltinTypeId[value=std.core.Field]], arguments=[EXISTENTIAL, EXISTENTIAL], "
        "category=VALUE, nullability=NON_NULL]";
    // The List around the Field type stays in its long form for the same reason, as its argument
    // still contains brackets. The function and the field are recorded as references: `::show`
    // links to its callable, and `Settings::port` is given by its owner type and its ordinal, 0
    // for the first field.
    EXPECT_EQ(valuesOf("Converted"),
              "CoreAnnotationValue[type=Function[returnType=VOID, parameterTypes=[Settings], nullability=NON_NULL], "
              "value=CallableReference[callable=@show, receiverTypeArguments=[], reifiedArguments=[], virtual=false]]\n"
              "CoreAnnotationValue[type=Declared[constructor=Builtin[id=BuiltinTypeId[value=std.core.List]], arguments=[" +
                  field + "], category=VALUE, nullability=NON_NULL], value=ListValue[values=[CoreAnnotationValue[type=" +
                  field + ", value=FieldReference[ordinal=0, ownerType=Settings, valueType=Integer]]]]]\n");
}

}  // namespace
}  // namespace vesk::compiler::lower

namespace vesk::compiler::lower {
namespace {

// The built-in collections meet Iterable's `iterator` through their iteration intrinsic.
TEST(BuiltinConformances, IterateThroughTheirIntrinsic) {
    const check::ModuleSet set = check::loadModuleSet(VESK_MODULES_DIR);
    const LoweredProgram lowered = lowerProgram(set, check::checkModuleSet(set));
    // Holds the unshortened record text of each built-in conformance under its definition name,
    // which reads as type, colon, interface.
    std::map<std::string, std::string> witnesses;
    for (const LoweredDefinition& definition : lowered.definitions) {
        // The role filter keeps out definitions of other kinds, so a lookup below can only find a
        // conformance.
        if (definition.role == core::CoreDefinitionRole::BUILTIN_CONFORMANCE) {
            witnesses.emplace(definition.origin.definitionName(), definition.definition->toString());
        }
    }
    // The table pairs the simple name of a collection with the intrinsic that must walk it. The
    // List entry is the one that shows up as `iteration=Builtin[intrinsic=LIST_ITERATOR]` where
    // the rows above loop over a List.
    for (const auto& [name, intrinsic] : std::map<std::string, std::string>{{"List", "LIST_ITERATOR"},
                                                                              {"Map", "MAP_ITERATOR"},
                                                                              {"Range", "RANGE_ITERATOR"}}) {
        // For List the name looked up is `std.core.List : std.core.Iterable`, so the blanks around
        // the colon matter.
        const auto found = witnesses.find("std.core." + name + " : std.core.Iterable");
        // Has to be an ASSERT, because the iterator is dereferenced right after it.
        ASSERT_NE(found, witnesses.end()) << name;
        // Searches for a part of the record only, so other members of the conformance may change
        // without breaking the test. The closing bracket belongs to the search text, so an
        // intrinsic whose name merely starts the same way does not match.
        EXPECT_NE(found->second.find("implementation=Intrinsic[intrinsic=" + intrinsic + "]"), std::string::npos)
            << found->second;
    }
}

}  // namespace
}  // namespace vesk::compiler::lower
