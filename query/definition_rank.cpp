#include "query/definition_rank.h"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace {

// The directories a canonical file path lies in, outermost first.
std::vector<std::string_view> DirectoriesOf(std::string_view file) {
    std::vector<std::string_view> directories;
    for (size_t start = 0, end; (end = file.find('\\', start)) != std::string_view::npos; start = end + 1) {
        directories.push_back(file.substr(start, end - start));
    }
    return directories;
}

// How near a hit is to the current file: smaller is nearer.
struct Nearness {
    bool otherFile;
    size_t unshared;   // of the deepest possible sharing: the current file's directories less those shared
    size_t distance;   // steps through the tree from the current file's directory to the hit's
    bool declaration;  // a prototype or an extern declaration
    size_t order;      // in the search's list
    bool operator<(const Nearness& other) const {
        return std::tie(otherFile, unshared, distance, declaration, order) <
               std::tie(other.otherFile, other.unshared, other.distance, other.declaration, other.order);
    }
};

size_t SharedLeading(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    const auto differ = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())),
                                      b.begin());
    return static_cast<size_t>(differ.first - a.begin());
}

bool IsDeclaration(uint32_t kind) { return kind == 'p' || kind == 'x'; }

}  // namespace

void RankDefinitions(std::vector<SearchResult>& hits, const std::string& currentFile) {
    const std::vector<std::string_view> current = DirectoriesOf(currentFile);
    std::vector<Nearness> ranked;
    ranked.reserve(hits.size());
    for (size_t i = 0; i < hits.size(); ++i) {
        Nearness nearness{true, 0, 0, IsDeclaration(hits[i].kind), i};
        if (!currentFile.empty()) {
            const std::vector<std::string_view> directories = DirectoriesOf(hits[i].file);
            const size_t shared = SharedLeading(current, directories);
            nearness.otherFile = hits[i].file != currentFile;
            nearness.unshared = current.size() - shared;
            nearness.distance = current.size() + directories.size() - 2 * shared;
        }
        ranked.push_back(nearness);
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<SearchResult> ordered;
    ordered.reserve(hits.size());
    for (const Nearness& hit : ranked) ordered.push_back(std::move(hits[hit.order]));
    hits = std::move(ordered);
}
