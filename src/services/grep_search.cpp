#include "services/grep_search.h"

#include "services/tool_result.h"
#include "services/tool_walk.h"
#include "utils/ecma_regex.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cstring>

namespace quenda {

namespace {

// Bytes at the start of a file that are checked for a NUL, the mark of a binary file.
constexpr qint64 kBinaryProbe = 8000;

bool isTerminator(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// The lines of a text, ended by "\n", "\r\n" or "\r"; a final terminator does not start another
// line.
class TextLines {
public:
    explicit TextLines(const QString& text) : _data(text.constData()), _size(text.size()) {}

    qsizetype size() const { return _size; }

    // The index of the terminator that ends the line starting at `start` (or the end of the text).
    qsizetype lineEnd(qsizetype start) const {
        qsizetype i = start;
        while (i < _size && !isTerminator(_data[i]))
            ++i;
        return i;
    }

    // The start of the line after the one that ends at `end`.
    qsizetype nextLineStart(qsizetype end) const {
        if (end >= _size)
            return _size;
        if (_data[end] == QLatin1Char('\r') && end + 1 < _size && _data[end + 1] == QLatin1Char('\n'))
            return end + 2;
        return end + 1;
    }

    // The start of the line that holds index `at` (a terminator belongs to the line it ends), not
    // before `floor` (a line start).
    qsizetype lineStartOf(qsizetype at, qsizetype floor) const {
        qsizetype i = std::min(at, _size);
        if (i < _size && i > floor && _data[i] == QLatin1Char('\n') && _data[i - 1] == QLatin1Char('\r'))
            --i;
        while (i > floor && !isTerminator(_data[i - 1]))
            --i;
        return i;
    }

    // The start of the line before the one starting at `start` (which must not be 0).
    qsizetype previousLineStart(qsizetype start) const {
        qsizetype end = start - 1;
        if (_data[end] == QLatin1Char('\n') && end > 0 && _data[end - 1] == QLatin1Char('\r'))
            --end;
        qsizetype i = end;
        while (i > 0 && !isTerminator(_data[i - 1]))
            --i;
        return i;
    }

    // Line breaks in [from, to), both line starts.
    qsizetype countBreaks(qsizetype from, qsizetype to) const {
        qsizetype count = 0;
        for (qsizetype i = from; i < to; ++i) {
            const char16_t c = _data[i].unicode();
            if (c == u'\n') {
                ++count;
            } else if (c == u'\r') {
                ++count;
                if (i + 1 < to && _data[i + 1] == QLatin1Char('\n'))
                    ++i;
            }
        }
        return count;
    }

    QStringView line(qsizetype start, qsizetype end) const { return QStringView(_data + start, end - start); }

private:
    const QChar* _data;
    qsizetype _size;
};

// The query as two expressions: one for a single line (the truth) and, when the query allows it,
// one run over a whole file to find the next candidate line quickly. A query whose match on a line
// might vanish once the line has neighbours (negative look-arounds, anchors of the whole subject,
// conditions, verbs) is run line by line.
class LineMatcher {
public:
    LineMatcher(const QString& query, bool caseSensitive) : _ecmaError(ecmaOnlySyntaxError(query)) {
        const QString pcre = ecmaToPcre(query);
        QRegularExpression::PatternOptions options;
        if (!caseSensitive)
            options |= QRegularExpression::CaseInsensitiveOption;
        _line = QRegularExpression(pcre, options);
        static const QRegularExpression lineBound(QStringLiteral(R"(\(\?<?!|\\[AzZG]|\(\?\(|\(\*)"));
        if (!pcre.contains(lineBound)) {
            _whole = QRegularExpression(QStringLiteral("(*ANYCRLF)") + pcre,
                                        options | QRegularExpression::MultilineOption);
            _useWhole = _whole.isValid();
        }
        _line.optimize();
        if (_useWhole)
            _whole.optimize();
    }

    bool isValid() const { return _ecmaError.isEmpty() && _line.isValid(); }
    QString errorString() const { return _ecmaError.isEmpty() ? _line.errorString() : _ecmaError; }
    bool scansWholeText() const { return _useWhole; }

    // The first index at or after `from` where a match over the whole text begins; -1 when none.
    qsizetype nextCandidate(const QString& text, qsizetype from) const {
        // Decoded text is valid UTF-16: PCRE2 need not check the rest of it on every call.
        const QRegularExpressionMatch m = _whole.match(text, from, QRegularExpression::NormalMatch,
                                                       QRegularExpression::DontCheckSubjectStringMatchOption);
        return m.hasMatch() ? m.capturedStart() : -1;
    }

    bool matchesLine(QStringView line) const {
        return _line
            .match(line, 0, QRegularExpression::NormalMatch,
                   QRegularExpression::DontCheckSubjectStringMatchOption)
            .hasMatch();
    }

private:
    QString _ecmaError;
    QRegularExpression _line;
    QRegularExpression _whole;
    bool _useWhole = false;
};

// A file-name filter from a glob: "*" any run of characters, "?" one character, the rest literal.
QRegularExpression globFilter(const QString& glob) {
    QString pattern = QRegularExpression::escape(glob);
    pattern.replace(QLatin1String("\\*"), QLatin1String(".*"));
    pattern.replace(QLatin1String("\\?"), QLatin1String("."));
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'),
                              QRegularExpression::CaseInsensitiveOption);
}

class Search {
public:
    Search(const GrepRequest& request, const LineMatcher& matcher) : _request(request), _matcher(matcher) {}

    Json results = Json::array();
    Json partial = Json::array();
    qint64 total = 0;
    qint64 filesSearched = 0;
    bool truncated = false;

    // Searches one file; false once the result limit has overflowed.
    bool searchFile(const WalkedFile& file) {
        ++filesSearched;
        QString text;
        bool cut = false;
        if (!readText(file, text, cut))
            return true; // unreadable, binary or not UTF-8: passed over
        if (cut)
            partial.push_back(toStd(file.relativePath));
        const TextLines lines(text);
        const bool whole = _matcher.scansWholeText();
        qsizetype pos = 0;
        qint64 lineNumber = 1;
        while (pos < lines.size()) {
            qsizetype start = pos;
            if (whole) {
                const qsizetype candidate = _matcher.nextCandidate(text, pos);
                if (candidate < 0)
                    break;
                start = lines.lineStartOf(candidate, pos);
                lineNumber += lines.countBreaks(pos, start);
                if (start >= lines.size())
                    break;
            }
            const qsizetype end = lines.lineEnd(start);
            if (_matcher.matchesLine(lines.line(start, end))) {
                ++total;
                if (static_cast<qint64>(results.size()) >= _request.maxResults) {
                    truncated = true;
                    return false;
                }
                results.push_back(result(file, lines, start, end, lineNumber));
            }
            pos = lines.nextLineStart(end);
            ++lineNumber;
        }
        return true;
    }

private:
    bool readText(const WalkedFile& file, QString& text, bool& cut) {
        QFile in(file.absolutePath);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const qint64 size = in.size();
        QByteArray bytes = in.read(std::min(size, _request.fileLimit));
        if (in.error() != QFileDevice::NoError)
            return false;
        if (std::memchr(bytes.constData(), 0,
                        static_cast<size_t>(std::min<qint64>(bytes.size(), kBinaryProbe))))
            return false;
        if (size > _request.fileLimit) {
            // Only whole lines of the part that is searched.
            const qsizetype lastBreak = std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
            bytes.truncate(lastBreak < 0 ? 0 : lastBreak + 1);
            cut = true;
        }
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        text = decoder.decode(bytes);
        return !decoder.hasError();
    }

    Json result(const WalkedFile& file, const TextLines& lines, qsizetype start, qsizetype end,
                qint64 lineNumber) const {
        Json entry = Json::object();
        entry["file"] = toStd(file.relativePath);
        entry["line"] = lineNumber;
        entry["match"] = toStd(lines.line(start, end).toString());
        Json context = Json::array();
        const int around = _request.contextLines;
        if (around >= 0) {
            // The lines before, nearest first, then reversed.
            Json before = Json::array();
            qsizetype s = start;
            for (int k = 1; k <= around && s > 0; ++k) {
                const qsizetype previous = lines.previousLineStart(s);
                before.push_back(
                    contextLine(lineNumber - k, lines.line(previous, lines.lineEnd(previous)), false));
                s = previous;
            }
            for (auto it = before.rbegin(); it != before.rend(); ++it)
                context.push_back(std::move(*it));
            context.push_back(contextLine(lineNumber, lines.line(start, end), true));
            qsizetype next = lines.nextLineStart(end);
            for (int k = 1; k <= around && next < lines.size(); ++k) {
                const qsizetype nextEnd = lines.lineEnd(next);
                context.push_back(contextLine(lineNumber + k, lines.line(next, nextEnd), false));
                next = lines.nextLineStart(nextEnd);
            }
        }
        entry["context"] = std::move(context);
        return entry;
    }

    static Json contextLine(qint64 number, QStringView text, bool isMatch) {
        Json line = Json::object();
        line["line"] = number;
        line["text"] = toStd(text.toString());
        line["is_match"] = isMatch;
        return line;
    }

    const GrepRequest& _request;
    const LineMatcher& _matcher;
};

} // namespace

Json grepSearch(const WorkspacePaths& paths, const GrepRequest& request, const std::atomic_bool* cancel) {
    try {
        if (request.query.isEmpty())
            return toolFailure(QStringLiteral("Query cannot be empty"));
        const QString root = paths.safePath(request.directory.value_or(QStringLiteral(".")));
        if (!QFileInfo(root).isDir())
            return toolFailure(QStringLiteral("Directory not found"));
        const LineMatcher matcher(request.query, request.caseSensitive);
        if (!matcher.isValid())
            throw ToolError(QStringLiteral("Invalid regular expression: ") + matcher.errorString());
        std::optional<QRegularExpression> filter;
        if (request.includePattern && !request.includePattern->isEmpty())
            filter = globFilter(*request.includePattern);

        Search search(request, matcher);
        walkFiles(
            paths, root,
            [&](const WalkedFile& file) {
                const QString name = file.info.fileName();
                if (hasSkippedExtension(name))
                    return true;
                if (filter && !filter->match(name).hasMatch())
                    return true;
                // A linked file is read only when what it points to is allowed.
                if (file.info.isSymLink() && !paths.isAllowedPath(file.absolutePath))
                    return true;
                return search.searchFile(file);
            },
            cancel);

        Json result = toolSuccess();
        result["query"] = toStd(request.query);
        const auto matchCount = search.results.size();
        result["results"] = std::move(search.results);
        result["match_count"] = matchCount;
        if (search.truncated)
            result["total_matches"] = toStd(QString::number(search.total) + QLatin1Char('+'));
        else
            result["total_matches"] = search.total;
        result["files_searched"] = search.filesSearched;
        result["truncated"] = search.truncated;
        if (!search.partial.empty())
            result["partially_searched"] = std::move(search.partial);
        return result;
    } catch (const std::exception& error) {
        return toolFailure(exceptionText(error));
    }
}

} // namespace quenda
