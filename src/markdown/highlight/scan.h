// Shared pieces of the highlighter's scanners: class names, word sets and small character tests.
// Every scanner walks its text once from left to right; a construct that does not close runs to
// the end of its line (or of the code) and is consumed whole, so no input costs more than a
// constant number of passes over it.
#pragma once

#include "markdown/highlight/highlight.h"

#include <QStringView>

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quenda::markdown::hl {

// The class names the scanners hand out (highlight.js-style names).
enum class Sc {
    keyword,
    builtIn,
    type,
    literal,
    number,
    string,
    regexp,
    subst,
    comment,
    meta,
    metaString,
    titleFunction,
    titleClass,
    variable,
    variableLanguage,
    symbol,
    attr,
    attribute,
    tag,
    name,
    selectorTag,
    selectorClass,
    selectorId,
    selectorPseudo,
    selectorAttr,
    bullet,
    section,
    quote,
    code,
    emphasis,
    strong,
    link,
    addition,
    deletion,
};

const QString& scopeName(Sc sc);

using Nodes = std::vector<HighlightNode>;

// Adds a node for [start, end) unless it is empty.
inline void mark(Nodes& out, Sc sc, int start, int end) {
    if (end > start)
        out.push_back(HighlightNode{scopeName(sc), start, end - start, {}});
}

// Words looked up straight from the code, without copying them.
class WordSet {
public:
    WordSet() = default;
    // `words` separated by spaces; with `foldCase` lookups ignore ASCII case.
    explicit WordSet(const char* words, bool foldCase = false) : WordSet({words}, foldCase) {}
    // Several lists joined.
    WordSet(std::initializer_list<const char*> lists, bool foldCase = false);
    bool contains(QStringView word) const;

private:
    void addWords(const char* words);

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view v) const { return std::hash<std::u16string_view>{}(v); }
    };
    std::unordered_set<std::u16string, Hash, std::equal_to<>> _words;
    bool _foldCase = false;
};

inline bool isAsciiLetter(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isDigit(char16_t c) {
    return c >= '0' && c <= '9';
}
inline bool isIdentStart(char16_t c) {
    return isAsciiLetter(c) || c == '_' || (c > 127 && QChar(c).isLetter());
}
inline bool isIdentPart(char16_t c) {
    return isIdentStart(c) || isDigit(c) || (c > 127 && QChar(c).isLetterOrNumber());
}
inline bool isBlank(char16_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// The end of the line holding `i` (the offset of its "\n", or `to`).
inline int lineEnd(const char16_t* s, int i, int to) {
    while (i < to && s[i] != '\n')
        ++i;
    return i;
}

inline bool startsWith(const char16_t* s, int i, int to, std::u16string_view what) {
    if (to - i < int(what.size()))
        return false;
    for (size_t k = 0; k < what.size(); ++k)
        if (s[i + int(k)] != what[k])
            return false;
    return true;
}

// The first offset of `what` in [from, to), or -1.
int find(const char16_t* s, int from, int to, std::u16string_view what);

// A number from `i`: digits, letters (hex, suffixes, exponents), "_", a "." followed by a digit,
// and a sign right after an exponent letter. Returns its end.
int scanNumber(const char16_t* s, int i, int to);

// A quoted string from `i` (at its opening quote run `quote`, one or three characters long) to
// past its closing quote; a backslash escapes the next character when `backslash` is set. A
// one-line string ends at the end of its line when it does not close.
int scanQuoted(const char16_t* s, int i, int to, std::u16string_view quote, bool multiline,
               bool backslash = true, bool doubledEscapes = false);

// The scanners of the languages that are not C-like. Each covers [from, to) of the code.
void scanBash(const char16_t* s, int from, int to, Nodes& out);
void scanHtml(const char16_t* s, int from, int to, Nodes& out, int depth);
void scanCss(const char16_t* s, int from, int to, Nodes& out, bool lineComments);
void scanJson(const char16_t* s, int from, int to, Nodes& out);
void scanYaml(const char16_t* s, int from, int to, Nodes& out);
void scanDiff(const char16_t* s, int from, int to, Nodes& out);
void scanMarkdown(const char16_t* s, int from, int to, Nodes& out, int depth);

// C-like languages (keyword tables in code_grammars.cpp): false when `language` is none of them.
bool scanCodeLanguage(const QString& canonical, const char16_t* s, int from, int to, Nodes& out);

// Nested code (a script inside HTML, a fenced block inside Markdown): highlighted with the
// language's scanner when known. `depth` bounds the nesting.
void scanNested(const QString& language, const char16_t* s, int from, int to, Nodes& out, int depth);

// The canonical name of a fence's language word ("js" -> "javascript"), or empty when unknown.
QString canonicalLanguage(QStringView word);

} // namespace quenda::markdown::hl
