/*
 * Turns Mermaid stateDiagram text into a StateDiagramModel. parse strips `%%` comments and blank
 * lines, ignores everything up to a `stateDiagram` header, then matches each line against a fixed
 * set of regular expressions in a set order, creating states on first reference. `state X {`
 * blocks go to parseComposite, which recurses and splits its body into `--` regions. Once all
 * lines are read, each scope's shared `[*]` pseudo-state is turned into start and end nodes, and
 * an input with no states raises DiagramFormatError.
 */
#include "diagrams/state/state_diagram_parser.h"

#include "diagrams/core/diagram_syntax.h"
#include "diagrams/error/mermaid_diagram_error.h"
#include "diagrams/sequence/sequence_parser.h"

namespace quenda::diagrams {

namespace {

using syntax::ecmaRegex;

// The pseudo-state token: on the left of `-->` it means the initial state, on the right the final
// one.
const QString kPseudo = QStringLiteral("[*]");

// Built once and shared through patterns(); callers try the expressions in a fixed order and act
// on the first that matches.
struct Patterns {
    QRegularExpression header = ecmaRegex(R"re(^\s*stateDiagram(?:-v2)?\s*$)re", true);
    QRegularExpression title = ecmaRegex(R"re(^\s*title\s+(.+?)\s*$)re");
    QRegularExpression direction = ecmaRegex(R"re(^\s*direction\s+(TB|BT|LR|RL)\s*$)re", true);
    QRegularExpression note =
        ecmaRegex(R"re(^\s*note\s+(right|left)\s+of\s+([\p{L}\p{N}_]+)\s*:\s*(.+?)\s*$)re", true);
    QRegularExpression noteBlock =
        ecmaRegex(R"re(^\s*note\s+(right|left)\s+of\s+([\p{L}\p{N}_]+)\s*$)re", true);
    QRegularExpression noteEnd = ecmaRegex(R"re(^\s*end\s+note\s*$)re", true);
    QRegularExpression special =
        ecmaRegex(R"re(^\s*state\s+([\p{L}\p{N}_]+)\s+<<(choice|fork|join)>>\s*$)re");
    QRegularExpression named = ecmaRegex(R"re(^\s*state\s+"([^"]+)"\s+as\s+([\p{L}\p{N}_]+)\s*$)re");
    QRegularExpression composite =
        ecmaRegex(R"re(^\s*state\s+(?:"([^"]+)"\s+as\s+)?([\p{L}\p{N}_]+)\s*\{\s*$)re");
    // Each endpoint is an identifier, optionally led by stray `[`, `*` or `]` characters, or
    // `[*]`; a `:::name` suffix is matched but not captured, and text after a colon becomes group
    // 3, the label.
    QRegularExpression transition = ecmaRegex(
        R"re(^\s*(\[?\*?\]?[\p{L}\p{N}_]+|\[\*\])(?::::[\p{L}\p{N}_]+)?\s*-->\s*(\[?\*?\]?[\p{L}\p{N}_]+|\[\*\])(?::::[\p{L}\p{N}_]+)?(?:\s*:\s*(.+?))?\s*$)re");
    QRegularExpression description = ecmaRegex(R"re(^\s*([\p{L}\p{N}_]+)\s*:\s*(.+?)\s*$)re");
    QRegularExpression close = ecmaRegex(R"re(^\s*\}\s*$)re");
};

const Patterns& patterns() {
    // A function-local static, so the expressions compile once on first use, and that first
    // initialisation is thread-safe.
    static const Patterns instance;
    return instance;
}

// Adds a placeholder simple state for an id seen only in a transition or note; an existing state
// is left untouched. `[*]` gets an empty label.
void ensure(StateMap* states, const QString& id) {
    if (!states->contains(id))
        states->insertOrReplace(StateNode{id, id == kPseudo ? QString() : id, StateType::simple, {}, {}, {}});
}

// The latest description wins; an unknown id becomes a simple state labelled with its id.
void describe(StateMap* states, const QString& id, const QString& text) {
    if (StateNode* existing = states->find(id)) {
        existing->description = text;
    } else {
        states->insertOrReplace(StateNode{id, id, StateType::simple, text, {}, {}});
    }
}

// "[*]" becomes a start, an end, or both ("[*]_start" and "[*]_end").
void resolvePseudoStates(StateMap* states, QList<StateTransition>* transitions) {
    const StateNode* pseudo = states->find(kPseudo);
    if (!pseudo)
        return;
    // Scans every transition in this scope; a `[*]` found in neither position, e.g. one named only
    // by a note, stays a simple state.
    bool starts = false;
    bool ends = false;
    for (const StateTransition& t : *transitions) {
        starts = starts || t.from == kPseudo;
        ends = ends || t.to == kPseudo;
    }
    // Used both ways, it is split into two nodes appended at the end of the map, and every
    // endpoint is rewritten; e.g. `[*] --> A` and `A --> [*]` become `[*]_start --> A` and `A -->
    // [*]_end`.
    if (starts && ends) {
        states->remove(kPseudo);
        states->insertOrReplace(
            StateNode{QStringLiteral("[*]_start"), QString(), StateType::start, {}, {}, {}});
        states->insertOrReplace(StateNode{QStringLiteral("[*]_end"), QString(), StateType::end, {}, {}, {}});
        for (StateTransition& t : *transitions) {
            if (t.from == kPseudo)
                t.from = QStringLiteral("[*]_start");
            if (t.to == kPseudo)
                t.to = QStringLiteral("[*]_end");
        }
    } else if (starts || ends) {
        // Used one way, the node keeps its id but is re-inserted after the remove, which moves it
        // to the end of the insertion order; its description is dropped.
        StateNode moved = *pseudo;
        moved.type = starts ? StateType::start : StateType::end;
        moved.description.reset();
        states->remove(kPseudo);
        states->insertOrReplace(moved);
    }
}

// The body of `state Id {` up to its closing brace (`*i` at the opening line, left at the closing
// one): states, transitions, descriptions, choices, forks, joins and composites nested to any
// depth. Concurrent regions (split by `--`) each keep their own start and end.
// Composites nest at most this deep; deeper ones have their states drawn in the deepest frame,
// so no input can exhaust the stack.
constexpr int kMaxNesting = 24;

StateNode parseComposite(const QStringList& lines, qsizetype* i, const QRegularExpressionMatch& opening,
                         int depth = 1) {
    const Patterns& p = patterns();
    const QString id = opening.captured(2);
    // Group 1 is the optional quoted label and group 2 the id; without a label the id is shown.
    const QString label = opening.hasCaptured(1) ? diagramText(opening.captured(1)) : id;
    // children and inner collect the finished regions, while region and regionTransitions hold the
    // one being read, so each region resolves its own `[*]`.
    StateMap children;
    QList<StateTransition> inner;
    StateMap region;
    QList<StateTransition> regionTransitions;
    int regions = 0;
    // Runs at each `--` and once at the end, so a body without separators is a single region.
    auto closeRegion = [&] {
        resolvePseudoStates(&region, &regionTransitions);
        // Pseudo-states of the later regions get ids of their own.
        const QString suffix = regions == 0 ? QString() : QStringLiteral("#%1").arg(regions);
        auto rename = [&](const QString& state) {
            // e.g. the second region's `[*]_start` becomes `[*]_start#1` and the third region's
            // becomes `[*]_start#2`.
            return state.startsWith(kPseudo) ? state + suffix : state;
        };
        for (StateNode node : region.items()) {
            node.id = rename(node.id);
            // A state already placed by an earlier region keeps that version unless the new one is
            // composite, which replaces it in place.
            if (StateNode* existing = children.find(node.id); !existing || node.type == StateType::composite)
                children.insertOrReplace(node);
        }
        for (StateTransition t : std::as_const(regionTransitions)) {
            t.from = rename(t.from);
            t.to = rename(t.to);
            inner.append(t);
        }
        region = StateMap();
        regionTransitions.clear();
        ++regions;
    };
    QRegularExpressionMatch b;
    int flattened = 0; // open braces of composites too deep to nest
    for (++*i; *i < lines.size(); ++*i) {
        const QString& bodyLine = lines[*i];
        // A closing brace first cancels a flattened opening; only an unmatched one ends this
        // composite, leaving *i on it so the caller's loop steps past it.
        if (p.close.match(bodyLine).hasMatch()) {
            if (flattened == 0)
                break;
            --flattened;
            continue;
        }
        // Compared against the whole trimmed line, so `--` only separates regions when it stands
        // alone.
        if (bodyLine == u"--") {
            closeRegion();
        } else if ((b = p.composite.match(bodyLine)).hasMatch()) {
            // At the cap, the nested header adds no frame and its body lines fall into this
            // composite's current region; e.g. at depth 24 a further `state Deep {` only raises
            // flattened, and its `}` lowers it again.
            if (depth < kMaxNesting)
                region.insertOrReplace(parseComposite(lines, i, b, depth + 1));
            else
                ++flattened;
        } else if ((b = p.special.match(bodyLine)).hasMatch()) {
            const QString kind = b.captured(2);
            region.insertOrReplace(StateNode{b.captured(1),
                                             b.captured(1),
                                             kind == u"choice" ? StateType::choice
                                             : kind == u"fork" ? StateType::fork
                                                               : StateType::join,
                                             {},
                                             {},
                                             {}});
        } else if ((b = p.named.match(bodyLine)).hasMatch()) {
            region.insertOrReplace(
                StateNode{b.captured(2), diagramText(b.captured(1)), StateType::simple, {}, {}, {}});
        } else if ((b = p.transition.match(bodyLine)).hasMatch()) {
            // Endpoints are created in the current region, so a transition to a state outside adds
            // a same-named placeholder inside this composite.
            ensure(&region, b.captured(1));
            ensure(&region, b.captured(2));
            regionTransitions.append(StateTransition{
                b.captured(1), b.captured(2),
                b.hasCaptured(3) ? std::optional<QString>(diagramText(b.captured(3))) : std::nullopt});
        } else if ((b = p.description.match(bodyLine)).hasMatch()) {
            // Lines that match nothing here, notes and titles among them, are dropped.
            describe(&region, b.captured(1), diagramText(b.captured(2)));
        }
    }
    // Also closes the last region when the input ends before a closing brace.
    closeRegion();
    // The merged region states, including the renamed `[*]` nodes, become the children, and inner
    // transitions stay apart from the outer ones.
    return StateNode{id, label, StateType::composite, {}, children.items(), inner};
}

} // namespace

StateDiagramModel StateDiagramParser::parse(const QString& source) const {
    const Patterns& p = patterns();
    QStringList lines;
    const QString text = syntax::withValidSurrogates(source);
    for (const QStringView raw : QStringView(text).split(u'\n')) {
        QStringView line = raw;
        // Everything from the first `%%` to the end of the line is dropped, even inside quoted
        // labels.
        const qsizetype comment = line.indexOf(QStringLiteral("%%"));
        if (comment >= 0)
            line = line.left(comment);
        line = syntax::trimmed(line);
        // Empty lines are dropped, so the indices i used below count only content lines.
        if (!line.isEmpty())
            lines.append(line.toString());
    }
    StateDiagramModel model;
    bool header = false;
    QRegularExpressionMatch m;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Lines before the header are skipped and the header line itself is consumed; with no
        // header, no states are added and the error below is thrown.
        if (!header) {
            header = p.header.match(line).hasMatch();
            continue;
        }
        // Titles and directions are accepted and discarded.
        if (p.title.match(line).hasMatch() || p.direction.match(line).hasMatch())
            continue;
        if ((m = p.note.match(line)).hasMatch()) {
            ensure(&model.states, m.captured(2));
            model.notes.append(StateNote{m.captured(1).toLower() == u"right" ? StateNotePosition::rightOf
                                                                             : StateNotePosition::leftOf,
                                         m.captured(2), diagramText(m.captured(3))});
        } else if ((m = p.noteBlock.match(line)).hasMatch()) {
            // A note written over several lines up to `end note`.
            QStringList text;
            // Collects raw lines up to `end note`; i is left on that line, which the outer loop's
            // ++i skips, and without one the rest of the input becomes the note.
            for (++i; i < lines.size() && !p.noteEnd.match(lines[i]).hasMatch(); ++i)
                text.append(lines[i]);
            ensure(&model.states, m.captured(2));
            model.notes.append(StateNote{m.captured(1).toLower() == u"right" ? StateNotePosition::rightOf
                                                                             : StateNotePosition::leftOf,
                                         m.captured(2), diagramText(text.join(u'\n'))});
        } else if ((m = p.special.match(line)).hasMatch()) {
            const QString kind = m.captured(2);
            model.states.insertOrReplace(StateNode{m.captured(1),
                                                   m.captured(1),
                                                   kind == u"choice" ? StateType::choice
                                                   : kind == u"fork" ? StateType::fork
                                                                     : StateType::join,
                                                   {},
                                                   {},
                                                   {}});
        } else if ((m = p.named.match(line)).hasMatch()) {
            model.states.insertOrReplace(
                StateNode{m.captured(2), diagramText(m.captured(1)), StateType::simple, {}, {}, {}});
        } else if ((m = p.composite.match(line)).hasMatch()) {
            // parseComposite leaves i on the closing brace; a later composite with the same id
            // replaces the earlier one in its original position.
            model.states.insertOrReplace(parseComposite(lines, &i, m));
        } else if ((m = p.transition.match(line)).hasMatch()) {
            ensure(&model.states, m.captured(1));
            ensure(&model.states, m.captured(2));
            model.transitions.append(StateTransition{
                m.captured(1), m.captured(2),
                m.hasCaptured(3) ? std::optional<QString>(diagramText(m.captured(3))) : std::nullopt});
        } else if ((m = p.description.match(line)).hasMatch()) {
            describe(&model.states, m.captured(1), diagramText(m.captured(2)));
        }
    }
    // Only the top-level `[*]` is resolved here, since each composite resolved its own per region.
    resolvePseudoStates(&model.states, &model.transitions);
    // The whole source is appended to the message.
    if (model.states.isEmpty())
        throw DiagramFormatError(QStringLiteral("No state diagram states found in input:\n") + source);
    return model;
}

} // namespace quenda::diagrams
