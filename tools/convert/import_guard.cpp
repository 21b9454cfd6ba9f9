// Pre-checks on a model's bytes, in one pass each and without recursion: XML elements,
// FBX braces and records and JSON brackets are counted as they open and close, and the
// links between nodes (COLLADA's nesting and instance_node, FBX's object links, glTF's
// "children") are followed as a graph, so that a chain made by links alone counts too.
#include "tools/convert/import_guard.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formats/file_read.h"

namespace {

// The framing around a node chain: the elements of a COLLADA file above its first node,
// the sections of an FBX file above its objects.
constexpr std::size_t FRAME_LEVELS = 32;

constexpr std::size_t CYCLE = static_cast<std::size_t>(-1);

bool StartsWith(const std::uint8_t* bytes, std::size_t size, const char* text) {
    const std::size_t length = std::strlen(text);
    return size >= length && std::memcmp(bytes, text, length) == 0;
}

std::size_t SkipPast(const std::uint8_t* bytes, std::size_t size, std::size_t at, const char* end) {
    const std::size_t length = std::strlen(end);
    while (at + length <= size) {
        if (std::memcmp(bytes + at, end, length) == 0) {
            return at + length;
        }
        ++at;
    }
    return size;
}

// Nodes by their names in the file, and the children of each as the file links them.
struct NodeGraph {
    std::unordered_map<std::string, std::size_t> index;
    std::vector<std::vector<std::size_t>> children;
    std::size_t Node(const std::string& name) {
        const auto found = index.emplace(name, children.size());
        if (found.second) {
            children.emplace_back();
        }
        return found.first->second;
    }
    std::size_t Anonymous() {
        children.emplace_back();
        return children.size() - 1;
    }
    void Link(std::size_t parent, std::size_t child) {
        children[parent].push_back(child);
    }
};

// The longest chain of nodes through the children lists, or CYCLE when a node is its own
// ancestor.
std::size_t ChainDepth(const std::vector<std::vector<std::size_t>>& children) {
    const std::size_t count = children.size();
    enum : std::uint8_t { UNSEEN, ON_PATH, DONE };
    std::vector<std::uint8_t> state(count, UNSEEN);
    std::vector<std::size_t> depth(count, 1); // of the chain from the node down
    std::size_t deepest = 0;
    std::vector<std::pair<std::size_t, std::size_t>> path; // node, its next child
    for (std::size_t start = 0; start < count; ++start) {
        if (state[start] != UNSEEN) {
            continue;
        }
        path.emplace_back(start, 0);
        state[start] = ON_PATH;
        while (!path.empty()) {
            const std::size_t node = path.back().first;
            std::size_t& next = path.back().second;
            if (next < children[node].size()) {
                const std::size_t child = children[node][next++];
                if (child >= count) {
                    continue; // a child that is not there: the reader says so
                }
                if (state[child] == ON_PATH) {
                    return CYCLE;
                }
                if (state[child] == UNSEEN) {
                    state[child] = ON_PATH;
                    path.emplace_back(child, 0);
                } else {
                    depth[node] = std::max(depth[node], depth[child] + 1);
                }
                continue;
            }
            state[node] = DONE;
            deepest = std::max(deepest, depth[node]);
            path.pop_back();
            if (!path.empty()) {
                const std::size_t parent = path.back().first;
                depth[parent] = std::max(depth[parent], depth[node] + 1);
            }
        }
    }
    return deepest;
}

// How deep a file nests: its syntax (elements, braces, records), and its chain of nodes.
struct Nesting {
    std::size_t syntax = 0;
    std::size_t chain = 0; // CYCLE for a node that is its own ancestor
};

// The value of attribute name in the start tag tag, "" when it has none.
std::string Attribute(const std::string& tag, const char* name) {
    const std::string key = std::string(" ") + name + "=";
    std::size_t at = 0;
    while ((at = tag.find(key, at)) != std::string::npos) {
        const std::size_t open = at + key.size();
        if (open < tag.size() && (tag[open] == '"' || tag[open] == '\'')) {
            const std::size_t close = tag.find(tag[open], open + 1);
            if (close != std::string::npos) {
                return tag.substr(open + 1, close - open - 1);
            }
        }
        at = open;
    }
    return "";
}

// XML: the nesting of its elements; and COLLADA's nodes, nested as elements or brought
// in by <instance_node url="#id">.
Nesting ScanXml(const std::uint8_t* bytes, std::size_t size) {
    Nesting nesting;
    NodeGraph graph;
    struct Open {
        bool node;
        std::size_t index; // in the graph, of a node
    };
    std::vector<Open> open;
    std::vector<std::pair<std::size_t, std::string>> instances; // node, the id it brings in
    const auto enclosingNode = [&]() -> const Open* {
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if (it->node) {
                return &*it;
            }
        }
        return nullptr;
    };
    std::size_t at = 0;
    while (at < size) {
        if (bytes[at] != '<') {
            ++at;
            continue;
        }
        const std::uint8_t* rest = bytes + at;
        const std::size_t left = size - at;
        if (StartsWith(rest, left, "<!--")) {
            at = SkipPast(bytes, size, at + 4, "-->");
        } else if (StartsWith(rest, left, "<![CDATA[")) {
            at = SkipPast(bytes, size, at + 9, "]]>");
        } else if (StartsWith(rest, left, "<?")) {
            at = SkipPast(bytes, size, at + 2, "?>");
        } else if (StartsWith(rest, left, "<!")) {
            at = SkipPast(bytes, size, at + 2, ">");
        } else if (StartsWith(rest, left, "</")) {
            if (!open.empty()) {
                open.pop_back();
            }
            at = SkipPast(bytes, size, at + 2, ">");
        } else {
            // A start tag, to its '>' outside quoted attribute values.
            std::uint8_t quote = 0;
            std::size_t end = at + 1;
            for (; end < size; ++end) {
                const std::uint8_t c = bytes[end];
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            const bool closed = end < size && bytes[end - 1] == '/';
            std::size_t nameEnd = at + 1;
            while (nameEnd < end && std::strchr(" \t\r\n/>", bytes[nameEnd]) == nullptr) {
                ++nameEnd;
            }
            const std::string name(bytes + at + 1, bytes + nameEnd);
            Open element{false, 0};
            if (name == "node" || name == "instance_node") {
                const std::string tag(bytes + at, bytes + std::min(end, at + 4096));
                const Open* parent = enclosingNode();
                if (name == "node") {
                    const std::string id = Attribute(tag, "id");
                    element = Open{true, id.empty() ? graph.Anonymous() : graph.Node("#" + id)};
                    if (parent != nullptr) {
                        graph.Link(parent->index, element.index);
                    }
                } else if (parent != nullptr) {
                    instances.emplace_back(parent->index, Attribute(tag, "url"));
                }
            }
            if (!closed) {
                open.push_back(element);
                nesting.syntax = std::max(nesting.syntax, open.size());
            }
            at = end + 1;
        }
    }
    for (const auto& [parent, url] : instances) {
        const auto found = graph.index.find(url);
        if (found != graph.index.end()) {
            graph.Link(parent, found->second);
        }
    }
    nesting.chain = ChainDepth(graph.children);
    return nesting;
}

// An FBX object link, "OO" (an object in an object), from child to parent.
void LinkObjects(NodeGraph& graph, const std::string& kind, const std::string& child,
                 const std::string& parent) {
    if (kind == "OO") {
        graph.Link(graph.Node(parent), graph.Node(child));
    }
}

// ASCII FBX: the nesting of its braces, outside its strings and comments, and its node
// chain through the lines C: "OO",child,parent (Connect: "OO", "child", "parent" in the
// older files).
Nesting ScanFbxText(const std::uint8_t* bytes, std::size_t size) {
    Nesting nesting;
    NodeGraph graph;
    std::size_t depth = 0;
    bool lineStart = true;
    for (std::size_t at = 0; at < size; ++at) {
        const std::uint8_t c = bytes[at];
        if (c == '\n') {
            lineStart = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            continue;
        }
        if (lineStart && (StartsWith(bytes + at, size - at, "C:") ||
                          StartsWith(bytes + at, size - at, "Connect:"))) {
            // Its values, to the line's end: quoted or bare, between commas.
            std::size_t end = at;
            while (end < size && bytes[end] != '\n') {
                ++end;
            }
            std::vector<std::string> values;
            std::string value;
            bool quoted = false;
            for (std::size_t i = at + (bytes[at + 1] == ':' ? 2 : 8); i < end; ++i) {
                const char v = static_cast<char>(bytes[i]);
                if (v == '"') {
                    quoted = !quoted;
                } else if (v == ',' && !quoted) {
                    values.push_back(value);
                    value.clear();
                } else if (quoted || (v != ' ' && v != '\t' && v != '\r')) {
                    value += v;
                }
            }
            values.push_back(value);
            if (values.size() >= 3) {
                LinkObjects(graph, values[0], values[1], values[2]);
            }
            at = end - 1;
            continue;
        }
        lineStart = false;
        if (c == ';') {
            while (at + 1 < size && bytes[at + 1] != '\n') {
                ++at;
            }
        } else if (c == '"') {
            ++at;
            while (at < size && bytes[at] != '"' && bytes[at] != '\n') {
                ++at;
            }
        } else if (c == '{') {
            nesting.syntax = std::max(nesting.syntax, ++depth);
        } else if (c == '}') {
            depth = depth > 0 ? depth - 1 : 0;
        }
    }
    nesting.chain = ChainDepth(graph.children);
    return nesting;
}

std::uint64_t Little(const std::uint8_t* p, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes; i-- > 0;) {
        value = value << 8 | p[i];
    }
    return value;
}

// The properties of a binary FBX record "C": a string and two 64-bit numbers, as text.
std::vector<std::string> LinkProperties(const std::uint8_t* at, const std::uint8_t* end) {
    std::vector<std::string> values;
    while (at < end && values.size() < 3) {
        const std::uint8_t type = *at++;
        if (type == 'S' && end - at >= 4) {
            const std::uint64_t length = Little(at, 4);
            at += 4;
            if (length > static_cast<std::uint64_t>(end - at)) {
                break;
            }
            values.emplace_back(at, at + length);
            at += length;
        } else if (type == 'L' && end - at >= 8) {
            values.push_back(std::to_string(Little(at, 8)));
            at += 8;
        } else {
            break;
        }
    }
    return values;
}

// Binary FBX: the nesting of its records (each says where it ends, and a list of records
// nested in one ends with an empty record), and its node chain through its "C" records.
Nesting ScanFbxBinary(const std::uint8_t* bytes, std::size_t size) {
    Nesting nesting;
    constexpr std::size_t START = 27; // its words, two bytes and the version
    if (size < START) {
        return nesting;
    }
    NodeGraph graph;
    const bool wide = Little(bytes + 23, 4) >= 7500; // 64-bit offsets from version 7.5
    const std::size_t field = wide ? 8 : 4, header = 3 * field + 1;
    std::vector<std::uint64_t> ends; // of the records that the scan is inside
    std::uint64_t at = START;
    while (at + header <= size) {
        if (!ends.empty() && at >= ends.back()) {
            at = ends.back();
            ends.pop_back();
            continue;
        }
        const std::uint8_t* record = bytes + at;
        const std::uint64_t end = Little(record, field);
        const std::uint64_t properties = Little(record + 2 * field, field);
        const std::uint64_t nameLength = record[3 * field];
        if (end == 0) { // the empty record that closes a list
            if (ends.empty()) {
                break;
            }
            at = ends.back();
            ends.pop_back();
            continue;
        }
        const std::uint64_t nested = at + header + nameLength + properties;
        if (end <= at || end > size || nested > end) {
            break; // damaged: the reader says so
        }
        if (nameLength == 1 && record[header] == 'C') {
            const std::uint8_t* first = record + header + 1;
            const std::vector<std::string> values = LinkProperties(first, first + properties);
            if (values.size() == 3) {
                LinkObjects(graph, values[0], values[1], values[2]);
            }
        }
        if (nested + header <= end) {
            ends.push_back(end);
            nesting.syntax = std::max(nesting.syntax, ends.size());
            at = nested;
        } else {
            at = end;
        }
    }
    nesting.chain = ChainDepth(graph.children);
    return nesting;
}

// glTF's JSON: the nesting of its brackets, and its node chain through each node's
// "children". Not a validating parser: the reader judges the rest.
Nesting ScanJson(const std::uint8_t* bytes, std::size_t size) {
    Nesting nesting;
    std::vector<std::vector<std::size_t>> children; // by node
    // Each open container: whether it is an object, and the key it stands at in its
    // parent ("" in an array).
    struct Open {
        bool object;
        std::string key;
    };
    std::vector<Open> open;
    std::string lastString;
    bool stringIsKey = false;
    std::string key; // the key that the next value stands at
    const auto inNodes = [&](std::size_t depth) {
        // [top object] "nodes": [ {node} ...
        return open.size() >= depth && open[0].object && !open[1].object && open[1].key == "nodes";
    };
    for (std::size_t at = 0; at < size; ++at) {
        const std::uint8_t c = bytes[at];
        if (c == '"') {
            std::string text;
            for (++at; at < size && bytes[at] != '"'; ++at) {
                if (bytes[at] == '\\' && at + 1 < size) {
                    ++at;
                }
                if (text.size() < 16) {
                    text += static_cast<char>(bytes[at]);
                }
            }
            lastString = text;
            stringIsKey = !open.empty() && open.back().object;
        } else if (c == ':') {
            if (stringIsKey) {
                key = lastString;
            }
            stringIsKey = false;
        } else if (c == '{' || c == '[') {
            const bool inArray = !open.empty() && !open.back().object;
            open.push_back(Open{c == '{', inArray ? std::string() : key});
            if (open.size() == 3 && inNodes(3) && c == '{') {
                children.emplace_back();
            }
            nesting.syntax = std::max(nesting.syntax, open.size());
            key.clear();
        } else if (c == '}' || c == ']') {
            if (!open.empty()) {
                open.pop_back();
            }
            key.clear();
        } else if (c == ',') {
            stringIsKey = false;
        } else if (c >= '0' && c <= '9' && open.size() == 4 && inNodes(4) && open[2].object &&
                   !open[3].object && open[3].key == "children" && !children.empty()) {
            std::size_t value = 0;
            while (at < size && bytes[at] >= '0' && bytes[at] <= '9') {
                value = std::min<std::size_t>(value * 10 + (bytes[at] - '0'), 1u << 30);
                ++at;
            }
            --at;
            children.back().push_back(value);
        }
    }
    nesting.chain = ChainDepth(children);
    return nesting;
}

// A PLY header's property lines name their types from PLY's own list, and it ends with
// end_header: the reader loops without end on a list property of a type it does not
// know, and on a header that does not end.
bool CheckPlyHeader(const std::uint8_t* bytes, std::size_t size, std::string& reason) {
    static const char* const TYPES[] = {"char",  "uchar",  "short",   "ushort", "int",   "uint",
                                        "float", "double", "int8",    "uint8",  "int16", "uint16",
                                        "int32", "uint32", "float32", "float64"};
    const auto known = [](const std::string& word) {
        for (const char* type : TYPES) {
            if (word == type) {
                return true;
            }
        }
        return false;
    };
    std::size_t at = 0;
    while (at < size) {
        std::size_t end = at;
        while (end < size && bytes[end] != '\n') {
            ++end;
        }
        std::vector<std::string> words;
        std::string word;
        for (std::size_t i = at; i <= end; ++i) {
            const char c = i < end ? static_cast<char>(bytes[i]) : ' ';
            if (c == ' ' || c == '\t' || c == '\r') {
                if (!word.empty()) {
                    words.push_back(word);
                    word.clear();
                }
            } else {
                word += c;
            }
        }
        if (!words.empty() && words[0] == "end_header") {
            return true;
        }
        if (!words.empty() && words[0] == "property") {
            const bool list = words.size() > 1 && words[1] == "list";
            const bool typed = list ? words.size() >= 5 && known(words[2]) && known(words[3])
                                    : words.size() >= 3 && known(words[1]);
            if (!typed) {
                reason = "cannot be read as a model: its PLY header has a property of no PLY "
                         "type (\"" +
                         std::string(bytes + at, bytes + std::min(end, at + 80)) + "\")";
                return false;
            }
        }
        at = end + 1;
    }
    // Nor does the reader stop where the header never ends.
    reason = "cannot be read as a model: its PLY header has no end_header line in its first " +
             std::to_string(size) + " bytes";
    return false;
}

bool Judge(const Nesting& nesting, std::size_t syntaxLimit, std::string& reason) {
    if (nesting.chain == CYCLE) {
        reason = "a node is among its own children";
        return false;
    }
    if (nesting.chain > MAX_NODE_DEPTH || nesting.syntax > syntaxLimit) {
        reason = TooDeepWords();
        return false;
    }
    return true;
}

bool CheckGlb(const std::uint8_t* bytes, std::size_t size, std::string& reason) {
    if (size < 20) {
        reason = "a GLB of " + std::to_string(size) + " bytes, too short for its header";
        return false;
    }
    // The chunks in turn, each claim checked against what is left of the file.
    std::size_t at = 12;
    bool first = true;
    while (at + 8 <= size) {
        const std::uint64_t length = Little(bytes + at, 4);
        const std::uint64_t left = size - at - 8;
        if (length > left) {
            reason = std::string("cannot be read as a model: its ") + (first ? "JSON" : "binary") +
                     " chunk claims " + std::to_string(length) + " bytes, but the file holds " +
                     std::to_string(left) + " after its header";
            return false;
        }
        if (first && !Judge(ScanJson(bytes + at + 8, static_cast<std::size_t>(length)),
                            MAX_NODE_DEPTH, reason)) {
            return false;
        }
        first = false;
        at += 8 + static_cast<std::size_t>((length + 3) & ~std::uint64_t{3});
    }
    return true;
}

} // namespace

std::string TooDeepWords() {
    return "its nodes nest deeper than " + std::to_string(MAX_NODE_DEPTH) +
           " levels, the most the tool reads";
}

bool CheckModelBytes(const std::uint8_t* bytes, std::size_t size, const std::string& extension,
                     std::string& reason) {
    std::size_t start = 0;
    if (StartsWith(bytes, size, "\xEF\xBB\xBF")) {
        start = 3;
    }
    while (start < size && (bytes[start] == ' ' || bytes[start] == '\t' || bytes[start] == '\r' ||
                            bytes[start] == '\n')) {
        ++start;
    }
    if (StartsWith(bytes, size, "glTF")) {
        return CheckGlb(bytes, size, reason);
    }
    if (StartsWith(bytes, size, "ply")) {
        return CheckPlyHeader(bytes, size, reason);
    }
    const std::uint8_t first = start < size ? bytes[start] : 0;
    if (StartsWith(bytes, size, "Kaydara FBX Binary")) {
        return Judge(ScanFbxBinary(bytes, size), MAX_NODE_DEPTH + FRAME_LEVELS, reason);
    }
    if (first == '{') {
        return Judge(ScanJson(bytes, size), MAX_NODE_DEPTH, reason);
    }
    if (first == '<') {
        return Judge(ScanXml(bytes, size), MAX_NODE_DEPTH + FRAME_LEVELS, reason);
    }
    if (extension == ".fbx" || first == ';') {
        return Judge(ScanFbxText(bytes, size), MAX_NODE_DEPTH + FRAME_LEVELS, reason);
    }
    return true;
}

bool CheckModelNesting(const std::string& path, std::string& reason) {
    std::string extension;
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && path.find_first_of("/\\", dot) == std::string::npos) {
        for (char c : path.substr(dot)) {
            extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    OpenedFile file{};
    if (!OpenFileForReading(path, file)) {
        return true;
    }
    // The start says whether the format nests; only then is the whole read.
    std::uint8_t head[64];
    const std::int64_t got = ReadFileAt(file, 0, head, sizeof head);
    bool nests = false;
    if (got > 0) {
        std::size_t start = 0;
        const std::size_t count = static_cast<std::size_t>(got);
        while (start < count && head[start] != 0 &&
               std::strchr(" \t\r\n\xEF\xBB\xBF", head[start]) != nullptr) {
            ++start;
        }
        nests = StartsWith(head, count, "glTF") || StartsWith(head, count, "Kaydara") ||
                extension == ".fbx" ||
                (start < count && head[start] != 0 && std::strchr("{<;", head[start]) != nullptr);
    }
    // A PLY file's header is at its start, within the first 64 kB.
    const bool ply = got > 0 && StartsWith(head, static_cast<std::size_t>(got), "ply");
    if ((!nests && !ply) || file.size > (std::uint64_t{1} << 31)) {
        CloseFile(file);
        return true;
    }
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(ply ? std::min<std::uint64_t>(file.size, 64 * 1024) : file.size));
    std::size_t have = 0;
    while (have < bytes.size()) {
        const std::int64_t read = ReadFileAt(file, have, bytes.data() + have, bytes.size() - have);
        if (read <= 0) {
            break;
        }
        have += static_cast<std::size_t>(read);
    }
    CloseFile(file);
    return CheckModelBytes(bytes.data(), have, extension, reason);
}

std::size_t NodeTreeDepth(const aiNode* root, std::size_t limit) {
    if (root == nullptr) {
        return 0;
    }
    std::size_t deepest = 0;
    std::vector<std::pair<const aiNode*, std::size_t>> stack{{root, 1}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        if (depth > limit) {
            return limit + 1;
        }
        for (unsigned i = 0; i < node->mNumChildren; ++i) {
            if (node->mChildren[i] != nullptr) {
                stack.emplace_back(node->mChildren[i], depth + 1);
            }
        }
    }
    return deepest;
}
