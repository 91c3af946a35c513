#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The structural path of the value a walk stands on, kept as segments and
// made into text ("$.items[3].name") only when a failure needs it.
namespace vesk::truffle {

class FormatPath {
public:
    // A serialized field name; the text must outlive the segment.
    void pushField(std::string_view name) { segments_.emplace_back(name); }
    void pushKey(std::u16string key) { segments_.emplace_back(std::move(key)); }
    void pushIndex(std::size_t index) { segments_.emplace_back(index); }
    void pop() noexcept { segments_.pop_back(); }

    // Whether the path is "$" alone.
    [[nodiscard]] bool root() const noexcept { return segments_.empty(); }

    // The key of the innermost segment, which must be a key.
    [[nodiscard]] std::u16string& key() { return std::get<std::u16string>(segments_.back()); }

    // "$" and the segments; keys as they are (an unpaired surrogate as '?').
    [[nodiscard]] std::string text() const;

private:
    std::vector<std::variant<std::string_view, std::u16string, std::size_t>> segments_;
};

// Pushes a segment for the length of a scope.
class PathSegment {
public:
    template <typename T>
    PathSegment(FormatPath& path, T&& segment) : path_(path) {
        if constexpr (std::is_integral_v<std::decay_t<T>>) {
            path.pushIndex(static_cast<std::size_t>(segment));
        } else if constexpr (std::is_same_v<std::decay_t<T>, std::u16string>) {
            path.pushKey(std::forward<T>(segment));
        } else {
            path.pushField(segment);
        }
    }
    PathSegment(const PathSegment&) = delete;
    PathSegment& operator=(const PathSegment&) = delete;
    ~PathSegment() { path_.pop(); }

private:
    FormatPath& path_;
};

}  // namespace vesk::truffle
