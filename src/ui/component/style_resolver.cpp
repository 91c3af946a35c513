#include "ui/component/style_resolver.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QtCore/QString>

namespace vesk::ui::component {
namespace {

struct Declaration {
    std::string name;
    std::string value;
};

struct Rule {
    std::string selector;
    std::vector<Declaration> declarations;
};

using Variables = std::map<std::string, std::string, std::less<>>;
// The variables in force for one rule: sets of definitions, a later set
// winning. Layered rather than merged: a theme holds hundreds of colours and
// a sheet hundreds of rules.
using Layers = std::vector<const Variables*>;

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : separator;
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == separator && depth == 0) {
            if (std::string part = trim(text.substr(start, i - start)); !part.empty()) {
                parts.push_back(std::move(part));
            }
            start = i + 1;
        }
    }
    return parts;
}

std::vector<Declaration> parseDeclarations(std::string_view text) {
    std::vector<Declaration> declarations;
    for (const std::string& part : split(text, ';')) {
        const auto colon = part.find(':');
        if (colon != std::string::npos) {
            declarations.push_back({trim(std::string_view(part).substr(0, colon)),
                                    trim(std::string_view(part).substr(colon + 1))});
        }
    }
    return declarations;
}

std::string withoutComments(std::string_view css) {
    std::string text;
    std::size_t at = 0;
    while (at < css.size()) {
        const auto open = css.find("/*", at);
        if (open == std::string_view::npos) {
            text += css.substr(at);
            break;
        }
        text += css.substr(at, open - at);
        const auto close = css.find("*/", open + 2);
        at = close == std::string_view::npos ? css.size() : close + 2;
    }
    return text;
}

// One rule per selector, at-rules (the imports) left out.
std::vector<Rule> parseRules(std::string_view css) {
    const std::string text = withoutComments(css);
    std::vector<Rule> rules;
    std::size_t at = 0;
    while (true) {
        const auto open = text.find('{', at);
        const auto close = open == std::string::npos ? std::string::npos : text.find('}', open);
        if (close == std::string::npos) {
            break;
        }
        std::string head = text.substr(at, open - at);
        // Drop the at-rules ("@import ...;") in front of the selector.
        if (const auto semicolon = head.rfind(';'); semicolon != std::string::npos) {
            head = head.substr(semicolon + 1);
        }
        const auto declarations = parseDeclarations(std::string_view(text).substr(open + 1, close - open - 1));
        for (std::string& selector : split(head, ',')) {
            rules.push_back({std::move(selector), declarations});
        }
        at = close + 1;
    }
    return rules;
}

bool isVariable(std::string_view name) { return name.starts_with("-vesk-"); }

// `prefix` is a leading part of `selector` that ends a compound or a class.
bool leads(std::string_view prefix, std::string_view selector) {
    if (!selector.starts_with(prefix)) {
        return false;
    }
    if (selector.size() == prefix.size()) {
        return true;
    }
    const char next = selector[prefix.size()];
    return next == ' ' || next == ':' || next == '.' || next == '>';
}

std::optional<std::string> lookUp(const std::string& value, const Layers& layers, int depth = 0) {
    if (!isVariable(value) && !value.starts_with("-fx-")) {
        return value;
    }
    if (depth > 16) {
        return std::nullopt;
    }
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (const auto found = (*layer)->find(value); found != (*layer)->end()) {
            return lookUp(found->second, layers, depth + 1);
        }
    }
    return std::nullopt;
}

// The next looked-up colour in a value: the theme's ("-vesk-canvas") or one
// of the base colours the design's own controls read ("-fx-accent"), which
// Qt knows neither of.
std::size_t findLookUp(const std::string& value, std::size_t from) {
    return std::min(value.find("-vesk-", from), value.find("-fx-", from));
}

// Expands every looked-up colour of a value; none when one is unknown.
std::optional<std::string> expand(const std::string& value, const Layers& variables) {
    std::string expanded;
    std::size_t at = 0;
    while (at < value.size()) {
        const auto start = findLookUp(value, at);
        if (start == std::string::npos) {
            expanded += value.substr(at);
            break;
        }
        expanded += value.substr(at, start - at);
        auto end = start;
        while (end < value.size() && (std::isalnum(static_cast<unsigned char>(value[end])) || value[end] == '-')) {
            ++end;
        }
        const auto colour = lookUp(value.substr(start, end - start), variables);
        if (!colour) {
            return std::nullopt;
        }
        expanded += *colour;
        at = end;
    }
    return expanded;
}

// The design writes translucent colours "#RRGGBBAA", which Qt reads as "#AARRGGBB": each such colour of a value
// becomes "rgba(r, g, b, a)", alpha 0 to 255.
std::string qtColours(const std::string& value) {
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    const auto byteAt = [&value](std::size_t at) { return std::stoi(value.substr(at, 2), nullptr, 16); };
    std::string result;
    std::size_t at = 0;
    for (auto hash = value.find('#'); hash != std::string::npos; hash = value.find('#', hash + 1)) {
        const std::size_t end = hash + 9;
        if (end > value.size() || !std::all_of(value.begin() + static_cast<std::ptrdiff_t>(hash) + 1,
                                                value.begin() + static_cast<std::ptrdiff_t>(end), isHex) ||
            (end < value.size() && std::isalnum(static_cast<unsigned char>(value[end])) != 0)) {
            continue;
        }
        result += value.substr(at, hash - at);
        result += "rgba(" + std::to_string(byteAt(hash + 1)) + ", " + std::to_string(byteAt(hash + 3)) + ", " +
                  std::to_string(byteAt(hash + 5)) + ", " + std::to_string(byteAt(hash + 7)) + ")";
        at = end;
    }
    return result + value.substr(at);
}

std::string qtPseudoClass(std::string_view name) {
    if (name == "hover") {
        return ":hover";
    }
    if (name == "pressed") {
        return ":pressed";
    }
    if (name == "focused") {
        return ":focus";
    }
    if (name == "disabled") {
        return ":disabled";
    }
    if (name == "selected") {
        return ":checked";
    }
    return "[pseudoClass~=\"" + std::string(name) + "\"]";
}

// Parts of controls that Qt draws itself instead of as widgets of their own:
// a rule for one goes to the sub-control of the widget class that draws it.
// A part draws its own text, which the design styles as its label.
struct Part {
    std::string_view styleClass;
    std::string_view qt;
    std::string_view label = ".label";
};
constexpr std::array PARTS{Part{"table-row-cell", "QTableView::item"}, Part{"list-cell", "QListView::item"},
                           Part{"tree-cell", "QTreeView::item"}, Part{"column-header", "QHeaderView::section"},
                           Part{"column-header-background", "QHeaderView"},
                           Part{"tab", "QTabBar::tab", ".tab-label"}};

// The states of a part that Qt tells apart; none for the others (":empty").
std::optional<std::string> qtPartPseudoClass(std::string_view name) {
    if (name == "hover" || name == "pressed" || name == "selected") {
        return ":" + std::string(name);
    }
    return std::nullopt;
}

// A selector's compounds, each with the combinator in front of it ("" for
// the first, " " or ">").
std::vector<std::pair<std::string, std::string_view>> compounds(std::string_view selector) {
    std::vector<std::pair<std::string, std::string_view>> parts;
    std::string combinator;
    std::size_t at = 0;
    while (at < selector.size()) {
        if (selector[at] == ' ' || selector[at] == '>') {
            if (selector[at] == '>' || combinator.empty()) {
                combinator = std::string(1, selector[at]);
            }
            ++at;
            continue;
        }
        auto end = at;
        while (end < selector.size() && selector[end] != ' ' && selector[end] != '>') {
            ++end;
        }
        parts.emplace_back(parts.empty() ? std::string() : combinator, selector.substr(at, end - at));
        combinator.clear();
        at = end;
    }
    return parts;
}

// The simple selectors of a compound: ".name", ":name" or a type.
std::vector<std::string_view> simpleSelectors(std::string_view compound) {
    std::vector<std::string_view> simple;
    std::size_t at = 0;
    while (at < compound.size()) {
        auto end = at + 1;
        while (end < compound.size() && compound[end] != '.' && compound[end] != ':') {
            ++end;
        }
        simple.push_back(compound.substr(at, end - at));
        at = end;
    }
    return simple;
}

// None when the rule has nothing Qt can select: a state of a part that Qt
// does not tell apart, or something inside a part other than its label.
std::optional<std::string> qtSelector(std::string_view selector) {
    std::string qt;
    const Part* part = nullptr;
    for (const auto& [combinator, compound] : compounds(selector)) {
        if (part != nullptr) {
            if (compound == part->label) {
                continue;
            }
            return std::nullopt;
        }
        if (combinator == ">") {
            qt += " > ";
        } else if (!combinator.empty()) {
            qt += ' ';
        }
        const auto simple = simpleSelectors(compound);
        const auto found = std::find_if(PARTS.begin(), PARTS.end(), [&](const Part& candidate) {
            return simple.front() == "." + std::string(candidate.styleClass);
        });
        if (found != PARTS.end()) {
            part = &*found;
            qt += part->qt;
            for (std::size_t i = 1; i < simple.size(); ++i) {
                const auto state = simple[i].front() == ':' ? qtPartPseudoClass(simple[i].substr(1)) : std::nullopt;
                if (!state) {
                    return std::nullopt;
                }
                qt += *state;
            }
            continue;
        }
        if (simple.front().front() == '.' || simple.front().front() == ':') {
            qt += '*';
        }
        for (const std::string_view name : simple) {
            if (name.front() == '.') {
                qt += "[styleClass~=\"" + std::string(name.substr(1)) + "\"]";
            } else if (name.front() == ':') {
                qt += qtPseudoClass(name.substr(1));
            } else {
                qt += name;
            }
        }
    }
    return qt;
}

// Lengths: bare numbers get "px".
std::string qtLengths(const std::string& value) {
    std::string qt;
    for (const std::string& part : split(value, ' ')) {
        if (!qt.empty()) {
            qt += ' ';
        }
        const bool number = !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-';
        });
        qt += number ? part + "px" : part;
    }
    return qt;
}

// Lengths of a value in pixels ("4 8" or "4px 8px"); none when one is no
// plain length.
std::optional<std::vector<double>> pixelLengths(const std::string& value) {
    std::vector<double> lengths;
    for (std::string part : split(value, ' ')) {
        if (part.ends_with("px")) {
            part.resize(part.size() - 2);
        }
        bool ok = false;
        const double length = QString::fromStdString(part).toDouble(&ok);
        if (!ok) {
            return std::nullopt;
        }
        lengths.push_back(length);
    }
    return lengths;
}

// The space between a control's outer edge and its content: the design's
// sizes are of the whole control, Qt's of its content.
struct Frame {
    double vertical = 0;
    double horizontal = 0;
};

// The sum of the top and bottom, and of the left and right, of a CSS
// shorthand of one to four lengths.
Frame frameOf(const std::vector<double>& sides) {
    switch (sides.size()) {
        case 1:
            return {2 * sides[0], 2 * sides[0]};
        case 2:
            return {2 * sides[0], 2 * sides[1]};
        case 3:
            return {sides[0] + sides[2], 2 * sides[1]};
        case 4:
            return {sides[0] + sides[2], sides[1] + sides[3]};
        default:
            return {};
    }
}

enum class Carry { QT, QT_LENGTH, QT_SIZE, TEXT_BELOW, CODE, DROP };

std::pair<Carry, std::string_view> carry(std::string_view name, std::string_view value) {
    static const std::map<std::string_view, std::pair<Carry, std::string_view>> table{
        {"-fx-background-color", {Carry::QT, "background-color"}},
        {"-fx-text-fill", {Carry::QT, "color"}},
        {"-fx-border-color", {Carry::QT, "border-color"}},
        {"-fx-border-width", {Carry::QT_LENGTH, "border-width"}},
        {"-fx-padding", {Carry::QT_LENGTH, "padding"}},
        {"-fx-font-size", {Carry::QT_LENGTH, "font-size"}},
        {"-fx-font-weight", {Carry::QT, "font-weight"}},
        {"-fx-min-width", {Carry::QT_SIZE, "min-width"}},
        {"-fx-min-height", {Carry::QT_SIZE, "min-height"}},
        {"-fx-max-width", {Carry::QT_SIZE, "max-width"}},
        {"-fx-max-height", {Carry::QT_SIZE, "max-height"}},
        // The text colour of everything on a scope's background: Qt does not
        // inherit colours, so it becomes a rule for every widget below.
        {"-fx-text-background-color", {Carry::TEXT_BELOW, "color"}},
        {"-fx-opacity", {Carry::CODE, "opacity"}},
        {"-fx-effect", {Carry::CODE, "effect"}},
        {"-fx-cursor", {Carry::CODE, "cursor"}},
    };
    if (name == "-fx-background-radius" || name == "-fx-border-radius") {
        // Qt draws one radius for background and border; corner lists are dropped.
        return value.find(' ') == std::string_view::npos ? std::pair{Carry::QT_LENGTH, std::string_view("border-radius")}
                                                          : std::pair{Carry::DROP, std::string_view()};
    }
    const auto found = table.find(name);
    return found == table.end() ? std::pair{Carry::DROP, std::string_view()} : found->second;
}

struct Scope {
    std::string selector;
    Variables variables;
};

// The looked-up colours the declarations of a rule read.
std::vector<std::string> lookUpsOf(const Rule& rule) {
    std::vector<std::string> names;
    for (const Declaration& declaration : rule.declarations) {
        if (isVariable(declaration.name)) {
            continue;
        }
        const std::string& value = declaration.value;
        for (auto start = value.find("-vesk-"); start != std::string::npos; start = value.find("-vesk-", start + 1)) {
            auto end = start;
            while (end < value.size() && (std::isalnum(static_cast<unsigned char>(value[end])) || value[end] == '-')) {
                ++end;
            }
            names.push_back(value.substr(start, end - start));
            start = end - 1;
        }
    }
    return names;
}

// The looked-up colours an inline style declares; later ones win.
Variables variablesOf(std::string_view declarations) {
    Variables variables;
    for (const Declaration& declaration : parseDeclarations(declarations)) {
        if (isVariable(declaration.name)) {
            variables[declaration.name] = declaration.value;
        }
    }
    return variables;
}

}  // namespace

std::optional<std::string> lookedUpColour(std::string_view name, std::string_view declarations) {
    const Variables variables = variablesOf(declarations);
    return lookUp(std::string(name), Layers{&variables});
}

std::string inlineDeclarations(std::string_view declarations, std::string_view variables) {
    // Only the font: the components that take a colour or an effect inline
    // (a scrim, a tone) draw it themselves, and Qt passes no sheet's font on
    // to what the widget holds.
    std::string fonts;
    for (const Declaration& declaration : parseDeclarations(declarations)) {
        if (declaration.name.starts_with("-fx-font-")) {
            fonts += declaration.name + ": " + declaration.value + ";";
        }
    }
    if (fonts.empty()) {
        return {};
    }
    // The declarations as one rule of a class of their own, its body taken.
    const std::string sheet = resolveStyle(".inline {" + fonts + "}", variables).styleSheet;
    const auto open = sheet.find('{');
    const auto close = sheet.find('}', open);
    return open == std::string::npos || close == std::string::npos ? std::string()
                                                                      : sheet.substr(open + 1, close - open - 1);
}

ResolvedStyle resolveStyle(std::string_view css, std::string_view variables) {
    return resolveStyle(css, variables, {});
}

ResolvedStyle resolveStyle(std::string_view css, std::string_view variables, std::string_view overrides) {
    const Variables theme = variablesOf(variables);
    const Variables inlined = variablesOf(overrides);
    const std::vector<Rule> rules = parseRules(css);
    // The padding and border a selector ends up with, each from its last
    // declaration: what a size of that selector has to leave out for Qt.
    std::map<std::string, std::pair<Frame, Frame>, std::less<>> frames;
    for (const Rule& rule : rules) {
        for (const Declaration& declaration : rule.declarations) {
            const bool padding = declaration.name == "-fx-padding";
            if (padding || declaration.name == "-fx-border-width") {
                if (const auto sides = pixelLengths(declaration.value)) {
                    auto& [paddingFrame, borderFrame] = frames[rule.selector];
                    (padding ? paddingFrame : borderFrame) = frameOf(*sides);
                }
            }
        }
    }
    const auto contentSize = [&frames](const std::string& selector, std::string_view name,
                                       const std::string& value) -> std::optional<std::string> {
        const auto lengths = pixelLengths(value);
        if (!lengths || lengths->size() != 1) {
            return std::nullopt;
        }
        double size = lengths->front();
        if (const auto found = frames.find(selector); found != frames.end()) {
            const bool height = name.ends_with("height");
            for (const Frame& frame : {found->second.first, found->second.second}) {
                size -= height ? frame.vertical : frame.horizontal;
            }
        }
        return QString::number(std::max(0.0, size), 'g', 10).toStdString() + "px";
    };
    std::vector<Scope> scopes;
    for (const Rule& rule : rules) {
        Variables defined;
        for (const Declaration& declaration : rule.declarations) {
            if (isVariable(declaration.name)) {
                defined[declaration.name] = declaration.value;
            }
        }
        if (!defined.empty()) {
            scopes.push_back({rule.selector, std::move(defined)});
        }
    }

    ResolvedStyle resolved;
    for (const Rule& rule : rules) {
        // The variables in force for the rule: the theme's, overridden by
        // those of each scope that leads its selector, in sheet order.
        Layers base{&theme};
        for (const Scope& scope : scopes) {
            if (leads(scope.selector, rule.selector)) {
                base.push_back(&scope.variables);
            }
        }
        Layers own = base;
        own.push_back(&inlined);
        std::vector<std::pair<std::string, Layers>> variants{{rule.selector, std::move(own)}};
        const std::vector<std::string> reads = lookUpsOf(rule);
        for (const Scope& scope : scopes) {
            // A refinement: a scope that adds a class to a leading part.
            const auto dot = scope.selector.rfind('.');
            if (dot == std::string::npos || dot == 0 || scope.selector[dot - 1] == ' ' ||
                !leads(std::string_view(scope.selector).substr(0, dot), rule.selector) ||
                leads(scope.selector, rule.selector)) {
                continue;
            }
            const bool redefined = std::any_of(reads.begin(), reads.end(),
                                               [&](const std::string& name) { return scope.variables.contains(name); });
            if (!redefined) {
                continue;
            }
            Layers layers = base;
            layers.push_back(&scope.variables);
            layers.push_back(&inlined);
            variants.emplace_back(scope.selector + rule.selector.substr(dot), std::move(layers));
        }
        for (const auto& [selector, variablesInForce] : variants) {
            // Two design declarations may land on one Qt property (the two
            // radii): the later one holds, in the first one's place.
            std::vector<std::pair<std::string, std::string>> body;
            std::optional<std::string> textBelow;
            const auto put = [&body](std::string name, std::string value) {
                const auto same = std::find_if(body.begin(), body.end(), [&](const auto& d) { return d.first == name; });
                if (same == body.end()) {
                    body.emplace_back(std::move(name), std::move(value));
                } else {
                    same->second = std::move(value);
                }
            };
            for (const Declaration& declaration : rule.declarations) {
                if (isVariable(declaration.name)) {
                    continue;
                }
                const auto [how, qtName] = carry(declaration.name, declaration.value);
                if (how == Carry::DROP) {
                    continue;
                }
                const auto value = expand(declaration.value, variablesInForce);
                if (!value || *value == "null") {
                    continue;
                }
                switch (how) {
                    case Carry::QT:
                        put(std::string(qtName), qtColours(*value));
                        break;
                    case Carry::QT_LENGTH:
                        put(std::string(qtName), qtLengths(*value));
                        if (qtName == "border-width") {
                            put("border-style", "solid");
                        }
                        break;
                    case Carry::QT_SIZE:
                        if (const auto size = contentSize(rule.selector, qtName, *value)) {
                            put(std::string(qtName), *size);
                        }
                        break;
                    case Carry::TEXT_BELOW:
                        textBelow = qtColours(*value);
                        break;
                    case Carry::CODE:
                        resolved.inCode.push_back({selector, std::string(qtName), *value});
                        break;
                    case Carry::DROP:
                        break;
                }
            }
            const auto qt = qtSelector(selector);
            if (!qt) {
                continue;
            }
            if (!body.empty()) {
                resolved.styleSheet += *qt + " {\n";
                for (const auto& [name, value] : body) {
                    resolved.styleSheet += "    " + name + ": " + value + ";\n";
                }
                resolved.styleSheet += "}\n";
            }
            if (textBelow) {
                resolved.styleSheet += *qt + " * {\n    color: " + *textBelow + ";\n}\n";
            }
        }
    }
    return resolved;
}

}  // namespace vesk::ui::component
