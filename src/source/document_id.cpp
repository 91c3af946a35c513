/*
 * Hashes and prints a document identity from its URI text alone, so equal URIs hash alike.
 */
#include "source/document_id.hpp"

#include "base/record_text.hpp"
#include "base/text.hpp"

namespace vesk::source {

std::int32_t DocumentId::hashCode() const noexcept { return base::stringHash(std::string_view(uri_)); }

std::string DocumentId::toString() const { return base::RecordText("DocumentId").field("uri", uri_).str(); }

}  // namespace vesk::source
