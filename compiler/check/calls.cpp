/*
 * Types calls: it finds what a callee names, gathers the signatures that could be meant, picks one
 * and infers its type arguments. call branches on the form of the callee, and nameCall, superCall,
 * memberCall and invokeValue turn methods, constructors, enum variants, built-ins and function
 * values into Signature candidates for applyCall. applyCall binds arguments to parameters, chooses
 * among overloads, checks the arguments and stores a Resolution under the call node. Names that
 * start with two underscores go to intrinsicCall instead, which does its own matching. After an
 * error the checker mostly carries on with the dynamic type, so that one mistake does not set off
 * a chain of others.
 */
#include <algorithm>
#include <cctype>
#include <set>

#include "base/failure.hpp"
#include "compiler/check/checker_internal.hpp"
#include "compiler/diagnostics/suggestion.hpp"

namespace vesk::compiler::check::detail {
namespace {

// Intrinsic call names that are not the lower camel case of their id.
struct SpecialName {
    // The name as it is written in a call, without the two leading underscores that intrinsicCall
    // strips before it searches the table.
    std::string_view name;
    abi::IntrinsicId id;
};
constexpr SpecialName specialNames[] = {
    {"bytesCreate", abi::IntrinsicId::IO_BYTES_CREATE},
    {"bytesSize", abi::IntrinsicId::IO_BYTES_SIZE},
    {"bytesAt", abi::IntrinsicId::IO_BYTES_AT},
    {"bytesSlice", abi::IntrinsicId::IO_BYTES_SLICE},
    {"bytesToArray", abi::IntrinsicId::IO_BYTES_TO_ARRAY},
    {"bytesToList", abi::IntrinsicId::IO_BYTES_TO_LIST},
    {"bytesOutOfRange", abi::IntrinsicId::IO_BYTES_OUT_OF_RANGE},
    {"bytesJoin", abi::IntrinsicId::IO_BYTES_JOIN},
    {"textEncodeUtf8", abi::IntrinsicId::IO_TEXT_ENCODE_UTF8},
    {"textDecodeUtf8", abi::IntrinsicId::IO_TEXT_DECODE_UTF8},
    {"use", abi::IntrinsicId::IO_USE},
    {"fileRead", abi::IntrinsicId::FILE_READER_READ},
    {"fileWrite", abi::IntrinsicId::FILE_WRITER_WRITE},
    {"fileFlush", abi::IntrinsicId::FILE_WRITER_FLUSH},
    {"fileSync", abi::IntrinsicId::FILE_WRITER_SYNC},
    {"httpStatus", abi::IntrinsicId::HTTP_RESPONSE_STATUS},
    {"httpHeaders", abi::IntrinsicId::HTTP_RESPONSE_HEADERS},
    {"httpRead", abi::IntrinsicId::HTTP_RESPONSE_READ},
    {"httpClose", abi::IntrinsicId::HTTP_RESPONSE_CLOSE},
    {"systemClock", abi::IntrinsicId::TIME_SYSTEM_CLOCK},
    {"clockNow", abi::IntrinsicId::TIME_CLOCK_NOW},
    {"closeResource", abi::IntrinsicId::RESOURCE_CLOSE},
    {"transferResourceOwnership", abi::IntrinsicId::RESOURCE_TRANSFER_OWNERSHIP},
    {"openLogFile", abi::IntrinsicId::LOG_OPEN_FILE},
};

// "consoleWrite" -> "CONSOLE_WRITE"; digits stay with their word ("Utf8" -> "UTF8").
std::string constantName(std::string_view camel) {
    // An underscore goes before each upper-case letter except at the very start, so a run of
    // capitals is split letter by letter: "readURL" gives "READ_U_R_L".
    std::string text;
    for (const char c : camel) {
        if (std::isupper(static_cast<unsigned char>(c)) && !text.empty()) {
            text += '_';
        }
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Names of ids that their lower camel case never reaches (they are called by another name).
bool calledByItsName(abi::IntrinsicId id) {
    // An id in the table answers only to its table name. "ioBytesCreate" would turn into
    // IO_BYTES_CREATE as well, but it is refused here because that id is called "bytesCreate".
    for (const SpecialName& special : specialNames) {
        if (special.id == id) {
            return false;
        }
    }
    // Some of these ids are reached by another road: intrinsicCall makes the two JAR ids from a
    // numbered name, and nameCall makes PRINT_LINE and REQUIRE_ARGUMENT for `printLine` and
    // `require`. Any id not listed here or in the table can be called by its derived name.
    switch (id) {
        case abi::IntrinsicId::JAR_INVOKE:
        case abi::IntrinsicId::JAR_INVOKE_VOID:
        case abi::IntrinsicId::PRINT_LINE:
        case abi::IntrinsicId::REQUIRE_ARGUMENT:
        case abi::IntrinsicId::AWAIT_CANCELLATION:
        case abi::IntrinsicId::EXPECTED_OUTPUT_LINE:
        case abi::IntrinsicId::PUBLISH_MODULE:
        case abi::IntrinsicId::CLASS_LITERAL:
        case abi::IntrinsicId::FIELD_LITERAL:
        case abi::IntrinsicId::VALUE_CLASS:
        case abi::IntrinsicId::ITERATOR_HAS_NEXT:
        case abi::IntrinsicId::ITERATOR_NEXT: return false;
        default: return true;
    }
}

// Lambdas and collection literals take much of their type from the parameter they are passed to.
// They are therefore typed after the plain arguments, once those have bound what they can.
bool deferred(NodeKind kind) { return kind == NodeKind::Lambda || kind == NodeKind::CollectionLiteral; }

}  // namespace

// Works in stages: bind arguments by name and position, choose a candidate if several are left,
// infer type arguments, check each argument, then resolve. Type parameter i of a candidate is the
// placeholder index inferenceBase + i, and a Bindings map takes such an index to its type. `what`
// names the callee in messages only. Errors are reported here; the returned type is the call's
// result, or dynamic where none is known.
CoreTypePtr Checker::applyCall(Body& body, NodeId callNode, NodeId nameNode, std::vector<Signature> candidates,
                               const std::vector<CoreTypePtr>& explicitArguments, const CoreTypePtr& expected,
                               std::string_view what) {
    const SyntaxTree& syntax = tree(body.file);
    // The first child of a call is its callee; the arguments follow it, each wrapping its value as
    // child 0.
    const auto arguments = syntax.children(callNode).subspan(1);
    const auto valueOf = [&](NodeId argument) { return syntax.child(argument, 0); };
    struct Binding {
        // Runs parallel to the call's arguments. -1 marks an argument that found no parameter,
        // which can occur only in a binding whose `ok` is false.
        std::vector<std::int32_t> parameters;  // per argument
        std::size_t defaultsUsed = 0;
        DiagnosticCode error = DiagnosticCode::NoMatchingCall;
        NodeId errorAt = absentNode;
        std::string message;
        bool ok = true;
    };
    const bool named = std::any_of(arguments.begin(), arguments.end(),
                                   [&](NodeId argument) { return syntax.node(argument).has(Named); });
    // Tries one candidate by names and counts alone and types nothing, so it can run for every
    // overload without reporting. A failure is kept in the Binding, and the code after the loop
    // decides whether it is shown.
    const auto bind = [&](const Signature& candidate) {
        Binding binding;
        std::vector<bool> bound(candidate.parameters.size(), false);
        // Parameters by name, so a call naming many arguments binds each without a scan.
        std::unordered_map<std::string_view, std::size_t> byName;
        if (named) {
            for (std::size_t i = 0; i < candidate.parameters.size(); ++i) {
                byName.emplace(candidate.parameters[i].name, i);
            }
        }
        // Named arguments do not move this on. For parameters (a, b), the call `f(b: 1, 2)` gives
        // 2 to a, while `f(a: 1, 2)` gives 2 to a as well and fails as a repeated argument.
        std::size_t position = 0;
        const auto fail = [&](DiagnosticCode code, NodeId at, std::string message) {
            // The first failure wins; later ones are often only its consequences, such as a
            // missing argument after a misspelt label.
            if (binding.ok) {
                binding.ok = false;
                binding.error = code;
                binding.errorAt = at;
                binding.message = std::move(message);
            }
        };
        for (const NodeId argument : arguments) {
            std::int32_t parameter = -1;
            if (syntax.node(argument).has(Named)) {
                const std::string_view label = nameOf(body.file, argument);
                if (const auto found = byName.find(label); found != byName.end()) {
                    parameter = static_cast<std::int32_t>(found->second);
                } else if (binding.ok) {
                    // Only a lone candidate's failure is reported: the suggestion is worked out for it alone.
                    std::vector<std::string> known;
                    if (candidates.size() == 1) {
                        for (const ParameterInfo& info : candidate.parameters) {
                            known.push_back(info.name);
                        }
                    }
                    fail(DiagnosticCode::UnknownArgument, argument,
                         std::string(what) + " has no parameter '" + std::string(label) + "'" + didYouMean(label, known));
                }
            } else if (position < candidate.parameters.size()) {
                parameter = static_cast<std::int32_t>(position++);
            } else {
                fail(DiagnosticCode::TooManyArguments, argument,
                     std::string(what) + " takes " + std::to_string(candidate.parameters.size()) + " arguments");
            }
            if (parameter >= 0) {
                if (bound[static_cast<std::size_t>(parameter)]) {
                    fail(DiagnosticCode::RepeatedArgument, argument,
                         "parameter '" + candidate.parameters[static_cast<std::size_t>(parameter)].name + "' is bound twice");
                }
                bound[static_cast<std::size_t>(parameter)] = true;
            }
            // Pushed even when it is -1, so that the list stays in step with the arguments and can
            // be indexed by argument number below.
            binding.parameters.push_back(parameter);
        }
        for (std::size_t i = 0; i < candidate.parameters.size(); ++i) {
            if (!bound[i]) {
                if (candidate.parameters[i].hasDefault) {
                    // Counted for the overload choice, where the candidate that leaves fewer
                    // parameters to their defaults is preferred.
                    ++binding.defaultsUsed;
                } else {
                    fail(DiagnosticCode::MissingArgument, callNode,
                         std::string(what) + " needs an argument for '" + candidate.parameters[i].name + "'");
                }
            }
        }
        return binding;
    };
    std::vector<Binding> bindings;
    std::vector<std::size_t> viable;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        bindings.push_back(bind(candidates[i]));
        if (bindings.back().ok) {
            viable.push_back(i);
        }
    }
    // Types of arguments checked ahead of the final pass, keyed by the argument node and not by
    // its value. Later steps read them here instead of calling expression again, which could
    // report the same error twice.
    std::unordered_map<NodeId, CoreTypePtr> pretyped;
    // Types what has not been typed yet, with no expected type, so that mistakes inside the
    // arguments are still reported when the call itself has failed.
    const auto checkLoose = [&] {
        for (const NodeId argument : arguments) {
            if (!pretyped.contains(argument)) {
                pretyped[argument] = expression(body, valueOf(argument), nullptr);
            }
        }
    };
    // A lone candidate gives its exact reason, several give a general one. An empty candidate list
    // is silent: memberCall arrives with one after it has already said that the method is private.
    if (viable.empty()) {
        if (candidates.size() == 1) {
            report(body.file, bindings[0].errorAt, bindings[0].error, bindings[0].message);
        } else if (!candidates.empty()) {
            report(body.file, nameNode, DiagnosticCode::NoMatchingCall,
                   "no overload of " + std::string(what) + " takes these arguments");
        }
        checkLoose();
        // The declared result of a lone candidate still holds although its arguments are wrong, so
        // the code around the call is checked against it. This is not possible if the result
        // depends on type arguments nobody has inferred.
        return candidates.size() == 1 && !mentionsInference(candidates[0].result) ? candidates[0].result : dynamicType();
    }
    // A type with what inference has not bound left open.
    const auto openInference = [&](const CoreTypePtr& type) {
        // Indexes from inferenceBase up belong to the call being checked and become dynamic; lower
        // ones are type parameters of the enclosing declarations and are kept as they are.
        return type->substitute([&](std::int32_t index) -> CoreTypePtr {
            return index >= inferenceBase ? dynamicType() : CoreType::Parameter::make(index, core::CoreNullability::NON_NULL);
        });
    };
    // Several fit by name and count: decide by the argument types. A candidate's type parameters are first
    // bound from the explicit type arguments (when it takes that many) and the arguments typed on their own.
    const auto inferPlain = [&](std::size_t candidate, Bindings& inferred) {
        if (explicitArguments.size() == candidates[candidate].typeParameters.size()) {
            for (std::size_t i = 0; i < explicitArguments.size(); ++i) {
                inferred[inferenceBase + static_cast<std::int32_t>(i)] = explicitArguments[i];
            }
        }
        const Binding& binding = bindings[candidate];
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            // Skipped here, and judged by deferredFit once the plain arguments have said what they
            // can about the type parameters.
            if (deferred(syntax.node(valueOf(arguments[i])).kind)) {
                continue;
            }
            const CoreTypePtr& parameterType =
                candidates[candidate].parameters[static_cast<std::size_t>(binding.parameters[i])].type;
            infer(parameterType, pretyped[arguments[i]], inferred);
            // What the argument left open must still fit open: an Array<Integer> fits no JavaList<T>.
            const CoreTypePtr wanted = substituteAll(parameterType, inferred);
            if (!assignable(mentionsInference(wanted) ? openInference(wanted) : wanted, pretyped[arguments[i]])) {
                return false;
            }
        }
        // A type parameter is never inferred as Void: a Function<Void()> value does not make Function<R()> fit.
        return std::none_of(inferred.begin(), inferred.end(), [](const auto& entry) { return isVoid(entry.second); });
    };
    // The type argument `i` expects of candidate `c`, with what is not known yet left open.
    const auto openParameter = [&](std::size_t c, std::size_t i) {
        // The verdict of inferPlain is dropped on purpose: only the bindings it gathered are
        // wanted, and fitsTypes has its own check of the plain arguments.
        Bindings inferred;
        inferPlain(c, inferred);
        return openInference(
            substituteAll(candidates[c].parameters[static_cast<std::size_t>(bindings[c].parameters[i])].type, inferred));
    };
    // How a lambda or collection literal argument fits a candidate's parameter.
    enum class Fit : std::uint8_t { No, Second, Yes };
    const auto deferredFit = [&](std::size_t c, std::size_t i) {
        const NodeId value = valueOf(arguments[i]);
        const CoreTypePtr wanted = nonNull(openParameter(c, i));
        // A parameter that is dynamic or a bare type parameter says nothing about the shape of the
        // argument, so it accepts a lambda or a literal of any kind.
        if (isDynamic(wanted) || wanted->is<CoreType::Parameter>()) {
            return Fit::Yes;
        }
        if (syntax.node(value).kind == NodeKind::CollectionLiteral) {
            // A list literal where a List and an Array overload exist makes the List.
            if (isBuiltin(wanted, "List")) {
                return Fit::Yes;
            }
            // An Array, or a type that a List can be assigned to, is second choice. With overloads
            // for List and Array, `[1, 2]` gives Yes and Second, and select keeps only the first.
            return isBuiltin(wanted, "Array") || assignable(wanted, builtinType("List", {dynamicType()})) ? Fit::Second
                                                                                                         : Fit::No;
        }
        if (syntax.node(value).kind == NodeKind::Lambda &&
            builderOf(candidates[c], static_cast<std::size_t>(bindings[c].parameters[i])) != nullptr) {
            return Fit::Yes;  // a builder block; its elements are checked once the candidate is chosen
        }
        if (!wanted->is<CoreType::Function>()) {
            // A lambda can still go where any function value is accepted, such as a parameter of
            // type Any. A function without parameters is used as the probe.
            return assignable(wanted, CoreType::Function::make(dynamicType(), {}, core::CoreNullability::NON_NULL))
                       ? Fit::Yes
                       : Fit::No;
        }
        // A lambda with n parameters fits only function types with n parameters.
        const auto& function = wanted->as<CoreType::Function>();
        const NodeId parameterList = syntax.child(value, slot(NodeKind::Lambda, "parameters"));
        // The written parameters are counted, so `{ 5 }` fits only a function type that takes
        // none.
        if (function.parameterTypes().size() != syntax.children(parameterList).size()) {
            return Fit::No;
        }
        const auto typed = pretyped.find(arguments[i]);
        // Not typed yet, so the number of parameters is all there is to go by. The later round,
        // with the lambda in pretyped, gets past this point.
        if (typed == pretyped.end() || !typed->second->is<CoreType::Function>()) {
            return Fit::Yes;
        }
        // Typed with its result open: a Void lambda fits only a Void function type; one that yields a value
        // prefers a function type that returns one.
        const CoreTypePtr& yields = typed->second->as<CoreType::Function>().returnType();
        const CoreTypePtr& returns = function.returnType();  // an open type parameter returns a value
        if (isVoid(yields)) {
            return isVoid(returns) ? Fit::Yes : Fit::No;
        }
        return isVoid(returns) ? Fit::Second : Fit::Yes;
    };
    const auto fitsTypes = [&](std::size_t candidate) {
        // Each attempt starts from empty bindings; what one overload infers must not leak into the
        // next.
        Bindings inferred;
        if (!inferPlain(candidate, inferred)) {
            return Fit::No;
        }
        Fit fit = Fit::Yes;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (deferred(syntax.node(valueOf(arguments[i])).kind)) {
                // Fit is ordered No, Second, Yes, so the minimum is the worst argument: one Yes
                // and one Second make the candidate Second, and a single No rules it out.
                fit = std::min(fit, deferredFit(candidate, i));
            }
        }
        return fit;
    };
    // A lone viable candidate skips the choice by types. Its arguments are then typed against
    // their parameters directly, which gives "expected ..., found ..." messages instead of a
    // general one about overloads.
    std::size_t chosen = viable.front();
    if (viable.size() > 1) {
        // Typed once and without an expected type, because the overloads may each want a different
        // one. The fitting tests below all read these results.
        for (const NodeId argument : arguments) {
            if (!deferred(syntax.node(valueOf(argument)).kind) && !pretyped.contains(argument)) {
                pretyped[argument] = expression(body, valueOf(argument), nullptr);
            }
        }
        // Explicit type arguments drop the candidates with another number of type parameters.
        if (!explicitArguments.empty() && std::any_of(viable.begin(), viable.end(), [&](std::size_t c) {
                return candidates[c].typeParameters.size() == explicitArguments.size();
            })) {
            std::erase_if(viable, [&](std::size_t c) { return candidates[c].typeParameters.size() != explicitArguments.size(); });
        }
        // Second choices matter only when nothing fits outright, so a single Yes hides them all.
        const auto select = [&] {
            std::vector<std::size_t> yes;
            std::vector<std::size_t> second;
            for (const std::size_t candidate : viable) {
                switch (fitsTypes(candidate)) {
                    case Fit::Yes: yes.push_back(candidate); break;
                    case Fit::Second: second.push_back(candidate); break;
                    case Fit::No: break;
                }
            }
            return yes.empty() ? second : yes;
        };
        std::vector<std::size_t> fitting = select();
        // A lambda where the candidates take a Void callback and one that returns a value is typed once, with
        // the parameter types they agree on and its result open: its result decides between them.
        if (fitting.size() > 1) {
            bool typedOne = false;
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                const NodeId value = valueOf(arguments[i]);
                if (syntax.node(value).kind != NodeKind::Lambda) {
                    continue;
                }
                // The parameter types of the first fitting candidate; the others must equal them,
                // since the lambda is typed only once and can have only one set of parameter
                // types.
                std::optional<std::vector<CoreTypePtr>> shared;
                bool agree = true;
                bool voidResult = false;
                bool valueResult = false;
                for (const std::size_t c : fitting) {
                    const CoreTypePtr wanted = nonNull(openParameter(c, i));
                    // Here the candidate takes something other than a function, such as Any, so
                    // there are no parameter types to agree on and the lambda stays untyped.
                    if (!wanted->is<CoreType::Function>()) {
                        agree = false;
                        break;
                    }
                    const bool isVoidResult = isVoid(wanted->as<CoreType::Function>().returnType());
                    voidResult = voidResult || isVoidResult;
                    valueResult = valueResult || !isVoidResult;
                    const auto& parameters = wanted->as<CoreType::Function>().parameterTypes();
                    if (!shared) {
                        shared = parameters;
                    } else {
                        agree = agree && std::equal(shared->begin(), shared->end(), parameters.begin(), parameters.end(),
                                                    [](const CoreTypePtr& a, const CoreTypePtr& b) { return *a == *b; });
                    }
                }
                // Only a choice between a Void callback and one that returns a value needs the lambda's result.
                if (agree && shared && voidResult && valueResult) {
                    pretyped[arguments[i]] = expression(
                        body, value, CoreType::Function::make(dynamicType(), *shared, core::CoreNullability::NON_NULL));
                    typedOne = true;
                }
            }
            if (typedOne) {
                // The new round looks only at those that fitted before; the lambda's result can
                // narrow the choice but not bring back a rejected overload.
                viable = fitting;
                fitting = select();
            }
        }
        if (fitting.empty()) {
            report(body.file, nameNode, DiagnosticCode::NoMatchingCall,
                   "no overload of " + std::string(what) + " takes arguments of these types");
            checkLoose();
            return dynamicType();
        }
        // For `f(a)` and `f(a, b = 1)`, the call `f(1)` uses 0 and 1 defaults, so the first is put
        // in front and wins without a comparison of types. Equal counts come out in no fixed
        // order, which the steps below settle.
        std::sort(fitting.begin(), fitting.end(), [&](std::size_t a, std::size_t b) {
            return bindings[a].defaultsUsed < bindings[b].defaultsUsed;
        });
        // Among those that leave equally few parameters to defaults, one whose
        // parameter types all fit the others' (the most specific) wins.
        const auto moreSpecific = [&](std::size_t a, std::size_t b) {
            bool strictly = false;
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                const CoreTypePtr& left = candidates[a].parameters[static_cast<std::size_t>(bindings[a].parameters[i])].type;
                const CoreTypePtr& right = candidates[b].parameters[static_cast<std::size_t>(bindings[b].parameters[i])].type;
                if (!assignable(right, left)) {
                    return false;
                }
                strictly = strictly || !assignable(left, right);
            }
            return strictly;
        };
        // Counts the leading candidates with the same number of defaults as the first; those after
        // them have already lost.
        std::size_t ties = 1;
        while (ties < fitting.size() && bindings[fitting[ties]].defaultsUsed == bindings[fitting[0]].defaultsUsed) {
            ++ties;
        }
        // Moves the one that beats each of the others to the front. There is at most one, since
        // two candidates cannot both be strictly more specific than each other, so a swap is not
        // undone by a later round.
        for (std::size_t i = 1; i < ties; ++i) {
            bool best = true;
            for (std::size_t j = 0; j < ties; ++j) {
                best = best && (j == i || moreSpecific(fitting[i], fitting[j]));
            }
            if (best) {
                std::swap(fitting[0], fitting[i]);
            }
        }
        // The search above may have found no winner, so the front one is tested against the rest
        // before it is trusted.
        bool unique = true;
        for (std::size_t j = 1; j < ties; ++j) {
            unique = unique && moreSpecific(fitting[0], fitting[j]);
        }
        // The front candidate is used even after this report, so the arguments are still checked
        // and the call still gets a target.
        if (ties > 1 && !unique) {
            report(body.file, nameNode, DiagnosticCode::AmbiguousCall,
                   "the call fits several overloads of " + std::string(what) + " equally well");
        }
        chosen = fitting.front();
    }
    Signature& candidate = candidates[chosen];
    const Binding& binding = bindings[chosen];
    const ShownNames names(*this, &candidate.typeParameters);
    Bindings inferred;
    if (!explicitArguments.empty()) {
        // After a wrong count none of the written type arguments is used, and inference goes on as
        // if they had been left out.
        if (explicitArguments.size() != candidate.typeParameters.size()) {
            report(body.file, nameNode, DiagnosticCode::TypeArgumentCount,
                   std::string(what) + " takes " + std::to_string(candidate.typeParameters.size()) + " type arguments");
        } else {
            for (std::size_t i = 0; i < explicitArguments.size(); ++i) {
                inferred[inferenceBase + static_cast<std::int32_t>(i)] = explicitArguments[i];
            }
        }
    }
    // What the expected result says of the type parameters: it types an integer literal argument whose
    // parameter only a type parameter gives (`let l: Long = id(x: 5)`).
    Bindings hints = inferred;
    if (expected && !isDynamic(expected)) {
        infer(candidate.result, expected, hints);
    }
    // Finds the type of one argument, lets it bind type parameters, then compares it with the
    // parameter type. The order of calls matters, since each one sees what the earlier ones have
    // bound.
    const auto checkArgument = [&](std::size_t i) {
        const NodeId value = valueOf(arguments[i]);
        const CoreTypePtr& parameterType = candidate.parameters[static_cast<std::size_t>(binding.parameters[i])].type;
        CoreTypePtr wanted = substituteAll(parameterType, inferred);
        CoreTypePtr actual;
        const BuilderBlock* builder = syntax.node(value).kind == NodeKind::Lambda
                                          ? builderOf(candidate, static_cast<std::size_t>(binding.parameters[i]))
                                          : nullptr;
        // Tested before pretyped, because a builder block must go through builderBlock to have its
        // elements checked and its entry recorded. Its type is the builder's result, which is then
        // compared with the parameter like any other argument.
        if (builder != nullptr) {
            actual = builderBlock(body, value, *builder);
        } else if (const auto found = pretyped.find(arguments[i]); found != pretyped.end()) {
            actual = found->second;
        } else if (mentionsInference(wanted) && !deferred(syntax.node(value).kind)) {
            const CoreTypePtr hinted = substituteAll(parameterType, hints);
            const bool literal = syntax.node(value).kind == NodeKind::IntegerLiteral;
            actual = expression(body, value, literal && !mentionsInference(hinted) ? hinted : nullptr);
        } else {
            // Unknown parts of the expected type are left open for the argument.
            const CoreTypePtr open = mentionsInference(wanted)
                                         ? wanted->substitute([&](std::int32_t index) -> CoreTypePtr {
                                               return index >= inferenceBase
                                                          ? dynamicType()
                                                          : CoreType::Parameter::make(index, core::CoreNullability::NON_NULL);
                                           })
                                         : wanted;
            actual = expression(body, value, open);
            // With a fully known parameter type there is nothing left to infer, so a fitting
            // argument is finished here and the rest is only for a mismatch or an open type
            // parameter.
            if (!mentionsInference(wanted)) {
                if (!assignable(wanted, actual)) {
                    pretyped[arguments[i]] = actual;  // reported below
                } else {
                    return;
                }
            }
        }
        // The argument may bind a type parameter that its own parameter type mentions, so `wanted`
        // is built again before the comparison. If it is still open nothing is reported here; the
        // loop over the type parameters deals with those left unbound.
        infer(parameterType, actual, inferred);
        wanted = substituteAll(parameterType, inferred);
        // A wildcard type has a message of its own.
        if (!mentionsInference(wanted) && !assignable(wanted, actual) &&
            isSpecial(wanted, CoreType::SpecialKind::EXISTENTIAL)) {
            report(body.file, value, DiagnosticCode::TypeMismatch, wildcardWrite(actual));
        } else if (!mentionsInference(wanted) && !assignable(wanted, actual)) {
            // Tells a null problem from a wrong type: `String?` passed for String would fit once
            // it is unwrapped and is NotNullable, while `Integer?` passed for String would not fit
            // either way and is a TypeMismatch.
            const bool nullability = isSpecial(actual, CoreType::SpecialKind::NULL_) ||
                                     (actual->isNullable() && assignable(wanted, nonNull(actual)));
            report(body.file, value, nullability ? DiagnosticCode::NotNullable : DiagnosticCode::TypeMismatch,
                   "expected " + show(wanted) + ", found " + show(actual));
        }
    };
    // Plain arguments go first, whatever their written order. In `apply(action: { x -> x }, to:
    // 5)`, where both parameters use T, the 5 binds T before the lambda needs a type for x.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (binding.parameters[i] >= 0 && !deferred(syntax.node(valueOf(arguments[i])).kind)) {
            checkArgument(i);
        }
    }
    // A lambda typed with its result open to choose the overload has its result: it says more of a type
    // parameter than the expected type (`Any?`, `Number`) does. Integer literals that give the result (a lone
    // one, or the value of each of its returns) are typed again with what the expected type makes of the
    // result, as a literal argument is (`let l: Long = act(action: { 5 })`); typing a literal twice reports
    // nothing and declares nothing.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto typed = pretyped.find(arguments[i]);
        const NodeId value = valueOf(arguments[i]);
        // Only lambdas typed during the overload choice are of interest here; the others have no
        // type yet and are handled in the last pass.
        if (binding.parameters[i] < 0 || typed == pretyped.end() || syntax.node(value).kind != NodeKind::Lambda) {
            continue;
        }
        const CoreTypePtr& parameterType = candidate.parameters[static_cast<std::size_t>(binding.parameters[i])].type;
        const CoreTypePtr wanted = substituteAll(parameterType, hints);
        const std::vector<NodeId> literals = literalResults(body.file, value);
        // For `act(action: { 5 })` expected to give Long, the hint makes `wanted` a function
        // returning Long. If the type found earlier does not fit that, the literals are typed
        // again as Long; a lambda that already fits is left alone.
        if (!literals.empty() && wanted->is<CoreType::Function>() && !mentionsInference(wanted) &&
            !assignable(wanted, typed->second) && typed->second->is<CoreType::Function>()) {
            CoreTypePtr result;
            for (const NodeId literal : literals) {
                result = expression(body, literal, wanted->as<CoreType::Function>().returnType());
            }
            typed->second = CoreType::Function::make(result, typed->second->as<CoreType::Function>().parameterTypes(),
                                                     core::CoreNullability::NON_NULL);
            // The first typing stored the lambda with its old result. Both the lambda table and
            // the recorded type must be replaced, or they would disagree with the type inferred
            // for the call.
            program_.files[body.file].lambdas[value].type = typed->second;
            record(body, value, typed->second);
        }
        infer(parameterType, typed->second, inferred);
    }
    // The expected type binds only what the arguments so far have left open in the result, as in
    // `let names: List<String> = empty()`. It has to come before the next loop, so that lambdas
    // and collection literals can use it.
    if (expected && mentionsInference(substituteAll(candidate.result, inferred)) && !isDynamic(expected)) {
        infer(candidate.result, expected, inferred);
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (binding.parameters[i] >= 0 && deferred(syntax.node(valueOf(arguments[i])).kind)) {
            checkArgument(i);
        }
    }
    // Copied from the signature and completed with what this call adds: which parameter each
    // argument goes to, and the type arguments. A parameter missing from the list is one left to
    // its default.
    Resolution resolution = candidate.target;
    resolution.argumentParameters = binding.parameters;
    // Goes in declaration order, which lets a default type mention an earlier type parameter: that
    // one already has its type when the default is substituted.
    for (std::size_t i = 0; i < candidate.typeParameters.size(); ++i) {
        const std::int32_t index = inferenceBase + static_cast<std::int32_t>(i);
        if (!inferred.contains(index)) {
            if (candidate.typeParameters[i].defaultType) {
                inferred[index] = substituteAll(candidate.typeParameters[i].defaultType, inferred);
            } else {
                report(body.file, nameNode, DiagnosticCode::CannotInfer,
                       "the type argument '" + candidate.typeParameters[i].name + "' of " + std::string(what) +
                           " is not known from the arguments; write it");
                inferred[index] = dynamicType();
            }
        }
        // Checked after inference, with the bound itself substituted, because a bound may mention
        // other type parameters. Written, inferred and default type arguments all pass through
        // here.
        const CoreTypePtr& bound = candidate.typeParameters[i].bound;
        if (bound && !assignable(substituteAll(bound, inferred), inferred[index])) {
            report(body.file, nameNode, DiagnosticCode::TypeArgumentBound,
                   show(inferred[index]) + " is not within the bound " + show(substituteAll(bound, inferred)));
        }
        resolution.typeArguments.push_back(inferred[index]);
    }
    resolve(body, callNode, std::move(resolution));
    CoreTypePtr result = substituteAll(candidate.result, inferred);
    // A placeholder means something only inside this call, so a result that still holds one is
    // given out as dynamic.
    return mentionsInference(result) ? dynamicType() : result;
}

// Calls a function value by dressing its type up as a single Signature, so that counting, typing
// and inference are shared with named calls. The target kind Invoke marks that no declaration
// stands behind it.
CoreTypePtr Checker::invokeValue(Body& body, NodeId callNode, const CoreTypePtr& function, const CoreTypePtr& expected) {
    const auto checkArguments = [&] {
        for (const NodeId argument : tree(body.file).children(callNode).subspan(1)) {
            expression(body, tree(body.file).child(argument, 0), nullptr);
        }
    };
    // Nothing is known about the parameters, so the arguments are typed only for their own errors
    // and the result stays dynamic.
    if (isDynamic(function)) {
        checkArguments();
        return function;
    }
    if (!function->is<CoreType::Function>()) {
        report(body.file, callNode, DiagnosticCode::NotCallable,
               "a value of type " + show(function) + " is not callable");
        return dynamicType();
    }
    // A wildcard result means that the parameter types are not known either, so there is nothing
    // to check the arguments against.
    if (isSpecial(function->as<CoreType::Function>().returnType(), CoreType::SpecialKind::EXISTENTIAL)) {
        report(body.file, callNode, DiagnosticCode::NotCallable,
               "a Function<?> has a signature not known here: it is not called directly");
        checkArguments();
        return dynamicType();
    }
    // Only reported; the call is still checked as if the value had been unwrapped, which brings
    // out errors in the arguments at the same time.
    if (function->isNullable()) {
        report(body.file, callNode, DiagnosticCode::NullableReceiver,
               "calling a nullable function value: unwrap it first");
    }
    const auto& type = function->as<CoreType::Function>();
    Signature signature;
    for (std::size_t i = 0; i < type.parameterTypes().size(); ++i) {
        // The names p0, p1 and so on serve the messages, as in "needs an argument for 'p1'". No
        // parameter has a default, because a function type cannot say so, and the number of
        // arguments must match exactly.
        signature.parameters.push_back({"p" + std::to_string(i), type.parameterTypes()[i], false, absentNode});
    }
    signature.result = type.returnType();
    signature.target = {.kind = TargetKind::Invoke};
    for (const NodeId argument : tree(body.file).children(callNode).subspan(1)) {
        if (tree(body.file).node(argument).has(Named)) {
            report(body.file, argument, DiagnosticCode::UnknownArgument, "a function value takes positional arguments");
        }
    }
    // The call node stands in for the name node too, since the callee can be any expression and
    // need not have a name to point at.
    return applyCall(body, callNode, callNode, {std::move(signature)}, {}, expected, "the function value");
}

// Handles names with two leading underscores, in three steps: numbered host calls, then the table
// of special names, then the name derived from the id. The result type comes from the type
// argument for host calls and is dynamic for the others.
CoreTypePtr Checker::intrinsicCall(Body& body, NodeId callNode, NodeId callee) {
    const SyntaxTree& syntax = tree(body.file);
    const std::string name(nameOf(body.file, callee));
    // nameCall sends only names that begin with two underscores, so there are always two
    // characters to drop: "__consoleWrite" leaves "consoleWrite".
    const std::string word = name.substr(2);
    const auto arguments = syntax.children(callNode).subspan(1);
    const auto checkArguments = [&] {
        for (const NodeId argument : arguments) {
            expression(body, syntax.child(argument, 0), nullptr);
        }
    };
    if (!mayUseIntrinsics(body.file)) {
        report(body.file, callee, DiagnosticCode::IntrinsicNotAllowed,
               "intrinsic '" + name + "' is called only by the standard library and binding modules");
        checkArguments();
        return dynamicType();
    }
    const std::vector<CoreTypePtr> typeArguments = explicitTypeArguments(body, callee, 0);
    Resolution resolution{.kind = TargetKind::Intrinsic, .typeArguments = typeArguments};
    // Host calls: `call:` with the call identifier, then arg0.. in order.
    for (const bool isVoidCall : {false, true}) {
        const std::string_view prefix = isVoidCall ? "jarInvokeVoid" : "jarInvoke";
        // "jarInvoke3" is the prefix plus one digit, so count is 3 and four arguments are wanted:
        // call, arg0, arg1 and arg2. "jarInvokeVoid2" does not match the shorter prefix, because
        // the length must be exactly one more.
        if (word.size() == prefix.size() + 1 && word.starts_with(prefix) && word.back() >= '0' && word.back() <= '6') {
            const std::size_t count = static_cast<std::size_t>(word.back() - '0');
            resolution.intrinsic = isVoidCall ? abi::IntrinsicId::JAR_INVOKE_VOID : abi::IntrinsicId::JAR_INVOKE;
            if (arguments.size() != count + 1) {
                report(body.file, callNode, DiagnosticCode::TooManyArguments,
                       "'" + name + "' takes the call identifier and " + std::to_string(count) + " arguments");
            }
            // The labels must come in exactly this order, so argument i is parameter i and nothing
            // is rearranged. The loop runs over what was written, also after a wrong count.
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                const std::string wanted = i == 0 ? "call" : "arg" + std::to_string(i - 1);
                if (!syntax.node(arguments[i]).has(Named) || nameOf(body.file, arguments[i]) != wanted) {
                    report(body.file, arguments[i], DiagnosticCode::UnknownArgument,
                           "expected the argument '" + wanted + ":'");
                }
                const NodeId value = syntax.child(arguments[i], 0);
                if (i == 0) {
                    if (syntax.node(value).kind != NodeKind::StringLiteral) {
                        report(body.file, value, DiagnosticCode::TypeMismatch,
                               "the call identifier is a string literal");
                    }
                    expression(body, value, nullptr);
                } else {
                    expression(body, value, nullptr);
                }
                resolution.argumentParameters.push_back(static_cast<std::int32_t>(i));
            }
            if (!isVoidCall && typeArguments.size() != 1) {
                report(body.file, callee, DiagnosticCode::TypeArgumentCount,
                       "'" + name + "' takes the result type as type argument");
                resolve(body, callNode, std::move(resolution));
                return dynamicType();
            }
            // The resolution was given its own copy of the type arguments, so the local list can
            // still supply the result type after the move.
            resolve(body, callNode, std::move(resolution));
            return isVoidCall ? CoreType::Special::make(CoreType::SpecialKind::VOID) : typeArguments.front();
        }
    }
    std::optional<abi::IntrinsicId> id;
    for (const SpecialName& special : specialNames) {
        if (special.name == word) {
            id = special.id;
        }
    }
    // The table goes first; only a name it does not hold is turned into constant form and looked
    // up among the ids.
    if (!id) {
        try {
            const abi::IntrinsicId byName = abi::intrinsicIdByName(constantName(word));
            if (calledByItsName(byName)) {
                // An id that goes by another name is treated as unknown. So is a lookup that
                // throws: the empty handler leaves `id` unset, and the report below covers both.
                id = byName;
            }
        } catch (const base::ArgumentError&) {
        }
    }
    if (!id) {
        report(body.file, callee, DiagnosticCode::UnknownIntrinsic, "no intrinsic is called '" + name + "'");
        checkArguments();
        return dynamicType();
    }
    resolution.intrinsic = id;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // A lone argument may go without a label. With two or more, each unlabelled one is
        // reported.
        if (!syntax.node(arguments[i]).has(Named) && arguments.size() > 1) {
            report(body.file, arguments[i], DiagnosticCode::UnknownArgument, "intrinsic arguments are named");
        }
        expression(body, syntax.child(arguments[i], 0), nullptr);
        // Arguments count as given in parameter order: the labels are required but not compared
        // with anything here.
        resolution.argumentParameters.push_back(static_cast<std::int32_t>(i));
    }
    resolve(body, callNode, std::move(resolution));
    // The intrinsic table fixes no result types: the call's value takes the type its context expects.
    return dynamicType();
}

// Used when no signature is left to check against. The arguments still have to be typed, so that
// mistakes inside them are reported.
void Checker::checkArgumentsLoosely(Body& body, NodeId callNode) {
    const SyntaxTree& syntax = tree(body.file);
    for (const NodeId argument : syntax.children(callNode).subspan(1)) {
        expression(body, syntax.child(argument, 0), nullptr);
    }
}

// Collects the overloads of a built-in method as candidates for applyCall. The owner's type
// arguments go into each signature, so a member of List<String> is seen with String in place of
// the element type.
std::vector<Signature> Checker::builtinMethods(const FoundMember& found, std::string_view name, bool implicitThis) {
    std::vector<Signature> candidates;
    const auto* definition = contracts_.type(found.builtinType);
    for (std::size_t i = 0; i < definition->members().size(); ++i) {
        const auto& member = definition->members()[i];
        if (member.symbol().name() == name && member.symbol().kind() == abi::BuiltinContracts::SymbolKind::METHOD) {
            candidates.push_back(builtinSignature(*definition, member.symbol(), found.ownerArguments));
            // The index is the position among all members of the type, not among the matches,
            // because the target is found again by that number.
            candidates.back().target = {.kind = TargetKind::BuiltinMember, .index = static_cast<std::int32_t>(i),
                                        .builtinType = found.builtinType, .intrinsic = member.intrinsic(),
                                        .implicitThis = implicitThis};
        }
    }
    return candidates;
}

// `name(...)`: a local function value, a method of `this`, a function, a constructor, a built-in function.
CoreTypePtr Checker::nameCall(Body& body, NodeId node, NodeId callee, const CoreTypePtr& expected) {
    const std::string name(nameOf(body.file, callee));
    // Tested before any lookup, so a local or function whose name starts with two underscores
    // cannot be called by that name.
    if (name.starts_with("__")) {
        return intrinsicCall(body, node, callee);
    }
    const std::vector<CoreTypePtr> typeArguments = explicitTypeArguments(body, callee, 0);
    // The innermost meaning comes first: a local hides a method of the same name, and a method
    // hides a function. Each step below returns once it has found something, so the order of the
    // blocks is the order of precedence.
    if (const LocalEntry* local = findLocal(body, name)) {
        resolve(body, callee, {.kind = TargetKind::Local, .index = local->index});
        const CoreTypePtr type = localType(body, *local);
        record(body, callee, type);
        return invokeValue(body, node, type, expected);
    }
    if (body.thisType) {
        const FoundMember found = findMember(body.thisType, name);
        if (found.kind == FoundMember::Kind::Method) {
            noteThis(body, callee);
            std::vector<Signature> candidates;
            for (const std::int32_t method : found.callables) {
                const CallableInfo& callable = program_.callables[static_cast<std::size_t>(method)];
                // Private overloads are dropped quietly outside their own type. The error comes
                // only if none is left, so a visible overload of the same name can still be
                // called.
                if (callable.isPrivate && callable.owner >= 0 && body.owner != callable.owner) {
                    continue;
                }
                candidates.push_back(signatureOf(method, found.ownerArguments));
                candidates.back().target.implicitThis = true;
                // A method found through an extension is called as a function rather than as a
                // member of the type; `this` remains its implied receiver.
                if (found.extension >= 0) {
                    candidates.back().target.kind = TargetKind::Function;
                }
            }
            if (candidates.empty()) {
                report(body.file, callee, DiagnosticCode::NotVisible, "'" + name + "' is private to its type");
                return dynamicType();
            }
            return applyCall(body, node, callee, std::move(candidates), typeArguments, expected, "'" + name + "'");
        }
        if (found.kind == FoundMember::Kind::BuiltinMethod) {
            noteThis(body, callee);
            return applyCall(body, node, callee, builtinMethods(found, name, true), typeArguments, expected,
                             "'" + name + "'");
        }
        // Some other member, such as a field: its value is read as an identifier would be, and
        // that value is then called.
        if (found.kind != FoundMember::Kind::None) {
            return invokeValue(body, node, record(body, callee, identifier(body, callee)), expected);
        }
    }
    std::vector<Signature> functions = functionsNamed(body, name);
    if (!functions.empty()) {
        return applyCall(body, node, callee, std::move(functions), typeArguments, expected, "'" + name + "'");
    }
    // Reached only when there is no function of that name to call. It gives a constant a clearer
    // message than "unknown name".
    if (const auto* symbols = lookupTopLevel(body.file, name);
        symbols != nullptr && std::any_of(symbols->begin(), symbols->end(), [&](const Symbol& symbol) {
            return symbol.kind == Symbol::Kind::Function &&
                   program_.callables[static_cast<std::size_t>(symbol.index)].role == CallableRole::Constant;
        })) {
        report(body.file, callee, DiagnosticCode::NotCallable, "'" + name + "' is a constant: read it without '()'");
        checkArgumentsLoosely(body, node);
        return dynamicType();
    }
    // A type name used as a callee means its constructors. No explicit type arguments are passed
    // on, because they belong to the type that typeReceiver has already made from the callee.
    if (const CoreTypePtr type = typeReceiver(body, callee)) {
        if (isDynamic(type)) {
            return type;
        }
        std::vector<Signature> constructors = constructorsOf(type, body, callee);
        if (constructors.empty()) {
            checkArgumentsLoosely(body, node);
            return dynamicType();
        }
        return applyCall(body, node, callee, std::move(constructors), {}, expected, "'" + name + "'");
    }
    // These two come last, so a program's own function, type or local called `printLine` or
    // `require` takes precedence over the built-in one.
    if (name == "printLine" || name == "require") {
        Signature builtin;
        if (name == "printLine") {
            builtin.parameters.push_back({"value", builtinType("Any", {})->asNullable(), false, absentNode});
        } else {
            builtin.parameters.push_back({"condition", builtinType("Boolean", {}), false, absentNode});
            builtin.parameters.push_back({"message", builtinType("String", {}), false, absentNode});
        }
        builtin.result = CoreType::Special::make(CoreType::SpecialKind::VOID);
        builtin.target = {.kind = TargetKind::Intrinsic,
                          .intrinsic = name == "printLine" ? abi::IntrinsicId::PRINT_LINE
                                                           : abi::IntrinsicId::REQUIRE_ARGUMENT};
        CoreTypePtr result = applyCall(body, node, callee, {std::move(builtin)}, {}, expected, "'" + name + "'");
        const auto arguments = tree(body.file).children(node).subspan(1);
        // Has to follow applyCall, which records the type of the argument. The parameter is `Any?`
        // and accepts everything, so a value without a text form is caught only by this extra
        // check.
        if (name == "printLine" && arguments.size() == 1) {
            const NodeId value = tree(body.file).child(arguments[0], 0);
            const std::vector<CoreTypePtr>& types = program_.files[body.file].types;
            // The table is indexed by node and may be too short or hold no type for this value;
            // then there is nothing to judge.
            if (value < types.size() && types[value]) {
                if (const std::optional<std::string> why = withoutTextForm(types[value])) {
                    report(body.file, value, DiagnosticCode::InvalidOperand, "printLine prints a text form: " + *why);
                }
            }
        }
        return result;
    }
    reportUnknown(body.file, callee, DiagnosticCode::UnknownName, "unknown name", name, namesInScope(body));
    checkArgumentsLoosely(body, node);
    return dynamicType();
}

// `super(...)`: the parent's constructor, from a constructor.
CoreTypePtr Checker::superCall(Body& body, NodeId node, NodeId callee, const CoreTypePtr& expected) {
    // Outside a type the owner is negative, and the parent then stays empty, which leads to the
    // same error as a type without a parent.
    const std::int32_t owner = body.owner;
    const CoreTypePtr parent =
        owner >= 0 ? program_.types[static_cast<std::size_t>(owner)].parent : CoreTypePtr();
    if (!body.constructor || !parent) {
        report(body.file, callee, DiagnosticCode::InvalidThis,
               "'super(...)' calls the parent's constructor from a constructor of a class with a parent");
        return dynamicType();
    }
    std::vector<Signature> constructors = constructorsOf(parent, body, callee);
    for (Signature& signature : constructors) {
        // The signatures are those for making a new parent object. The changed kind runs the
        // constructor on the object under construction instead, and Void says that the call itself
        // yields no value.
        signature.target.kind = TargetKind::SuperConstructor;
        signature.result = CoreType::Special::make(CoreType::SpecialKind::VOID);
    }
    return applyCall(body, node, callee, std::move(constructors), {}, expected, "the parent constructor");
}

// `receiver.name(...)`: a method, a function value in a field, an enum variant or a built-in type method.
CoreTypePtr Checker::memberCall(Body& body, NodeId node, NodeId callee, const CoreTypePtr& expected) {
    const SyntaxTree& syntax = tree(body.file);
    const Node& calleeNode = syntax.node(callee);
    const NodeId receiverNode = syntax.child(callee, slot(NodeKind::Member, "receiver"));
    const std::string name(nameOf(body.file, callee));
    const bool nullSafe = calleeNode.has(NullSafe);
    const std::vector<CoreTypePtr> typeArguments = explicitTypeArguments(body, callee, 1);
    CoreTypePtr receiver;
    bool superCall = false;
    // `super` has no type of its own to look up, so the receiver takes the parent's type while the
    // object remains `this`.
    if (syntax.node(receiverNode).kind == NodeKind::Super) {
        const std::int32_t owner = body.owner;
        receiver = owner >= 0 ? program_.types[static_cast<std::size_t>(owner)].parent : CoreTypePtr();
        if (!receiver) {
            report(body.file, receiverNode, DiagnosticCode::InvalidThis, "'super' in a type without a parent class");
            return dynamicType();
        }
        noteThis(body, receiverNode);
        superCall = true;
    } else if (const CoreTypePtr type = typeReceiver(body, receiverNode)) {
        if (isDynamic(type)) {
            return type;
        }
        const std::int32_t declaration = declarationOf(type);
        if (declaration >= 0 && program_.types[static_cast<std::size_t>(declaration)].kind == DeclarationKind::Enum) {
            const TypeDeclaration& info = program_.types[static_cast<std::size_t>(declaration)];
            if (const auto found = variantNamed(declaration, name)) {
                const std::size_t i = *found;
                Signature variant;
                // A variant with fields is called like a function: the fields are its parameters
                // and the enum type is its result.
                variant.parameters = info.variants[i].fields;
                for (ParameterInfo& field : variant.parameters) {
                    field.type = substituteArguments(field.type, type->as<CoreType::Declared>().arguments());
                }
                variant.result = type;
                // Without written type arguments the enum type still holds placeholders. Listing
                // its type parameters lets applyCall infer them, so for a generic `Option`,
                // `Option.Some(value: 5)` gets its argument from the 5. With written ones there is
                // nothing to infer and the list stays empty.
                if (mentionsInference(type)) {
                    for (const TypeParameterInfo& parameter : info.typeParameters) {
                        variant.typeParameters.push_back(parameter);
                    }
                }
                variant.target = {.kind = TargetKind::Variant, .declaration = declaration,
                                  .index = static_cast<std::int32_t>(i)};
                return applyCall(body, node, callee, {std::move(variant)}, {}, expected,
                                 "'" + info.name + "." + name + "'");
            }
        }
        const std::string builtin = builtinName(type);
        if (!builtin.empty()) {
            const auto* definition = contracts_.type(builtin);
            std::vector<Signature> candidates;
            for (std::size_t i = 0; i < definition->typeMembers().size(); ++i) {
                const auto& member = definition->typeMembers()[i];
                if (member.symbol().name() == name) {
                    candidates.push_back(builtinSignature(*definition, member.symbol(),
                                                          type->as<CoreType::Declared>().arguments()));
                    candidates.back().target = {.kind = TargetKind::BuiltinTypeMember,
                                                .index = static_cast<std::int32_t>(i), .builtinType = builtin,
                                                .intrinsic = member.intrinsic()};
                    // As for variants: a built-in type named without its type arguments has them
                    // inferred from the call. They have no bound and no default here, so one that
                    // stays unknown is reported.
                    if (mentionsInference(type)) {
                        for (const auto& parameter : definition->symbol().typeParameters()) {
                            candidates.back().typeParameters.push_back({parameter.name(), nullptr, nullptr, absentNode});
                        }
                    }
                }
            }
            if (!candidates.empty()) {
                return applyCall(body, node, callee, std::move(candidates), {}, expected, "'" + name + "'");
            }
        }
        // Also the end for an enum without such a variant and for a built-in type whose type
        // members do not have the name.
        report(body.file, callee, DiagnosticCode::UnknownMember,
               show(type) + " has no member '" + name + "'" + didYouMean(name, memberNames(type)));
        return dynamicType();
    } else {
        receiver = expression(body, receiverNode, nullptr);
    }
    if (isDynamic(receiver)) {
        checkArgumentsLoosely(body, node);
        return receiver;
    }
    // A variable that a test has narrowed to non-null shows a non-nullable type here, yet `?.` on
    // it is let through. On other non-nullable values it is an error.
    if (nullSafe && !receiver->isNullable() && !isNarrowed(body, receiverNode)) {
        report(body.file, callee, DiagnosticCode::NotNullable,
               "'?.' on a value of the non-nullable type " + show(receiver));
    } else if (!nullSafe && (receiver->isNullable() || isSpecial(receiver, CoreType::SpecialKind::NULL_))) {
        report(body.file, callee, DiagnosticCode::NullableReceiver,
               "'" + name + "' of " + described(receiver) + ": use '?.' or unwrap with '!!'");
    }
    // Looked up on the non-null type, so after a report about a nullable receiver the member is
    // still found and the arguments are checked.
    const FoundMember found = findMember(nonNull(receiver), name);
    std::vector<Signature> candidates;
    if (found.kind == FoundMember::Kind::Method) {
        for (const std::int32_t method : found.callables) {
            const CallableInfo& callable = program_.callables[static_cast<std::size_t>(method)];
            if (callable.isPrivate && body.owner != callable.owner) {
                continue;
            }
            candidates.push_back(signatureOf(method, found.ownerArguments));
            if (found.extension >= 0) {
                candidates.back().target.kind = TargetKind::Function;
            }
            if (superCall) {
                // The call must reach the parent's own method. A virtual call on `this` would go
                // back to the overriding method, which is often the one that makes this call.
                candidates.back().target.virtualCall = false;
            }
        }
        // The empty list goes on to applyCall, which adds no second error and only types the
        // arguments.
        if (candidates.empty()) {
            report(body.file, callee, DiagnosticCode::NotVisible, "'" + name + "' is private");
        }
    } else if (found.kind == FoundMember::Kind::BuiltinMethod) {
        candidates = builtinMethods(found, name, false);
    } else if (found.kind != FoundMember::Kind::None) {
        // A function value held in a field or property.
        const CoreTypePtr value = member(body, callee);
        record(body, callee, value);
        return invokeValue(body, node, value, expected);
    } else {
        report(body.file, callee, DiagnosticCode::UnknownMember,
               show(receiver) + " has no member '" + name + "'" + didYouMean(name, memberNames(receiver)));
        checkArgumentsLoosely(body, node);
        return dynamicType();
    }
    CoreTypePtr result = applyCall(body, node, callee, std::move(candidates), typeArguments, expected, "'" + name + "'");
    // With `?.` the call may not run at all, so its result can be null: a method returning String
    // gives `String?`. Void and dynamic results are left as they are.
    return nullSafe && !isDynamic(result) && !isVoid(result) ? result->asNullable() : result;
}

// The syntax of the callee alone picks the path. Anything that is not a name, `super` or a member
// access is typed as an expression and its value called, as in `make()(5)`.
CoreTypePtr Checker::call(Body& body, NodeId node, const CoreTypePtr& expected) {
    const SyntaxTree& syntax = tree(body.file);
    const NodeId callee = syntax.child(node, slot(NodeKind::Call, "callee"));
    switch (syntax.node(callee).kind) {
        case NodeKind::Identifier: return nameCall(body, node, callee, expected);
        case NodeKind::Super: return superCall(body, node, callee, expected);
        case NodeKind::Member: return memberCall(body, node, callee, expected);
        default: return invokeValue(body, node, expression(body, callee, nullptr), expected);
    }
}

}  // namespace vesk::compiler::check::detail
