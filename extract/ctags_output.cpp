#include "extract/ctags_output.h"

#include <cstdlib>
#include <string>

#include "text/text_file.h"

namespace {

// What ctags prints for a file it cannot open, after its program name and the word
// Warning: for a name that does not lead to a file (a device's name), and for a file
// that another program holds without sharing.
//   ctags.exe: Warning: cannot open input file "Z:\src\aux.c" : No such file or directory
//   ctags.exe: Warning: cannot open "Z:\src\held.c" : Permission denied
const std::string_view kNotReadMessages[] = {"cannot open input file \"", "cannot open \""};

// ctags output in the extended format, one tag per line, fields cut at TAB:
//   name TAB file TAB line;" TAB kind [TAB extension-field ...]
//   main	src\main.c	12;"	f	class:App	access:public
//   LIMIT	src\main.c	3;"	d
// The file field matters only where one run covers several files. A line whose line
// field does not end in the marker ;" (a pseudo-tag, a message, the old format) gets
// no kind and is dropped. Nothing is copied but the extension, whose fields are
// joined with blanks into a buffer that serves every line.
class CtagsLineParser {
public:
    void Start() {
        next_ = Next::Name;
        tag_ = TagView();
        extension_.clear();
    }

    void Take(std::string_view field) {
        switch (next_) {
            case Next::Name:
                tag_.name = field;
                next_ = Next::File;
                break;
            case Next::File:
                tag_.file = field;
                next_ = Next::Line;
                break;
            case Next::Line:
                tag_.line = LineNumber(field);
                next_ = EndsWithMarker(field) ? Next::Kind : Next::Extra;
                break;
            case Next::Kind:
                if (!field.empty()) tag_.kind = field[0];
                next_ = Next::Extension;
                break;
            case Next::Extension:
                extension_.assign(field);
                next_ = Next::Extra;
                break;
            case Next::Extra:
                extension_.append(" ").append(field);
                break;
        }
    }

    // The tag, when the line had the tag shape; null otherwise. A CR LF line end leaves
    // its CR on the last field; only the extension keeps fields whole, so only it loses it.
    const TagView* Finish() {
        if (tag_.kind == 0) return nullptr;
        if (!extension_.empty() && extension_.back() == '\r') extension_.pop_back();
        tag_.extension = extension_;
        return &tag_;
    }

private:
    enum class Next { Name, File, Line, Kind, Extension, Extra };

    static bool EndsWithMarker(std::string_view field) {
        return field.size() >= 3 && field.substr(field.size() - 2) == ";\"";
    }

    // As atol reads the field; a line number field is short, and a long one is copied.
    static int32_t LineNumber(std::string_view field) {
        char digits[32];
        if (field.size() >= sizeof digits) return static_cast<int32_t>(std::atol(std::string(field).c_str()));
        field.copy(digits, field.size());
        digits[field.size()] = '\0';
        return static_cast<int32_t>(std::atol(digits));
    }

    Next next_ = Next::Name;
    TagView tag_;
    std::string extension_;
};

// The file a message about a file ctags could not open names, between the quotes.
bool NotReadFile(std::string_view line, std::string_view& file) {
    for (const std::string_view message : kNotReadMessages) {
        const size_t start = line.find(message);
        if (start == std::string_view::npos) continue;
        const std::string_view rest = line.substr(start + message.size());
        const size_t end = rest.rfind('"');
        if (end == std::string_view::npos) return false;
        file = rest.substr(0, end);
        return true;
    }
    return false;
}

// Hands each line on to the handler as what it is.
class LineReader {
public:
    explicit LineReader(CtagsOutputHandler& handler) : handler_(handler) {}

    void operator()(std::string_view line) {
        parser_.Start();
        SplitText(line, '\t', [this](std::string_view field) { parser_.Take(field); });
        std::string_view file;
        if (const TagView* tag = parser_.Finish()) {
            handler_.Tag(*tag);
        } else if (NotReadFile(line, file)) {
            handler_.NotRead(file);
        }
    }

private:
    CtagsOutputHandler& handler_;
    CtagsLineParser parser_;
};

}  // namespace

// A line that two pieces share is joined first.
bool ReadCtagsOutput(win::TemporaryFile& output, CtagsOutputHandler& handler) {
    LineReader reader(handler);
    std::string partial;  // the start of a line that goes on in the next piece
    const bool read = output.ReadFromStart([&reader, &partial](std::string_view rest) {
        for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
            if (partial.empty()) {
                reader(rest.substr(0, end));
            } else {
                reader(std::string_view(partial.append(rest.substr(0, end))));
                partial.clear();
            }
        }
        partial.append(rest);
    });
    if (!read) return false;
    if (!partial.empty()) reader(std::string_view(partial));
    return true;
}

void ReadCtagsOutput(const char* begin, const char* end, CtagsOutputHandler& handler) {
    LineReader reader(handler);
    SplitText(std::string_view(begin, end - begin), '\n', [&reader](std::string_view line) { reader(line); });
}

void TagListOutput::Tag(const TagView& tag) {
    TagData data;
    data.name.assign(tag.name);
    data.line = tag.line;
    data.kind = tag.kind;
    data.extension.assign(tag.extension);
    tags_.push_back(std::move(data));
}

void ParseCtagsOutput(TagList& tags, const char* begin, const char* end) {
    TagListOutput list(tags);
    ReadCtagsOutput(begin, end, list);
}
