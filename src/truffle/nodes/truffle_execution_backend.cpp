/*
 * Converts a caught guest failure into a VeskExecutionException. The member translate rethrows the
 * pointer to learn its type and passes a guest failure to the static translate, which places the
 * failure itself first and then each guest stack frame. Both steps go through location, which
 * tries the source map first and otherwise climbs the parent nodes. The source map is the one
 * thing the backend holds, and it is only read here.
 */
#include "truffle/nodes/truffle_execution_backend.hpp"

#include "base/record_text.hpp"
#include "source/source_span.hpp"
#include "truffle/nodes/function_root.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/objects/object_value.hpp"

namespace vesk::truffle {

namespace {

using GuestLocation = TruffleExecutionBackend::GuestLocation;

// The false `known` is what callers must test: the uri is filled in even here, so its text does
// not tell a real place from a missing one.
GuestLocation unknown() { return GuestLocation{std::string(execution::VeskExecutionException::unknownUri), 0, 0, false}; }

GuestLocation sectionLocation(const source::SourceSpan& section) {
    const source::SourceSpan::Position start = section.startPosition();
    return GuestLocation{section.source()->documentId().uri(), start.line, start.column, true};
}

// The host failure a thrown object carries as its host object, if any.
std::exception_ptr carriedHostFailure(const VeskGuestException& failure) {
    // Other guest failures hold no thrown value, so they give null and translate uses the guest
    // failure itself as the cause.
    const auto* thrown = dynamic_cast<const VeskThrownException*>(&failure);
    if (thrown == nullptr) {
        return nullptr;
    }
    const RuntimeValues::ObjectValue* object = RuntimeValues::asObject(thrown->value());
    if (object == nullptr) {
        return nullptr;
    }
    const RuntimeValues::HostObject* attached = object->host().get();
    if (const auto* link = dynamic_cast<const RuntimeValues::HostFailureLink*>(attached)) {
        // Held in a local so that the null test and the call see the same failure, kept alive
        // meanwhile.
        const std::shared_ptr<RuntimeValues::HostFailure> current = link->current();
        return current != nullptr ? current->failure() : nullptr;
    }
    const auto* host = dynamic_cast<const RuntimeValues::HostFailure*>(attached);
    return host != nullptr ? host->failure() : nullptr;
}

}  // namespace

std::string TruffleExecutionBackend::GuestLocation::toString() const {
    return base::RecordText("GuestLocation")
        .field("uri", uri)
        .field("line", line)
        .field("column", column)
        .field("known", known)
        .str();
}

GuestLocation TruffleExecutionBackend::location(const Node* node, const RuntimeSourceMap* locations) {
    // The map is asked about the starting node alone, never its parents. A null node fails this
    // cast and skips the loop below, ending as unknown.
    if (const auto* positioned = dynamic_cast<const PositionedNode*>(node); positioned != nullptr && locations != nullptr) {
        const RuntimeSourceMap::Location& found = locations->location(positioned->occurrence(), positioned->nodeIndex());
        return GuestLocation{found.uri(), found.line(), found.column(), true};
    }
    for (const Node* current = node; current != nullptr; current = current->parent()) {
        if (const auto* positioned = dynamic_cast<const PositionedNode*>(current);
            positioned != nullptr && positioned->getSourceSection().has_value()) {
            return sectionLocation(*positioned->getSourceSection());
        }
    }
    return unknown();
}

execution::VeskExecutionException TruffleExecutionBackend::translate(const VeskGuestException& failure,
                                                                     const std::exception_ptr& self,
                                                                     const RuntimeSourceMap* locations) {
    const GuestLocation top = location(failure.location(), locations);
    std::vector<execution::GuestStackFrame> frames;
    frames.reserve(failure.guestStack().size());
    for (const GuestFrame& frame : failure.guestStack()) {
        // The root stands in when a frame recorded no call position; it must be present in either
        // case, since its name is read below.
        const Node* node = frame.location != nullptr ? frame.location : frame.root;
        const GuestLocation at = location(node, locations);
        // A frame that cannot be placed borrows the failure's own location, which may itself be
        // unknown.
        const GuestLocation& placed = at.known ? at : top;
        frames.emplace_back(frame.root->getName(), placed.uri, placed.line, placed.column);
    }
    // Guarantees at least one frame, so a failure with an empty guest stack still shows its
    // location.
    if (frames.empty()) {
        frames.emplace_back("<guest>", top.uri, top.line, top.column);
    }
    const std::exception_ptr host = carriedHostFailure(failure);
    return execution::VeskExecutionException(failure.code(), failure.message(), top.uri, top.line, top.column,
                                             std::move(frames), host != nullptr ? host : self);
}

std::optional<execution::VeskExecutionException> TruffleExecutionBackend::translate(
    const std::exception_ptr& failure) const {
    try {
        // The pointer must not be null, as std::rethrow_exception requires.
        std::rethrow_exception(failure);
    } catch (const VeskGuestException& guest) {
        return translate(guest, failure, locations_.get());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace vesk::truffle
