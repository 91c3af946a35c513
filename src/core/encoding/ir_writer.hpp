#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/body.hpp"
#include "core/annotation/annotation_value.hpp"
#include "core/core_type.hpp"
#include "core/definition.hpp"
#include "core/definition_link.hpp"
#include "core/encoding/canonical_writer.hpp"
#include "core/encoding/core_codec.hpp"
#include "core/expression.hpp"
#include "core/literal_value.hpp"
#include "core/nominal_type_key.hpp"
#include "core/pattern.hpp"
#include "core/runtime_type.hpp"
#include "core/statement.hpp"
#include "core/type_parameter.hpp"

// The canonical form of definitions and callable bodies (used by CoreCodec,
// not a public interface). Every definition and node is a tag naming its kind,
// then its components in declaration order without the node index; a plain
// record inside one is its components alone; optionals, lists and enums follow
// the item rules. The exceptions to declaration order are written out: a
// binary operator before its operands, a local's kind before its type, and the
// sets (an interface's parents and methods, an aggregate's conformances) in
// ascending order of their canonical bytes.
namespace vesk::core::detail {

class IrWriter {
public:
    IrWriter(CanonicalWriter& writer, const CoreCodec::LinkMapper& linkMapper) noexcept
        : writer_(writer), linkMapper_(linkMapper) {}

    void write(std::int32_t value) { writer_.writeInt(value); }
    void write(bool value) { writer_.writeBoolean(value); }
    void write(const std::string& value) { writer_.writeString(value); }
    template <typename E>
    requires std::is_enum_v<E>
    void write(E constant) { writer_.writeEnum(constant); }
    void write(const CoreTypePtr& type) { CoreCodec::writeType(writer_, type, linkMapper_); }
    void write(const CoreDefinitionLinkPtr& link) { CoreCodec::writeReference(writer_, linkMapper_(link)); }
    void write(const CoreLiteralValue& literal);
    void write(const CoreRuntimeType& runtimeType);
    void write(const CoreTypeCapture& capture);
    void write(const CoreTypeParameter& parameter);
    void write(const CoreNominalTypeKey& key) { CoreCodec::writeNominalTypeKey(writer_, key); }
    void write(const CoreLocal& local);
    void write(const CoreConformance& conformance);
    void write(const CoreAnnotationValue& value);
    void write(const CoreAnnotationValue::ContentPtr& content);
    void write(const CoreFieldInitializerPtr& initializer);
    void write(const CoreWitnessTargetPtr& target);
    void write(const CoreDefinitionPtr& definition);

    void write(const CoreBlockPtr& block);
    void write(const CoreStatementPtr& statement);
    void write(const CoreExpressionPtr& expression);
    void write(const CoreCollectionElementPtr& element);
    void write(const CorePatternPtr& pattern);
    void write(const CoreIterationPtr& iteration);

    template <typename T>
    void write(const std::optional<T>& value) {
        writer_.writeBoolean(value.has_value());
        if (value) {
            write(*value);
        }
    }

    template <typename T>
    void write(const std::vector<T>& values) {
        writer_.writeCount(values.size());
        for (const T& value : values) {
            write(value);
        }
    }

    // A plain record: its components alone.
    template <typename R>
    requires requires(const R& record) { record.components(); }
    void write(const R& record) { writeComponents(record.components()); }

    // A family member: the kind tag, then the components.
    template <typename R>
    void writeNode(std::string_view tag, const R& record) {
        writer_.writeTag(tag);
        writeComponents(record.components());
    }

    // Components in declaration order; node indexes are provenance only.
    template <typename Fields>
    void writeComponents(const Fields& fields) {
        fields.forEach([this](std::string_view name, const auto& value, auto) {
            if (name != "nodeIndex") {
                write(value);
            }
        });
    }

    [[nodiscard]] CanonicalWriter& writer() noexcept { return writer_; }

private:
    void writeExpression(const CoreExpression& expression);

    CanonicalWriter& writer_;
    const CoreCodec::LinkMapper& linkMapper_;
};

}  // namespace vesk::core::detail
