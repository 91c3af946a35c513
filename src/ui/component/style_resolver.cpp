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

std::optional<std::string> lookUp(const std::string& value, const Variables& variables, int depth = 0) {
    if (!isVariable(value)) {
        return value;
    }
    const auto found = variables.find(value);
    if (found == variables.end() || depth > 16) {
        return std::nullopt;
    }
    return lookUp(found->second, variables, depth + 1);
}

// Expands every looked-up colour of a value; none when one is unknown.
std::optional<std::string> expand(const std::string& value, const Variables& variables) {
    std::string expanded;
    std::size_t at = 0;
    while (at < value.size()) {
        const auto start = value.find("-vesk-", at);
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
constexpr std::array PARTS{Part{"table-row-cell", "QTableView::item"}, Part{"column-header", "QHeaderView::section"},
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

enum class Carry { QT, QT_LENGTH, CODE, DROP };

std::pair<Carry, std::string_view> carry(std::string_view name, std::string_view value) {
    static const std::map<std::string_view, std::pair<Carry, std::string_view>> table{
        {"-fx-background-color", {Carry::QT, "background-color"}},
        {"-fx-text-fill", {Carry::QT, "color"}},
        {"-fx-border-color", {Carry::QT, "border-color"}},
        {"-fx-border-width", {Carry::QT_LENGTH, "border-width"}},
        {"-fx-padding", {Carry::QT_LENGTH, "padding"}},
        {"-fx-font-size", {Carry::QT_LENGTH, "font-size"}},
        {"-fx-font-weight", {Carry::QT, "font-weight"}},
        {"-fx-min-width", {Carry::QT_LENGTH, "min-width"}},
        {"-fx-min-height", {Carry::QT_LENGTH, "min-height"}},
        {"-fx-max-width", {Carry::QT_LENGTH, "max-width"}},
        {"-fx-max-height", {Carry::QT_LENGTH, "max-height"}},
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

}  // namespace

ResolvedStyle resolveStyle(std::string_view css, std::string_view variables) {
    Variables theme;
    for (const Declaration& declaration : parseDeclarations(variables)) {
        if (isVariable(declaration.name)) {
            theme[declaration.name] = declaration.value;
        }
    }
    const std::vector<Rule> rules = parseRules(css);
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
        Variables base = theme;
        for (const Scope& scope : scopes) {
            if (leads(scope.selector, rule.selector)) {
                for (const auto& [name, value] : scope.variables) {
                    base[name] = value;
                }
            }
        }
        std::vector<std::pair<std::string, Variables>> variants{{rule.selector, base}};
        for (const Scope& scope : scopes) {
            // A refinement: a scope that adds a class to a leading part.
            const auto dot = scope.selector.rfind('.');
            if (dot == std::string::npos || dot == 0 || scope.selector[dot - 1] == ' ' ||
                leads(scope.selector, rule.selector)) {
                continue;
            }
            const std::string refined = scope.selector.substr(0, dot);
            const bool reads = std::any_of(rule.declarations.begin(), rule.declarations.end(), [&](const Declaration& d) {
                return !isVariable(d.name) && std::any_of(scope.variables.begin(), scope.variables.end(),
                                                          [&](const auto& v) { return d.value.find(v.first) != std::string::npos; });
            });
            if (!reads || !leads(refined, rule.selector)) {
                continue;
            }
            Variables variables = base;
            for (const auto& [name, value] : scope.variables) {
                variables[name] = value;
            }
            variants.emplace_back(scope.selector + rule.selector.substr(refined.size()), std::move(variables));
        }
        for (const auto& [selector, variablesInForce] : variants) {
            std::string body;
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
                        body += "    " + std::string(qtName) + ": " + *value + ";\n";
                        break;
                    case Carry::QT_LENGTH:
                        body += "    " + std::string(qtName) + ": " + qtLengths(*value) + ";\n";
                        if (qtName == "border-width") {
                            body += "    border-style: solid;\n";
                        }
                        break;
                    case Carry::CODE:
                        resolved.inCode.push_back({selector, std::string(qtName), *value});
                        break;
                    case Carry::DROP:
                        break;
                }
            }
            const auto qt = qtSelector(selector);
            if (!body.empty() && qt) {
                resolved.styleSheet += *qt + " {\n" + body + "}\n";
            }
        }
    }
    return resolved;
}

}  // namespace vesk::ui::component
