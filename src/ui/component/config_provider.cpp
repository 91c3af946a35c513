/*
 * Turns a theme text and the effective configuration into styles on one widget, and manages the
 * single content widget inside it. A change of either input ends in refreshStyle, on the UI
 * thread. Other threads enter through publishTheme, which leaves its text in pending_ under lock_
 * and posts applyPending to fetch it. The epoch ties a publication to the state it was made in: a
 * change of window, a cleared theme or closing raises the number, and older publications are
 * dropped.
 */
#include "ui/component/config_provider.hpp"

#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QScopeGuard>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "execution/suppression.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/style_resources.hpp"
#include "ui/component/ui_thread.hpp"
#include "ui/component/util.hpp"

namespace vesk::ui::component {
namespace {

// A theme text may end without its last ";", which would run its last declaration into the first one after it.
std::string joinDeclarations(const std::string& theme, const std::string& config) {
    // A theme "-a: 1" gets a ";" before the font declarations, while "-a: 1; " and a theme of
    // white space are joined as they stand.
    const auto last = theme.find_last_not_of(" \t\r\n");
    return last == std::string::npos || theme[last] == ';' ? theme + config : theme + ";" + config;
}

constexpr std::string_view themedPseudoClass = "themed";

std::string generatedStylesheet(const std::string& css) {
    // Base64 spares the quotes, spaces and braces of the CSS from URL escaping. The same CSS gives
    // the same URL.
    const QByteArray encoded = QByteArray::fromStdString(css).toBase64();
    return "data:text/css;base64," + encoded.toStdString();
}

}  // namespace

ConfigProvider::ConfigProvider(ContentOwnership ownership, QWidget* parent)
    : StackPane(parent), connection_(this, [this] { refreshStyle(); }), ownership_(ownership), self_(this) {
    // A themed scope paints its canvas.
    setAttribute(Qt::WA_StyledBackground);
    NodeExtension& extension = NodeExtension::of(*this);
    extension.styleClass().add("vesk-root");
    const auto components = stylesheetUrl(COMPONENTS_STYLESHEET);
    if (!components) {
        throw base::MissingValueError();
    }
    extension.stylesheets().add(*components);
    themeWatch_ = ScopedSubscription(themeCss_.addListener([this](const std::string&, const std::string&) {
        refreshStyle();
    }));
    scene_ = window();
    sceneWatch_ = ScopedSubscription(extension.scene().addAncestorListener([this] {
        // A move inside the same window also arrives here, but leaves waiting publications valid.
        if (window() != scene_) {
            scene_ = window();
            refreshSubscription();
        }
    }));
    // Comes last because connecting calls refreshStyle at once: this writes the first style and
    // puts the generated sheet after the components sheet.
    connection_.connect();
}

ConfigProvider::ConfigProvider(QWidget* content, ContentOwnership ownership, QWidget* parent)
    : ConfigProvider(ownership, parent) {
    setContent(content);
}

// External content goes back to its owner instead of ending with the
// provider.
ConfigProvider::~ConfigProvider() {
    // content_ is a QPointer, so content that its owner has already deleted reads as null here.
    if (content_ != nullptr && ownership_ == ContentOwnership::EXTERNAL) {
        removeChild(*content_);
    }
}

void ConfigProvider::requireOpen() const {
    if (closed_) {
        throw base::StateError(std::string("Component scope is closed"));
    }
}

void ConfigProvider::setContent(QWidget* node) {
    requireFxThread();
    // Null stays allowed on a closed scope because close() itself drops the content this way after
    // setting closed_.
    if (node != nullptr) {
        requireOpen();
    }
    if (node == content_) {
        return;
    }
    if (QWidget* old = content_) {
        removeChild(*old);
        // Cleared before closeTree runs, so the provider no longer refers to the old widget if
        // closing it throws.
        content_ = nullptr;
        if (ownership_ == ContentOwnership::OWNED) {
            // Ended later, failure or not: the replacement may come from one
            // of its own handlers.
            const auto endLater = qScopeGuard([old] { old->deleteLater(); });
            Util::closeTree(old);
        }
    }
    content_ = node;
    if (node != nullptr) {
        insertChild(*node, 0);
    }
}

void ConfigProvider::setConfig(std::optional<ComponentConfig> config) {
    requireFxThread();
    requireOpen();
    config_.set(std::move(config));
}

ComponentConfig ConfigProvider::getEffectiveConfig() const { return ConfigurationConnection::resolve(this); }

void ConfigProvider::setThemeCss(std::string css) {
    requireFxThread();
    themeCss_.set(std::move(css));
}

void ConfigProvider::publishTheme(std::string css) {
    // Read before taking the lock: if a move, clear or close gets the lock first, the numbers
    // differ below and this call is dropped.
    const std::int64_t epoch = epoch_.load();
    if (isFxThread()) {
        {
            const std::lock_guard guard(lock_);
            if (closed_ || epoch_.load() != epoch) {
                return;
            }
            // An older publication still on its way must not undo this one.
            pending_.reset();
        }
        // Runs after the lock is released, since listeners of the theme may publish again and
        // std::mutex cannot be locked twice by one thread.
        setThemeCss(std::move(css));
        return;
    }
    bool post = false;
    {
        const std::lock_guard guard(lock_);
        if (closed_ || epoch_.load() != epoch) {
            return;
        }
        // A filled slot already has an apply step on its way. If A, B and C arrive before the UI
        // thread gets to it, one step is posted and it applies C.
        post = !pending_.has_value();
        pending_ = Publication{epoch, std::move(css)};
    }
    if (post) {
        runLater(self_, [this] { applyPending(); });
    }
}

void ConfigProvider::applyPending() {
    std::optional<Publication> publication;
    {
        const std::lock_guard guard(lock_);
        // The slot can be empty: after a reset and a new publication two steps are queued, and the
        // first takes the text.
        publication = std::exchange(pending_, std::nullopt);
        if (closed_ || !publication || publication->epoch != epoch_.load()) {
            return;
        }
    }
    setThemeCss(std::move(publication->css));
}

void ConfigProvider::refreshSubscription() {
    const std::lock_guard guard(lock_);
    // Both steps are needed: the reset drops a stored publication, the new epoch one whose caller
    // has read the old number but not yet stored its text.
    epoch_.fetch_add(1);
    pending_.reset();
}

void ConfigProvider::clearTheme() {
    requireFxThread();
    requireOpen();
    // Done before clearing, so that a waiting publication cannot bring the theme back afterwards.
    refreshSubscription();
    setThemeCss(std::string());
}

void ConfigProvider::setStylesheet(const std::optional<std::string>& name) {
    requireFxThread();
    std::optional<std::string> url;
    if (name) {
        // Looked up before anything changes, so an unknown name leaves the present sheet in place.
        url = stylesheetUrl(*name);
        if (!url) {
            throw base::MissingValueError("Stylesheet resource not found: " + *name);
        }
    }
    if (url == customStylesheet_) {
        return;
    }
    ObservableList<std::string>& stylesheets = NodeExtension::of(*this).stylesheets();
    if (customStylesheet_) {
        stylesheets.remove(*customStylesheet_);
    }
    customStylesheet_ = std::move(url);
    if (customStylesheet_) {
        stylesheets.add(*customStylesheet_);
    }
}

void ConfigProvider::refreshStyle() {
    if (closed_) {
        return;
    }
    const ComponentConfig effective = ConfigurationConnection::resolve(this);
    NodeExtension& extension = NodeExtension::of(*this);
    // appliedConfig_ starts empty, so the first call always builds the sheet. Later a theme change
    // rewrites only the inline style and keeps the sheet.
    if (effective != appliedConfig_) {
        ObservableList<std::string>& stylesheets = extension.stylesheets();
        if (configStylesheet_) {
            stylesheets.remove(*configStylesheet_);
        }
        configStylesheet_ = generatedStylesheet(effective.stylesheet());
        stylesheets.add(*configStylesheet_);
        appliedConfig_ = effective;
    }
    extension.style().set(joinDeclarations(themeCss_.get(), effective.toCss()));
    extension.pseudoClassStateChanged(themedPseudoClass, !base::isBlank(std::string_view(themeCss_.get())));
}

void ConfigProvider::close() {
    requireFxThread();
    if (closed_) {
        return;
    }
    {
        const std::lock_guard guard(lock_);
        // Set before the content is closed, so handlers run by that can neither insert new content
        // nor restyle the scope.
        closed_ = true;
        epoch_.fetch_add(1);
        pending_.reset();
    }
    execution::FailureCollector failures;
    failures.run([&] { connection_.close(); });
    failures.run([&] { setContent(nullptr); });
    failures.rethrow();
}

}  // namespace vesk::ui::component
