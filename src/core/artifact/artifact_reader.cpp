/*
 * Decodes the bytes of a program artifact into its sources, program, authoring map, runtime
 * identity and annotations, and reports damage with the offset where it was found.
 * `ArtifactReader` takes the sections in a fixed order, because later ones name sources,
 * intrinsics and groups by their position in earlier tables. `RecordReader` works on the same byte
 * stream and tables and picks the decoding of a component by its C++ type. Values pass through
 * their own constructors, and group digests and runtime slots are compared with freshly computed
 * ones.
 */
#include "core/artifact/artifact_reader.hpp"

#include <algorithm>
#include <bit>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/failure.hpp"
#include "core/artifact/artifact_error.hpp"
#include "core/artifact/artifact_format.hpp"
#include "core/artifact/byte_stream.hpp"
#include "core/artifact/ir_families.hpp"
#include "core/encoding/identity_version.hpp"
#include "core/store/program.hpp"

namespace vesk::core {
namespace {

using artifact_format::ByteReader;
using artifact_format::Family;
using artifact_format::IsFamily;
using artifact_format::MemberList;
using artifact_format::Section;

// Stands in the place of a kind byte for a null pointer, so no link, type or record kind may take
// this value.
constexpr std::uint8_t absentMarker = 0xFF;

// An empty tag that carries a type. It lets overloads of `read` be chosen for whole patterns such
// as `std::vector<T>`, without needing a `T` object.
template <typename T>
using Is = std::type_identity<T>;

// Matches records that expose their components, which can be read generically through their
// `Fields` instead of by a hand-written overload.
template <typename R>
concept HasComponents = requires(const R& record) { record.components(); };

// Matches kinds with one shared object, such as `CoreAnnotationValue::Null`. Their kind byte is
// the whole encoding.
template <typename M>
concept Singleton = requires { M::instance(); };

// One row of the directory that precedes the group bodies. The id and member count serve links
// before the bodies are read; the offset lets a digest mismatch found later be reported where the
// row begins.
struct GroupEntry {
    DefinitionGroupId id;
    std::size_t members;
    std::size_t digestOffset;
};

// Runs a record's own constructor on components already read: a refusal is
// damage at the record's offset. Damage found while reading nested records is
// passed on unchanged.
template <typename Make>
auto built(const ByteReader& in, std::size_t at, std::string_view what, Make&& make) {
    // `CoreArtifactError` is itself a `base::Failure`, so its handler must stay first. Otherwise
    // damage deep inside a record would be wrapped again and lose its exact offset. Exceptions
    // outside the `base::Failure` family pass through.
    try {
        return make();
    } catch (const CoreArtifactError&) {
        throw;
    } catch (const base::Failure& failure) {
        const std::string message = base::messageOf(failure);
        in.fail(at, "invalid " + std::string(what) + (message.empty() ? "" : ": " + message));
    }
}

// Reads records as RecordWriter writes them, each component by the rule of its
// type; `Fields::transform` hands the components over in declaration order.
class RecordReader {
public:
    // Keeps references to the tables, which are still empty at this point, so entries that
    // `ArtifactReader` adds later are visible here.
    RecordReader(ByteReader& in, const std::vector<GroupEntry>& groups,
                 const std::vector<abi::IntrinsicId>& intrinsics) noexcept
        : in_(in), groups_(groups), intrinsics_(intrinsics) {}

    // Recursive-member links are read against a group of this many members.
    void enterGroup(std::size_t members) noexcept { groupMembers_ = members; }

    // Turns an explicit type into a tag and lets overload resolution find the rule. Compound types
    // come back through here for their parts, so a list of optional types needs no rule of its
    // own.
    template <typename T>
    [[nodiscard]] T read() {
        return read(Is<T>{});
    }

    // The map of Fields::transform: the default component only names its type.
    template <typename T>
    [[nodiscard]] T operator()(const T&) {
        return read(Is<T>{});
    }

    // Reads a link stored as a group position and a member ordinal and gives back the id with that
    // group's digest. The bounds come from the directory, so a link may name a group whose body
    // follows later. With 3 groups, position 3 is refused; in a group of 2 members, ordinals 0 and
    // 1 pass.
    [[nodiscard]] DefinitionId readId() {
        const std::size_t at = in_.offset();
        const std::uint32_t group = in_.u32();
        const std::int32_t member = in_.i32();
        if (group >= groups_.size()) {
            in_.fail(at, "link to group " + std::to_string(group) + ", but the artifact holds " +
                             std::to_string(groups_.size()) + " groups");
        }
        if (member < 0 || static_cast<std::size_t>(member) >= groups_[group].members) {
            in_.fail(at, "link to member " + std::to_string(member) + " of group " + std::to_string(group) +
                             ", which has " + std::to_string(groups_[group].members) + " members");
        }
        return {groups_[group].id, member};
    }

private:
    // Counts one nesting level for as long as it lives, which bounds the recursion of the `read`
    // overloads.
    class Depth {
    public:
        Depth(RecordReader& reader, std::size_t at) : reader_(reader) {
            // The test precedes the increment, so 2048 nested levels pass and the next one fails.
            // A constructor that throws runs no destructor, hence the count must not be raised
            // before the refusal.
            if (reader_.depth_ == artifact_format::maxNestingDepth) {
                reader_.in_.fail(at, "records nest deeper than " +
                                         std::to_string(artifact_format::maxNestingDepth) + " levels");
            }
            ++reader_.depth_;
        }
        // A copy would lower the count a second time when destroyed.
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
        ~Depth() { --reader_.depth_; }

    private:
        RecordReader& reader_;
    };

    std::int32_t read(Is<std::int32_t>) { return in_.i32(); }
    bool read(Is<bool>) { return in_.flag(); }
    std::string read(Is<std::string>) { return in_.string(); }

    abi::IntrinsicId read(Is<abi::IntrinsicId>) {
        // The stored number is a position in this artifact's intrinsic table, not the id's own
        // value. With 5 entries, 0 to 4 are accepted.
        const std::size_t at = in_.offset();
        const std::uint32_t position = in_.u32();
        if (position >= intrinsics_.size()) {
            in_.fail(at, "intrinsic " + std::to_string(position) + " is not in the intrinsic table of " +
                             std::to_string(intrinsics_.size()) + " entries");
        }
        return intrinsics_[position];
    }

    template <typename E>
        requires std::is_enum_v<E>
    E read(Is<E>) {
        // The byte is the constant's ordinal. This needs enumerators numbered from 0 without gaps
        // and an `enumCount` that keeps up with them; the check stops the cast from making a value
        // that has no enumerator.
        const std::size_t at = in_.offset();
        const std::uint8_t ordinal = in_.u8();
        if (ordinal >= artifact_format::enumCount<E>) {
            in_.fail(at, "enum constant " + std::to_string(ordinal) + " is out of range");
        }
        return static_cast<E>(ordinal);
    }

    CoreLiteralValue read(Is<CoreLiteralValue>) {
        const std::size_t at = in_.offset();
        // The kind byte decides which C++ type reaches `CoreLiteralValue`. A 32-bit 7 and a 64-bit
        // 7 therefore arrive as different types and must keep separate cases.
        switch (in_.u8()) {
            case 0: return {};
            case 1: return in_.flag();
            case 2: return in_.i32();
            case 3: return in_.i64();
            // The double travels as its 64 raw bits, so negative zero and NaN patterns come back
            // exactly, which a conversion from the integer's value would not give.
            case 4: return std::bit_cast<double>(in_.i64());
            case 5: return in_.string();
            default: in_.fail(at, "unknown literal kind");
        }
    }

    coordinates::ModuleCoordinate read(Is<coordinates::ModuleCoordinate>) {
        std::string name = in_.string();
        const std::int32_t version = in_.i32();
        // This pair stands for the default-constructed coordinate and skips the two-argument
        // constructor. A pair that differs in either half goes through that constructor.
        if (name.empty() && version == 0) {
            return {};
        }
        return coordinates::ModuleCoordinate(std::move(name), version);
    }

    CoreNominalTypeKey read(Is<CoreNominalTypeKey>) {
        // A false flag means a default-constructed key, and no further bytes belong to it.
        if (!in_.flag()) {
            return {};
        }
        auto module = read<coordinates::ModuleCoordinate>();
        auto packageName = in_.string();
        auto name = in_.string();
        const auto visibility = read<CoreVisibility>();
        auto privateSourcePath = read<std::optional<std::string>>();
        return {std::move(module), std::move(packageName), std::move(name), visibility, std::move(privateSourcePath)};
    }

    CoreTypeCapture read(Is<CoreTypeCapture>) {
        const std::int32_t typeParameterIndex = in_.i32();
        return {typeParameterIndex, in_.i32()};
    }

    CoreTypeParameter read(Is<CoreTypeParameter>) {
        // Taken before the first component, so a refusal by the constructor points at the start of
        // the record. The components are read in separate statements because C++ leaves the
        // evaluation order of call arguments open, while the stream has one fixed order.
        const std::size_t at = in_.offset();
        const std::int32_t index = in_.i32();
        auto upperBound = read<std::optional<CoreTypePtr>>();
        auto defaultType = read<std::optional<CoreTypePtr>>();
        return built(in_, at, "type parameter",
                     [&] { return CoreTypeParameter(index, std::move(upperBound), std::move(defaultType)); });
    }

    CoreRuntimeType read(Is<CoreRuntimeType>) {
        const std::size_t at = in_.offset();
        // A false flag gives the default-constructed runtime type; the template and captures
        // follow only after a true one.
        if (!in_.flag()) {
            return {};
        }
        auto templateType = read<CoreTypePtr>();
        auto captures = read<std::vector<CoreTypeCapture>>();
        return built(in_, at, "runtime type",
                     [&] { return CoreRuntimeType(std::move(templateType), std::move(captures)); });
    }

    CoreAnnotationValue read(Is<CoreAnnotationValue>) {
        const std::size_t at = in_.offset();
        auto type = read<CoreTypePtr>();
        auto content = read<CoreAnnotationValue::ContentPtr>();
        return built(in_, at, "annotation value", [&] { return CoreAnnotationValue(std::move(type), std::move(content)); });
    }

    // Reads a link in one of three forms: absent, external by group position and member, or
    // recursive by member alone. A recursive link is relative to the group being read, so its
    // bound is `groupMembers_`. In a group of 2 it may be 0 or 1, and while that field is 0 no
    // recursive link is accepted.
    CoreDefinitionLinkPtr read(Is<CoreDefinitionLinkPtr>) {
        const std::size_t at = in_.offset();
        const std::uint8_t kind = in_.u8();
        switch (kind) {
            case absentMarker: return nullptr;
            case static_cast<std::uint8_t>(artifact_format::LinkKind::External):
                return DefinitionReference::External::make(readId());
            case static_cast<std::uint8_t>(artifact_format::LinkKind::RecursiveMember): {
                const std::int32_t member = in_.i32();
                if (member < 0 || static_cast<std::size_t>(member) >= groupMembers_) {
                    in_.fail(at, "recursive link to member " + std::to_string(member) + " of a group of " +
                                     std::to_string(groupMembers_) + " members");
                }
                return DefinitionReference::RecursiveMember::make(member);
            }
            default: in_.fail(at, "unknown link kind " + std::to_string(kind));
        }
    }

    CoreTypeConstructorPtr read(Is<CoreTypeConstructorPtr>) {
        const std::size_t at = in_.offset();
        // There is no absent form here: the marker byte lands in the default case and is refused.
        switch (in_.u8()) {
            case static_cast<std::uint8_t>(artifact_format::ConstructorKind::Builtin): {
                std::string id = in_.string();
                // The `BuiltinTypeId` is made inside the lambda so that a refusal of the name
                // itself is also reported as damage here.
                return built(in_, at, "built-in type",
                             [&] { return CoreTypeConstructor::Builtin::make(BuiltinTypeId(std::move(id))); });
            }
            case static_cast<std::uint8_t>(artifact_format::ConstructorKind::User): {
                auto link = read<CoreDefinitionLinkPtr>();
                return built(in_, at, "user type", [&] { return CoreTypeConstructor::User::make(std::move(link)); });
            }
            default: in_.fail(at, "unknown type constructor kind");
        }
    }

    CoreTypePtr read(Is<CoreTypePtr>) {
        const std::size_t at = in_.offset();
        const std::uint8_t kind = in_.u8();
        // Tested before the depth guard, so an absent type uses up no nesting level.
        if (kind == absentMarker) {
            return nullptr;
        }
        const Depth depth(*this, at);
        // The cases use the ordinals of `CoreType::Kind` as stored bytes. Reordering that enum
        // changes the layout and calls for a new format version.
        switch (kind) {
            case static_cast<std::uint8_t>(CoreType::Kind::Declared): {
                auto constructor = read<CoreTypeConstructorPtr>();
                auto arguments = read<std::vector<CoreTypePtr>>();
                const auto category = read<CoreValueCategory>();
                const auto nullability = read<CoreNullability>();
                return built(in_, at, "declared type", [&] {
                    return CoreType::Declared::make(std::move(constructor), std::move(arguments), category, nullability);
                });
            }
            case static_cast<std::uint8_t>(CoreType::Kind::Function): {
                auto returnType = read<CoreTypePtr>();
                auto parameterTypes = read<std::vector<CoreTypePtr>>();
                const auto nullability = read<CoreNullability>();
                return built(in_, at, "function type", [&] {
                    return CoreType::Function::make(std::move(returnType), std::move(parameterTypes), nullability);
                });
            }
            case static_cast<std::uint8_t>(CoreType::Kind::Parameter): {
                const std::int32_t index = in_.i32();
                const auto nullability = read<CoreNullability>();
                return built(in_, at, "type parameter", [&] { return CoreType::Parameter::make(index, nullability); });
            }
            case static_cast<std::uint8_t>(CoreType::Kind::Reference): {
                auto target = read<CoreTypePtr>();
                return built(in_, at, "reference type", [&] { return CoreType::Reference::make(std::move(target)); });
            }
            case static_cast<std::uint8_t>(CoreType::Kind::Special):
                return CoreType::Special::make(read<CoreType::SpecialKind>());
            default: in_.fail(at, "unknown type kind " + std::to_string(kind));
        }
    }

    template <typename T>
    std::optional<T> read(Is<std::optional<T>>) {
        // The flag belongs to the optional alone. For an optional type pointer the type's own kind
        // byte follows, so "no value" and "a null pointer" remain distinct.
        if (!in_.flag()) {
            return std::nullopt;
        }
        return read<T>();
    }

    template <typename T>
    std::vector<T> read(Is<std::vector<T>>) {
        // The count comes first, then the elements back to back. A count of zero gives an empty
        // list.
        const std::size_t count = in_.count(1);
        std::vector<T> values;
        values.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            values.push_back(read<T>());
        }
        return values;
    }

    // Reads a record held by value, which has no kind byte because its type is already known.
    // `transform` calls this reader once for each component, and the resulting fields go to the
    // record's own constructor.
    template <HasComponents R>
    R read(Is<R>) {
        const std::size_t at = in_.offset();
        auto fields = typename R::Fields{}.transform(*this);
        return built(in_, at, R::simpleName, [&] { return R(std::move(fields)); });
    }

    template <typename F>
        requires IsFamily<F> || HasComponents<F>
    std::shared_ptr<const F> read(Is<std::shared_ptr<const F>>) {
        // A shared record starts with a kind byte. For a family the byte selects the member; for a
        // single record type there is just one right value, and another one means the stream is
        // out of step or damaged.
        const std::size_t at = in_.offset();
        const std::uint8_t kind = in_.u8();
        if (kind == absentMarker) {
            return nullptr;
        }
        if constexpr (IsFamily<F>) {
            return readFamily<F>(at, kind, typename Family<F>::Members{});
        } else {
            if (kind != artifact_format::kindByte<F>()) {
                in_.fail(at, "unknown " + std::string(F::simpleName) + " kind " + std::to_string(kind));
            }
            const Depth depth(*this, at);
            return readMember<F>(at);
        }
    }

    template <typename F, typename... Members>
    std::shared_ptr<const F> readFamily(std::size_t at, std::uint8_t kind, MemberList<Members...>) {
        // A member that is itself a family comes back here for its second kind byte, so it takes
        // two nesting levels instead of one.
        const Depth depth(*this, at);
        std::shared_ptr<const F> result;
        const bool found =
            ((kind == artifact_format::kindByte<Members>() && (result = readMember<Members>(at), true)) || ...);
        if (!found) {
            in_.fail(at, "unknown " + std::string(Family<F>::name) + " kind " + std::to_string(kind));
        }
        return result;
    }

    // Finishes a member whose kind byte is already consumed. A sub-family reads a second kind byte
    // and reports errors at that byte, a singleton reads nothing more, and an ordinary record
    // reads its fields and passes them to `make`.
    template <typename M>
    std::shared_ptr<const M> readMember(std::size_t at) {
        if constexpr (IsFamily<M>) {
            const std::size_t kindAt = in_.offset();
            return readFamily<M>(kindAt, in_.u8(), typename Family<M>::Members{});
        } else if constexpr (Singleton<M>) {
            return M::instance();
        } else {
            auto fields = typename M::Fields{}.transform(*this);
            return built(in_, at, M::simpleName, [&] { return M::make(std::move(fields)); });
        }
    }

    ByteReader& in_;
    const std::vector<GroupEntry>& groups_;
    const std::vector<abi::IntrinsicId>& intrinsics_;
    // Member count of the group being read, and 0 outside the group bodies.
    std::size_t groupMembers_ = 0;
    // Current number of live `Depth` guards.
    std::size_t depth_ = 0;
};

// Map entries must come in strictly ascending key order, as the writer puts them.
template <typename Map, typename Key, typename Value>
void insertAscending(const ByteReader& in, std::size_t at, Map& map, Key key, Value value, std::string_view what) {
    // The last key in the map is the greatest so far, so comparing with it alone is enough. For
    // keys 3, 7, 7 the third is refused because 7 is not less than 7.
    if (!map.empty() && !(map.rbegin()->first < key)) {
        in.fail(at, std::string(what) + " keys are not in ascending order without repeats");
    }
    // After the check the new key belongs at the end, which makes the hint exact and spares a
    // search of the tree.
    map.emplace_hint(map.end(), std::move(key), std::move(value));
}

// Reads one artifact from front to back and keeps the tables that later sections refer to. An
// object serves a single `read`, which moves these tables into the result. It should not be
// copied: the copy's `records_` would still refer to the tables of the first object.
class ArtifactReader {
public:
    explicit ArtifactReader(std::span<const std::uint8_t> bytes) : in_(bytes), records_(in_, groups_, intrinsics_) {}

    CoreProgramArtifact read() {
        readHeader();
        section(Section::sources, [this] { readSources(); });
        section(Section::intrinsics, [this] { readIntrinsics(); });
        std::vector<CoreDefinitionGroupPtr> groups;
        section(Section::groups, [&] { groups = readGroups(); });
        // A refusal here concerns the groups taken together, so it is reported at byte 0 rather
        // than at one group.
        CoreProgram program = built(in_, 0, "program", [&] { return CoreProgram(std::move(groups)); });
        std::vector<CoreDefinitionOccurrencePtr> occurrences;
        section(Section::occurrences, [&] { occurrences = readOccurrences(); });
        std::vector<std::pair<CoreAnnotationReferenceSite, DefinitionOccurrenceId>> sites;
        // Noted before the section is entered, because the authoring map is built only after the
        // section has been left, and its refusal should point back to it.
        std::size_t sitesAt = in_.offset();
        section(Section::sites, [&] { sites = readSites(); });
        CoreAuthoringMap authoringMap = built(in_, sitesAt, "authoring map", [&] {
            return CoreAuthoringMap(std::move(occurrences), std::move(sites));
        });
        const auto store = std::make_shared<const CoreArtifact>(std::move(program), std::move(authoringMap));
        // Waits for the finished map because a reference may name an occurrence that is read
        // later. This pass covers the ids read in the occurrence and site sections.
        checkOccurrencesNamed(store->authoringMap());
        // Filled inside the section callback. `section` either runs the callback or throws before
        // it, so the value is present when it is moved out below.
        std::optional<CoreRuntimeIdentity> identity;
        section(Section::identity, [&] { identity.emplace(readIdentity(store)); });
        std::vector<CoreAnnotationApplication> annotations;
        section(Section::annotations, [&] { annotations = readAnnotations(); });
        // The list was emptied by the first pass, so this one covers the targets of the
        // annotations.
        checkOccurrencesNamed(store->authoringMap());
        in_.requireEnd("the artifact");
        return {std::move(sources_), std::move(coordinates_), std::move(intrinsics_), std::move(*identity),
                std::move(annotations)};
    }

private:
    void readHeader() {
        // The length is tested before `raw` so that a file shorter than the magic gets the same
        // message as a file of another kind.
        if (in_.remaining() < artifact_format::magic.size() ||
            !std::equal(artifact_format::magic.begin(), artifact_format::magic.end(),
                        in_.raw(artifact_format::magic.size()).begin())) {
            in_.fail(0, "not a program artifact: the file does not begin with the artifact magic");
        }
        const std::size_t versionAt = in_.offset();
        const std::uint32_t version = in_.u32();
        if (version != artifact_format::formatVersion) {
            in_.fail(versionAt, "format version " + std::to_string(version) + " is not supported (this runtime reads " +
                                    std::to_string(artifact_format::formatVersion) + ")");
        }
        const std::size_t identityAt = in_.offset();
        // These two numbers fix how ids are hashed. Group digests are recomputed later, so a file
        // made under other rules is refused here with a clear reason instead of failing at its
        // first digest.
        const std::int32_t schema = in_.u8();
        const std::int32_t semantics = in_.u8();
        const CoreIdentityVersion current = CoreIdentityVersion::current();
        if (schema != number(current.schema()) || semantics != number(current.semantics())) {
            in_.fail(identityAt, "identities hashed under schema " + std::to_string(schema) + " and semantics " +
                                     std::to_string(semantics) + ", not this runtime's " +
                                     std::to_string(number(current.schema())) + " and " +
                                     std::to_string(number(current.semantics())));
        }
    }

    // Reads a section's name and length, then runs `content` on its bytes. Names are matched
    // against the one expected next, so a section can be neither skipped nor moved; one without
    // entries still needs its name and length.
    template <typename Content>
    void section(Section section, Content&& content) {
        const std::string_view name = artifact_format::name(section);
        const std::size_t at = in_.offset();
        if (in_.remaining() < name.size() ||
            !std::equal(name.begin(), name.end(), in_.raw(name.size()).begin())) {
            in_.fail(at, "section " + std::string(name) + " expected");
        }
        const std::size_t length = in_.u32();
        // The returned value has to go back to `leave` once the content is read, so the two calls
        // stay paired. When the content throws, the whole read is given up and nothing needs
        // restoring.
        const std::size_t outer = in_.enter(length);
        content();
        in_.leave(outer, "section " + std::string(name));
    }

    // Fills `sources_` and `coordinates_` side by side, one entry in each per file. Spans index
    // the first and annotation applications the second with the same file number, so the two must
    // grow together.
    void readSources() {
        const std::size_t count = in_.count(24);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = in_.offset();
            std::string uri = in_.string();
            std::string path = in_.string();
            std::string text = in_.string();
            auto module = records_.read<coordinates::ModuleCoordinate>();
            std::string relativePath = in_.string();
            sources_.push_back(built(in_, at, "source file", [&] {
                return std::make_shared<const source::SourceFile>(source::DocumentId(std::move(uri)), std::move(path),
                                                                  std::move(text));
            }));
            coordinates_.emplace_back(std::move(module), std::move(relativePath));
        }
    }

    void readIntrinsics() {
        const std::size_t count = in_.count(4);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = in_.offset();
            const std::string name = in_.string();
            const abi::IntrinsicId id = built(in_, at, "intrinsic table", [&] { return abi::intrinsicIdByName(name); });
            // The order is that of the ids, not of the names. Since it is strict, an id has one
            // position only: ids 4, 9, 9 fail at the third entry.
            if (!intrinsics_.empty() && intrinsics_.back() >= id) {
                in_.fail(at, "intrinsic table is not in ascending order without repeats");
            }
            intrinsics_.push_back(id);
        }
    }

    // Works in two passes: first the directory of digests and member counts, then the bodies. A
    // body may link to a group before or after it, and `readId` needs that group's row, so the
    // passes cannot be merged.
    std::vector<CoreDefinitionGroupPtr> readGroups() {
        const std::size_t count = in_.count(36);
        std::unordered_set<DefinitionGroupId> seen;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = in_.offset();
            const DefinitionGroupId id(in_.hash());
            const std::size_t members = in_.count(1);
            if (members == 0) {
                in_.fail(at, "group " + std::to_string(i) + " has no members");
            }
            // Links become ids made of digest and member, so two groups with one digest could not
            // be told apart.
            if (!seen.insert(id).second) {
                in_.fail(at, "group " + std::to_string(i) + " repeats the digest of an earlier group");
            }
            groups_.push_back({id, members, at});
        }
        std::vector<CoreDefinitionGroupPtr> groups;
        groups.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const GroupEntry& entry = groups_[i];
            // Sets the bound for recursive links before the group's first member is read; left
            // out, the previous group's size would apply.
            records_.enterGroup(entry.members);
            std::vector<CoreDefinitionPtr> members;
            for (std::size_t m = 0; m < entry.members; ++m) {
                const std::size_t at = in_.offset();
                members.push_back(records_.read<CoreDefinitionPtr>());
                // The reader accepts the absent marker for a shared pointer, but a group has a
                // definition in each of its places.
                if (!members.back()) {
                    in_.fail(at, "member " + std::to_string(m) + " of group " + std::to_string(i) + " is absent");
                }
            }
            // `assemble` works out the group's id from its members, and that id must equal the one
            // in the directory. Links in earlier bodies have already used the directory's ids, so
            // they are confirmed only once this loop has passed the groups they name.
            auto group = built(in_, entry.digestOffset, "group",
                               [&] { return CoreDefinitionGroup::assemble(std::move(members)); });
            if (group.id() != entry.id) {
                in_.fail(entry.digestOffset, "group " + std::to_string(i) + " digest does not match its content");
            }
            groups.push_back(std::make_shared<const CoreDefinitionGroup>(std::move(group)));
        }
        // The later sections lie outside a group, so recursive links in them, for example in the
        // types of annotation values, are refused from here on.
        records_.enterGroup(0);
        return groups;
    }

    DefinitionOccurrenceId readOccurrenceId() {
        const std::size_t at = in_.offset();
        const DefinitionId representative = records_.readId();
        const DefinitionOccurrenceId id(representative, in_.i32());
        // The map that could confirm this id may not exist yet, so the id is put aside with its
        // offset for `checkOccurrencesNamed`.
        named_.emplace_back(at, id);
        return id;
    }

    source::SourceSpan readSpan() {
        const std::size_t at = in_.offset();
        // The file number is a position in the source table, so the sources section must have been
        // read. The range itself is left to the `SourceSpan` constructor, whose refusal is
        // reported at the span's start.
        const std::uint32_t file = in_.u32();
        if (file >= sources_.size()) {
            in_.fail(at, "span into source " + std::to_string(file) + ", but the artifact holds " +
                             std::to_string(sources_.size()) + " sources");
        }
        const std::int32_t start = in_.i32();
        const std::int32_t end = in_.i32();
        const std::int32_t expansion = in_.i32();
        return built(in_, at, "source span", [&] { return source::SourceSpan(sources_[file], start, end, expansion); });
    }

    std::vector<CoreDefinitionOccurrencePtr> readOccurrences() {
        const std::size_t count = in_.count(40);
        std::vector<CoreDefinitionOccurrencePtr> occurrences;
        occurrences.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = in_.offset();
            const DefinitionId representative = records_.readId();
            // Read directly and not through `readOccurrenceId`, because here the occurrence is
            // defined rather than referred to.
            const DefinitionOccurrenceId id(representative, in_.i32());
            // The copies of `representative` are placeholders that give the list its length; the
            // loop overwrites them one by one.
            std::vector<DefinitionId> represented(in_.count(8), representative);
            for (DefinitionId& definition : represented) {
                definition = records_.readId();
            }
            const auto role = records_.read<CoreDefinitionRole>();
            std::string name = in_.string();
            source::SourceSpan rootSpan = readSpan();
            std::map<std::int32_t, source::SourceSpan> nodeSpans;
            // An entry is five 32-bit numbers, the node and the four parts of its span, which
            // makes the 20 bytes passed to `count`.
            for (std::size_t n = in_.count(20); n > 0; --n) {
                const std::size_t entryAt = in_.offset();
                // The key gets its own statement because it precedes the value in the file. The
                // value is then read as an argument, before the order check runs, so damage inside
                // it is reported ahead of a misplaced key.
                const std::int32_t node = in_.i32();
                insertAscending(in_, entryAt, nodeSpans, node, readSpan(), "node span");
            }
            auto declarationIdentity = records_.read<std::optional<std::string>>();
            std::map<std::int32_t, std::string> localNames;
            for (std::size_t n = in_.count(8); n > 0; --n) {
                const std::size_t entryAt = in_.offset();
                const std::int32_t local = in_.i32();
                insertAscending(in_, entryAt, localNames, local, in_.string(), "local name");
            }
            std::map<std::int32_t, DefinitionOccurrenceId> references;
            for (std::size_t n = in_.count(16); n > 0; --n) {
                const std::size_t entryAt = in_.offset();
                const std::int32_t node = in_.i32();
                insertAscending(in_, entryAt, references, node, readOccurrenceId(), "reference");
            }
            // The origin is built inside the lambda too, so a refusal by it or by the occurrence
            // is reported at the occurrence's start.
            occurrences.push_back(built(in_, at, "occurrence", [&] {
                CoreDefinitionOrigin origin(std::move(name), std::move(rootSpan), std::move(nodeSpans),
                                            std::move(declarationIdentity), std::move(localNames));
                return std::make_shared<const CoreDefinitionOccurrence>(id, std::move(represented), role,
                                                                        std::move(origin), std::move(references));
            }));
        }
        return occurrences;
    }

    CoreAnnotationApplicationId readApplicationId() {
        const std::size_t at = in_.offset();
        const std::uint32_t file = in_.u32();
        if (file >= coordinates_.size()) {
            in_.fail(at, "annotation application in source " + std::to_string(file) + ", but the artifact holds " +
                             std::to_string(coordinates_.size()) + " sources");
        }
        // A braced list is evaluated from left to right, and only its second part reads from the
        // stream.
        return {coordinates_[file], in_.i32()};
    }

    CoreAnnotationPath readPath() {
        std::vector<CoreAnnotationPath::Step> steps;
        // A step is one kind byte and a 32-bit index, 5 bytes together. A count of zero gives a
        // path without steps.
        for (std::size_t n = in_.count(5); n > 0; --n) {
            const std::size_t at = in_.offset();
            const auto kind = records_.read<CoreAnnotationPath::Kind>();
            const std::int32_t index = in_.i32();
            steps.push_back(built(in_, at, "annotation path", [&] { return CoreAnnotationPath::Step(kind, index); }));
        }
        return CoreAnnotationPath(std::move(steps));
    }

    std::vector<std::pair<CoreAnnotationReferenceSite, DefinitionOccurrenceId>> readSites() {
        std::vector<std::pair<CoreAnnotationReferenceSite, DefinitionOccurrenceId>> sites;
        for (std::size_t n = in_.count(17); n > 0; --n) {
            const std::size_t at = in_.offset();
            CoreAnnotationReferenceSite::OwnerPtr owner;
            // The byte tells which form of owner follows: an occurrence id for metadata inside a
            // definition, or a source number and ordinal for an annotation application.
            switch (in_.u8()) {
                case static_cast<std::uint8_t>(artifact_format::OwnerKind::Definition):
                    owner = CoreAnnotationReferenceSite::Definition::make(readOccurrenceId());
                    break;
                case static_cast<std::uint8_t>(artifact_format::OwnerKind::Metadata):
                    owner = CoreAnnotationReferenceSite::Metadata::make(readApplicationId());
                    break;
                default: in_.fail(at, "unknown annotation site owner kind");
            }
            CoreAnnotationPath path = readPath();
            // The occurrence read last is what the site maps to. Owner and path are already
            // complete, so this argument is the only one that moves the stream.
            sites.emplace_back(CoreAnnotationReferenceSite(std::move(owner), std::move(path)), readOccurrenceId());
        }
        return sites;
    }

    // Every occurrence id read so far must name an occurrence of the map.
    void checkOccurrencesNamed(const CoreAuthoringMap& map) {
        for (const auto& [at, id] : named_) {
            if (!map.occurrence(id)) {
                in_.fail(at, "names occurrence " + id.toString() + ", which is not in the authoring map");
            }
        }
        // Keeps the next call from checking the same ids again.
        named_.clear();
    }

    // Unlike `readId`, this takes the group's digest in full and does not look it up in the
    // directory. The `DefinitionId` constructor judges the member number.
    DefinitionId readRuntimeId() {
        const std::size_t at = in_.offset();
        const DefinitionGroupId group(in_.hash());
        const std::int32_t member = in_.i32();
        return built(in_, at, "runtime identity", [&] { return DefinitionId(group, member); });
    }

    // The stored slot table must be the one the program derives: a slot is a
    // hash of what it names, so a damaged entry shows as a difference.
    CoreRuntimeIdentity readIdentity(const std::shared_ptr<const CoreArtifact>& store) {
        const std::size_t at = in_.offset();
        CoreRuntimeIdentity::IdTable runtimeIds;
        for (std::size_t n = in_.count(40); n > 0; --n) {
            const std::size_t entryAt = in_.offset();
            const DefinitionId type = records_.readId();
            // `emplace` leaves an existing entry alone and returns false, which is how a type
            // listed twice is noticed.
            if (!runtimeIds.emplace(type, readRuntimeId()).second) {
                in_.fail(entryAt, "runtime identity of " + type.toString() + " given twice");
            }
        }
        // Slots can be compared only after the identity has been derived, and that needs the
        // complete id table first. They wait here with their offsets, so a mismatch still points
        // at its own entry.
        std::vector<std::pair<std::size_t, std::pair<DefinitionId, DefinitionId>>> slots;
        for (std::size_t n = in_.count(44); n > 0; --n) {
            const std::size_t entryAt = in_.offset();
            const DefinitionId slot = readRuntimeId();
            slots.emplace_back(entryAt, std::pair(slot, records_.readId()));
        }
        CoreRuntimeIdentity identity =
            built(in_, at, "runtime identity", [&] { return CoreRuntimeIdentity::derive(store, std::move(runtimeIds)); });
        for (const auto& [entryAt, entry] : slots) {
            const auto found = identity.sourceMembers().find(entry.first);
            if (found == identity.sourceMembers().end() || found->second != entry.second) {
                in_.fail(entryAt, "runtime member slot " + entry.first.toString() + " does not match the program");
            }
        }
        // The loop looks only from the file towards the program, so a slot left out of the file
        // goes unnoticed there. With 2 slots stored and 3 derived, both stored ones match and the
        // sizes tell the difference.
        if (slots.size() != identity.sourceMembers().size()) {
            in_.fail(at, "runtime member table holds " + std::to_string(slots.size()) + " slots, the program " +
                             std::to_string(identity.sourceMembers().size()));
        }
        return identity;
    }

    std::vector<CoreAnnotationApplication> readAnnotations() {
        std::vector<CoreAnnotationApplication> applications;
        for (std::size_t n = in_.count(30); n > 0; --n) {
            CoreAnnotationApplicationId id = readApplicationId();
            // Goes through `readOccurrenceId`, so the target is checked against the authoring map
            // after this section.
            DefinitionOccurrenceId target = readOccurrenceId();
            CoreAnnotationPath path = readPath();
            auto local = records_.read<std::optional<std::int32_t>>();
            const DefinitionId annotation = records_.readId();
            auto values = records_.read<std::vector<CoreAnnotationValue>>();
            // The parts were read one by one in file order above; this only gathers them.
            applications.push_back({std::move(id), target, std::move(path), local, annotation, std::move(values)});
        }
        return applications;
    }

    ByteReader in_;
    // Positions in this table are what links in the file store, so its order must stay that of the
    // directory.
    std::vector<GroupEntry> groups_;
    std::vector<abi::IntrinsicId> intrinsics_;
    std::vector<std::shared_ptr<const source::SourceFile>> sources_;
    std::vector<coordinates::ModuleSourceCoordinate> coordinates_;
    // Occurrence ids awaiting a check, each with the offset where it was read.
    std::vector<std::pair<std::size_t, DefinitionOccurrenceId>> named_;
    RecordReader records_;
};

}  // namespace

// Makes a new reader for each call, since `read` leaves its tables moved from.
CoreProgramArtifact readProgramArtifact(std::span<const std::uint8_t> bytes) {
    return ArtifactReader(bytes).read();
}

}  // namespace vesk::core
