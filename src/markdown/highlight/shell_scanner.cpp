// Shell scripts (and the "KEY=value # comment" files that read alike): comments, quoted strings
// with their $variables, here-documents, keywords and common commands.
#include "markdown/highlight/scan.h"

namespace quenda::markdown::hl {
namespace {

const WordSet& shellKeywords() {
    // A matched keyword puts the scanner back in command position, so in "if grep" the word grep
    // is marked as a built-in.
    static const WordSet words(
        "if then else elif fi for while until do done case esac in function select time "
        "return break continue local export readonly declare typeset unset shift source "
        "exit eval exec trap set");
    return words;
}

const WordSet& shellBuiltIns() {
    // These are marked only in command position: in "echo cat" only echo is marked.
    static const WordSet words("echo printf read cd pwd pushd popd test alias unalias type command hash wait "
                               "kill jobs bg fg ulimit umask "
                               "getopts true false ls cp mv rm mkdir rmdir touch cat grep egrep sed awk find "
                               "xargs sort uniq head tail wc "
                               "cut tr tee chmod chown ln curl wget tar gzip gunzip zip unzip ssh scp rsync "
                               "git docker kubectl npm npx "
                               "node yarn pnpm pip pip3 python python3 make cmake sudo apt apt-get brew "
                               "systemctl journalctl ps top df "
                               "du env which whoami date sleep diff patch");
    return words;
}

// $name, ${...}, $1, $@, $?, $$ ... from `i` (at the "$"); returns its end (i + 1 for a lone "$").
int dollar(const char16_t* s, int i, int to) {
    // A "$" at the end of the range is a lone "$".
    if (i + 1 >= to)
        return i + 1;
    const char16_t c = s[i + 1];
    if (c == '{') {
        int j = i + 2;
        // An unclosed "${" stops before the newline, leaving the newline outside the variable.
        while (j < to && s[j] != '}' && s[j] != '\n')
            ++j;
        return j < to && s[j] == '}' ? j + 1 : j;
    }
    if (isIdentStart(c)) {
        int j = i + 2;
        while (j < to && isIdentPart(s[j]))
            ++j;
        return j;
    }
    // Special parameters are one character long, so "$10" covers only "$1".
    if (isDigit(c) || c == '@' || c == '*' || c == '#' || c == '?' || c == '$' || c == '!' || c == '-')
        return i + 2;
    return i + 1;
}

bool wordBoundary(const char16_t* s, int i, int from) {
    if (i <= from)
        return true;
    const char16_t p = s[i - 1];
    // These predecessors make position i a word start, so "a#b" is no comment and "x1" gives no
    // number.
    return isBlank(p) || p == '\n' || p == ';' || p == '&' || p == '|' || p == '(' || p == ')' || p == '`';
}

} // namespace

void scanBash(const char16_t* s, int from, int to, Nodes& out) {
    int i = from;
    // True at the start of the range and after each separator below; it is cleared by any word,
    // string or variable.
    bool commandStart = true; // the next word is a command
    while (i < to) {
        const char16_t c = s[i];
        // '{' starts a new command but '}' does not.
        if (c == '\n' || c == ';' || c == '|' || c == '&' || c == '(' || c == '{' || c == '`') {
            commandStart = true;
            ++i;
            continue;
        }
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (c == '#' && wordBoundary(s, i, from)) {
            const int end = lineEnd(s, i, to);
            // "#!" exactly at the range start is marked meta as a shebang; any other '#' at a word
            // start is a comment to the end of the line.
            mark(out, i == from && i + 1 < to && s[i + 1] == '!' ? Sc::meta : Sc::comment, i, end);
            i = end;
            continue;
        }
        if (c == '\'') {
            // Single quotes may span lines and take no backslash escapes.
            const int end = scanQuoted(s, i, to, u"'", true, false);
            mark(out, Sc::string, i, end);
            i = end;
            commandStart = false;
            continue;
        }
        if (c == '"') {
            // Variables inside double quotes become children of this string node. Their offsets,
            // like the node's own, are absolute.
            HighlightNode node{scopeName(Sc::string), i, 0, {}};
            int j = i + 1;
            while (j < to && s[j] != '"') {
                // A backslash skips the next character, so \" does not close the string.
                if (s[j] == '\\') {
                    j += 2;
                } else if (s[j] == '$') {
                    const int end = dollar(s, j, to);
                    if (end > j + 1)
                        mark(node.children, Sc::variable, j, end);
                    j = end;
                } else {
                    ++j;
                }
            }
            // The closing quote is included. The min keeps the end at `to` when the string is
            // unclosed or an escape stepped past it.
            const int end = std::min(to, j + 1);
            node.length = end - i;
            out.push_back(std::move(node));
            i = end;
            commandStart = false;
            continue;
        }
        if (c == '$') {
            const int end = dollar(s, i, to);
            if (end > i + 1)
                mark(out, Sc::variable, i, end);
            i = end;
            commandStart = false;
            continue;
        }
        // "<<<" is a here-string, not a here-document, and falls through.
        if (c == '<' && startsWith(s, i, to, u"<<") && !startsWith(s, i, to, u"<<<")) {
            // A here-document: <<WORD, <<-WORD, <<'WORD', <<"WORD"; its body runs to the line
            // that is the word alone.
            int j = i + 2;
            const bool dash = j < to && s[j] == '-';
            if (dash)
                ++j;
            while (j < to && isBlank(s[j]))
                ++j;
            const bool quoted = j < to && (s[j] == '\'' || s[j] == '"');
            const int wordStart = quoted ? j + 1 : j;
            int wordEnd = wordStart;
            while (wordEnd < to && (isIdentPart(s[wordEnd]) || s[wordEnd] == '-' || s[wordEnd] == '.'))
                ++wordEnd;
            // An unquoted word must begin like an identifier, so "<< 5" is not taken as a
            // here-document; a quoted word may begin with any word character.
            if (wordEnd > wordStart && (quoted || isIdentStart(s[wordStart]))) {
                const QStringView word(s + wordStart, wordEnd - wordStart);
                int body = lineEnd(s, wordEnd, to);
                // This marks "<<", the word and, when quoted, the one character right after the
                // word, taken as the closing quote.
                mark(out, Sc::string, i, wordEnd + (quoted ? 1 : 0));
                // The body starts on the next line; the terminator is the word alone on a line.
                int line = body + 1;
                int end = to;
                while (line < to) {
                    const int eol = lineEnd(s, line, to);
                    QStringView text(s + line, eol - line);
                    // With "<<-" the line is trimmed before comparing, so "\tEOF" closes "<<-EOF".
                    if (dash)
                        text = text.trimmed();
                    if (text == word) {
                        // The terminator line belongs to the marked body. Without one, the body
                        // runs to `to`.
                        end = eol;
                        break;
                    }
                    line = eol + 1;
                }
                // The rest of the introducing line (a pipe, a redirection) is left plain.
                if (body + 1 < to)
                    mark(out, Sc::string, body + 1, end);
                // Scanning resumes after the body, so nothing between the word and the end of the
                // introducing line is scanned.
                i = std::max(end, body);
                commandStart = true;
                continue;
            }
        }
        if (isDigit(c) && wordBoundary(s, i, from)) {
            int j = i;
            // Dots are allowed, so "1.2.3" is one number, but it needs a separator after it: "3rd"
            // is left plain.
            while (j < to && (isDigit(s[j]) || s[j] == '.'))
                ++j;
            if (j >= to || isBlank(s[j]) || s[j] == '\n' || s[j] == ';' || s[j] == ')' || s[j] == ']' ||
                s[j] == '>' || s[j] == '<') {
                mark(out, Sc::number, i, j);
                i = j;
                commandStart = false;
                continue;
            }
        }
        if (isIdentStart(c) && wordBoundary(s, i, from)) {
            int j = i + 1;
            // Words may hold '-', as in "apt-get".
            while (j < to && (isIdentPart(s[j]) || s[j] == '-'))
                ++j;
            const QStringView word(s + i, j - i);
            // An assignment is recognized only in command position: "FOO=1" is marked, while in
            // "echo FOO=1" FOO is not.
            if (j < to && s[j] == '=' && commandStart) {
                mark(out, Sc::variable, i, j); // NAME=value
                i = j + 1;
                continue;
            }
            if (shellKeywords().contains(word)) {
                mark(out, Sc::keyword, i, j);
                commandStart = true;
            } else if (j + 1 < to && s[j] == '(' && s[j + 1] == ')') {
                mark(out, Sc::titleFunction, i, j); // name() { ... }
                commandStart = false;
            } else {
                if (commandStart && shellBuiltIns().contains(word))
                    mark(out, Sc::builtIn, i, j);
                commandStart = false;
            }
            i = j;
            continue;
        }
        // Any other character (and the rest of a word glued to something else).
        commandStart = false;
        ++i;
    }
}

} // namespace quenda::markdown::hl
