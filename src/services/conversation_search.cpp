/*
 * Builds and queries an in-memory text index of saved conversations. Each conversation becomes a
 * SearchDocument. It holds the case-folded UTF-8 text of its user and assistant messages in one
 * NUL-separated buffer, plus a compact buffer of the code points that folding changed, so the
 * written text can be rebuilt for snippets. searchDocuments scans the folded buffers for the
 * longest query word, checks the other words within the same message and builds highlighted
 * one-line hits, newest conversations first. ConversationSearchIndex fills its map from the
 * conversation folders on pool threads or at once, then merges saves and deletes that arrived
 * meanwhile.
 */
#include "services/conversation_search.h"

#include "services/conversation_service.h"
#include "utils/atomic_file.h"
#include "utils/date_time.h"
#include "utils/json_scan.h"
#include "utils/json_text.h"
#include "utils/text_util.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace quenda {

namespace {

// Finds `needle` in `haystack` from `from`; npos when absent.
size_t findBytes(std::string_view haystack, std::string_view needle, size_t from) {
    // Both bounds are checked before the unsigned subtraction, so a start past the end or a needle
    // longer than the rest gives npos instead of wrapping.
    if (from > haystack.size() || needle.size() > haystack.size() - from)
        return std::string_view::npos;
#if defined(__GLIBC__)
    const void* found =
        ::memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    return found ? static_cast<size_t>(static_cast<const char*>(found) - haystack.data())
                 : std::string_view::npos;
#else
    return haystack.find(needle, from);
#endif
}

// Only user and assistant messages are indexed; readFile applies the same rule to the role strings
// in the file.
bool isSearchedRole(MessageRole role) {
    return role == MessageRole::user || role == MessageRole::assistant;
}

// fromConversation compares this key to decide whether a message's earlier folded and case bytes
// can be reused; equal keys count as unchanged text.
size_t contentKeyOf(const QString& content) {
    return qHash(content, 0x5eed) ^ static_cast<size_t>(content.size());
}

// Base-128 number, low seven bits first, with the high bit set on every byte but the last: 300 is
// written as 0xAC 0x02.
void appendNumber(std::string& out, quint32 value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Inverse of appendNumber; advances `p` past the bytes read and stops only at a byte without the
// high bit.
quint32 readNumber(const char*& p) {
    quint32 value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        value |= static_cast<quint32>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
}

// Bytes UTF-8 needs for one code point; used to keep byte offsets into the folded buffer without
// encoding each code point.
int utf8Length(char32_t code) {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Code points of `text` (surrogate pairs joined); false when a surrogate is unpaired.
template <typename F> bool forEachCodePoint(QStringView text, F&& f) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        if (QChar::isSurrogate(code)) {
            if (!QChar::isHighSurrogate(code) || i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        f(code);
    }
    return true;
}

// Appends one message's text (NULs, which separate messages, become spaces): its folded form, and
// where that differs from the text as written, the code points as written.
void appendMessage(SearchDocument& doc, const QString& id, int index, const QString& content) {
    QString clean = content;
    // A NUL in the text would look like the separator written after each message in `folded`, so
    // it is stored as a space.
    clean.replace(QChar(0), QChar(u' '));
    const QString foldedText = foldForSearch(clean);
    const QByteArray folded = foldedText.toUtf8();
    SearchDocument::Message m;
    m.id = id;
    m.index = index;
    // The key is taken from the content before NULs are replaced, because fromConversation
    // computes it from the stored content.
    m.contentKey = contentKeyOf(content);
    m.caseStart = static_cast<quint32>(doc.cases.size());
    std::vector<char32_t> foldedCodes;
    foldedCodes.reserve(static_cast<size_t>(foldedText.size()));
    // The folded code points are collected first so the written text can be walked against them
    // position by position.
    bool paired = forEachCodePoint(foldedText, [&](char32_t code) { foldedCodes.push_back(code); });
    size_t next = 0;
    quint32 at = 0;   // bytes of `folded` passed
    quint32 last = 0; // end of the last changed code point in `folded`
    bool aligned = true;
    paired = paired && forEachCodePoint(clean, [&](char32_t code) {
                 if (next >= foldedCodes.size()) {
                     aligned = false;
                     return;
                 }
                 const char32_t foldedCode = foldedCodes[next++];
                 // Each changed code point adds the gap in folded bytes since the end of the
                 // previous change, then its written UTF-8. Example: "Hi Ä" folds to "hi ä". "H"
                 // gives gap 0 and "H". "Ä" at byte 3 gives gap 3 − 1 = 2 and its two bytes.
                 if (foldedCode != code) {
                     appendNumber(doc.cases, at - last);
                     const QByteArray written = QString::fromUcs4(&code, 1).toUtf8();
                     doc.cases.append(written.constData(), static_cast<size_t>(written.size()));
                     last = at + static_cast<quint32>(utf8Length(foldedCode));
                 }
                 at += static_cast<quint32>(utf8Length(foldedCode));
             });
    if (!paired || !aligned || next != foldedCodes.size() || at != static_cast<quint32>(folded.size())) {
        // Unpaired surrogates or a fold that is not one code point for one: keep the text whole.
        doc.cases.resize(m.caseStart);
        const QByteArray written = clean.toUtf8();
        doc.cases.append(written.constData(), static_cast<size_t>(written.size()));
        m.whole = true;
    }
    // The folded range stops before the NUL pushed after it. Since search terms have their NULs
    // removed, no match can run across two messages.
    m.caseEnd = static_cast<quint32>(doc.cases.size());
    m.foldedStart = static_cast<quint32>(doc.folded.size());
    doc.folded.append(folded.constData(), static_cast<size_t>(folded.size()));
    m.foldedEnd = static_cast<quint32>(doc.folded.size());
    doc.folded.push_back('\0');
    doc.messages.push_back(std::move(m));
}

// Appends a message of an earlier document unchanged.
void appendReused(SearchDocument& doc, const SearchDocument& from, const SearchDocument::Message& message,
                  int index) {
    // Gaps in the case bytes are relative to the message's own folded bytes, so both copy over
    // byte for byte; only the buffer offsets and the position are renewed. `message` must point
    // into `from`.
    SearchDocument::Message m = message;
    m.index = index;
    m.foldedStart = static_cast<quint32>(doc.folded.size());
    doc.folded.append(from.folded, message.foldedStart, message.foldedEnd - message.foldedStart);
    m.foldedEnd = static_cast<quint32>(doc.folded.size());
    doc.folded.push_back('\0');
    m.caseStart = static_cast<quint32>(doc.cases.size());
    doc.cases.append(from.cases, message.caseStart, message.caseEnd - message.caseStart);
    m.caseEnd = static_cast<quint32>(doc.cases.size());
    doc.messages.push_back(std::move(m));
}

// UTF-8 folded title, compared byte for byte with the UTF-8 terms in searchDocuments.
std::string foldedUtf8(const QString& text) {
    return foldForSearch(text).toStdString();
}

// An empty term list matches anything, so a one-word query needs no further check per message.
bool containsAll(std::string_view haystack, const std::vector<std::string>& terms) {
    for (const std::string& term : terms)
        if (findBytes(haystack, term, 0) == std::string_view::npos)
            return false;
    return true;
}

// Every occurrence of every term in `folded`, merged where they overlap, sorted.
QList<HighlightRange> rangesOf(const QString& folded, const QStringList& terms) {
    // Positions are UTF-16 indices into `folded`. After each occurrence the next search starts
    // past its end, so one term's ranges never overlap each other.
    QList<HighlightRange> ranges;
    for (const QString& term : terms) {
        if (term.isEmpty())
            continue;
        for (qsizetype at = folded.indexOf(term); at >= 0; at = folded.indexOf(term, at + term.size()))
            ranges.append({static_cast<int>(at), static_cast<int>(at + term.size())});
    }
    // After sorting by start, touching or overlapping ranges merge, so "ab" at [0,2) and "bc" at
    // [1,3) become [0,3).
    std::sort(ranges.begin(), ranges.end());
    QList<HighlightRange> merged;
    for (const HighlightRange& r : ranges) {
        if (!merged.isEmpty() && r.first <= merged.last().second)
            merged.last().second = std::max(merged.last().second, r.second);
        else
            merged.append(r);
    }
    return merged;
}

} // namespace

// Applies simple case folding to one code point at a time, so the output has as many code points
// as the input; an unpaired surrogate is folded on its own. The UTF-16 length changes only where a
// fold crosses between one and two units, which makeHit and the title highlights test for.
QString foldForSearch(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const char32_t folded = QChar::toCaseFolded(code);
        if (QChar::requiresSurrogates(folded)) {
            out.append(QChar(QChar::highSurrogate(folded)));
            out.append(QChar(QChar::lowSurrogate(folded)));
        } else {
            out.append(QChar(static_cast<char16_t>(folded)));
        }
    }
    return out;
}

// Messages are matched to `previous` by id. An unchanged one (same content key) is copied rather
// than folded again; messages without an id are always folded. Each message keeps its position
// among all of the conversation's messages, skipped ones included.
SearchDocument SearchDocument::fromConversation(const Conversation& conversation,
                                                const SearchDocument* previous) {
    SearchDocument doc;
    doc.mode = conversation.mode;
    doc.id = conversation.id;
    doc.title = conversation.title;
    doc.updatedAt = conversation.updatedAt;
    doc.foldedTitle = foldedUtf8(conversation.title);
    QHash<QString, const Message*> earlier;
    if (previous) {
        earlier.reserve(static_cast<qsizetype>(previous->messages.size()));
        for (const Message& m : previous->messages)
            earlier.insert(m.id, &m);
    }
    for (qsizetype i = 0; i < conversation.messages.size(); ++i) {
        const ChatMessage& m = *conversation.messages[i];
        if (!isSearchedRole(m.role) || m.content.isEmpty())
            continue;
        const Message* before = m.id.isEmpty() ? nullptr : earlier.value(m.id);
        if (before && before->contentKey == contentKeyOf(m.content))
            appendReused(doc, *previous, *before, static_cast<int>(i));
        else
            appendMessage(doc, m.id, static_cast<int>(i), m.content);
    }
    // Trimming matters because byteSize counts capacities.
    doc.folded.shrink_to_fit();
    doc.cases.shrink_to_fit();
    return doc;
}

// Rebuilds the text as written. A whole message is read straight from its case bytes. Otherwise
// the folded bytes are copied with each recorded code point swapped in, as the example in
// appendMessage traces.
QString SearchDocument::textOf(const Message& message) const {
    const char* c = cases.data() + message.caseStart;
    const char* const caseEnd = cases.data() + message.caseEnd;
    if (message.whole)
        return QString::fromUtf8(c, caseEnd - c);
    // Length of a UTF-8 sequence from its lead byte; only applied at code point starts.
    auto sequenceLength = [](char lead) -> size_t {
        const auto b = static_cast<unsigned char>(lead);
        return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    };
    const char* f = folded.data() + message.foldedStart;
    const char* const foldedEnd = folded.data() + message.foldedEnd;
    std::string text;
    text.reserve(static_cast<size_t>(foldedEnd - f) + static_cast<size_t>(caseEnd - c));
    while (c < caseEnd) {
        // The folded text up to the next changed code point, then that code point as written.
        const quint32 kept = readNumber(c);
        text.append(f, kept);
        f += kept;
        // Skips the folded form of the changed code point, which the written one replaces.
        f += sequenceLength(*f);
        const size_t written = sequenceLength(*c);
        text.append(c, written);
        c += written;
    }
    text.append(f, static_cast<size_t>(foldedEnd - f));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An estimate: struct size, buffer capacities, message slots and two bytes per UTF-16 unit of
// title and id.
size_t SearchDocument::byteSize() const {
    return sizeof(SearchDocument) + folded.capacity() + cases.capacity() + foldedTitle.capacity() +
           messages.capacity() * sizeof(Message) + static_cast<size_t>(title.size() + id.size()) * 2;
}

QStringList searchTerms(const QString& query) {
    QStringList terms;
    static const QRegularExpression separators(QStringLiteral("[\\s\\x{3000}]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // Words are split at white space and at U+3000. Each is folded, loses its NULs and is kept
    // once, so "Foo foo" yields the single term "foo". A blank query gives no terms.
    for (const QString& word : trimUnicode(query).split(separators, Qt::SkipEmptyParts)) {
        QString term = foldForSearch(word);
        term.remove(QChar(0));
        if (!term.isEmpty() && !terms.contains(term))
            terms.append(term);
    }
    return terms;
}

// Builds one display line for a matching message: the first line whose folded form holds the first
// term, trimmed and cut to the limits, with highlight ranges shifted onto the cut line.
SearchHit makeHit(QStringView text, const QStringList& terms, const SearchLimits& limits) {
    SearchHit hit;
    if (terms.isEmpty())
        return hit;
    // The line where the first word occurs (there always is one: a word holds no line break).
    QStringView line = text;
    QString foldedLine;
    qsizetype start = 0;
    // `<=` lets a final empty line after a trailing newline be examined too.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView candidate = text.mid(start, end - start);
        QString folded = foldForSearch(candidate);
        if (folded.contains(terms.first())) {
            line = candidate;
            foldedLine = std::move(folded);
            break;
        }
        start = end + 1;
    }
    // Null only when the loop ended without a matching line; the whole text is then used as the
    // line.
    if (foldedLine.isNull())
        foldedLine = foldForSearch(line);
    // Positions map one to one unless folding changed a character's width (very rare).
    const bool mapped = foldedLine.size() == line.size();
    QList<HighlightRange> ranges = mapped ? rangesOf(foldedLine, terms) : QList<HighlightRange>{};
    // Leading and trailing white space goes.
    qsizetype from = 0;
    qsizetype to = line.size();
    while (from < to && line[from].isSpace())
        ++from;
    while (to > from && line[to - 1].isSpace())
        --to;
    // A long line is cut round its first match.
    QString prefix;
    QString suffix;
    // Example with maxLineLength 200 and lineContext 40: a first match at 500 in a 1000-unit line
    // starts the cut at 460 with a leading ellipsis and ends it at 660 with a trailing one. shift
    // is then 1 − 460, so the range [500,505) shows as [41,46).
    if (to - from > limits.maxLineLength) {
        // Without ranges (the widths differed), only the end is cut.
        const qsizetype firstMatch = ranges.isEmpty() ? from : ranges.first().first;
        qsizetype cutFrom = std::max(from, firstMatch - limits.lineContext);
        if (cutFrom > from) {
            // Do not split a surrogate pair.
            if (cutFrom < to && line[cutFrom].isLowSurrogate())
                ++cutFrom;
            prefix = QStringLiteral("…");
            from = cutFrom;
        }
        if (to - from > limits.maxLineLength) {
            qsizetype cutTo = from + limits.maxLineLength;
            if (cutTo > from && line[cutTo - 1].isHighSurrogate())
                --cutTo;
            to = cutTo;
            suffix = QStringLiteral("…");
        }
    }
    hit.line = prefix + line.mid(from, to - from).toString() + suffix;
    const int shift = static_cast<int>(prefix.size() - from);
    for (const HighlightRange& r : ranges) {
        // Ranges are clipped to the kept part; a range wholly outside it is dropped.
        const int a = std::max<int>(r.first, static_cast<int>(from));
        const int b = std::min<int>(r.second, static_cast<int>(to));
        if (a < b)
            hit.highlights.append({a + shift, b + shift});
    }
    return hit;
}

// Returns matches newest first. A conversation matches when its title holds every term or when one
// of its messages does. Only the first maxConversations matches are listed with details; the rest
// are only counted.
SearchResults searchDocuments(const std::vector<SearchDocumentPtr>& documents, const QString& query,
                              const SearchLimits& limits, const std::atomic<bool>* cancel) {
    SearchResults results;
    results.query = query;
    const QStringList terms = searchTerms(query);
    if (terms.isEmpty())
        return results;
    std::vector<std::string> utf8;
    for (const QString& term : terms)
        utf8.push_back(term.toStdString());
    // The longest word leads the scan (the rarest, as a rule); the others are checked per message.
    const size_t lead = static_cast<size_t>(
        std::max_element(utf8.begin(), utf8.end(),
                         [](const std::string& a, const std::string& b) { return a.size() < b.size(); }) -
        utf8.begin());
    // std::max_element keeps the first of equally long words as the lead; the rest form the
    // per-message check.
    std::vector<std::string> others;
    for (size_t i = 0; i < utf8.size(); ++i)
        if (i != lead)
            others.push_back(utf8[i]);

    // stable_sort keeps the given order among equal update times.
    std::vector<SearchDocumentPtr> ordered = documents;
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [](const SearchDocumentPtr& a, const SearchDocumentPtr& b) { return a->updatedAt > b->updatedAt; });
    for (const SearchDocumentPtr& docPtr : ordered) {
        // Cancellation is checked once per conversation, and the partial results come back
        // flagged.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            results.cancelled = true;
            return results;
        }
        const SearchDocument& doc = *docPtr;
        // Decided before this conversation is examined, so once the list is full, later
        // conversations are only counted.
        const bool listed = results.conversations.size() < limits.maxConversations;
        const bool titleMatches = containsAll(doc.foldedTitle, utf8);
        ConversationMatches matches;
        const std::string_view folded(doc.folded);
        size_t at = findBytes(folded, utf8[lead], 0);
        while (at != std::string_view::npos) {
            // The message holding the match (messages are in buffer order).
            auto it = std::upper_bound(
                doc.messages.begin(), doc.messages.end(), at,
                [](size_t pos, const SearchDocument::Message& m) { return pos < m.foldedStart; });
            // The last message starting at or before the match holds it; a match before the first
            // message ends the scan.
            if (it == doc.messages.begin())
                break;
            const SearchDocument::Message& message = *(it - 1);
            const std::string_view body =
                folded.substr(message.foldedStart, message.foldedEnd - message.foldedStart);
            // The other words must occur in the same message as the lead one.
            if (containsAll(body, others)) {
                // hitCount counts messages, not occurrences, and keeps counting past
                // maxHitsPerConversation.
                ++matches.hitCount;
                if (!listed)
                    break; // counted as matching; the details are not needed
                if (matches.hits.size() < limits.maxHitsPerConversation) {
                    SearchHit hit = makeHit(doc.textOf(message), terms, limits);
                    hit.messageId = message.id;
                    hit.messageIndex = message.index;
                    matches.hits.append(std::move(hit));
                }
            }
            // Restarting past the message end and its NUL skips further occurrences in the same
            // message.
            at = findBytes(folded, utf8[lead], message.foldedEnd + 1);
        }
        if (!titleMatches && matches.hitCount == 0)
            continue;
        ++results.matchingConversations;
        if (!listed)
            continue;
        matches.mode = doc.mode;
        matches.id = doc.id;
        matches.title = doc.title;
        matches.updatedAt = doc.updatedAt;
        matches.titleMatches = titleMatches;
        if (titleMatches) {
            const QString foldedTitle = foldForSearch(doc.title);
            // Title highlights are positions in the folded title, so they are given only when
            // folding kept the title's length.
            if (foldedTitle.size() == doc.title.size())
                matches.titleHighlights = rangesOf(foldedTitle, terms);
        }
        results.conversations.append(std::move(matches));
    }
    return results;
}

// ---------------------------------------------------------------- the index

struct ConversationSearchIndex::Build {
    // Shared by the index and every worker through shared_ptr, so it outlives both. `cancelled`
    // stops reading and voids the result, `remaining` counts workers still running, and `mutex`
    // guards `documents`.
    std::atomic<bool> cancelled{false};
    std::atomic<int> remaining{0};
    std::mutex mutex;
    std::vector<SearchDocumentPtr> documents;
};

ConversationSearchIndex::ConversationSearchIndex(QObject* parent) : QObject(parent) {}

// The workers hold the Build, not the index. Marking it cancelled makes them stop and makes the
// finishing step drop the result.
ConversationSearchIndex::~ConversationSearchIndex() {
    if (_build)
        _build->cancelled = true;
}

// Joins mode name and id, so the same id in both modes gives two entries.
QString ConversationSearchIndex::keyOf(ConversationMode mode, const QString& id) {
    return conversationModeName(mode) + QLatin1Char('/') + id;
}

// Reads one saved conversation into a document. Gives nullptr when the file is not a JSON object,
// lacks readable created and updated times, or fails to read or parse; failures are logged.
SearchDocumentPtr ConversationSearchIndex::readFile(const QString& path, ConversationMode mode) {
    try {
        const QByteArray bytes = readWholeFile(path);
        std::optional<Json> read = readJsonDocument(std::string_view(bytes.constData(), bytes.size()));
        // Json::parse throws on bad input, which lands in the catch below.
        const Json json = read ? std::move(*read) : Json::parse(bytes.constBegin(), bytes.constEnd());
        if (!json.is_object())
            return nullptr;
        // The same entries as the history list: a usable id, both times readable.
        const auto created = parseIsoDateTime(optionalString(json, "created_at").value_or(QString()));
        const auto updated = parseIsoDateTime(optionalString(json, "updated_at").value_or(QString()));
        if (!created || !updated)
            return nullptr;
        auto doc = std::make_shared<SearchDocument>();
        doc->mode = mode;
        const std::optional<QString> id = optionalString(json, "id");
        // An id that is missing or not a plain file name is replaced by the file's base name.
        doc->id = id && isPlainFileName(*id) ? *id : QFileInfo(path).completeBaseName();
        doc->title = stringOr(json, "title", QStringLiteral("New Chat"));
        doc->foldedTitle = foldedUtf8(doc->title);
        doc->updatedAt = *updated;
        const auto messages = json.find("messages");
        if (messages != json.end() && messages->is_array()) {
            int index = 0;
            for (const Json& m : *messages) {
                // Every array entry advances the position, skipped ones too, matching the indices
                // fromConversation takes from the conversation.
                const int position = index++;
                if (!m.is_object())
                    continue;
                // A message without a role counts as a user message.
                const QString role = stringOr(m, "role", QStringLiteral("user"));
                if (role != QLatin1String("user") && role != QLatin1String("assistant"))
                    continue;
                const std::optional<QString> content = optionalString(m, "content");
                if (!content || content->isEmpty())
                    continue;
                appendMessage(*doc, optionalString(m, "id").value_or(QString()), position, *content);
            }
        }
        doc->folded.shrink_to_fit();
        doc->cases.shrink_to_fit();
        return doc;
    } catch (const std::exception& error) {
        qDebug().noquote() << "[ConversationSearch] skipped" << path << error.what();
        return nullptr;
    }
}

// Starts a background rebuild and cancels any earlier one. Only the newest Build is adopted on the
// main thread, and only if it is still current when it ends. Saves and deletes made until then are
// recorded in _touchedDuringBuild.
void ConversationSearchIndex::build(const ConversationService& store) {
    if (_build)
        _build->cancelled = true;
    auto build = std::make_shared<Build>();
    _build = build;
    _touchedDuringBuild.clear();
    // The folder paths are read here, on the caller's thread, so the task never uses `store`.
    const QString askFolder = store.folderFor(ConversationMode::ask);
    const QString agentFolder = store.folderFor(ConversationMode::agent);
    QPointer<ConversationSearchIndex> guard(this);
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->start([build, guard, askFolder, agentFolder, pool] {
        QList<QPair<QString, ConversationMode>> files;
        for (const auto& [folder, mode] :
             {qMakePair(askFolder, ConversationMode::ask), qMakePair(agentFolder, ConversationMode::agent)}) {
            const QFileInfoList entries =
                QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::NoDotAndDotDot);
            for (const QFileInfo& info : entries)
                files.append({info.filePath(), mode});
        }
        const auto finish = [build, guard] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [build, guard] {
                    // Runs on the application's thread. The result is dropped if the index is
                    // gone, if a newer build or buildNow replaced this one, or if it was
                    // cancelled.
                    if (guard && guard->_build == build && !build->cancelled) {
                        guard->_build.reset();
                        guard->adopt(build->documents);
                    }
                },
                Qt::QueuedConnection);
        };
        // The files are shared out over the pool's threads (this one included), leaving one core
        // to the window while it starts.
        const int workers = std::max(
            1, std::min<int>(QThread::idealThreadCount() - 1, static_cast<int>(files.size() / 64) + 1));
        // Example: 8 ideal threads and 300 files give min(7, 300 / 64 + 1) = 5 workers; with no
        // files or a single thread there is still one. `remaining` is set before any worker
        // starts.
        build->remaining = workers;
        const auto work = [build, files, workers, finish](int worker) {
            std::vector<SearchDocumentPtr> mine;
            // Worker w takes files w, w + workers, w + 2·workers, and so on.
            for (qsizetype i = worker; i < files.size() && !build->cancelled; i += workers)
                if (SearchDocumentPtr doc = readFile(files[i].first, files[i].second))
                    mine.push_back(std::move(doc));
            {
                std::lock_guard lock(build->mutex);
                // The order of documents across workers is not fixed; adopt does not depend on it.
                build->documents.insert(build->documents.end(), mine.begin(), mine.end());
            }
            // The atomic decrement lets exactly one worker, the last, reach zero and post the
            // result.
            if (--build->remaining == 0)
                finish();
        };
        for (int w = 1; w < workers; ++w)
            pool->start([work, w] { work(w); });
        // This task itself serves as worker 0.
        work(0);
    });
}

// Reads both folders on the calling thread and adopts the result at once. Resetting _build makes a
// pending background build's result be dropped.
void ConversationSearchIndex::buildNow(const ConversationService& store) {
    if (_build)
        _build->cancelled = true;
    _build.reset();
    _touchedDuringBuild.clear();
    std::vector<SearchDocumentPtr> docs;
    for (ConversationMode mode : {ConversationMode::ask, ConversationMode::agent}) {
        const QFileInfoList entries =
            QDir(store.folderFor(mode))
                .entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo& info : entries)
            if (SearchDocumentPtr doc = readFile(info.filePath(), mode))
                docs.push_back(std::move(doc));
    }
    adopt(docs);
}

void ConversationSearchIndex::adopt(const std::vector<SearchDocumentPtr>& built) {
    // What was saved or deleted while the build read the folders is already right here.
    QHash<QString, SearchDocumentPtr> live;
    // Conversations saved meanwhile keep their current entry; deleted ones have no entry and stay
    // absent.
    for (const QString& key : std::as_const(_touchedDuringBuild))
        if (SearchDocumentPtr doc = _documents.value(key))
            live.insert(key, doc);
    _documents.clear();
    for (const SearchDocumentPtr& doc : built) {
        const QString key = keyOf(doc->mode, doc->id);
        // A built entry for a touched key came from a file read before that save or delete, so it
        // is skipped.
        if (!_touchedDuringBuild.contains(key))
            _documents.insert(key, doc);
    }
    for (auto it = live.begin(); it != live.end(); ++it)
        _documents.insert(it.key(), it.value());
    _touchedDuringBuild.clear();
    // ready and changed are emitted on every adopt, including repeated builds.
    _ready = true;
    emit ready();
    emit changed();
}

void ConversationSearchIndex::conversationSaved(const Conversation& conversation) {
    const QString key = keyOf(conversation.mode, conversation.id);
    // The earlier document lets unchanged messages be copied instead of folded again.
    const SearchDocumentPtr previous = _documents.value(key);
    _documents.insert(key, std::make_shared<const SearchDocument>(
                               SearchDocument::fromConversation(conversation, previous.get())));
    // Keys are recorded only while a background build is pending, so adopt can apply them over its
    // result.
    if (_build)
        _touchedDuringBuild.insert(key);
    emit changed();
}

void ConversationSearchIndex::conversationDeleted(const QString& id, ConversationMode mode) {
    const QString key = keyOf(mode, id);
    _documents.remove(key);
    if (_build)
        _touchedDuringBuild.insert(key);
    emit changed();
}

// Copies the shared pointers into a vector of its own, in the map's order; searchDocuments sorts
// by update time itself.
std::vector<SearchDocumentPtr> ConversationSearchIndex::snapshot() const {
    std::vector<SearchDocumentPtr> docs;
    docs.reserve(static_cast<size_t>(_documents.size()));
    for (const SearchDocumentPtr& doc : _documents)
        docs.push_back(doc);
    return docs;
}

// Sum of the per-document estimates.
size_t ConversationSearchIndex::byteSize() const {
    size_t total = 0;
    for (const SearchDocumentPtr& doc : _documents)
        total += doc->byteSize();
    return total;
}

} // namespace quenda
