/*
 * Provides what every scanner leans on: scope-to-class-name lookup, ASCII word sets, substring,
 * number and quoted-string scanning, mapping a fence word to a canonical language, and dispatch of
 * nested code to a scanner. Each helper works on a raw UTF-16 buffer with explicit [from, to)
 * bounds and returns an absolute end offset. Scanners chain them by moving their position to that
 * end.
 */
#include "markdown/highlight/scan.h"

#include <QHash>

#include <array>
#include <cstring>

namespace quenda::markdown::hl {

const QString& scopeName(Sc sc) {
    // Entries are indexed by the Sc value, so their order must follow the enum exactly; both have
    // 34 members.
    static const std::array<QString, 34> names = {
        QStringLiteral("keyword"),
        QStringLiteral("built_in"),
        QStringLiteral("type"),
        QStringLiteral("literal"),
        QStringLiteral("number"),
        QStringLiteral("string"),
        QStringLiteral("regexp"),
        QStringLiteral("subst"),
        QStringLiteral("comment"),
        QStringLiteral("meta"),
        QStringLiteral("meta string"),
        QStringLiteral("title.function"),
        QStringLiteral("title.class"),
        QStringLiteral("variable"),
        QStringLiteral("variable.language"),
        QStringLiteral("symbol"),
        QStringLiteral("attr"),
        QStringLiteral("attribute"),
        QStringLiteral("tag"),
        QStringLiteral("name"),
        QStringLiteral("selector-tag"),
        QStringLiteral("selector-class"),
        QStringLiteral("selector-id"),
        QStringLiteral("selector-pseudo"),
        QStringLiteral("selector-attr"),
        QStringLiteral("bullet"),
        QStringLiteral("section"),
        QStringLiteral("quote"),
        QStringLiteral("code"),
        QStringLiteral("emphasis"),
        QStringLiteral("strong"),
        QStringLiteral("link"),
        QStringLiteral("addition"),
        QStringLiteral("deletion"),
    };
    return names[size_t(sc)];
}

WordSet::WordSet(std::initializer_list<const char*> lists, bool foldCase) : _foldCase(foldCase) {
    for (const char* words : lists)
        addWords(words);
}

void WordSet::addWords(const char* words) {
    const char* at = words;
    // Runs of spaces and newlines between words are skipped, and duplicate words collapse in the
    // set. Each char is widened to char16_t, so lists must be ASCII.
    while (*at) {
        while (*at == ' ' || *at == '\n')
            ++at;
        const char* end = at;
        while (*end && *end != ' ' && *end != '\n')
            ++end;
        if (end > at) {
            std::u16string word;
            for (const char* c = at; c < end; ++c)
                word.push_back(char16_t(_foldCase && *c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c));
            _words.insert(std::move(word));
        }
        at = end;
    }
}

bool WordSet::contains(QStringView word) const {
    if (_words.empty() || word.isEmpty())
        return false;
    const auto* data = reinterpret_cast<const char16_t*>(word.utf16());
    if (!_foldCase)
        return _words.find(std::u16string_view(data, size_t(word.size()))) != _words.end();
    char16_t lower[48];
    // Folding copies into a fixed 48-unit buffer, so a longer word is reported absent without any
    // lookup.
    if (word.size() > qsizetype(std::size(lower)))
        return false;
    for (qsizetype k = 0; k < word.size(); ++k) {
        const char16_t c = data[k];
        lower[k] = c >= 'A' && c <= 'Z' ? char16_t(c - 'A' + 'a') : c;
    }
    return _words.find(std::u16string_view(lower, size_t(word.size()))) != _words.end();
}

int find(const char16_t* s, int from, int to, std::u16string_view what) {
    // An empty needle matches at `from`.
    if (what.empty())
        return from;
    const QStringView hay(s + from, to - from);
    const qsizetype at = hay.indexOf(QStringView(what.data(), qsizetype(what.size())));
    // The index from indexOf is relative to `from`, so it is shifted back into buffer offsets.
    return at < 0 ? -1 : from + int(at);
}

int scanNumber(const char16_t* s, int i, int to) {
    // In hex, 'e' is a digit, not an exponent, so a sign after it ends the number: "0x1e+5" stops
    // at '+'.
    const bool hex = i + 1 < to && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
    int j = i;
    while (j < to) {
        const char16_t c = s[j];
        // Letters cover hex digits, suffixes and exponent letters. Trace of "1.5e-3f": 1, then '.'
        // before 5, then 5, e, '-' after e before 3, then 3, f, giving an end of i + 7.
        if (isDigit(c) || isAsciiLetter(c) || c == '_') {
            ++j;
        } else if (c == '.' && j + 1 < to && isDigit(s[j + 1])) {
            ++j;
        } else if ((c == '+' || c == '-') && !hex && j > i && (s[j - 1] == 'e' || s[j - 1] == 'E') &&
                   j + 1 < to && isDigit(s[j + 1])) {
            ++j;
        } else {
            break;
        }
    }
    return j;
}

int scanQuoted(const char16_t* s, int i, int to, std::u16string_view quote, bool multiline, bool backslash,
               bool doubledEscapes) {
    int j = i + int(quote.size());
    while (j < to) {
        const char16_t c = s[j];
        if (backslash && c == '\\') {
            // This may step one past `to`, after which the loop ends and `to` is returned.
            j += 2;
            continue;
        }
        // An unclosed one-line string ends at its newline's offset, the newline itself not
        // included.
        if (!multiline && c == '\n')
            return j;
        if (startsWith(s, j, to, quote)) {
            // With doubledEscapes, a doubled one-character quote stays inside the string, as in
            // 'it''s'.
            if (doubledEscapes && quote.size() == 1 && j + 1 < to && s[j + 1] == quote[0]) {
                j += 2;
                continue;
            }
            return j + int(quote.size());
        }
        ++j;
    }
    return to;
}

QString canonicalLanguage(QStringView word) {
    // The table is built once on first call. Every canonical name also maps to itself.
    static const QHash<QString, QString> aliases = [] {
        QHash<QString, QString> map;
        const auto add = [&](const char* canonical, std::initializer_list<const char*> names) {
            map.insert(QString::fromLatin1(canonical), QString::fromLatin1(canonical));
            for (const char* n : names)
                map.insert(QString::fromLatin1(n), QString::fromLatin1(canonical));
        };
        add("c", {"h"});
        add("cpp",
            {"c++", "cc", "cxx", "hpp", "hxx", "hh", "h++", "cplusplus", "arduino", "ino", "cuda", "cu"});
        add("csharp", {"cs", "c#"});
        add("java", {"jsp"});
        add("kotlin", {"kt", "kts"});
        add("swift", {});
        add("go", {"golang"});
        add("rust", {"rs"});
        add("python", {"py", "py3", "python3", "gyp", "pyi", "ipython", "sage"});
        add("ruby", {"rb", "gemspec", "podspec", "thor", "irb"});
        add("php", {"php3", "php4", "php5", "php7", "php8"});
        add("lua", {});
        add("javascript", {"js", "jsx", "mjs", "cjs", "node", "nodejs"});
        add("typescript", {"ts", "tsx", "mts", "cts"});
        // Config formats such as ini, toml, env and dockerfile are routed to the shell scanner,
        // which handles '#' comments and KEY=value lines.
        add("bash", {"sh",   "shell",      "zsh",    "ksh",        "console", "shellsession", "terminal",
                     "fish", "dockerfile", "docker", "makefile",   "make",    "mk",           "ini",
                     "toml", "conf",       "cfg",    "properties", "env",     "dotenv"});
        add("sql", {"mysql", "postgresql", "postgres", "psql", "pgsql", "sqlite", "plsql", "tsql", "mssql"});
        add("json", {"jsonc", "json5", "jsonl", "geojson", "webmanifest"});
        add("yaml", {"yml"});
        add("diff", {"patch", "udiff"});
        add("markdown", {"md", "mkdown", "mkd", "gfm"});
        add("xml",
            {"html", "htm", "xhtml", "svg", "rss", "atom", "plist", "xsl", "xsd", "wsdl", "vue", "svelte"});
        add("css", {"scss", "less", "sass", "stylus", "styl"});
        return map;
    }();
    // Lookup ignores surrounding whitespace and case: " JS " becomes "js" and then "javascript".
    // An unknown word gives an empty string.
    QString key = word.trimmed().toString().toLower();
    const auto it = aliases.constFind(key);
    return it == aliases.constEnd() ? QString() : *it;
}

void scanNested(const QString& language, const char16_t* s, int from, int to, Nodes& out, int depth) {
    // HTML and Markdown pass depth + 1 when they recurse, so nesting stops after a few levels. An
    // empty range adds nothing.
    if (depth > 4 || from >= to)
        return;
    // Languages without a dedicated scanner fall through to scanCodeLanguage, and its result is
    // discarded here.
    if (language == QLatin1String("bash"))
        scanBash(s, from, to, out);
    else if (language == QLatin1String("xml"))
        scanHtml(s, from, to, out, depth + 1);
    else if (language == QLatin1String("css"))
        scanCss(s, from, to, out, true);
    else if (language == QLatin1String("json"))
        scanJson(s, from, to, out);
    else if (language == QLatin1String("yaml"))
        scanYaml(s, from, to, out);
    else if (language == QLatin1String("diff"))
        scanDiff(s, from, to, out);
    else if (language == QLatin1String("markdown"))
        scanMarkdown(s, from, to, out, depth + 1);
    else
        scanCodeLanguage(language, s, from, to, out);
}

} // namespace quenda::markdown::hl
