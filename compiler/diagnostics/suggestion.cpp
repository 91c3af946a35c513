/*
 * Picks the known name that a misspelt one most likely meant. didYouMean words the answer of
 * closestName, which sets an edit limit from the length of the name and runs distance on the
 * candidates, keeping the smallest result.
 */
#include "compiler/diagnostics/suggestion.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vesk::compiler {
namespace {

// tolower is undefined for negative values other than EOF, and a byte of non-ASCII text can be
// negative as a plain char.
char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edit distance with swaps of neighbours, case-blind, stopping early past `limit`.
std::size_t distance(std::string_view a, std::string_view b, std::size_t limit) {
    const std::size_t longer = std::max(a.size(), b.size());
    // The difference in length is the least number of edits, so the table can be skipped.
    if (longer - std::min(a.size(), b.size()) > limit) {
        return limit + 1;
    }
    // before, previous and row are the table's rows i - 2, i - 1 and i; only the swap case reads
    // before.
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        std::size_t best = row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
            // For "pirnt" and "print", i = 3 and j = 3 find "ir" against "ri": before[1] is 0, so
            // the swap costs 1 instead of two substitutions.
            if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1])) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
            best = std::min(best, row[j]);
        }
        // A later row cannot fall below this minimum, not even through a swap, so the limit stays
        // exceeded.
        if (best > limit) {
            return limit + 1;
        }
        before.swap(previous);
        previous.swap(row);
    }
    return previous[b.size()];
}

}  // namespace

std::optional<std::string> closestName(std::string_view name, std::span<const std::string> known) {
    const std::size_t limit = name.size() <= 4 ? 1 : name.size() <= 8 ? 2 : 3;
    std::optional<std::string> best;
    // Starting one past the limit makes the strict comparison below refuse names that are too far
    // and keep the first of equals.
    std::size_t bestDistance = limit + 1;
    for (const std::string& candidate : known) {
        if (candidate == name || candidate.empty()) {
            continue;
        }
        const std::size_t d = distance(name, candidate, limit);
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}

std::string didYouMean(std::string_view name, std::span<const std::string> known) {
    const auto closest = closestName(name, known);
    return closest ? "; did you mean '" + *closest + "'?" : std::string();
}

}  // namespace vesk::compiler
