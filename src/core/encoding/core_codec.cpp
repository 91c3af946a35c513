/*
 * Turns core types, references, definitions and groups into canonical bytes, with a leading tag
 * naming the form that follows. Types, references and nominal keys are written here, while
 * definitions, conformances, blocks and type parameters go to an IrWriter working on the same
 * CanonicalWriter. Links inside types pass through the caller's mapper just before they are
 * written, so one structure can be encoded with different link targets. The functions that return
 * bytes use a private writer, and the set functions sort elements by such bytes.
 */
#include "core/encoding/core_codec.hpp"

#include <string>

#include "base/failure.hpp"
#include "core/encoding/ir_writer.hpp"

namespace vesk::core {
namespace {

// Reports an empty mapper by name up front, instead of a bad_function_call from deep inside the
// encoding. Returning the argument lets callers check it inline.
const CoreTypes::LinkMapper& requireMapper(const CoreTypes::LinkMapper& linkMapper) {
    if (!linkMapper) {
        throw base::MissingValueError(std::string("linkMapper"));
    }
    return linkMapper;
}

void writeConstructor(CanonicalWriter& writer, const CoreTypeConstructor& constructor,
                      const CoreTypes::LinkMapper& linkMapper) {
    switch (constructor.kind()) {
        case CoreTypeConstructor::Kind::Builtin:
            writer.writeTag("builtin-type");
            writer.writeString(static_cast<const CoreTypeConstructor::Builtin&>(constructor).id().value());
            return;
        case CoreTypeConstructor::Kind::User:
            writer.writeTag("user-type");
            // The mapped link is what gets encoded, not the one stored in the type. If the mapper
            // yields a pending link, writeReference throws after the user-type tag is already in
            // the buffer.
            CoreCodec::writeReference(
                writer, linkMapper(static_cast<const CoreTypeConstructor::User&>(constructor).definition()));
            return;
    }
}

}  // namespace

const CoreCodec::LinkMapper& CoreCodec::unchangedLinks() {
    // Built once on first use, so the returned reference stays valid for later calls. Pending
    // links pass through unchanged and are still refused by writeReference.
    static const LinkMapper unchanged = [](const CoreDefinitionLinkPtr& link) { return link; };
    return unchanged;
}

// Recurses through arguments, return types, parameter types and reference targets, appending to
// the same writer. A type parameter with index 0 starts with 01, the length 00 00 00 0E and the 14
// bytes of its tag, then 03 00 00 00 00 for the index, then its nullability tag. The order of
// items in each case is part of the encoding, so reordering them changes the hashes built on it.
void CoreCodec::writeType(CanonicalWriter& writer, const CoreTypePtr& type, const LinkMapper& linkMapper) {
    const CoreType& present = *base::requirePresent(type, "type");
    requireMapper(linkMapper);
    switch (present.kind()) {
        case CoreType::Kind::Declared: {
            const auto& declared = present.as<CoreType::Declared>();
            writer.writeTag("declared-type");
            writeConstructor(writer, *declared.constructor(), linkMapper);
            writer.writeEnum(declared.category());
            writer.writeEnum(declared.nullability());
            writeTypes(writer, declared.arguments(), linkMapper);
            return;
        }
        case CoreType::Kind::Function: {
            const auto& function = present.as<CoreType::Function>();
            writer.writeTag("function-type");
            writer.writeEnum(function.nullability());
            writeType(writer, function.returnType(), linkMapper);
            writeTypes(writer, function.parameterTypes(), linkMapper);
            return;
        }
        case CoreType::Kind::Parameter: {
            const auto& parameter = present.as<CoreType::Parameter>();
            writer.writeTag("type-parameter");
            writer.writeInt(parameter.index());
            writer.writeEnum(parameter.nullability());
            return;
        }
        case CoreType::Kind::Reference:
            writer.writeTag("reference-type");
            writeType(writer, present.as<CoreType::Reference>().target(), linkMapper);
            return;
        case CoreType::Kind::Special:
            writer.writeTag("special-type");
            writer.writeEnum(present.as<CoreType::Special>().specialKind());
            return;
    }
}

void CoreCodec::writeTypes(CanonicalWriter& writer, const std::vector<CoreTypePtr>& types,
                           const LinkMapper& linkMapper) {
    // The count comes first, so an empty list still writes 03 00 00 00 00 and the end of the list
    // is never ambiguous.
    writer.writeList(types, [&](CanonicalWriter& w, const CoreTypePtr& type) { writeType(w, type, linkMapper); });
}

void CoreCodec::writeTypeParameters(CanonicalWriter& writer, const std::vector<CoreTypeParameter>& parameters,
                                    const LinkMapper& linkMapper) {
    detail::IrWriter(writer, requireMapper(linkMapper)).write(parameters);
}

void CoreCodec::writeReference(CanonicalWriter& writer, const CoreDefinitionLinkPtr& link) {
    const CoreDefinitionLink& present = *base::requirePresent(link, "reference");
    switch (present.kind()) {
        case CoreDefinitionLink::Kind::External: {
            const DefinitionId& target = static_cast<const DefinitionReference::External&>(present).definition();
            writer.writeTag("external-definition");
            // The hash goes in as raw bytes rather than its hexadecimal text, followed by the
            // index that picks the member.
            writer.writeRawBytes(target.group().hash().bytes());
            writer.writeInt(target.memberIndex());
            return;
        }
        case CoreDefinitionLink::Kind::RecursiveMember:
            writer.writeTag("recursive-member");
            // Written without a group hash: a group's id is the hash of its own encoding, so a
            // member cannot contain that id.
            writer.writeInt(static_cast<const DefinitionReference::RecursiveMember&>(present).memberIndex());
            return;
        case CoreDefinitionLink::Kind::Pending:
            // A pending symbol has no canonical form, so the mapper must have replaced such links
            // by now. This call has written nothing yet, but earlier items stay in the caller's
            // writer.
            throw base::ArgumentError(std::string("canonical encoding contains a pending reference"));
    }
}

void CoreCodec::writeNominalTypeKey(CanonicalWriter& writer, const CoreNominalTypeKey& key) {
    writer.writeTag("nominal-type");
    writer.writeString(key.module().name());
    writer.writeInt(key.module().version());
    writer.writeString(key.packageName());
    writer.writeString(key.name());
    writer.writeEnum(key.visibility());
    // The presence flag is written even without a path, so a key lacking one differs from a key
    // with an empty path.
    writer.writeOptional(key.privateSourcePath(),
                         [](CanonicalWriter& w, const std::string& path) { w.writeString(path); });
}

void CoreCodec::writeDefinition(CanonicalWriter& writer, const CoreDefinitionPtr& definition,
                                const LinkMapper& linkMapper) {
    detail::IrWriter(writer, requireMapper(linkMapper)).write(definition);
}

// The writer is local, so if encoding throws, the partial bytes vanish with it.
CoreCodec::Bytes CoreCodec::encodeDefinition(const CoreDefinitionPtr& definition, const LinkMapper& linkMapper) {
    CanonicalWriter writer;
    writeDefinition(writer, definition, linkMapper);
    return writer.takeBytes();
}

void CoreCodec::writeConformance(CanonicalWriter& writer, const CoreConformance& conformance,
                                 const LinkMapper& linkMapper) {
    detail::IrWriter(writer, requireMapper(linkMapper)).write(conformance);
}

CoreCodec::Bytes CoreCodec::encodeGroup(const std::vector<CoreDefinitionPtr>& definitions,
                                        const LinkMapper& linkMapper) {
    CanonicalWriter writer;
    // Checks the mapper before anything is encoded. It shares the writer with the tag below, which
    // must be written before the members.
    detail::IrWriter members(writer, requireMapper(linkMapper));
    writer.writeTag("core-group");
    members.write(definitions);
    return writer.takeBytes();
}

void CoreCodec::writeBlock(CanonicalWriter& writer, const CoreBlockPtr& block, const LinkMapper& linkMapper) {
    detail::IrWriter(writer, requireMapper(linkMapper)).write(block);
}

// Yields exactly the bytes writeType would append, which lets writeTypeSet use them both as sort
// key and as output.
CoreCodec::Bytes CoreCodec::typeKey(const CoreTypePtr& type, const LinkMapper& linkMapper) {
    CanonicalWriter writer;
    writeType(writer, type, linkMapper);
    return writer.takeBytes();
}

CoreCodec::Bytes CoreCodec::referenceBytes(const CoreDefinitionLinkPtr& link) {
    CanonicalWriter writer;
    writeReference(writer, link);
    return writer.takeBytes();
}

// The result does not depend on the order of the input. Duplicates are neither merged nor
// rejected: each one is counted and written.
void CoreCodec::writeTypeSet(CanonicalWriter& writer, const std::vector<CoreTypePtr>& types,
                             const LinkMapper& linkMapper) {
    writeSortedSet(writer, types, [&](const CoreTypePtr& type) { return typeKey(type, linkMapper); });
}

void CoreCodec::writeReferenceSet(CanonicalWriter& writer, const std::vector<CoreDefinitionLinkPtr>& links,
                                  const LinkMapper& linkMapper) {
    // The mapper is called directly below, so it is checked here; this also covers an empty list,
    // for which it would never be called.
    requireMapper(linkMapper);
    // Sorting uses the mapped links, so the order follows what is written, not the original
    // targets. Recursive members come before external definitions, because the tag lengths 16 and
    // 19 are the first bytes to differ.
    writeSortedSet(writer, links, [&](const CoreDefinitionLinkPtr& link) { return referenceBytes(linkMapper(link)); });
}

}  // namespace vesk::core
