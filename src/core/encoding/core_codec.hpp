#pragma once

#include <cstdint>
#include <vector>

#include "core/body.hpp"
#include "core/core_type.hpp"
#include "core/definition.hpp"
#include "core/core_types.hpp"
#include "core/definition_link.hpp"
#include "core/encoding/canonical_writer.hpp"
#include "core/nominal_type_key.hpp"
#include "core/type_parameter.hpp"

namespace vesk::core {

// Writes core IR values as canonical items. `linkMapper` is applied to every
// link before it is written. No state; every call writes through the writer it
// is given.
namespace CoreCodec {
using LinkMapper = CoreTypes::LinkMapper;
using Bytes = std::vector<std::uint8_t>;

// The mapper that returns every link unchanged.
[[nodiscard]] const LinkMapper& unchangedLinks();

// A missing type fails with the missing-value error "type"; a missing
// mapper with "linkMapper". Items written before a failure stay.
void writeType(CanonicalWriter& writer, const CoreTypePtr& type, const LinkMapper& linkMapper);
// The count, then each type in list order (type lists are ordered).
void writeTypes(CanonicalWriter& writer, const std::vector<CoreTypePtr>& types,
                const LinkMapper& linkMapper);
// The count, then per parameter its index, its upper bound and its default
// type, each optional as a presence flag and the type.
void writeTypeParameters(CanonicalWriter& writer, const std::vector<CoreTypeParameter>& parameters,
                         const LinkMapper& linkMapper);
// A missing link fails with the missing-value error "reference"; a pending
// one, which has no canonical form, with the argument error "canonical
// encoding contains a pending reference".
void writeReference(CanonicalWriter& writer, const CoreDefinitionLinkPtr& link);
// Tag "nominal-type", the module name and version, package, name, visibility
// and the optional private source path.
void writeNominalTypeKey(CanonicalWriter& writer, const CoreNominalTypeKey& key);

// A definition's canonical form: a tag naming its kind, then its components.
void writeDefinition(CanonicalWriter& writer, const CoreDefinitionPtr& definition,
                     const LinkMapper& linkMapper);
// A fresh writer, writeDefinition, the bytes.
[[nodiscard]] Bytes encodeDefinition(const CoreDefinitionPtr& definition, const LinkMapper& linkMapper);
// An aggregate's conformance: its interface type, then its witnesses.
void writeConformance(CanonicalWriter& writer, const CoreConformance& conformance,
                      const LinkMapper& linkMapper);
// A definition group: tag "core-group", the member count, then each member in
// member order.
[[nodiscard]] Bytes encodeGroup(const std::vector<CoreDefinitionPtr>& definitions,
                                const LinkMapper& linkMapper);

// A callable body: tag "block", the statement count, the statements; every
// node a tag naming its kind and its components without the node index.
void writeBlock(CanonicalWriter& writer, const CoreBlockPtr& block, const LinkMapper& linkMapper);

// Sort keys of sets: exactly the bytes writeType / writeReference write alone.
[[nodiscard]] Bytes typeKey(const CoreTypePtr& type, const LinkMapper& linkMapper);
[[nodiscard]] Bytes referenceBytes(const CoreDefinitionLinkPtr& link);

// Sets of types and links, in ascending unsigned order of their keys.
void writeTypeSet(CanonicalWriter& writer, const std::vector<CoreTypePtr>& types,
                  const LinkMapper& linkMapper);
void writeReferenceSet(CanonicalWriter& writer, const std::vector<CoreDefinitionLinkPtr>& links,
                       const LinkMapper& linkMapper);
}  // namespace CoreCodec

}  // namespace vesk::core
