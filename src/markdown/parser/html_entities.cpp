/*
 * Replaces HTML character references in a string with their characters. decodeEntities looks for
 * each "&" and asks referenceAt whether a valid numeric or named reference starts there. The text
 * between accepted references is copied unchanged. Named references are looked up in a table that
 * is built once, on first use.
 */
#include "markdown/parser/html_entities.h"

#include <QHash>

namespace quenda::markdown {
namespace {

const QHash<QString, QString>& namedEntities() {
    // Built on the first call only, as a function-local static. Each name maps to a one-character
    // string made from its code point. Lookups are case-sensitive, so "lArr" and "larr" are
    // separate entries.
    static const QHash<QString, QString> table = [] {
        const std::pair<const char*, char32_t> rows[] = {
            {"amp", U'&'},      {"lt", U'<'},       {"gt", U'>'},       {"quot", U'"'},    {"apos", U'\''},
            {"nbsp", 0xA0},     {"copy", 0xA9},     {"reg", 0xAE},      {"trade", 0x2122}, {"hellip", 0x2026},
            {"mdash", 0x2014},  {"ndash", 0x2013},  {"laquo", 0xAB},    {"raquo", 0xBB},   {"lsquo", 0x2018},
            {"rsquo", 0x2019},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bull", 0x2022},  {"middot", 0xB7},
            {"deg", 0xB0},      {"plusmn", 0xB1},   {"times", 0xD7},    {"divide", 0xF7},  {"euro", 0x20AC},
            {"pound", 0xA3},    {"yen", 0xA5},      {"cent", 0xA2},     {"sect", 0xA7},    {"para", 0xB6},
            {"larr", 0x2190},   {"uarr", 0x2191},   {"rarr", 0x2192},   {"darr", 0x2193},  {"harr", 0x2194},
            {"lArr", 0x21D0},   {"rArr", 0x21D2},   {"hArr", 0x21D4},   {"le", 0x2264},    {"ge", 0x2265},
            {"ne", 0x2260},     {"asymp", 0x2248},  {"infin", 0x221E},  {"minus", 0x2212}, {"micro", 0xB5},
            {"alpha", 0x3B1},   {"beta", 0x3B2},    {"gamma", 0x3B3},   {"delta", 0x3B4},  {"pi", 0x3C0},
            {"sigma", 0x3C3},   {"lambda", 0x3BB},  {"mu", 0x3BC},      {"Delta", 0x394},  {"Omega", 0x3A9},
            {"ensp", 0x2002},   {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwj", 0x200D},   {"zwnj", 0x200C},
            {"shy", 0xAD},      {"iexcl", 0xA1},    {"iquest", 0xBF},   {"frac12", 0xBD},  {"frac14", 0xBC},
            {"frac34", 0xBE},   {"sup2", 0xB2},     {"sup3", 0xB3},     {"check", 0x2713}, {"hearts", 0x2665},
            {"star", 0x2606},   {"dagger", 0x2020}, {"prime", 0x2032},  {"sum", 0x2211},   {"radic", 0x221A},
            {"forall", 0x2200}, {"exist", 0x2203},  {"isin", 0x2208},   {"and", 0x2227},   {"or", 0x2228},
            {"auml", 0xE4},     {"ouml", 0xF6},     {"uuml", 0xFC},     {"Auml", 0xC4},    {"Ouml", 0xD6},
            {"Uuml", 0xDC},     {"szlig", 0xDF},    {"eacute", 0xE9},   {"egrave", 0xE8},  {"agrave", 0xE0},
            {"ccedil", 0xE7},   {"ntilde", 0xF1},
        };
        QHash<QString, QString> out;
        for (const auto& [name, code] : rows)
            out.insert(QString::fromLatin1(name), QString::fromUcs4(&code, 1));
        return out;
    }();
    return table;
}

// ASCII only: every name in the table is made of ASCII letters and digits.
bool isAsciiAlnum(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The character of the reference that starts at text[at] ("&"), and its length; none when
// there is no valid reference there.
std::pair<QString, qsizetype> referenceAt(const QString& text, qsizetype at) {
    // A length of 0 is the "no reference" answer that the caller tests. Otherwise the length
    // counts from "&" through ";".
    const qsizetype n = text.size();
    qsizetype i = at + 1;
    if (i < n && text[i] == u'#') {
        ++i;
        const bool hex = i < n && (text[i] == u'x' || text[i] == u'X');
        if (hex)
            ++i;
        const qsizetype digits = i;
        char32_t code = 0;
        // At most six hex or seven decimal digits are read, which keeps code within char32_t. A
        // longer run leaves a digit where ";" is required, so the reference is rejected.
        while (i < n && i - digits < (hex ? 6 : 7)) {
            const QChar c = text[i];
            int v = -1;
            if (c >= u'0' && c <= u'9')
                v = c.unicode() - u'0';
            else if (hex && c >= u'a' && c <= u'f')
                v = c.unicode() - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F')
                v = c.unicode() - u'A' + 10;
            if (v < 0)
                break;
            code = code * (hex ? 16 : 10) + char32_t(v);
            ++i;
        }
        // E.g. "&#8212;" at 0: the digits start at 2 and the loop stops at 6 on ";", so code is
        // 8212 and the length is 7. "&#;" and "&#x;" fail because they have no digits.
        if (i == digits || i >= n || text[i] != u';')
            return {{}, 0};
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return {{}, 0};
        return {QString::fromUcs4(&code, 1), i + 1 - at};
    }
    const qsizetype name = i;
    // Names may have one to nine ASCII letters or digits. A tenth such character leaves something
    // other than ";" next, so the name fails.
    while (i < n && i - name <= 8 && isAsciiAlnum(text[i]))
        ++i;
    if (i == name || i >= n || text[i] != u';')
        return {{}, 0};
    // E.g. "&copy;" at 0: the name "copy" spans 1 to 5 and the length is 6. A well-formed name
    // that the table lacks stays as written.
    const auto found = namedEntities().constFind(text.mid(name, i - name));
    if (found == namedEntities().constEnd())
        return {{}, 0};
    return {*found, i + 1 - at};
}

} // namespace

QString decodeEntities(const QString& text) {
    qsizetype amp = text.indexOf(u'&');
    // Without any "&", the text comes back as it is.
    if (amp < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    // The search runs on the original text, so characters made by decoding are never read again:
    // "&amp;lt;" becomes "&lt;", not "<".
    for (; amp >= 0; amp = text.indexOf(u'&', amp + 1)) {
        const auto [shown, length] = referenceAt(text, amp);
        // An "&" that starts no reference stays in the pending span text[done, amp) and is copied
        // with that span later.
        if (length == 0)
            continue;
        out += QStringView(text).mid(done, amp - done);
        out += shown;
        done = amp + length;
        // Setting amp to done - 1 makes the next search start at done, just past the reference.
        amp = done - 1;
    }
    // The tail after the last accepted reference, or the whole text when none was accepted.
    out += QStringView(text).mid(done);
    return out;
}

} // namespace quenda::markdown
