/*
 * Assembles stage texts from the store by expanding include lines recursively. walk visits each
 * line of a stage: it drops the extension line and replaces each include line with the piece's
 * lines, minus the piece's leading comment header. Each line is passed to an emitter together with
 * the key and line number it came from. assemble joins those lines into one text, and origin
 * counts them to map an assembled line back to its source. includes searches the include graph
 * breadth first, without assembling anything.
 */
#include "render/ShaderSources.h"

#include <string_view>
#include <vector>

namespace qmgl {
namespace {

constexpr std::string_view kIncludeExtension = "#extension GL_GOOGLE_include_directive : require";
constexpr std::string_view kInclude = "#include \"";
// Deeper than any real nesting; stops a piece that includes itself.
constexpr int kMaxIncludeDepth = 8;

// The key an include line names, or "" for any other line.
std::string_view includedKey(std::string_view line) {
    // Only a line that starts exactly with #include and a quote counts; with leading spaces it is
    // ordinary text. An empty name or a missing closing quote also gives "".
    if (line.substr(0, kInclude.size()) != kInclude) return {};
    line.remove_prefix(kInclude.size());
    const size_t close = line.find('"');
    if (close == std::string_view::npos || close == 0) return {};
    return line.substr(0, close);
}

// Calls visit(line, withNewline) for each line of text.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // The last line may lack a newline, in which case whole is the rest of the text. For
        // example, "a\nb" is visited as "a" with "a\n", then as "b" with "b".
        const size_t length = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view whole = text.substr(0, length);
        std::string_view line = whole;
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        visit(line, whole);
        text.remove_prefix(length);
    }
}

// Drops text's leading "//" comment lines and counts them in skipped.
std::string_view withoutHeader(std::string_view text, int& skipped) {
    while (text.substr(0, 2) == "//") {
        const size_t end = text.find('\n');
        // A piece made only of comment lines, with the last one unterminated, contributes no text
        // at all.
        if (end == std::string_view::npos) return {};
        text.remove_prefix(end + 1);
        ++skipped;
    }
    return text;
}

}  // namespace

std::string ShaderSources::assemble(const std::string& key) const {
    std::string out;
    // Only the text is kept; the source key and line number are ignored.
    auto add = [&out](std::string_view line, const std::string&, int) { out += line; };
    walk(key, 0, add);
    return out;
}

SourceLine ShaderSources::origin(const std::string& key, int line) const {
    SourceLine found{key, line};
    int counted = 0;
    auto count = [&](std::string_view, const std::string& from, int fromLine) {
        // Lines are counted from 1 in the order assemble emits them, and the source of the line-th
        // one is recorded. An #error line reports the include line that produced it.
        if (++counted == line) found = {from, fromLine};
    };
    walk(key, 0, count);
    return found;
}

template <typename Emit>
void ShaderSources::walk(const std::string& key, int depth, Emit& emit) const {
    auto found = texts_.find(key);
    if (found == texts_.end()) return;
    int line = 0;
    std::string_view text = found->second;
    // Only pieces lose their header; a stage keeps its own comment lines. The skipped lines still
    // count in line, so piece line numbers match the piece's file.
    if (depth > 0) text = withoutHeader(text, line);
    forEachLine(text, [&](std::string_view bare, std::string_view whole) {
        ++line;
        if (bare == kIncludeExtension) return;
        const std::string_view piece = includedKey(bare);
        if (piece.empty()) {
            emit(whole, key, line);
            return;
        }
        const std::string pieceKey(piece);
        // Stopping at depth 8 means a piece that includes itself is expanded eight times before
        // the #error line appears.
        if (depth >= kMaxIncludeDepth || !texts_.count(pieceKey)) {
            emit("#error piece \"" + pieceKey + "\" is missing or includes itself\n", key, line);
            return;
        }
        walk(pieceKey, depth + 1, emit);
    });
}

bool ShaderSources::includes(const std::string& key, const std::string& piece) const {
    std::vector<std::string> pending{key};
    // Breadth first over every key reached; each is read once.
    for (size_t i = 0; i < pending.size(); ++i) {
        auto found = texts_.find(pending[i]);
        // A missing key is skipped. Each key enters pending only once, so a cycle of includes
        // still ends the loop.
        if (found == texts_.end()) continue;
        bool hit = false;
        forEachLine(found->second, [&](std::string_view line, std::string_view) {
            const std::string_view named = includedKey(line);
            if (named.empty()) return;
            if (named == piece) hit = true;
            std::string next(named);
            bool seen = false;
            // A linear search over every key queued so far.
            for (const std::string& known : pending) seen = seen || known == next;
            if (!seen) pending.push_back(std::move(next));
        });
        if (hit) return true;
    }
    return false;
}

ShaderSources& ShaderSources::global() {
    // A function-local static, created on first use and shared by every caller.
    static ShaderSources sources;
    return sources;
}

}  // namespace qmgl
