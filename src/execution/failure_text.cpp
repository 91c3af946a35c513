/*
 * Renders a captured exception and its chain of causes as stack-trace text. The walk starts at the
 * outermost failure, rethrows each one to read its type name, message, frames and next cause, and
 * appends those facts to the output. A type name comes from the failure itself if it can give one,
 * then from a fixed table, and last from demangling.
 */
#include "execution/failure_text.hpp"

#include <cstdlib>
#include <cxxabi.h>
#include <array>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "base/failure.hpp"

namespace vesk::execution {
namespace {

std::string demangled(const std::type_info& type) {
    int status = 0;
    // The demangler returns a buffer allocated with malloc, so it must be released with free. If
    // demangling fails, the raw type name is used.
    const std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(type.name());
}

// Failure types that cannot name themselves: the base kinds and the C++
// library's own. Matched by exact type, so a subclass never borrows a name.
const std::array<std::pair<std::type_index, std::string_view>, 17>& fixedNames() {
    // The size in the array type must match the number of rows: std::type_index has no default
    // constructor, so a missing row does not compile.
    static const std::array<std::pair<std::type_index, std::string_view>, 17> names{{
        {typeid(base::Failure), "vesk.base.Failure"},
        {typeid(base::ArgumentError), "vesk.base.ArgumentError"},
        {typeid(base::MissingValueError), "vesk.base.MissingValueError"},
        {typeid(base::StateError), "vesk.base.StateError"},
        {typeid(base::IndexError), "vesk.base.IndexError"},
        {typeid(base::UnsupportedOperationError), "vesk.base.UnsupportedOperationError"},
        {typeid(base::ArithmeticError), "vesk.base.ArithmeticError"},
        {typeid(base::NotFoundError), "vesk.base.NotFoundError"},
        {typeid(base::MatchError), "vesk.base.MatchError"},
        {typeid(std::bad_alloc), "std.bad_alloc"},
        {typeid(std::length_error), "std.length_error"},
        {typeid(std::out_of_range), "std.out_of_range"},
        {typeid(std::invalid_argument), "std.invalid_argument"},
        {typeid(std::logic_error), "std.logic_error"},
        {typeid(std::system_error), "std.system_error"},
        {typeid(std::runtime_error), "std.runtime_error"},
        {typeid(std::exception), "std.exception"},
    }};
    return names;
}

void appendFacts(std::string& out, const FailureFacts& facts) {
    out += facts.typeName;
    // An absent message leaves the type name alone on its line, while a present but empty one
    // still adds the colon.
    if (facts.message) {
        out += ": ";
        out += *facts.message;
    }
    out += '\n';
    for (const auto& frame : facts.frames) {
        out += "\tat ";
        out += frame;
        out += '\n';
    }
}

}  // namespace

std::string hostClassName(const std::exception& failure) {
    // A failure that names itself takes precedence over the table and the demangler.
    if (const auto* named = dynamic_cast<const NamedHostFailure*>(&failure)) {
        return std::string(named->hostClassName());
    }
    // Applied to a polymorphic reference, typeid gives the dynamic type. A class derived from
    // std::runtime_error therefore misses the "std.runtime_error" row and ends up with its own
    // demangled name.
    const std::type_index type(typeid(failure));
    for (const auto& [known, name] : fixedNames()) {
        if (known == type) {
            return std::string(name);
        }
    }
    return demangled(typeid(failure));
}

FailureFacts factsOf(const std::exception_ptr& failure) {
    FailureFacts facts;
    if (!failure) {
        return facts;
    }
    try {
        // An exception_ptr cannot be inspected directly, so the failure is rethrown and examined
        // in the handlers.
        std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        facts.typeName = hostClassName(caught);
        // Only a base::Failure supplies a cause, so the chain ends at an exception of another
        // type.
        if (const auto* own = dynamic_cast<const base::Failure*>(&caught)) {
            facts.message = own->message();
            facts.cause = own->cause();
        } else {
            facts.message = std::string(caught.what());
        }
        if (const auto* traced = dynamic_cast<const HostStackTrace*>(&caught)) {
            facts.frames = traced->stackFrames();
        }
    } catch (...) {
        // Reached for thrown values not derived from std::exception, which offer no message,
        // frames or cause.
        facts.typeName = "unknown failure";
    }
    return facts;
}

std::string stackTraceText(const std::exception_ptr& failure) {
    std::string out;
    std::vector<std::exception_ptr> seen;
    std::exception_ptr current = failure;
    while (current) {
        // Stops a cyclic chain: if A is caused by B and B by A, the text holds A and B once each.
        // Identity of the exception object is compared, not its content.
        for (const auto& earlier : seen) {
            if (earlier == current) {
                return out;
            }
        }
        seen.push_back(current);
        const FailureFacts facts = factsOf(current);
        // The current failure is already in the list, so a size of 1 means the outermost one,
        // which gets no prefix.
        if (seen.size() > 1) {
            out += "Caused by: ";
        }
        appendFacts(out, facts);
        current = facts.cause;
    }
    return out;
}

}  // namespace vesk::execution
