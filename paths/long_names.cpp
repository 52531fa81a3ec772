/*
 * Resolves many paths together, so that a directory they share under one spelling is looked up
 * once instead of once per path. NormalizePaths enters every plain drive path into a PathTree,
 * lets the tree look up its nodes level by level, and then reads each result off the path's last
 * node. Other paths go to NormalizePath one at a time. All paths must be added before LookUp, and
 * results keep the order of the inputs.
 */
#include "paths/long_names.h"

#include <windows.h>

#include <map>

#include "paths/path.h"
#include "win/parallel.h"

namespace {

const size_t kNoNode = static_cast<size_t>(-1);
const size_t kDriveRootLength = 3;  // "C:\"

// A directory (or file) on the way to one of the paths: its full path as given, without
// a trailing backslash, and its long name once looked up.
struct Node {
    std::string path;
    size_t parent;  // kNoNode: the drive root
    std::string longName;
    bool found = false;
};

class PathTree {
public:
    // The node of `full` (without a trailing backslash), and of every directory above it.
    size_t Add(const std::string& full) {
        size_t parent = kNoNode;
        ForEachComponent(full, [&](size_t end) {
            parent = NodeOf(full.substr(0, end), parent);
            return true;
        });
        return parent;
    }

    // Looks every node up after its parent: all nodes of one depth at once.
    void LookUp(size_t threads) {
        // The levels must run in order: a node reads its parent's longName and found, so this
        // relies on ParallelFor returning only when the level above is finished.
        for (const std::vector<size_t>& level : levels_) {
            ParallelFor(level.size(), threads, [&](size_t i) { LookUpNode(nodes_[level[i]]); });
        }
    }

    const Node& At(size_t node) const { return nodes_[node]; }

private:
    size_t NodeOf(const std::string& path, size_t parent) {
        auto known = index_.find(path);
        if (known != index_.end()) return known->second;
        // Depth counts from below the drive root: for C:\src\lib, C:\src gets 0 and C:\src\lib
        // gets 1.
        const size_t depth = parent == kNoNode ? 0 : depthOf_[parent] + 1;
        nodes_.push_back(Node{path, parent, std::string(), false});
        depthOf_.push_back(depth);
        if (levels_.size() <= depth) levels_.resize(depth + 1);
        levels_[depth].push_back(nodes_.size() - 1);
        index_.emplace(path, nodes_.size() - 1);
        return nodes_.size() - 1;
    }

    void LookUpNode(Node& node) const {
        std::string parentName = node.path.substr(0, kDriveRootLength);
        if (node.parent != kNoNode) {
            const Node& parent = nodes_[node.parent];
            // A parent that was not found leaves the whole subtree unfound, without asking the
            // file system again.
            if (!parent.found) return;
            parentName = parent.longName;
        }
        std::string name;
        if (!FindEntryName(node.path, name)) return;
        EnsureTrailingBackslash(parentName);
        node.longName = parentName + name;
        node.found = true;
    }

    std::vector<Node> nodes_;
    std::vector<size_t> depthOf_;
    std::vector<std::vector<size_t>> levels_;
    // Keyed by the exact spelling, so paths that differ only in case get separate nodes.
    std::map<std::string, size_t> index_;
};

}  // namespace

void NormalizePaths(const std::vector<std::string>& inputs, size_t threads, std::vector<std::string>& canonical,
                    std::vector<char>& resolved) {
    canonical.assign(inputs.size(), std::string());
    // One char per flag, because parallel tasks write neighbouring elements; the packed bits of
    // vector<bool> would make that a data race.
    resolved.assign(inputs.size(), 0);
    PathTree tree;
    std::vector<size_t> nodes(inputs.size(), kNoNode);
    std::vector<char> trailing(inputs.size(), 0);
    std::vector<size_t> alone;  // left to NormalizePath
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string full;
        // A failed input keeps kNoNode, an empty name and a resolved flag of 0.
        if (!GetFullPath(full, inputs[i])) continue;
        if (!IsPlainDrivePath(full)) {
            alone.push_back(i);
            continue;
        }
        // Nodes carry no trailing backslash, so it is taken off here and put back on the result.
        trailing[i] = EndsWithBackslash(full) ? 1 : 0;
        if (trailing[i]) full.pop_back();
        nodes[i] = tree.Add(full);
    }
    tree.LookUp(threads);
    ParallelFor(inputs.size(), threads, [&](size_t i) {
        if (nodes[i] == kNoNode) return;
        const Node& node = tree.At(nodes[i]);
        if (!node.found) return;
        canonical[i] = node.longName + (trailing[i] ? "\\" : "");
        ToCanonicalForm(canonical[i]);
        resolved[i] = 1;
    });
    ParallelFor(alone.size(), threads,
                [&](size_t i) { resolved[alone[i]] = NormalizePath(canonical[alone[i]], inputs[alone[i]]) ? 1 : 0; });
}
