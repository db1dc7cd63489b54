// HTML/XML, CSS, JSON, YAML, diff and Markdown.
#include "markdown/highlight/scan.h"

namespace quenda::markdown::hl {
namespace {

// Characters allowed after the first in tag and attribute names; "-", ":" and "." admit names such
// as data-id or xml:lang.
bool isNameChar(char16_t c) {
    return isIdentPart(c) || c == '-' || c == ':' || c == '.';
}

// Returns the first index at or after i that is neither blank nor a newline, or `to`. Because it
// crosses line breaks, a JSON key whose ":" sits on the next line is still recognised.
int skipBlanks(const char16_t* s, int i, int to) {
    while (i < to && (isBlank(s[i]) || s[i] == '\n'))
        ++i;
    return i;
}

// One tag from `i` (at "<"); returns its end. Sets `name` to the tag's name.
int htmlTag(const char16_t* s, int i, int to, Nodes& out, QStringView& name, bool& closing) {
    // The whole tag becomes one node covering "<" through ">". Its name, attributes and quoted
    // values are children positioned in the same text, and the length is filled in once the end is
    // known.
    HighlightNode node{scopeName(Sc::tag), i, 0, {}};
    int j = i + 1;
    // An end tag such as "</x" is reported through `closing`, so scanHtml does not treat </script>
    // as opening a script body.
    closing = j < to && s[j] == '/';
    if (closing)
        ++j;
    const int nameStart = j;
    while (j < to && isNameChar(s[j]))
        ++j;
    name = QStringView(s + nameStart, j - nameStart);
    mark(node.children, Sc::name, nameStart, j);
    // Inside the tag, quoted values become strings and name-like runs become attributes. The
    // characters "@", ":" and "#" also start an attribute, as in @click or :value. Everything
    // else, such as "=" or blanks, is stepped over.
    while (j < to && s[j] != '>') {
        const char16_t c = s[j];
        if (c == '"' || c == '\'') {
            const int end = scanQuoted(s, j, to, std::u16string(1, c), true, false);
            mark(node.children, Sc::string, j, end);
            j = end;
        } else if (isIdentStart(c) || c == '@' || c == ':' || c == '#') {
            int k = j + 1;
            while (k < to && (isNameChar(s[k]) || s[k] == '@'))
                ++k;
            mark(node.children, Sc::attr, j, k);
            j = k;
        } else if (c == '<') {
            break; // a tag left open: the next one starts here
        } else {
            ++j;
        }
    }
    // The end includes the ">" when it was found. A tag cut off by "<" or by `to` ends without it,
    // and scanHtml checks for this before reading script or style content.
    const int end = j < to && s[j] == '>' ? j + 1 : j;
    node.length = end - i;
    out.push_back(std::move(node));
    return end;
}

} // namespace

// Walks the text once, marking entities, comments, CDATA sections, declarations and tags, and
// skips any other character one at a time. The content of a complete opening script or style tag
// is cut out up to its closing tag and handed to scanNested as JavaScript or CSS, with depth
// passed through.
void scanHtml(const char16_t* s, int from, int to, Nodes& out, int depth) {
    int i = from;
    while (i < to) {
        const char16_t c = s[i];
        if (c == '&') {
            int j = i + 1;
            // An entity is "&" plus up to eleven name or "#" characters and then a ";", e.g.
            // "&amp;" or "&#160;". Anything else, like a bare "& ", moves on by one character.
            while (j < to && j - i < 12 && (isIdentPart(s[j]) || s[j] == '#'))
                ++j;
            if (j < to && s[j] == ';' && j > i + 1) {
                mark(out, Sc::symbol, i, j + 1);
                i = j + 1;
                continue;
            }
            ++i;
            continue;
        }
        if (c != '<') {
            ++i;
            continue;
        }
        // A comment runs to its terminator, or to `to` when the terminator is missing, so an
        // unclosed "<!--" colours the rest of the block. The CDATA case below follows the same
        // rule.
        if (startsWith(s, i, to, u"<!--")) {
            const int close = find(s, i + 4, to, u"-->");
            const int end = close < 0 ? to : close + 3;
            mark(out, Sc::comment, i, end);
            i = end;
            continue;
        }
        if (startsWith(s, i, to, u"<![CDATA[")) {
            const int close = find(s, i + 9, to, u"]]>");
            const int end = close < 0 ? to : close + 3;
            mark(out, Sc::string, i, end);
            i = end;
            continue;
        }
        // Other "<!" and "<?" forms, such as doctypes and processing instructions, end at the next
        // ">" without regard to quotes.
        if (startsWith(s, i, to, u"<!") || startsWith(s, i, to, u"<?")) {
            int j = i + 2;
            while (j < to && s[j] != '>')
                ++j;
            const int end = std::min(to, j + 1);
            mark(out, Sc::meta, i, end);
            i = end;
            continue;
        }
        // A "<" starts a tag only before a name start or "/", so text like "a < b" stays plain.
        if (i + 1 < to && (isIdentStart(s[i + 1]) || s[i + 1] == '/')) {
            QStringView name;
            bool closing = false;
            const int end = htmlTag(s, i, to, out, name, closing);
            i = end;
            const bool script = name.compare(u"script", Qt::CaseInsensitive) == 0;
            const bool style = name.compare(u"style", Qt::CaseInsensitive) == 0;
            // Only a complete opening tag switches into embedded code. The search for "</script"
            // or "</style" ignores case, and when neither is found `close` reaches `to`, so the
            // rest of the block is read as that code.
            if (!closing && (script || style) && end > 0 && s[end - 1] == '>') {
                const std::u16string_view closeTag = script ? u"</script" : u"</style";
                int close = i;
                // Case-insensitive search for the closing tag.
                for (; close < to; ++close) {
                    if (s[close] == '<' && close + int(closeTag.size()) <= to &&
                        QStringView(s + close, qsizetype(closeTag.size()))
                                .compare(QStringView(closeTag.data(), qsizetype(closeTag.size())),
                                         Qt::CaseInsensitive) == 0)
                        break;
                }
                // Scanning resumes at the closing tag itself, which the next iteration marks as an
                // ordinary tag.
                scanNested(script ? QStringLiteral("javascript") : QStringLiteral("css"), s, i, close, out,
                           depth);
                i = close;
            }
            continue;
        }
        ++i;
    }
}

// Scans CSS with a small state: brace depth, whether a property value is being read, and
// selectorUntil. With lineComments set, // comments are accepted as well. Outside values, names
// become selectors, pseudo-classes and attribute selectors. Inside a block, a name followed by ":"
// and a value becomes a property, and inValue then holds until ";", "{" or "}".
void scanCss(const char16_t* s, int from, int to, Nodes& out, bool lineComments) {
    static const WordSet pseudoFunctions(
        "rgb rgba hsl hsla url calc var min max clamp linear-gradient "
        "radial-gradient translate translateX translateY rotate scale attr env "
        "repeat minmax cubic-bezier");
    int depth = 0;
    bool inValue = false;   // after "property:" inside a block
    int selectorUntil = -1; // a selector known to run to this "{" (no property check before it)
    int i = from;
    while (i < to) {
        const char16_t c = s[i];
        if (startsWith(s, i, to, u"/*")) {
            const int close = find(s, i + 2, to, u"*/");
            const int end = close < 0 ? to : close + 2;
            mark(out, Sc::comment, i, end);
            i = end;
            continue;
        }
        if (lineComments && startsWith(s, i, to, u"//") && (i == from || s[i - 1] != ':')) {
            const int end = lineEnd(s, i, to);
            mark(out, Sc::comment, i, end);
            i = end;
            continue;
        }
        if (c == '"' || c == '\'') {
            const int end = scanQuoted(s, i, to, std::u16string(1, c), false);
            mark(out, Sc::string, i, end);
            i = end;
            continue;
        }
        if (c == '{') {
            ++depth;
            inValue = false;
            ++i;
            continue;
        }
        if (c == '}') {
            // Depth is clamped at zero so a stray "}" cannot leave it negative and throw off the
            // blocks that follow.
            depth = std::max(0, depth - 1);
            inValue = false;
            ++i;
            continue;
        }
        if (c == ';') {
            inValue = false;
            ++i;
            continue;
        }
        if (c == '@' && i + 1 < to && isIdentStart(s[i + 1])) {
            int j = i + 1;
            while (j < to && (isIdentPart(s[j]) || s[j] == '-'))
                ++j;
            mark(out, Sc::keyword, i, j);
            i = j;
            continue;
        }
        if (c == '$' && i + 1 < to && isIdentStart(s[i + 1])) {
            int j = i + 1;
            while (j < to && (isIdentPart(s[j]) || s[j] == '-'))
                ++j;
            mark(out, Sc::variable, i, j);
            i = j;
            continue;
        }
        // A number can start with a digit anywhere, but a leading ".", "-" or "+" counts only
        // inside a value. Digits and dots are followed by a unit or "%", e.g. "-1.5em" or "50%".
        if (isDigit(c) || (inValue && ((c == '.' && i + 1 < to && isDigit(s[i + 1])) ||
                                       ((c == '-' || c == '+') && i + 1 < to && isDigit(s[i + 1]))))) {
            int j = i + 1;
            while (j < to && (isDigit(s[j]) || s[j] == '.'))
                ++j;
            while (j < to && (isAsciiLetter(s[j]) || s[j] == '%'))
                ++j;
            mark(out, Sc::number, i, j);
            i = j;
            continue;
        }
        if (inValue) {
            // In a value, "#" followed by name characters is a colour such as #fff and is marked
            // like a number.
            if (c == '#' && i + 1 < to && isIdentPart(s[i + 1])) {
                int j = i + 1;
                while (j < to && isIdentPart(s[j]))
                    ++j;
                mark(out, Sc::number, i, j);
                i = j;
                continue;
            }
            // A "!" and the letters after it, e.g. !important, form a keyword.
            if (c == '!') {
                int j = i + 1;
                while (j < to && isAsciiLetter(s[j]))
                    ++j;
                mark(out, Sc::keyword, i, j);
                i = j;
                continue;
            }
            if (isIdentStart(c) || c == '-') {
                int j = i + 1;
                while (j < to && (isIdentPart(s[j]) || s[j] == '-'))
                    ++j;
                // A word directly followed by "(" is a function name. For url( the argument up to
                // ")" on the same line is marked as one string, so a "//" inside the address is
                // never read as a comment.
                if (j < to && s[j] == '(') {
                    const QStringView word(s + i, j - i);
                    mark(out, Sc::builtIn, i, j);
                    if (word == u"url") {
                        // url(...) holds a bare address, "//" included.
                        int k = j + 1;
                        const int eol = lineEnd(s, k, to);
                        while (k < eol && s[k] != ')')
                            ++k;
                        mark(out, Sc::string, j + 1, k);
                        j = k;
                    }
                } else if (pseudoFunctions.contains(QStringView(s + i, j - i))) {
                    mark(out, Sc::builtIn, i, j);
                }
                i = j;
                continue;
            }
            ++i;
            continue;
        }
        // A selector, or a property name inside a block.
        if (depth > 0 && i > selectorUntil && (isIdentStart(c) || c == '-')) {
            int j = i + 1;
            while (j < to && (isIdentPart(s[j]) || s[j] == '-'))
                ++j;
            // k is the first non-blank character after the name, where a ":" is looked for.
            int k = j;
            while (k < to && isBlank(s[k]))
                ++k;
            // "name:" followed by a value (not "a:hover {") is a property.
            if (k < to && s[k] == ':') {
                int v = k + 1;
                while (v < to && s[v] != ';' && s[v] != '{' && s[v] != '}' && s[v] != '\n')
                    ++v;
                // After the colon the line is read up to ";", "{", "}" or a newline. If "{" comes
                // first, as in "a:hover {", the run is a selector, and selectorUntil stops this
                // check from being repeated for words before that "{", such as "hover". Otherwise,
                // as in "color: red;", the name is a property and scanning resumes after the ":"
                // in value mode.
                if (v >= to || s[v] != '{') {
                    mark(out, Sc::attribute, i, j);
                    inValue = true;
                    i = k + 1;
                    continue;
                }
                selectorUntil = v;
            }
        }
        // Outside properties and values, a word or "*" is a tag selector, and a name after "." or
        // "#" is a class or id selector.
        if (isIdentStart(c) || c == '*') {
            int j = i + 1;
            while (j < to && (isIdentPart(s[j]) || s[j] == '-'))
                ++j;
            mark(out, Sc::selectorTag, i, j);
            i = j;
            continue;
        }
        if ((c == '.' || c == '#') && i + 1 < to && (isIdentStart(s[i + 1]) || s[i + 1] == '-')) {
            int j = i + 1;
            while (j < to && (isIdentPart(s[j]) || s[j] == '-'))
                ++j;
            mark(out, c == '.' ? Sc::selectorClass : Sc::selectorId, i, j);
            i = j;
            continue;
        }
        // A ":" or "::" together with its name is a pseudo-class or pseudo-element.
        if (c == ':') {
            int j = i + 1;
            if (j < to && s[j] == ':')
                ++j;
            while (j < to && (isIdentPart(s[j]) || s[j] == '-'))
                ++j;
            mark(out, Sc::selectorPseudo, i, j);
            i = std::max(j, i + 1);
            continue;
        }
        // An attribute selector runs to its "]" but never past the end of the line.
        if (c == '[') {
            int j = i + 1;
            const int eol = lineEnd(s, i, to);
            while (j < eol && s[j] != ']')
                ++j;
            const int end = std::min(eol, j + 1);
            mark(out, Sc::selectorAttr, i, end);
            i = end;
            continue;
        }
        ++i;
    }
}

void scanJson(const char16_t* s, int from, int to, Nodes& out) {
    int i = from;
    while (i < to) {
        const char16_t c = s[i];
        if (c == '"' || c == '\'') {
            const int end = scanQuoted(s, i, to, std::u16string(1, c), false);
            const int next = skipBlanks(s, end, to);
            mark(out, next < to && s[next] == ':' ? Sc::attr : Sc::string, i, end);
            i = end;
            continue;
        }
        if (startsWith(s, i, to, u"//")) {
            const int end = lineEnd(s, i, to);
            mark(out, Sc::comment, i, end);
            i = end;
            continue;
        }
        if (startsWith(s, i, to, u"/*")) {
            const int close = find(s, i + 2, to, u"*/");
            const int end = close < 0 ? to : close + 2;
            mark(out, Sc::comment, i, end);
            i = end;
            continue;
        }
        // A "-" counts only before a digit. scanNumber starts after it, but the mark covers the
        // sign too.
        if (isDigit(c) || (c == '-' && i + 1 < to && isDigit(s[i + 1]))) {
            const int end = scanNumber(s, c == '-' ? i + 1 : i, to);
            mark(out, Sc::number, i, end);
            i = end;
            continue;
        }
        if (isAsciiLetter(c)) {
            int j = i + 1;
            while (j < to && isIdentPart(s[j]))
                ++j;
            const QStringView word(s + i, j - i);
            if (word == u"true" || word == u"false" || word == u"null")
                mark(out, Sc::literal, i, j);
            i = j;
            continue;
        }
        ++i;
    }
}

// Works line by line: an optional document marker, any number of "- " bullets, an optional key
// ending in ":", then the value. The value may hold comments, quoted strings, anchors, aliases,
// tags and plain scalars. Each line is scanned on its own, so the lines after "|" or ">" are read
// like any other line.
void scanYaml(const char16_t* s, int from, int to, Nodes& out) {
    static const WordSet literals(
        "true false yes no on off null True False Yes No On Off Null TRUE FALSE NULL ~");
    int line = from;
    while (line < to) {
        const int eol = lineEnd(s, line, to);
        int i = line;
        while (i < eol && isBlank(s[i]))
            ++i;
        // "---" and "..." are marked wherever they begin the line's text, and the rest of the line
        // is still scanned.
        if (startsWith(s, i, eol, u"---") || startsWith(s, i, eol, u"...")) {
            mark(out, Sc::meta, i, i + 3);
            i += 3;
        }
        // List bullets, then an optional "key:".
        while (i + 1 < eol && s[i] == '-' && isBlank(s[i + 1])) {
            mark(out, Sc::bullet, i, i + 1);
            i += 2;
            while (i < eol && isBlank(s[i]))
                ++i;
        }
        // A key is a quoted string, or a run up to ":" or a comment. It counts only when the ":"
        // ends the line or is followed by a blank, so "a:b" stays a value. For example, "  - name:
        // x" gives a bullet, the key "name" and the value "x".
        if (i < eol && s[i] != '#') {
            int k = i;
            if (s[k] == '"' || s[k] == '\'')
                k = scanQuoted(s, k, eol, std::u16string(1, s[k]), false);
            else
                while (k < eol && s[k] != ':' && s[k] != '#' &&
                       !(s[k] == ' ' && k + 1 < eol && s[k + 1] == '#'))
                    ++k;
            if (k < eol && s[k] == ':' && (k + 1 == eol || isBlank(s[k + 1]))) {
                mark(out, Sc::attr, i, k);
                i = k + 1;
            }
        }
        // The value.
        while (i < eol) {
            const char16_t c = s[i];
            if (isBlank(c)) {
                ++i;
                continue;
            }
            // A "#" starts a comment only at the start of the line or after a blank, so "a#b"
            // stays part of a scalar.
            if (c == '#' && (i == line || isBlank(s[i - 1]))) {
                mark(out, Sc::comment, i, eol);
                break;
            }
            if (c == '"' || c == '\'') {
                const int end = scanQuoted(s, i, eol, std::u16string(1, c), false, c == '"', c == '\'');
                mark(out, Sc::string, i, end);
                i = end;
                continue;
            }
            // Anchors ("&") and aliases ("*") are symbols and "!" tags are types, each running to
            // the next blank.
            if (c == '&' || c == '*' || c == '!') {
                int j = i + 1;
                while (j < eol && !isBlank(s[j]))
                    ++j;
                mark(out, c == '!' ? Sc::type : Sc::symbol, i, j);
                i = j;
                continue;
            }
            // A plain scalar up to a comment.
            int j = i;
            // A plain scalar runs to the end of the line, or to a blank followed by "#", and loses
            // trailing blanks. It is a number when it holds only digits and the characters . - + e
            // _ x and ends in a digit, e.g. 1_000 or 1e-5.
            while (j < eol && !(isBlank(s[j]) && j + 1 < eol && s[j + 1] == '#'))
                ++j;
            QStringView word = QStringView(s + i, j - i).trimmed();
            const int wordEnd = i + int(word.size());
            bool numeric = !word.isEmpty();
            for (QChar ch : word)
                if (!(ch.isDigit() || ch == u'.' || ch == u'-' || ch == u'+' || ch == u'e' || ch == u'_' ||
                      ch == u'x'))
                    numeric = false;
            // Marks stop at wordEnd, so trailing blanks are left out. The literal words include
            // yes, off and ~, and "|", ">", "|-" and ">-" are block-scalar headers marked as meta.
            if (numeric && isDigit(word.back().unicode()))
                mark(out, Sc::number, i, wordEnd);
            else if (literals.contains(word))
                mark(out, Sc::literal, i, wordEnd);
            else if (word == u"|" || word == u">" || word == u"|-" || word == u">-")
                mark(out, Sc::meta, i, wordEnd);
            i = j;
        }
        line = eol + 1;
    }
}

// Colours whole lines by how they begin. File header prefixes are tested before a single "+" or
// "-", so "+++ b/file" and "--- a/file" count as headers, not changes. A ">" or "<" is treated
// like "+" or "-", and "!" lines are marked as additions.
void scanDiff(const char16_t* s, int from, int to, Nodes& out) {
    int line = from;
    while (line < to) {
        const int eol = lineEnd(s, line, to);
        const QStringView text(s + line, eol - line);
        if (text.startsWith(u"@@"))
            mark(out, Sc::meta, line, eol);
        else if (text.startsWith(u"+++") || text.startsWith(u"---") || text.startsWith(u"diff ") ||
                 text.startsWith(u"index ") || text.startsWith(u"***") || text.startsWith(u"Index: ") ||
                 text.startsWith(u"new file") || text.startsWith(u"deleted file"))
            mark(out, Sc::comment, line, eol);
        else if (text.startsWith(u'+') || text.startsWith(u'>'))
            mark(out, Sc::addition, line, eol);
        else if (text.startsWith(u'-') || text.startsWith(u'<'))
            mark(out, Sc::deletion, line, eol);
        else if (text.startsWith(u'!'))
            mark(out, Sc::addition, line, eol);
        line = eol + 1;
    }
}

namespace {

// Inline Markdown within one line: `code`, **strong**, *emphasis*, _emphasis_, [text](url).
// `failed` remembers, per delimiter, the offset past which it has no closing partner on this
// line, so a line full of openers is still scanned once.
void markdownInline(const char16_t* s, int i, int eol, Nodes& out) {
    // Each of these starts at -1 and is set to the position of the first opener of its kind that
    // found no partner on the line. After that, later openers of that kind are stepped over
    // without another search to eol, so a line of many unmatched openers does not cost one search
    // per opener.
    int noCloseTick = -1, noCloseStar2 = -1, noCloseStar = -1, noCloseUnder = -1, noCloseParen = -1,
        noCloseBracket = -1;
    while (i < eol) {
        const char16_t c = s[i];
        // A backslash skips itself and the escaped character, so \* is never an opener.
        if (c == '\\') {
            i += 2;
            continue;
        }
        // A run of n backticks is closed only by the next identical run; e.g. ``a`b`` is one code
        // span.
        if (c == '`' && noCloseTick < 0) {
            int n = 1;
            while (i + n < eol && s[i + n] == '`')
                ++n;
            const std::u16string ticks(size_t(n), u'`');
            const int close = find(s, i + n, eol, ticks);
            if (close < 0) {
                noCloseTick = i;
                i += n;
                continue;
            }
            mark(out, Sc::code, i, close + n);
            i = close + n;
            continue;
        }
        // Double delimiters are tried before single ones. A pair needs at least one character
        // between its halves, so "****" is not strong. Once a search has failed, later doubles are
        // skipped two characters at a time.
        if (startsWith(s, i, eol, u"**") || startsWith(s, i, eol, u"__")) {
            const std::u16string_view d = s[i] == '*' ? u"**" : u"__";
            if (noCloseStar2 < 0) {
                const int close = find(s, i + 2, eol, d);
                if (close > i + 2) {
                    mark(out, Sc::strong, i, close + 2);
                    i = close + 2;
                    continue;
                }
                noCloseStar2 = i;
            }
            i += 2;
            continue;
        }
        // A single "*" or "_" opens only before a non-blank. A "_" also must not follow a word
        // character, so snake_case names stay plain. The closer is the next occurrence of the same
        // character, with at least one character between.
        if ((c == '*' || c == '_') && i + 1 < eol && !isBlank(s[i + 1])) {
            int& memo = c == '*' ? noCloseStar : noCloseUnder;
            if (memo < 0 && (c == '*' || i == 0 || !isIdentPart(s[i - 1]))) {
                int close = i + 1;
                while (close < eol && s[close] != c)
                    ++close;
                if (close < eol && close > i + 1) {
                    mark(out, Sc::emphasis, i, close + 1);
                    i = close + 1;
                    continue;
                }
                memo = i;
            }
            ++i;
            continue;
        }
        // Link or image text runs to the first "]". With "(...)" right after, the text is marked
        // as a string and the target as a link, and scanning continues after ")". Otherwise
        // scanning jumps to the "]", so the bracket's text gets no inline marks.
        if ((c == '[' || (c == '!' && i + 1 < eol && s[i + 1] == '[')) && noCloseBracket < 0) {
            const int open = c == '!' ? i + 1 : i;
            int close = open + 1;
            while (close < eol && s[close] != ']')
                ++close;
            if (close >= eol) {
                noCloseBracket = i;
                ++i;
                continue;
            }
            if (close + 1 < eol && s[close + 1] == '(' && noCloseParen < 0) {
                int end = close + 2;
                while (end < eol && s[end] != ')')
                    ++end;
                if (end < eol) {
                    mark(out, Sc::string, open + 1, close);
                    mark(out, Sc::link, close + 2, end);
                    i = end + 1;
                    continue;
                }
                noCloseParen = i;
            }
            i = close;
            continue;
        }
        ++i;
    }
}

} // namespace

// Reads line by line and classifies each line by its first non-blank character, after at most four
// blanks of indent: a fence, heading, quote, rule or setext underline, or list marker. Whatever
// text remains goes through markdownInline. Fenced bodies are passed to scanNested in their
// info-string language, with depth passed on.
void scanMarkdown(const char16_t* s, int from, int to, Nodes& out, int depth) {
    int line = from;
    while (line < to) {
        const int eol = lineEnd(s, line, to);
        int i = line;
        while (i < eol && isBlank(s[i]) && i - line < 4)
            ++i;
        // A fenced block: the code inside is highlighted in its own language when known.
        if (startsWith(s, i, eol, u"```") || startsWith(s, i, eol, u"~~~")) {
            // The length n of the opening run is remembered. A closing line must consist only of
            // the fence character, at least n of them, so ```` is closed by ```` or ````` but not
            // by ```.
            const char16_t fence = s[i];
            int n = 0;
            while (i + n < eol && s[i + n] == fence)
                ++n;
            // The language is the first word after the fence, passed through canonicalLanguage. An
            // empty result means the body is marked as plain code.
            const QString language =
                canonicalLanguage(QStringView(s + i + n, eol - i - n).trimmed().split(u' ').value(0));
            int bodyStart = std::min(to, eol + 1);
            int at = bodyStart;
            int closeLine = to;
            while (at < to) {
                const int e = lineEnd(s, at, to);
                const QStringView text = QStringView(s + at, e - at).trimmed();
                if (text.size() >= n && text.startsWith(QString(n, QChar(fence))) &&
                    text.count(QChar(fence)) == text.size()) {
                    closeLine = at;
                    break;
                }
                at = e + 1;
            }
            // The body stops just before the closing line, at closeLine - 1. An unclosed fence
            // runs to `to`. The max keeps an empty body from ending before it starts; e.g.
            // bodyStart 10 and closeLine 10 give a bodyEnd of 10.
            const int bodyEnd = std::max(bodyStart, closeLine == to ? to : closeLine - 1);
            // The opening fence line, and the closing one below, are themselves marked as code.
            mark(out, Sc::code, i, eol);
            if (!language.isEmpty())
                scanNested(language, s, bodyStart, bodyEnd, out, depth);
            else
                mark(out, Sc::code, bodyStart, bodyEnd);
            if (closeLine < to) {
                const int e = lineEnd(s, closeLine, to);
                mark(out, Sc::code, closeLine, e);
                line = e + 1;
            } else {
                line = to;
            }
            continue;
        }
        if (i < eol && s[i] == '#') {
            int n = 0;
            while (i + n < eol && s[i + n] == '#')
                ++n;
            // One to six "#" followed by a blank or the line's end make a heading; "#tag" and
            // "#######" fall through to the later checks.
            if (n <= 6 && (i + n == eol || isBlank(s[i + n]))) {
                mark(out, Sc::section, i, eol);
                line = eol + 1;
                continue;
            }
        }
        if (i < eol && s[i] == '>') {
            mark(out, Sc::quote, i, eol);
            line = eol + 1;
            continue;
        }
        // Setext underlines and rules.
        const QStringView rest = QStringView(s + i, eol - i).trimmed();
        // Three or more characters, all "=", all "-" or all "*", make a rule or setext underline,
        // e.g. "===" or "-----".
        if (rest.size() >= 3 && (rest.count(u'=') == rest.size() || rest.count(u'-') == rest.size() ||
                                 rest.count(u'*') == rest.size())) {
            mark(out, Sc::section, i, eol);
            line = eol + 1;
            continue;
        }
        // List markers.
        if (i + 1 < eol && (s[i] == '-' || s[i] == '*' || s[i] == '+') && isBlank(s[i + 1])) {
            mark(out, Sc::bullet, i, i + 1);
            i += 2;
        } else {
            int j = i;
            while (j < eol && isDigit(s[j]) && j - i < 9)
                ++j;
            if (j > i && j + 1 < eol && (s[j] == '.' || s[j] == ')') && isBlank(s[j + 1])) {
                mark(out, Sc::bullet, i, j + 1);
                i = j + 2;
            }
        }
        markdownInline(s, i, eol, out);
        line = eol + 1;
    }
}

} // namespace quenda::markdown::hl
