// The flex mode: children in a row or a column, free main-axis space shared by grow and shrink factors,
// optional wrapping into lines, alignment on both axes.
#include <cmath>

#include "base/host_numbers.hpp"
#include "ui/desktop/layout_engine.hpp"
#include "ui/desktop/layout_measure.hpp"

namespace vesk::ui::desktop {

namespace {

// Free space below this is not distributed.
constexpr double distributionThreshold = 1e-4;

// Where the first child starts within the free space. For 60 free and 3 children: centre 30, end
// 60, space around 60 / 6 = 10, space evenly 60 / 4 = 15.
double leadingOffset(MainAlignment alignment, double free, std::size_t count) noexcept {
    const auto n = static_cast<double>(count);
    switch (alignment) {
        case MainAlignment::START:
        case MainAlignment::SPACE_BETWEEN:
            return 0.0;
        case MainAlignment::CENTER:
            return free / 2.0;
        case MainAlignment::END:
            return free;
        case MainAlignment::SPACE_AROUND:
            return count == 0 ? 0.0 : free / (2 * n);
        case MainAlignment::SPACE_EVENLY:
            return free / (n + 1);
    }
    return 0.0;
}

// What is added to the gap between neighbours, to be used with leadingOffset for the same free
// space and count. For 60 free and 3 children, space between adds 30, space evenly 15 and space
// around 20, which with its offset of 10 leaves 10 at the end as well.
double extraSpacing(MainAlignment alignment, double free, std::size_t count) noexcept {
    const auto n = static_cast<double>(count);
    switch (alignment) {
        case MainAlignment::START:
        case MainAlignment::CENTER:
        case MainAlignment::END:
            return 0.0;
        case MainAlignment::SPACE_BETWEEN:
            // A single child has no neighbour, and n - 1 would divide by zero; it stays at the
            // start.
            return count < 2 ? 0.0 : free / (n - 1);
        case MainAlignment::SPACE_AROUND:
            return count == 0 ? 0.0 : free / n;
        case MainAlignment::SPACE_EVENLY:
            return free / (n + 1);
    }
    return 0.0;
}

double sum(const std::vector<double>& values) noexcept {
    double total = 0.0;
    for (const double value : values) {
        total += value;
    }
    return total;
}

}  // namespace

// These helpers turn main and cross into width and height, so the algorithms below are written
// once for rows and columns. The size passed along is always the one on the other axis.
double LayoutEngine::mainMinimum(const LayoutChild& child, double crossSize) const {
    return vertical_ ? child.minHeight(crossSize) : child.minWidth(crossSize);
}

double LayoutEngine::mainMaximum(const LayoutChild& child, double crossSize) const {
    return vertical_ ? child.maxHeight(crossSize) : child.maxWidth(crossSize);
}

double LayoutEngine::crossMinimum(const LayoutChild& child, double mainSize) const {
    return vertical_ ? child.minWidth(mainSize) : child.minHeight(mainSize);
}

double LayoutEngine::crossMaximum(const LayoutChild& child, double mainSize) const {
    return vertical_ ? child.maxWidth(mainSize) : child.maxHeight(mainSize);
}

double LayoutEngine::base(const LayoutChild& child, double crossSize) const {
    return vertical_ ? clampedPrefHeight(child, crossSize) : clampedPrefWidth(child, crossSize);
}

// Not clamped here: flex() applies the cross limits itself, after it has settled between
// stretching and the child's own size.
double LayoutEngine::crossSize(const LayoutChild& child, double mainSize) const {
    return vertical_ ? child.prefWidth(mainSize) : child.prefHeight(mainSize);
}

// Splits the children into lines and hands each to `visit` in child order. The line's bases are a
// view into a local vector, sized up front so that it never moves; they must not be kept after the
// visit.
template <typename Visit>
void LayoutEngine::forEachLine(std::span<LayoutChild* const> children, double crossSize, double mainSize,
                               Visit visit) const {
    std::vector<double> bases(children.size());
    const std::span<const double> all(bases);
    std::size_t start = 0;
    double used = 0.0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        // With wrapping, a main size of 100, a gap of 10 and three bases of 40, two children use
        // 90; the third would need 140 and starts a new line.
        const double childBase = base(*children[i], crossSize);
        bases[i] = childBase;
        // The first child of a line never wraps; a comparison with NaN never wraps.
        if (wrap_ && i > start && used + gap_ + childBase > mainSize) {
            visit(Line{children.subspan(start, i - start), all.subspan(start, i - start)});
            start = i;
            used = 0.0;
        }
        used = used + (i == start ? 0.0 : gap_) + childBase;
    }
    // The last line has no successor to trigger its visit. Without children there is no visit at
    // all.
    if (start < children.size()) {
        visit(Line{children.subspan(start), all.subspan(start)});
    }
}

// Starts from the bases and spreads the free space by weight, within each child's limits. For 300
// without gaps, bases 100 and 100 and grow 1 and 3, the first round proposes 125 and 175. If the
// first child's maximum is 110, it freezes there, and the 15 left over go to the second in the
// next round: 110 and 190.
void LayoutEngine::flexSizes(const Line& line, double mainSize, double crossSize, std::vector<double>& sizes) const {
    const std::size_t n = line.children.size();
    sizes.assign(line.bases.begin(), line.bases.end());
    double free = mainSize - gaps(n) - sum(sizes);
    std::vector<unsigned char> frozen(n, 0);
    std::vector<double> weights(n, 0.0);
    // Each round freezes the children that reach a limit and shares what they leave among the others.
    for (std::size_t round = 0; round < n && std::abs(free) > distributionThreshold; ++round) {
        // Decided anew each round, because clamping to a minimum or maximum can leave a remainder
        // of the other sign.
        const bool growing = free > 0;
        double total = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (frozen[i] == 0) {
                // For bases 200 and 100, both with shrink 1, a shortage of 60 takes 40 from the
                // first and 20 from the second.
                const FlexSizing sizing = flexSizing(*line.children[i]);
                // Shrinking weighs by the basis, not the current size.
                weights[i] = growing ? sizing.grow() : sizing.shrink() * line.bases[i];
                total += weights[i];
            }
        }
        // Nobody left can take a share, and dividing by the total would fail; the space stays for
        // the main alignment.
        if (total == 0) {
            break;
        }
        double consumed = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (frozen[i] != 0) {
                continue;
            }
            const LayoutChild& child = *line.children[i];
            const double proposed = sizes[i] + weights[i] * free / total;
            // The minimum is applied last and so wins over a smaller maximum.
            const double clamped = base::ieeeMax(mainMinimum(child, crossSize),
                                                 base::ieeeMin(proposed, mainMaximum(child, crossSize)));
            // Counts what was really taken, not what was offered, so the difference is left for
            // the next round.
            consumed += clamped - sizes[i];
            sizes[i] = clamped;
            // A NaN on either side compares unequal and so also freezes the child.
            if (clamped != proposed || weights[i] == 0) {
                frozen[i] = 1;
            }
        }
        free = free - consumed;
    }
}

void LayoutEngine::flex(const PaneContent& content, double width, double height) const {
    const Insets& insets = content.insets;
    const double main = vertical_ ? height : width;
    const double cross = vertical_ ? width : height;
    double crossCursor = vertical_ ? insets.left : insets.top;
    // Each child's hints are read once for the pass: its basis, then its cross size at its main size.
    std::vector<double> sizes;
    std::vector<double> crossSizes;
    // Each line is resolved in a fixed order: main sizes, then the cross sizes that depend on
    // them, then the line's thickness, then positions. The two buffers are reused from line to
    // line.
    forEachLine(content.children, cross, main, [&](const Line& line) {
        flexSizes(line, main, cross, sizes);
        const std::size_t n = line.children.size();
        // Overflow is never distributed as negative space.
        const double free = base::ieeeMax(0.0, main - gaps(n) - sum(sizes));
        const double step = gap_ + extraSpacing(mainAlignment_, free, n);
        crossSizes.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            crossSizes[i] = crossSize(*line.children[i], sizes[i]);
        }
        double lineCross = cross;
        // A single unwrapped line fills the whole cross size; a wrapped one is only as thick as
        // its largest child.
        if (wrap_) {
            lineCross = 0.0;
            for (const double size : crossSizes) {
                lineCross = base::ieeeMax(lineCross, size);
            }
        }
        double mainPos = (vertical_ ? insets.top : insets.left) + leadingOffset(mainAlignment_, free, n);
        for (std::size_t i = 0; i < n; ++i) {
            LayoutChild& child = *line.children[i];
            // Stretching ignores the child's own cross size; other alignments cap it at the line.
            // The child's limits follow and may still override either result.
            const double desired =
                crossAlignment_ == CrossAlignment::STRETCH ? lineCross : base::ieeeMin(crossSizes[i], lineCross);
            const double c = base::ieeeMax(crossMinimum(child, sizes[i]),
                                           base::ieeeMin(desired, crossMaximum(child, sizes[i])));
            const double offset = leadingShare(crossAlignment_, lineCross - c);
            if (vertical_) {
                child.resizeRelocate(crossCursor + offset, mainPos, c, sizes[i]);
            } else {
                child.resizeRelocate(mainPos, crossCursor + offset, sizes[i], c);
            }
            mainPos = mainPos + step + sizes[i];
        }
        crossCursor = crossCursor + lineCross + gap_;
    });
}

// One walk for both axes: the preferred cross size of each line at the children's resolved main sizes, the
// lines summed with gaps when they wrap, else the largest. Without a main size the children stand in one line
// at their preferred sizes.
double LayoutEngine::flexCrossExtent(std::span<LayoutChild* const> children, double mainSize) const {
    const auto preferredCross = [this](const LayoutChild& child, double main) {
        return vertical_ ? clampedPrefWidth(child, main) : clampedPrefHeight(child, main);
    };
    // A negative main size means not given: there is nothing to wrap against or distribute.
    if (mainSize < 0) {
        double largest = 0.0;
        for (const LayoutChild* child : children) {
            largest = base::ieeeMax(largest, preferredCross(*child, noSize));
        }
        return largest;
    }
    double total = 0.0;
    std::vector<double> sizes;
    // Uses the same line breaking and flexing as flex(), but with no cross size given to the
    // children.
    forEachLine(children, noSize, mainSize, [&](const Line& line) {
        flexSizes(line, mainSize, noSize, sizes);
        double lineCross = 0.0;
        for (std::size_t i = 0; i < line.children.size(); ++i) {
            lineCross = base::ieeeMax(lineCross, preferredCross(*line.children[i], sizes[i]));
        }
        // Wrapped lines each add a gap, and the surplus one comes off at the end: lines of 20 and
        // 30 with a gap of 5 sum to 60 and give 55.
        total = wrap_ ? total + (lineCross + gap_) : base::ieeeMax(total, lineCross);
    });
    if (!wrap_) {
        return total;
    }
    return children.empty() ? 0.0 : base::ieeeMax(0.0, total - gap_);
}

}  // namespace vesk::ui::desktop
