/*
 * Highlights one string with a mode-stack grammar and returns a tree of scoped spans, a relevance
 * score and the mode stack still open at the end, so that a later piece can resume. Run drives the
 * loop: the top mode's combined regex finds the next begin, end or illegal lexeme, processLexeme
 * routes it, and text between lexemes collects in one buffer range that is flushed, as keywords or
 * as a sub-language run, before a scope opens or closes. Emitter records scopes as a flat list
 * with parent indexes and nests them only when tree() is called. A thread-local deadline, set by
 * DeadlineScope and shared by nested sub-language runs, makes a run throw GiveUp, which
 * runHighlight turns into no result; highlightAuto runs each candidate and keeps the most
 * relevant.
 */
#include "markdown/highlight/engine.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <unordered_map>

namespace quenda::markdown::hl {

namespace {

// Sub-language runs at this depth or deeper are not started; processSubLanguage leaves their text
// plain instead.
constexpr int kMaxSubLanguageDepth = 6;
// Each window bounds the regex work done between deadline checks; from 0 over 1000 units the
// windows begin at 0, 257, 514 and 771, each one past the previous window's last start.
constexpr int kSearchWindow = 256; // start positions tried per regex call
// A keyword adds relevance only on its first 7 hits within one Run; later repeats still get their
// scope but score nothing, so one word repeated many times cannot dominate auto-detection.
constexpr int kMaxKeywordHits = 7;

// Thrown to abandon a whole run (deadline passed, illegal lexeme, runaway loop); runHighlight
// catches it and returns no result.
struct GiveUp {};

// The deadline of the highlighting that runs on this thread (sub-language runs share it).
thread_local QDeadlineTimer t_deadline{QDeadlineTimer::Forever};

// ASCII letters, digits and underscore only, so any other character, accented letters included,
// splits words when keywords are scanned word by word.
bool isWordChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Builds the class-name tree from text added in order (every piece of the code once, left to
// right) and scopes opened and closed around it.
class Emitter {
public:
    // One scope span over [start, end) in code offsets; parent indexes _nodes, or is -1 for a
    // root.
    struct Flat {
        QString scope;
        int start, end;
        int parent;
    };

    // The node starts at the current cursor and becomes a child of the node open now; its end
    // stays -1 until closeNode.
    void openNode(const QString& scope) {
        _nodes.push_back({scope, _cursor, -1, top()});
        _stack.push_back(int(_nodes.size()) - 1);
    }
    // A close with nothing open does nothing.
    void closeNode() {
        if (_stack.empty())
            return;
        _nodes[size_t(_stack.back())].end = _cursor;
        _stack.pop_back();
    }
    void closeAll() {
        while (!_stack.empty())
            closeNode();
    }
    void addText(int start, int end) {
        (void)start; // text always arrives in order, so only its end moves the cursor
        // max keeps the cursor from moving back when an empty or earlier range is added.
        _cursor = std::max(_cursor, end);
    }
    // A sub-language's tree, its offsets moved by `offset`, under the current node.
    void addSub(const std::vector<HighlightNode>& nodes, int offset, int end) {
        // Each top-level node of the sub tree is attached to the open node; addShifted keeps the
        // deeper structure.
        for (const HighlightNode& n : nodes)
            addShifted(n, offset, top());
        // The cursor moves to the end of the sub-language text even when its last node ends
        // earlier.
        _cursor = std::max(_cursor, end);
    }
    int cursor() const { return _cursor; }

    // Nodes are stored in opening order, so each children list comes out in document order.
    std::vector<HighlightNode> tree() const {
        std::vector<std::vector<int>> children(_nodes.size());
        std::vector<int> roots;
        for (int i = 0; i < int(_nodes.size()); ++i) {
            // A node still open (end -1) or empty is dropped, and its children go with it, since
            // its children list is never visited.
            if (_nodes[size_t(i)].end <= _nodes[size_t(i)].start)
                continue; // holds no text
            (_nodes[size_t(i)].parent < 0 ? roots : children[size_t(_nodes[size_t(i)].parent)]).push_back(i);
        }
        std::vector<HighlightNode> out;
        out.reserve(roots.size());
        for (int r : roots)
            out.push_back(make(r, children));
        return out;
    }

private:
    // -1 means nothing is open, which makes the new node a root.
    int top() const { return _stack.empty() ? -1 : _stack.back(); }
    void addShifted(const HighlightNode& n, int offset, int parent) {
        // Example: a sub node at start 3 with length 4 and offset 10 becomes [13, 17).
        _nodes.push_back({n.scope, n.start + offset, n.start + offset + n.length, parent});
        const int self = int(_nodes.size()) - 1;
        for (const HighlightNode& c : n.children)
            addShifted(c, offset, self);
    }
    HighlightNode make(int i, const std::vector<std::vector<int>>& children) const {
        const Flat& f = _nodes[size_t(i)];
        HighlightNode n{f.scope, f.start, f.end - f.start, {}};
        n.children.reserve(children[size_t(i)].size());
        for (int c : children[size_t(i)])
            n.children.push_back(make(c, children));
        return n;
    }

    std::vector<Flat> _nodes;
    std::vector<int> _stack;
    int _cursor = 0;
};

// One match of a mode's combined regex, seen from the rule that matched.
struct Match {
    // Null means no rule matched; valid() tests only this.
    const Rule* rule = nullptr;
    int ruleIndex = 0; // within the mode's rules
    // Relative to the matcher's first rule; exec adds it to the mode's rule index.
    int position = 0;  // within the matcher that found it
    int index = -1;
    int length = 0;
    const QString* code = nullptr;
    // Group g sits at [2g] and [2g+1], so a rule with 2 groups fills 6 entries; a negative start
    // means the group did not take part.
    std::vector<int> groups; // start, end of each group of the rule's own pattern (0: whole)
    bool valid() const { return rule != nullptr; }
    // Group `i` of the rule's own pattern (0: the whole match); none when it did not take part.
    std::optional<QStringView> group(int i) const {
        // Out-of-range groups and groups that did not take part both give nullopt.
        if (i < 0 || size_t(2 * i + 1) >= groups.size() || groups[size_t(2 * i)] < 0)
            return std::nullopt;
        return QStringView(*code).mid(groups[size_t(2 * i)],
                                      groups[size_t(2 * i + 1)] - groups[size_t(2 * i)]);
    }
    int groupStart(int i) const { return size_t(2 * i) < groups.size() ? groups[size_t(2 * i)] : -1; }
    int groupEnd(int i) const { return size_t(2 * i + 1) < groups.size() ? groups[size_t(2 * i + 1)] : -1; }
};

// One pass of one language over one string; _code is held by reference, so the string must outlive
// the Run.
class Run {
public:
    Run(const Language& lang, const QString& code, bool ignoreIllegals, int depth)
        : _lang(lang), _code(code), _utf16(reinterpret_cast<const char16_t*>(code.utf16())),
          _ignoreIllegals(ignoreIllegals), _depth(depth), _regexIndex(lang.modes.size(), 0) {}

    EngineResult run(const std::vector<const Mode*>* continuation) {
        // A continuation is used only when its bottom mode is this language's root; any other
        // stack starts fresh from the root.
        if (continuation && !continuation->empty() && continuation->front() == _lang.root()) {
            _stack = *continuation;
            // The scopes still open where the previous piece ended open again here.
            for (size_t i = 1; i < _stack.size(); ++i)
                if (!_stack[i]->scope.isEmpty())
                    _emitter.openNode(_stack[i]->scope);
        } else {
            _stack.push_back(_lang.root());
        }
        int index = 0;
        considerAll();
        const int n = int(_code.size());
        for (;;) {
            ++_iterations;
            // The deadline is checked every 16 iterations, besides the checks between search
            // windows.
            if ((_iterations & 15) == 0 && t_deadline.hasExpired())
                throw GiveUp{};
            // After an ignored match that was found from a nonzero rule index, _resume keeps that
            // index so the next search tries the remaining rules at the same position instead of
            // all rules.
            if (_resume)
                _resume = false;
            else
                considerAll();
            const Match match = exec(index);
            if (!match.valid())
                break;
            // processed can be 0 (returnBegin, returnEnd or a resumed ignore); the next search
            // then starts at the match again, and progress comes from the changed mode stack or
            // rule index.
            const int processed = processLexeme(index, match.index, &match);
            index = match.index + processed;
        }
        // Text after the last lexeme is buffered and flushed like any other.
        processLexeme(index, n, nullptr);
        _emitter.closeAll();
        // The stack is returned so a caller can pass it back as the continuation of the next
        // piece.
        return {_emitter.tree(), _relevance, _stack};
    }

private:
    const Mode* top() const { return _stack.back(); }
    // Rule index 0 makes the next search consider every rule of the mode.
    void considerAll() { _regexIndex[size_t(top()->id)] = 0; }

    // ---------------------------------------------------------------- matching

    Match execWith(const Mode* mode, int startRule, int from) {
        Match m;
        // from equal to the size is still searched, so an empty match at the very end can be
        // found.
        if (from > int(_code.size()))
            return m;
        const MultiRegex* mr = mode->matcher(startRule);
        if (!mr || mr->empty)
            return m;
        // Never start inside a surrogate pair.
        if (from > 0 && from < int(_code.size()) && _code[from].isLowSurrogate() &&
            _code[from - 1].isHighSurrogate())
            ++from;
        // The search goes window by window over the start positions (the same leftmost match),
        // so that a grammar that crawls on degenerate input still meets the deadline.
        const int n = int(_code.size());
        bool found = false;
        for (int windowStart = from;;) {
            const int lastStart = std::min(n, windowStart + kSearchWindow);
            // Windows are tried in order, so the first found match is the leftmost one from
            // `from`.
            if (mr->re.matchStartingBy(_utf16, n, windowStart, lastStart, _md)) {
                found = true;
                break;
            }
            if (lastStart >= n)
                break;
            if (t_deadline.hasExpired())
                throw GiveUp{};
            windowStart = lastStart + 1;
            if (windowStart < n && _code[windowStart].isLowSurrogate() &&
                _code[windowStart - 1].isHighSurrogate())
                ++windowStart;
        }
        if (!found)
            return m;
        int base = 0;
        // The first rule whose whole-pattern group took part wins; base is that group's number and
        // the rule's own groups follow it.
        for (size_t i = 0; i < mr->groupOfRule.size(); ++i) {
            if (_md.has(mr->groupOfRule[i])) {
                m.ruleIndex = mr->first + int(i);
                m.rule = &mode->rules[size_t(m.ruleIndex)];
                m.position = int(i);
                base = mr->groupOfRule[i];
                break;
            }
        }
        if (!m.rule)
            return m;
        // Index and length are those of the whole combined match, the same span as group 0 of the
        // winning rule.
        m.index = _md.start(0);
        m.length = _md.end(0) - m.index;
        m.code = &_code;
        m.groups.resize(size_t(2 * (m.rule->groupCount + 1)));
        for (int g = 0; g <= m.rule->groupCount; ++g) {
            m.groups[size_t(2 * g)] = _md.start(base + g);
            m.groups[size_t(2 * g + 1)] = _md.end(base + g);
        }
        return m;
    }

    // The mode's matcher, resuming after an ignored rule the way highlight.js does.
    Match exec(int lastIndex) {
        const Mode* mode = top();
        int& regexIndex = _regexIndex[size_t(mode->id)];
        Match result = execWith(mode, regexIndex, lastIndex);
        // A search resumed at a nonzero rule index counts only if it lands exactly at lastIndex;
        // otherwise all rules are searched again from one unit further, so the ignored lexeme is
        // not found again.
        if (regexIndex != 0) {
            if (!(result.valid() && result.index == lastIndex))
                result = execWith(mode, 0, lastIndex + 1);
        }
        if (result.valid()) {
            // Example: with regexIndex 0 and a match at position 2, regexIndex becomes 3; reaching
            // beginRuleCount wraps it to 0.
            regexIndex += result.position + 1;
            if (regexIndex == mode->beginRuleCount)
                regexIndex = 0;
        }
        return result;
    }

    // ---------------------------------------------------------------- the mode buffer

    void bufferAppend(int start, int end) {
        // Empty ranges are ignored, so an empty buffer stays marked by _bufStart -1.
        if (end <= start)
            return;
        if (_bufStart < 0) {
            _bufStart = start;
            _bufEnd = end;
        } else {
            // The buffer is one range, not a list: appended pieces are taken to follow each other,
            // and only the end grows.
            _bufEnd = std::max(_bufEnd, end);
        }
    }
    void bufferSet(int start, int end) {
        _bufStart = -1;
        _bufEnd = -1;
        bufferAppend(start, end);
    }
    bool bufferEmpty() const { return _bufStart < 0; }

    // A sub-language mode hands the buffer to another language; any other mode scans it for
    // keywords. Either way the buffer is cleared.
    void processBuffer() {
        if (top()->hasSubLanguage)
            processSubLanguage();
        else if (!bufferEmpty())
            processKeywords(_bufStart, _bufEnd);
        _bufStart = _bufEnd = -1;
    }

    void emitKeyword(int start, int end, const QString& scope) {
        if (end <= start)
            return;
        _emitter.openNode(scope);
        _emitter.addText(start, end);
        _emitter.closeNode();
    }

    // The keywords of the top mode in [from, to), matched as if that text stood alone.
    void processKeywords(int from, int to) {
        const Mode* mode = top();
        if (!mode->keywords) {
            _emitter.addText(from, to);
            return;
        }
        int pending = from; // start of text not yet emitted
        // A word not in the table stays in the pending text and is emitted as plain text together
        // with what follows.
        const auto onWord = [&](int ws, int we) {
            QString word = _code.mid(ws, we - ws);
            // The table is looked up in lower case for case-insensitive languages, so "IF" finds
            // "if".
            if (_lang.caseInsensitive)
                word = word.toLower();
            const auto it = mode->keywords->words.constFind(word);
            if (it == mode->keywords->words.constEnd())
                return;
            _emitter.addText(pending, ws);
            int& hits = _keywordHits[word];
            if (++hits <= kMaxKeywordHits)
                _relevance += it->relevance;
            const QString& kind = _lang.scopeNames[size_t(it->scope)];
            // Scope names starting with '_' add relevance but get no node; pending stays at the
            // word so it joins the plain text.
            if (kind.startsWith(u'_')) {
                pending = ws; // counted, but shown as plain text
                return;
            }
            emitKeyword(ws, we, _lang.aliasedScopeNames[size_t(it->scope)]);
            pending = we;
        };
        // Keywords are found either by splitting on word characters or by the mode's own keyword
        // regex.
        if (mode->keywordWords) {
            int i = from;
            while (i < to) {
                if (!isWordChar(_code[i])) {
                    ++i;
                    continue;
                }
                const int ws = i;
                while (i < to && isWordChar(_code[i]))
                    ++i;
                onWord(ws, i);
            }
        } else {
            // Matched as if the text stood alone: no look-behind past its start.
            const int length = to - from;
            int at = 0;
            while (at <= length) {
                if (!mode->keywordRe.match(_utf16 + from, length, at, false, _md))
                    break;
                const int ws = from + _md.start(0);
                const int we = from + _md.end(0);
                onWord(ws, we);
                // An empty match moves on by one unit, so the loop cannot stall at one position.
                at = _md.end(0) + (we == ws ? 1 : 0);
            }
        }
        _emitter.addText(pending, to);
    }

    void processSubLanguage() {
        if (bufferEmpty())
            return;
        const Mode* mode = top();
        const int start = _bufStart, end = _bufEnd;
        const QString text = _code.mid(start, end - start);
        // Too deep: the text stays plain rather than starting another nested run.
        if (_depth >= kMaxSubLanguageDepth) {
            _emitter.addText(start, end);
            return;
        }
        if (!mode->subLanguageIsList) {
            const Language* sub = language(mode->subLanguages.front());
            // An unknown sub-language name leaves the text plain.
            if (!sub) {
                _emitter.addText(start, end);
                return;
            }
            const QString& name = mode->subLanguages.front();
            // A continuation is kept per sub-language name, so consecutive blocks of the same
            // language resume the scopes the previous block left open.
            const auto cont = _continuations.find(name);
            std::optional<EngineResult> r = runHighlight(
                *sub, text, true, _depth + 1, cont == _continuations.end() ? nullptr : &cont->second);
            // A failed run drops that language's continuation, so the next block starts fresh.
            if (!r) {
                _continuations.erase(name);
                _emitter.addText(start, end);
                return;
            }
            _continuations[name] = r->stack;
            // The sub-language's relevance counts only when the mode's own relevance is positive.
            if (mode->relevance > 0)
                _relevance += r->relevance;
            _emitter.addSub(r->nodes, start, end);
            return;
        }
        // With a list, the best of the listed languages is chosen by auto-detection; a result with
        // no language stays plain.
        AutoResult best = highlightAuto(text, mode->subLanguages, _depth + 1);
        if (mode->relevance > 0)
            _relevance += best.result.relevance;
        if (!best.language)
            _emitter.addText(start, end);
        else
            _emitter.addSub(best.result.nodes, start, end);
    }

    // Groups that did not take part are skipped; a group with a scope gets one node, one without a
    // scope has its text scanned for keywords.
    void emitMultiClass(const ScopeSpec& spec, const Match& match) {
        for (const ScopeSpec::Group& g : spec.groups) {
            if (!match.group(g.index))
                continue;
            const int s = match.groupStart(g.index), e = match.groupEnd(g.index);
            const QString scope = g.scope.isEmpty() ? QString() : _lang.alias(g.scope);
            if (!scope.isEmpty()) {
                emitKeyword(s, e, scope);
            } else {
                processKeywords(s, e);
            }
        }
    }

    // ---------------------------------------------------------------- modes

    void startNewMode(const Mode* mode, const Match& match) {
        // The mode's node opens before the begin lexeme's nodes, so they nest inside it.
        if (!mode->scope.isEmpty())
            _emitter.openNode(_lang.alias(mode->scope));
        if (mode->beginScope) {
            // wrap turns the whole buffer, which doBeginMatch set to the begin lexeme, into one
            // node.
            if (!mode->beginScope->wrap.isEmpty()) {
                if (!bufferEmpty())
                    emitKeyword(_bufStart, _bufEnd, _lang.alias(mode->beginScope->wrap));
                _bufStart = _bufEnd = -1;
            } else if (!mode->beginScope->groups.empty()) {
                emitMultiClass(*mode->beginScope, match);
                _bufStart = _bufEnd = -1;
            }
        }
        _stack.push_back(mode);
    }

    // Runs a hook; true when it asks to ignore the match.
    bool hookIgnores(Hook hook, const Mode* mode, const Match& match) {
        switch (hook) {
        case Hook::none:
            return false;
        case Hook::skipIfPrecedingDot:
            return match.index > 0 && _code[match.index - 1] == u'.';
        case Hook::onlyAtStart:
            return match.index != 0;
        case Hook::storeBegin:
        case Hook::storeBeginFirstOrSecond: {
            auto g = match.group(1);
            if (hook == Hook::storeBeginFirstOrSecond && (!g || g->isEmpty()))
                g = match.group(2);
            // Kept per mode and overwritten by each new begin, so endMatchesBegin compares against
            // the latest begin of that mode.
            Captured& stored = _beginMatch[mode];
            stored.present = g.has_value();
            stored.text = g ? g->toString() : QString();
            return false;
        }
        case Hook::endMatchesBegin: {
            const auto g = match.group(1);
            const auto it = _beginMatch.find(mode);
            const bool storedPresent = it != _beginMatch.end() && it->second.present;
            // Example: begin group "EOT" and end group "EOT" match; "EOF" against "EOT", or a
            // group present on one side only, ignores the end.
            if (storedPresent != g.has_value())
                return true;
            return storedPresent && it->second.text != *g;
        }
        case Hook::jsxOpeningTag:
            return jsxIgnores(match);
        }
        return false;
    }

    // "<Name" starts JSX unless what follows shows a type argument list or a comparison.
    bool jsxIgnores(const Match& match) const {
        // Example: "<Foo<" and "<Foo," are ignored; "<Foo>" is ignored unless "</Foo" occurs
        // later; "<Foo =" and "<T extends X" are ignored.
        const int after = match.index + match.length;
        const QChar next = after < int(_code.size()) ? _code[after] : QChar();
        if (next == u'<' || next == u',')
            return true;
        bool ignore = false;
        if (next == u'>') {
            const QString tag = QStringLiteral("</") + _code.mid(match.index + 1, match.length - 1);
            if (_code.indexOf(tag, after) < 0)
                ignore = true;
        }
        int i = after;
        while (i < int(_code.size()) && _code[i].isSpace())
            ++i;
        if (i < int(_code.size()) && _code[i] == u'=')
            return true;
        // "extends" counts only with space before it and a whitespace character after it.
        if (i > after && QStringView(_code).mid(i).startsWith(u"extends")) {
            int j = i + 7;
            if (j < int(_code.size()) && _code[j].isSpace())
                return true;
        }
        return ignore;
    }

    // One character from `i` (both halves of a surrogate pair), so no offset ever splits one.
    int charLength(int i) const {
        if (i + 1 < int(_code.size()) && _code[i].isHighSurrogate() && _code[i + 1].isLowSurrogate())
            return 2;
        return 1;
    }

    // From a full search, one character of the match goes to the buffer and scanning moves past
    // it; from a resumed search, nothing is consumed and _resume makes the next search try the
    // remaining rules at the same index.
    int doIgnore(const Match& match) {
        if (_regexIndex[size_t(top()->id)] == 0) {
            const int step = charLength(match.index);
            bufferAppend(match.index, std::min(match.index + step, int(_code.size())));
            return step;
        }
        _resume = true;
        return 0;
    }

    int doBeginMatch(const Match& match) {
        const Mode* newMode = match.rule->mode;
        // beforeBegin runs first; when it ignores, onBegin is not run, so no begin text is stored
        // for that match.
        if (hookIgnores(newMode->beforeBegin, newMode, match) ||
            hookIgnores(newMode->onBegin, newMode, match))
            return doIgnore(match);
        const int ls = match.index, le = match.index + match.length;
        // A skip mode leaves its begin lexeme in the buffer unflushed, so its text is processed
        // with the surrounding text.
        if (newMode->skip) {
            bufferAppend(ls, le);
        } else {
            // excludeBegin puts the lexeme in the outer text before the flush; returnBegin
            // consumes nothing so the lexeme is scanned again inside the new mode; otherwise the
            // lexeme becomes the new mode's first buffered text.
            if (newMode->excludeBegin)
                bufferAppend(ls, le);
            processBuffer();
            if (!newMode->returnBegin && !newMode->excludeBegin)
                bufferSet(ls, le);
        }
        startNewMode(newMode, match);
        return newMode->returnBegin ? 0 : match.length;
    }

    // The frame (stack index) that an end match closes, or -1.
    int endOfMode(int frame, const Match& match) {
        for (;;) {
            const Mode* mode = _stack[size_t(frame)];
            bool matched = false;
            if (mode->hasEnd) {
                // As if the rest of the code stood alone: no look-behind before the match.
                const int n = int(_code.size());
                // The end pattern is run on the code from the match onward, so it cannot look
                // behind the match.
                matched = mode->endRe.match(_utf16 + match.index, n - match.index, 0, true, _md);
            }
            // An end hook that ignores the match makes this mode count as not ended.
            if (matched && mode->onEnd != Hook::none && hookIgnores(mode->onEnd, mode, match))
                matched = false;
            if (matched) {
                while (_stack[size_t(frame)]->endsParent && frame > 0)
                    --frame;
                return frame;
            }
            if (!mode->endsWithParent || frame == 0)
                return -1;
            --frame;
        }
    }

    static constexpr int kNoMatch = -1;

    int doEndMatch(const Match& match) {
        const int frame = endOfMode(int(_stack.size()) - 1, match);
        if (frame < 0)
            return kNoMatch;
        const Mode* origin = top();
        const int ls = match.index, le = match.index + match.length;
        if (origin->endScope && !origin->endScope->wrap.isEmpty()) {
            processBuffer();
            emitKeyword(ls, le, origin->endScope->wrap);
        } else if (origin->endScope && !origin->endScope->groups.empty()) {
            processBuffer();
            emitMultiClass(*origin->endScope, match);
        } else if (origin->skip) {
            bufferAppend(ls, le);
        } else {
            // The end lexeme is kept as the closing mode's text unless returnEnd or excludeEnd;
            // excludeEnd moves it into the buffer of the mode below instead.
            if (!(origin->returnEnd || origin->excludeEnd))
                bufferAppend(ls, le);
            processBuffer();
            if (origin->excludeEnd)
                bufferSet(ls, le);
        }
        const Mode* endMode = _stack[size_t(frame)];
        // Every frame from the ended one up is popped, closing its node and adding its relevance
        // unless it is a skip or sub-language mode.
        while (int(_stack.size()) > frame) {
            const Mode* m = top();
            if (!m->scope.isEmpty())
                _emitter.closeNode();
            if (!m->skip && !m->hasSubLanguage)
                _relevance += m->relevance;
            _stack.pop_back();
        }
        // Ending frame 0 would empty the stack; the root is pushed back so matching can go on.
        if (_stack.empty()) // the language itself never ends; keep it as the base
            _stack.push_back(_lang.root());
        // starts opens a follow-on mode right after the ended one, with the end match as its begin
        // match.
        if (endMode->starts)
            startNewMode(endMode->starts, match);
        return origin->returnEnd ? 0 : match.length;
    }

    int processLexeme(int textFrom, int textTo, const Match* match) {
        bufferAppend(textFrom, textTo);
        if (!match) {
            processBuffer();
            return 0;
        }
        const Rule::Type type = match->rule->type;
        // A zero-length end at the same place as the previous begin would loop forever; one
        // character is consumed into the buffer instead.
        if (_lastType == Rule::begin && type == Rule::end && _lastIndex == match->index &&
            match->length == 0) {
            const int step = charLength(match->index);
            bufferAppend(match->index, std::min(match->index + step, int(_code.size())));
            return step;
        }
        _lastType = type;
        _lastIndex = match->index;
        if (type == Rule::begin)
            return doBeginMatch(*match);
        // An illegal lexeme abandons the whole run unless illegals are ignored.
        if (type == Rule::illegal && !_ignoreIllegals)
            throw GiveUp{};
        if (type == Rule::end) {
            const int processed = doEndMatch(*match);
            if (processed != kNoMatch)
                return processed;
        }
        // A zero-length illegal match that is ignored still consumes one character so the scan
        // moves on.
        if (type == Rule::illegal && match->length == 0) {
            const int step = charLength(match->index);
            bufferAppend(match->index, std::min(match->index + step, int(_code.size())));
            return step;
        }
        // Runaway guard: past 100000 iterations, give up when iterations exceed three times the
        // offset reached; at iteration 100001 and offset 30000, 90000 is smaller, so the run ends.
        if (_iterations > 100000 && _iterations > match->index * 3)
            throw GiveUp{};
        // An end match that closed nothing, or an ignored illegal, stays as ordinary text.
        bufferAppend(match->index, match->index + match->length);
        return match->length;
    }

    const Language& _lang;
    const QString& _code;
    const char16_t* _utf16;
    MatchData _md{64};
    const bool _ignoreIllegals;
    const int _depth;
    // One rule index per mode, indexed by mode id, so each mode on the stack keeps its own resume
    // point.
    std::vector<int> _regexIndex; // per mode id
    std::vector<const Mode*> _stack;
    Emitter _emitter;
    int _bufStart = -1, _bufEnd = -1;
    int _relevance = 0;
    int _iterations = 0;
    bool _resume = false;
    // The previous lexeme's type and offset, used only to detect the zero-length end right after a
    // begin.
    Rule::Type _lastType = Rule::illegal;
    int _lastIndex = -1;
    // Counts per word for kMaxKeywordHits, over the whole run.
    QHash<QString, int> _keywordHits;
    std::unordered_map<QString, std::vector<const Mode*>> _continuations; // per sub-language
    struct Captured {
        bool present = false; // false: the group did not take part (undefined)
        QString text;
    };
    // Begin text stored per mode by the storeBegin hooks, read by endMatchesBegin.
    std::unordered_map<const Mode*, Captured> _beginMatch;
};

} // namespace

// Replaces lone surrogates, runs a Run and turns GiveUp or RegexLimit into nullopt, so a failed
// run yields no partial tree.
std::optional<EngineResult> runHighlight(const Language& lang, const QString& code, bool ignoreIllegals,
                                         int depth, const std::vector<const Mode*>* continuation) {
    // Lone surrogates become U+FFFD (same length, so offsets hold) so that the regex engine,
    // which is told not to re-check its subject, only ever sees valid UTF-16.
    QString clean = code;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean[i];
        // A valid pair is skipped as a whole, so its low half is not mistaken for a lone
        // surrogate.
        if (c.isHighSurrogate() && i + 1 < clean.size() && clean[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            clean[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    try {
        Run run(lang, clean, ignoreIllegals, depth);
        return run.run(continuation);
    } catch (const GiveUp&) {
        return std::nullopt;
    } catch (const RegexLimit&) {
        return std::nullopt;
    }
}

// Saves the deadline in force and sets a new one; the destructor restores it, so scopes must end
// in reverse order of creation.
DeadlineScope::DeadlineScope(int ms) : _previous(t_deadline) {
    t_deadline = QDeadlineTimer(ms);
}

DeadlineScope::~DeadlineScope() {
    t_deadline = _previous;
}

bool deadlinePassed() {
    return t_deadline.hasExpired();
}

// Runs every candidate, or every known language when none are given, skipping unknown names and
// languages that opt out of auto-detection.
AutoResult highlightAuto(const QString& code, const std::vector<QString>& candidates, int depth) {
    std::vector<QString> names = candidates.empty() ? languageNames() : candidates;
    AutoResult best; // plain text: relevance 0
    int bestRelevance = 0;
    for (const QString& name : names) {
        const Language* lang = language(canonicalLanguage(name));
        if (!lang || lang->disableAutodetect)
            continue;
        std::optional<EngineResult> r = runHighlight(*lang, code, false, depth);
        // A failed run counts as relevance 0 and can never become the best.
        const int relevance = r ? r->relevance : 0;
        // Ties keep the earlier result, except that a language gives way to one it is a superset of.
        bool better = relevance > bestRelevance;
        if (!better && relevance == bestRelevance && best.language && r) {
            // Example: if the best so far is a superset of this language and both score 12, this
            // language takes its place.
            if (best.language->supersetOf == lang->name)
                better = true;
        }
        if (better && r) {
            best.language = lang;
            best.result = std::move(*r);
            bestRelevance = relevance;
        }
    }
    // The best relevance is written back, so a plain result reports 0.
    best.result.relevance = bestRelevance;
    return best;
}

} // namespace quenda::markdown::hl
