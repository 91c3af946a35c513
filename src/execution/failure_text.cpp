#include "execution/failure_text.hpp"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#include "base/failure.hpp"

namespace vesk::execution {
namespace {

std::string demangled(const std::type_info& type) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(type.name());
}

void appendFacts(std::string& out, const FailureFacts& facts) {
    out += facts.typeName;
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

FailureFacts factsOf(const std::exception_ptr& failure) {
    FailureFacts facts;
    if (!failure) {
        return facts;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        facts.typeName = demangled(typeid(caught));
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
        facts.typeName = "unknown failure";
    }
    return facts;
}

std::string stackTraceText(const std::exception_ptr& failure) {
    std::string out;
    std::vector<std::exception_ptr> seen;
    std::exception_ptr current = failure;
    while (current) {
        for (const auto& earlier : seen) {
            if (earlier == current) {
                return out;
            }
        }
        seen.push_back(current);
        const FailureFacts facts = factsOf(current);
        if (seen.size() > 1) {
            out += "Caused by: ";
        }
        appendFacts(out, facts);
        current = facts.cause;
    }
    return out;
}

}  // namespace vesk::execution
