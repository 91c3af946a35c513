/*
 * Turns a program and its provenance into one byte string: a header of magic and versions, then
 * seven length-prefixed sections. Cross references go out as positions in tables: GroupTable
 * numbers groups, IntrinsicTable intrinsics and SourceTable files, and each numbering must follow
 * the order in which the matching section lists its entries. ArtifactWriter lays out the sections,
 * while RecordWriter encodes the typed records inside them; both append to the same ByteWriter, so
 * the order of calls is the file layout. Unresolvable references throw instead of being written. A
 * second entry point runs the same record encoder into a scratch buffer just to learn which
 * intrinsics a program names.
 */
#include "core/artifact/artifact_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "base/failure.hpp"
#include "core/artifact/artifact_format.hpp"
#include "core/artifact/byte_stream.hpp"
#include "core/artifact/ir_families.hpp"
#include "core/encoding/identity_version.hpp"

namespace vesk::core {
namespace {

using artifact_format::ByteWriter;
using artifact_format::Family;
using artifact_format::IsFamily;
using artifact_format::MemberList;
using artifact_format::Section;

// Stands where a kind byte would otherwise be, so no link, type or record kind may be numbered
// 0xFF.
constexpr std::uint8_t absentMarker = 0xFF;

// Positions of intrinsic ids in the artifact's table. A collecting table
// takes every id it meets; a fixed one refuses ids it does not hold.
class IntrinsicTable {
public:
    // Starts in collecting mode, as collecting_ defaults to true; usedIntrinsics relies on this.
    IntrinsicTable() { positions_.fill(-1); }
    // Position i belongs to ids[i], which matches the order in which writeIntrinsics lists the
    // names. If an id is repeated, its last position wins.
    explicit IntrinsicTable(const std::vector<abi::IntrinsicId>& ids) : collecting_(false) {
        positions_.fill(-1);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            positions_[static_cast<std::size_t>(ids[i])] = static_cast<std::int32_t>(i);
        }
    }

    [[nodiscard]] std::uint32_t position(abi::IntrinsicId id) {
        // Taken by reference, so the assignment further down records the new position in the table
        // itself.
        std::int32_t& position = positions_[static_cast<std::size_t>(id)];
        if (position < 0) {
            if (!collecting_) {
                throw base::ArgumentError("intrinsic " + std::string(abi::name(id)) +
                                          " is not in the artifact's intrinsic table");
            }
            // Collecting numbers ids in the order they are met, while used() returns them in the
            // order of allIntrinsicIds. An id met first gets 0 here even if it ends up third in
            // that list, so bytes written while collecting do not fit the returned table.
            position = static_cast<std::int32_t>(used_++);
        }
        return static_cast<std::uint32_t>(position);
    }

    // Walks allIntrinsicIds instead of the order of discovery, so the result depends on which ids
    // were met and not on where the program names them.
    [[nodiscard]] std::vector<abi::IntrinsicId> used() const {
        std::vector<abi::IntrinsicId> ids;
        for (const abi::IntrinsicId id : abi::allIntrinsicIds) {
            if (positions_[static_cast<std::size_t>(id)] >= 0) {
                ids.push_back(id);
            }
        }
        return ids;
    }

private:
    // A negative entry means the id has no position. The braces alone would leave zeros, which are
    // valid positions, so both constructors fill the array with -1.
    std::array<std::int32_t, abi::intrinsicIdCount> positions_{};
    std::size_t used_ = 0;
    bool collecting_ = true;
};

// Groups by id: their position in the file and their member count.
class GroupTable {
public:
    explicit GroupTable(const CoreProgram& program) {
        std::uint32_t position = 0;
        // Numbers groups in the iteration order of program.groups(). writeGroups walks the same
        // container, so the entry numbered 2 here is the third group in the file; changing the
        // order in one place alone would misdirect every link.
        for (const auto& [id, group] : program.groups()) {
            entries_.emplace(id, Entry{position++, group->definitions().size()});
        }
    }

    void writeId(ByteWriter& out, const DefinitionId& id) const {
        const auto found = entries_.find(id.group());
        // The cast also rejects negative indexes, since they become huge unsigned values. In a
        // group of 3 members, 0 to 2 pass, while 3 and -1 throw.
        if (found == entries_.end() || static_cast<std::size_t>(id.memberIndex()) >= found->second.members) {
            throw base::ArgumentError("program artifact link to " + id.toString() + ", which is not in the program");
        }
        out.u32(found->second.position);
        out.i32(id.memberIndex());
    }

private:
    struct Entry {
        std::uint32_t position;
        std::size_t members;
    };
    std::unordered_map<DefinitionGroupId, Entry> entries_;
};

template <typename R>
concept HasComponents = requires(const R& record) { record.components(); };

// Writes records: a family member as its kind byte and its components in
// declaration order (node indexes included: they key the provenance), an
// absent shared record or link as one marker byte.
class RecordWriter {
public:
    // Keeps references to all three arguments, so they must outlive the writer. Its output lands
    // in `out` between whatever the owner of that stream writes before and after.
    RecordWriter(ByteWriter& out, const GroupTable& groups, IntrinsicTable& intrinsics) noexcept
        : out_(out), groups_(groups), intrinsics_(intrinsics) {}

    void write(std::int32_t value) { out_.i32(value); }
    void write(bool value) { out_.flag(value); }
    void write(const std::string& value) { out_.string(value); }
    // Writes the table position and not the enum's own number. This non-template overload is
    // preferred to the enum template below, which would write the raw constant.
    void write(abi::IntrinsicId id) { out_.u32(intrinsics_.position(id)); }
    template <typename E>
        requires std::is_enum_v<E>
    void write(E constant) {
        static_assert(artifact_format::enumCount<E> > 0, "an enum the artifact writes needs its count");
        // The constant's numeric value goes out as a single byte, so it must lie in 0 to 255, and
        // renumbering an enum changes the format.
        out_.u8(static_cast<std::uint8_t>(constant));
    }

    void write(const CoreLiteralValue& literal) {
        const auto& value = literal.value();
        // The index of the active variant alternative serves as the type tag, so reordering the
        // alternatives changes the format. An empty (monostate) literal consists of this byte
        // alone.
        out_.u8(static_cast<std::uint8_t>(value.index()));
        std::visit(
            [this](const auto& content) {
                using T = std::decay_t<decltype(content)>;
                // No write overload takes a double or a 64-bit integer exactly, so both are
                // handled here. A double goes out as its bit pattern, which keeps -0.0 and NaN
                // payloads intact; 1.0 becomes 0x3FF0000000000000.
                if constexpr (std::is_same_v<T, double>) {
                    out_.i64(std::bit_cast<std::int64_t>(content));
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    out_.i64(content);
                } else if constexpr (!std::is_same_v<T, std::monostate>) {
                    write(content);
                }
            },
            value);
    }

    void write(const coordinates::ModuleCoordinate& module) {
        out_.string(module.name());
        out_.i32(module.version());
    }

    void write(const CoreNominalTypeKey& key) {
        // An empty key is just a false flag, and none of its accessors are called.
        out_.flag(static_cast<bool>(key));
        if (key) {
            write(key.module());
            write(key.packageName());
            write(key.name());
            write(key.visibility());
            write(key.privateSourcePath());
        }
    }

    void write(const CoreTypeCapture& capture) {
        write(capture.typeParameterIndex());
        write(capture.localIndex());
    }

    void write(const CoreTypeParameter& parameter) {
        write(parameter.index());
        write(parameter.upperBound());
        write(parameter.defaultType());
    }

    void write(const CoreRuntimeType& runtimeType) {
        out_.flag(static_cast<bool>(runtimeType));
        if (runtimeType) {
            write(runtimeType.template_());
            write(runtimeType.captures());
        }
    }

    void write(const CoreAnnotationValue& value) {
        write(value.type());
        write(value.value());
    }

    // Encodes a link as a kind byte plus its target, or as the marker alone when null. An external
    // link names a group position and a member. A recursive one carries just the member index, so
    // its group has to come from the context in which the record stands.
    void write(const CoreDefinitionLinkPtr& link) {
        if (!link) {
            out_.u8(absentMarker);
            return;
        }
        switch (link->kind()) {
            case CoreDefinitionLink::Kind::External:
                out_.u8(static_cast<std::uint8_t>(artifact_format::LinkKind::External));
                groups_.writeId(out_, static_cast<const DefinitionReference::External&>(*link).definition());
                return;
            case CoreDefinitionLink::Kind::RecursiveMember:
                out_.u8(static_cast<std::uint8_t>(artifact_format::LinkKind::RecursiveMember));
                out_.i32(static_cast<const DefinitionReference::RecursiveMember&>(*link).memberIndex());
                return;
            // A pending reference has no target that could be expressed as a position, so the
            // whole write is abandoned.
            case CoreDefinitionLink::Kind::Pending:
                throw base::ArgumentError("program artifact cannot hold a pending reference");
        }
        throw base::MatchError();
    }

    // Encodes a type as a tree by calling back into write for its nested types, with a null type
    // as the marker. The tag is the number of CoreType::Kind itself, not a separate format enum as
    // for links and constructors, so renumbering that enum changes the file. The order of the
    // writes in each case is the layout of that kind.
    void write(const CoreTypePtr& type) {
        if (!type) {
            out_.u8(absentMarker);
            return;
        }
        out_.u8(static_cast<std::uint8_t>(type->kind()));
        switch (type->kind()) {
            case CoreType::Kind::Declared: {
                const auto& declared = type->as<CoreType::Declared>();
                write(declared.constructor());
                write(declared.arguments());
                write(declared.category());
                write(declared.nullability());
                return;
            }
            case CoreType::Kind::Function: {
                const auto& function = type->as<CoreType::Function>();
                write(function.returnType());
                write(function.parameterTypes());
                write(function.nullability());
                return;
            }
            case CoreType::Kind::Parameter: {
                const auto& parameter = type->as<CoreType::Parameter>();
                write(parameter.index());
                write(parameter.nullability());
                return;
            }
            case CoreType::Kind::Reference: write(type->as<CoreType::Reference>().target()); return;
            case CoreType::Kind::Special: write(type->as<CoreType::Special>().specialKind()); return;
        }
        throw base::MatchError();
    }

    // The pointer must not be null: unlike types and links, a constructor has no absent form and
    // is dereferenced at once.
    void write(const CoreTypeConstructorPtr& constructor) {
        switch (constructor->kind()) {
            case CoreTypeConstructor::Kind::Builtin:
                out_.u8(static_cast<std::uint8_t>(artifact_format::ConstructorKind::Builtin));
                out_.string(static_cast<const CoreTypeConstructor::Builtin&>(*constructor).id().value());
                return;
            case CoreTypeConstructor::Kind::User:
                out_.u8(static_cast<std::uint8_t>(artifact_format::ConstructorKind::User));
                write(static_cast<const CoreTypeConstructor::User&>(*constructor).definition());
                return;
        }
        throw base::MatchError();
    }

    template <typename T>
    void write(const std::optional<T>& value) {
        out_.flag(value.has_value());
        if (value) {
            write(*value);
        }
    }

    // The count comes first, so an empty list is a zero count with nothing after it.
    template <typename T>
    void write(const std::vector<T>& values) {
        out_.count(values.size());
        for (const T& value : values) {
            write(value);
        }
    }

    // A value record (an argument, a field, a switch case ...): its components.
    template <HasComponents R>
    void write(const R& record) {
        writeComponents(record.components());
    }

    // Handles shared records. For a family the concrete member is looked up at run time; any other
    // record has a fixed type but still gets its kind byte, because a reader needs a byte there to
    // tell a present record from the absent marker.
    template <typename F>
        requires IsFamily<F> || HasComponents<F>
    void write(const std::shared_ptr<const F>& record) {
        if (!record) {
            out_.u8(absentMarker);
        } else if constexpr (IsFamily<F>) {
            writeFamily(*record, typename Family<F>::Members{});
        } else {
            writeMember(*record);
        }
    }

private:
    template <typename Fields>
    void writeComponents(const Fields& fields) {
        // Each component picks its write overload by its static type, so nested records, lists and
        // optionals recurse from here. Adding, removing or reordering entries in a record's
        // components() changes the format.
        fields.forEach([this](std::string_view, const auto& value, auto) { write(value); });
    }

    template <typename F, typename... Members>
    void writeFamily(const F& record, MemberList<Members...>) {
        // The fold tries the listed members in order and stops at the first one that matches, so
        // at most one is written. writeMember returns void, and the trailing `true` is what
        // reports the match to the || chain. A record matching no listed member throws.
        const bool written =
            ((record.template is<Members>() && (writeMember(static_cast<const Members&>(record)), true)) || ...);
        if (!written) {
            throw base::MatchError();
        }
    }

    template <typename M>
    void writeMember(const M& member) {
        // When a member is itself a family, kind bytes stack up: the outer kind, then the inner
        // member's kind, then that member's components. A member with neither a family nor
        // components is complete after its one byte.
        out_.u8(artifact_format::kindByte<M>());
        if constexpr (IsFamily<M>) {
            writeFamily(member, typename Family<M>::Members{});
        } else if constexpr (HasComponents<M>) {
            writeComponents(member.components());
        }
    }

    ByteWriter& out_;
    const GroupTable& groups_;
    IntrinsicTable& intrinsics_;
};

// Positions of the source files, by identity of the shared file.
class SourceTable {
public:
    // Keys are object addresses, so a different SourceFile object with the same text is not found.
    // If one file is listed twice, emplace keeps the first position.
    explicit SourceTable(const std::vector<std::shared_ptr<const source::SourceFile>>& sources) {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            positions_.emplace(sources[i].get(), static_cast<std::uint32_t>(i));
        }
    }

    [[nodiscard]] std::uint32_t position(const source::SourceFile* file) const {
        const auto found = positions_.find(file);
        if (found == positions_.end()) {
            throw base::ArgumentError("program artifact span into a file that is not among its sources");
        }
        return found->second;
    }

private:
    std::unordered_map<const source::SourceFile*, std::uint32_t> positions_;
};

class ArtifactWriter {
public:
    // Builds the lookup tables up front from the same artifact the sections are written from. The
    // artifact is held by reference and must stay alive and unchanged until write() returns.
    explicit ArtifactWriter(const CoreProgramArtifact& artifact)
        : artifact_(artifact),
          groups_(artifact.store().program()),
          intrinsics_(artifact.intrinsics),
          sources_(artifact.sources),
          records_(out_, groups_, intrinsics_) {}

    // Appends everything to out_ and then takes the bytes from it, so each writer object is meant
    // for a single call.
    std::vector<std::uint8_t> write() {
        // Checked before anything is written, because writeSources indexes coordinates by source
        // position and writeApplicationId uses a coordinate's position to stand for its source.
        if (artifact_.coordinates.size() != artifact_.sources.size()) {
            throw base::ArgumentError("program artifact needs one coordinate per source file");
        }
        out_.raw(artifact_format::magic);
        out_.u32(artifact_format::formatVersion);
        // Each version number gets one byte and must fit in 0 to 255; the cast would write 256 as
        // 0.
        out_.u8(static_cast<std::uint8_t>(number(CoreIdentityVersion::current().schema())));
        out_.u8(static_cast<std::uint8_t>(number(CoreIdentityVersion::current().semantics())));
        // Sources, intrinsics and groups come first because later content refers to them by
        // position: records use the intrinsic and group tables, and occurrence spans also use the
        // source table. Reading front to back, each table is known before a position into it
        // appears.
        section(Section::sources, [this] { writeSources(); });
        section(Section::intrinsics, [this] { writeIntrinsics(); });
        section(Section::groups, [this] { writeGroups(); });
        section(Section::occurrences, [this] { writeOccurrences(); });
        section(Section::sites, [this] { writeSites(); });
        section(Section::identity, [this] { writeIdentity(); });
        section(Section::annotations, [this] { writeAnnotations(); });
        return out_.take();
    }

private:
    // Frames a section as its name, a length and its content. The name goes out raw, with neither
    // length nor terminator. The size is unknown until the content has been written, so room for
    // it is reserved first and filled in afterwards.
    template <typename Content>
    void section(Section section, Content&& content) {
        const std::string_view name = artifact_format::name(section);
        out_.raw(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
        const std::size_t length = out_.reserveLength();
        content();
        out_.patchLength(length);
    }

    void writeSources() {
        out_.count(artifact_.sources.size());
        for (std::size_t i = 0; i < artifact_.sources.size(); ++i) {
            const source::SourceFile& file = *artifact_.sources[i];
            out_.string(file.documentId().uri());
            // generic_string uses forward slashes on every platform, so the path's separators do
            // not depend on where the artifact is written.
            out_.string(file.path().generic_string());
            out_.string(file.text());
            // records_ writes into the same out_, so this lands exactly between the text and the
            // relative path.
            records_.write(artifact_.coordinates[i].module());
            out_.string(artifact_.coordinates[i].relativePath());
        }
    }

    // Lists intrinsics by name, so the file does not depend on their enum numbers. The order must
    // stay that of artifact_.intrinsics, as intrinsics_ hands out positions from that list.
    void writeIntrinsics() {
        out_.count(artifact_.intrinsics.size());
        for (const abi::IntrinsicId id : artifact_.intrinsics) {
            out_.string(abi::name(id));
        }
    }

    void writeGroups() {
        const auto& groups = artifact_.store().program().groups();
        out_.count(groups.size());
        // Hashes and member counts of all groups precede any definition, because a definition may
        // link to a later group. A link from group 0 to member 1 of group 2 can then be checked
        // while group 0 is being read.
        for (const auto& [id, group] : groups) {
            out_.hash(id.hash());
            out_.count(group->definitions().size());
        }
        // Definitions follow without separators or further counts; the counts from the first pass
        // say where each group ends. Both loops must therefore visit the groups in the same order.
        for (const auto& [id, group] : groups) {
            for (const CoreDefinitionPtr& definition : group->definitions()) {
                records_.write(definition);
            }
        }
    }

    void writeOccurrenceId(const DefinitionOccurrenceId& id) {
        groups_.writeId(out_, id.representative());
        out_.i32(id.ordinal());
    }

    void writeSpan(const source::SourceSpan& span) {
        // Throws if the span's file is not among the artifact's sources, since a span has no other
        // way to name its file.
        out_.u32(sources_.position(span.source().get()));
        out_.i32(span.startOffset());
        out_.i32(span.endOffset());
        out_.i32(span.expansion());
    }

    // Each occurrence is one run of fields with a count before each nested list, so the order of
    // these statements is the layout. The keys of nodeSpans and references are written as plain
    // node numbers, and this method does not check them against the definitions.
    void writeOccurrences() {
        const auto& occurrences = artifact_.store().authoringMap().occurrences();
        out_.count(occurrences.size());
        for (const auto& [id, occurrence] : occurrences) {
            writeOccurrenceId(id);
            out_.count(occurrence->representedDefinitions().size());
            for (const DefinitionId& represented : occurrence->representedDefinitions()) {
                groups_.writeId(out_, represented);
            }
            records_.write(occurrence->role());
            const CoreDefinitionOrigin& origin = occurrence->origin();
            out_.string(origin.definitionName());
            writeSpan(origin.rootSpan());
            out_.count(origin.nodeSpans().size());
            for (const auto& [node, span] : origin.nodeSpans()) {
                out_.i32(node);
                writeSpan(span);
            }
            records_.write(origin.declarationIdentity());
            out_.count(origin.localNames().size());
            for (const auto& [local, name] : origin.localNames()) {
                out_.i32(local);
                out_.string(name);
            }
            out_.count(occurrence->references().size());
            for (const auto& [node, referenced] : occurrence->references()) {
                out_.i32(node);
                writeOccurrenceId(referenced);
            }
        }
    }

    // Names the source by the position of its coordinate, which is also its source position
    // because both lists run in parallel. With equal coordinates the first one is used. The
    // position goes out through count(), whereas writeSpan uses u32(), and a reader has to mirror
    // each form.
    void writeApplicationId(const CoreAnnotationApplicationId& id) {
        const auto found = std::find(artifact_.coordinates.begin(), artifact_.coordinates.end(), id.source());
        if (found == artifact_.coordinates.end()) {
            throw base::ArgumentError("annotation application " + id.toString() + " is in no source of the artifact");
        }
        out_.count(static_cast<std::size_t>(found - artifact_.coordinates.begin()));
        out_.i32(id.ordinal());
    }

    void writePath(const CoreAnnotationPath& path) {
        out_.count(path.steps().size());
        for (const CoreAnnotationPath::Step& step : path.steps()) {
            records_.write(step.kind());
            out_.i32(step.index());
        }
    }

    void writeSites() {
        const auto& sites = artifact_.store().authoringMap().annotationOccurrences();
        out_.count(sites.size());
        for (const auto& [site, occurrence] : sites) {
            const CoreAnnotationReferenceSite::Owner& owner = *site.owner();
            // The kind byte decides what follows it: an occurrence id for a definition, or an
            // application id for metadata. The same kind is what makes the downcast in each case
            // valid.
            switch (owner.kind()) {
                case CoreAnnotationReferenceSite::Owner::Kind::Definition:
                    out_.u8(static_cast<std::uint8_t>(artifact_format::OwnerKind::Definition));
                    writeOccurrenceId(static_cast<const CoreAnnotationReferenceSite::Definition&>(owner).occurrence());
                    break;
                case CoreAnnotationReferenceSite::Owner::Kind::Metadata:
                    out_.u8(static_cast<std::uint8_t>(artifact_format::OwnerKind::Metadata));
                    writeApplicationId(static_cast<const CoreAnnotationReferenceSite::Metadata&>(owner).application());
                    break;
            }
            writePath(site.path());
            writeOccurrenceId(occurrence);
        }
    }

    // Both tables in ascending key order, so equal tables give equal bytes.
    void writeIdentity() {
        // Copies the table into a vector so that it can be sorted without touching the artifact.
        // Pairs compare by their first id, the key, before the second.
        const auto sorted = [](const CoreRuntimeIdentity::IdTable& table) {
            std::vector<std::pair<DefinitionId, DefinitionId>> entries(table.begin(), table.end());
            std::sort(entries.begin(), entries.end());
            return entries;
        };
        const auto runtimeIds = sorted(artifact_.identity.runtimeIds());
        out_.count(runtimeIds.size());
        for (const auto& [type, runtimeId] : runtimeIds) {
            groups_.writeId(out_, type);
            // The runtime id goes out as a full group hash and member index. writeId would throw
            // for any id whose group is not in the program, so only the type on the left has to
            // belong to it.
            out_.hash(runtimeId.group().hash());
            out_.i32(runtimeId.memberIndex());
        }
        const auto sourceMembers = sorted(artifact_.identity.sourceMembers());
        out_.count(sourceMembers.size());
        for (const auto& [slot, member] : sourceMembers) {
            // The reverse of the table above: here the key is written in full, and the value must
            // be a member of a group in the program.
            out_.hash(slot.group().hash());
            out_.i32(slot.memberIndex());
            groups_.writeId(out_, member);
        }
    }

    // Every application must name a source, a target occurrence and an annotation definition that
    // the artifact can resolve; the helpers throw otherwise. List order is kept as given, unlike
    // the identity tables, which are sorted.
    void writeAnnotations() {
        out_.count(artifact_.annotations.size());
        for (const CoreAnnotationApplication& application : artifact_.annotations) {
            writeApplicationId(application.id);
            writeOccurrenceId(application.target);
            writePath(application.path);
            records_.write(application.local);
            groups_.writeId(out_, application.annotation);
            records_.write(application.values);
        }
    }

    const CoreProgramArtifact& artifact_;
    ByteWriter out_;
    GroupTable groups_;
    IntrinsicTable intrinsics_;
    SourceTable sources_;
    // Refers to out_, groups_ and intrinsics_ of this same object. A copied ArtifactWriter would
    // have a records_ still writing into the first one's buffer.
    RecordWriter records_;
};

}  // namespace

// Returns the complete bytes or throws, for example base::ArgumentError for a reference the
// artifact cannot resolve; a partial result never reaches the caller.
std::vector<std::uint8_t> writeProgramArtifact(const CoreProgramArtifact& artifact) {
    return ArtifactWriter(artifact).write();
}

// Encodes every definition just as writeGroups does and keeps only the intrinsics met on the way,
// so the result covers what the record encoder will later look up. It also fails like a real
// write: a pending link, or one leaving the program, throws here too. The encoded bytes of the
// whole program stay in memory until the function returns.
std::vector<abi::IntrinsicId> usedIntrinsics(const CoreProgram& program) {
    ByteWriter scratch;
    const GroupTable groups(program);
    IntrinsicTable intrinsics;
    RecordWriter records(scratch, groups, intrinsics);
    for (const auto& [id, group] : program.groups()) {
        for (const CoreDefinitionPtr& definition : group->definitions()) {
            records.write(definition);
        }
    }
    return intrinsics.used();
}

}  // namespace vesk::core
