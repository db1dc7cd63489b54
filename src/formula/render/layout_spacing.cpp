// TeX's spacing between neighbouring atoms: every sequence of a formula (operator chains,
// juxtaposed factors, groups) is flattened into one list of items whose classes decide the space
// between them.
#include "formula/render/layout_rules.h"

#include <QHash>

namespace quenda::formula::layout {

namespace {

// The characters of the relations, binary operators, delimiters and punctuation; anything else
// is ordinary.
const QHash<char32_t, AtomClass>& symbolClasses() {
    // The table is built once, on first use, by this lambda; QHash::insert replaces an existing
    // key, so a character listed under two classes keeps the class of the later loop.
    static const QHash<char32_t, AtomClass> classes = [] {
        QHash<char32_t, AtomClass> map;
        // Keys are Unicode code points, so characters outside the BMP are looked up as one key;
        // symbolClass combines surrogate pairs before the lookup.
        const char32_t relations[] = {
            '=',    '<',    '>',    ':',    0x2264, 0x2265, 0x2260, 0x2261, 0x2248, 0x223C, 0x2243, 0x2245,
            0x221D, 0x2208, 0x2209, 0x220B, 0x220C, 0x2282, 0x2283, 0x2286, 0x2287, 0x228A, 0x228B, 0x2225,
            0x2226, 0x22A5, 0x2223, 0x2224, 0x226A, 0x226B, 0x2192, 0x2190, 0x2194, 0x21D2, 0x21D0, 0x21D4,
            0x27F9, 0x27F8, 0x27FA, 0x27F6, 0x27F5, 0x27F7, 0x21A6, 0x27FC, 0x21CC, 0x21CB, 0x2191, 0x2193,
            0x2195, 0x21D1, 0x21D3, 0x21D5, 0x2197, 0x2198, 0x2199, 0x2196, 0x21AA, 0x21A9, 0x21C0, 0x21C1,
            0x21BC, 0x21BD, 0x21DD, 0x21A0, 0x21A3, 0x21C4, 0x21C6, 0x21BA, 0x21BB, 0x21B6, 0x21B7, 0x219B,
            0x219A, 0x21CF, 0x21CD, 0x21CE, 0x22A2, 0x22A3, 0x22A8, 0x22A9, 0x22AC, 0x22AD, 0x227A, 0x227B,
            0x2AAF, 0x2AB0, 0x2280, 0x2281, 0x2A7D, 0x2A7E, 0x2266, 0x2267, 0x2A87, 0x2A88, 0x2268, 0x2269,
            0x2270, 0x2271, 0x226E, 0x226F, 0x2272, 0x2273, 0x2276, 0x2277, 0x22D8, 0x22D9, 0x224A, 0x2250,
            0x2254, 0x2255, 0x225C, 0x224D, 0x22C8, 0x2323, 0x2322, 0x2241, 0x2247, 0x223D, 0x2257, 0x224F,
            0x224E, 0x2256, 0x2252, 0x2253, 0x226C, 0x22D4, 0x2288, 0x2289, 0x2AC5, 0x2AC6, 0x2ACB, 0x2ACC,
            0x22D0, 0x22D1, 0x228F, 0x2290, 0x2291, 0x2292, 0x22B2, 0x22B3, 0x22B4, 0x22B5, 0x2237, 0x2239,
            0x2A74, 0x2284, 0x2285, 0x2262, 0x2249, 0x2244, 0x22B6, 0x22B7, 0x21BE, 0x21C2, 0x21BF, 0x21B0,
            0x21B1, 0x21C8, 0x21CA,
        };
        for (char32_t c : relations)
            map.insert(c, AtomClass::rel);
        const char32_t binaries[] = {
            '+',    '-',    '*',    0x2212, 0x00B1, 0x2213, 0x00D7, 0x00F7, 0x00B7, 0x22C5, 0x2218,
            0x2219, 0x2022, 0x222A, 0x2229, 0x2227, 0x2228, 0x2295, 0x2296, 0x2297, 0x2298, 0x2299,
            0x2216, 0x22C6, 0x2217, 0x2020, 0x2021, 0x25C7, 0x22C4, 0x2293, 0x2294, 0x228E, 0x2A3F,
            0x2240, 0x25EF, 0x22C9, 0x22CA, 0x22BA, 0x22BB, 0x22BC, 0x2214, 0x22C7, 0x229B, 0x229A,
            0x229D, 0x229E, 0x229F, 0x22A0, 0x22A1, 0x25C3, 0x25B9,
        };
        for (char32_t c : binaries)
            map.insert(c, AtomClass::bin);
        // Opening delimiters; with the close class below they let the spacing table put no space
        // inside brackets.
        for (char32_t c :
             {U'(', U'[', U'{', U'\u27E8', U'\u230A', U'\u2308', U'\u27E6', U'\u27EE', U'\u231C', U'\u231E'})
            map.insert(c, AtomClass::open);
        // The exclamation and question marks are classed as closing, so they get no space before
        // them, like a closing bracket.
        for (char32_t c : {U')', U']', U'}', U'\u27E9', U'\u230B', U'\u2309', U'\u27E7', U'\u27EF', U'\u231D',
                           U'\u231F', U'!', U'?'})
            map.insert(c, AtomClass::close);
        for (char32_t c : {U',', U';'})
            map.insert(c, AtomClass::punct);
        // Large operators such as sums and integrals take the op class, which gets a thin space
        // against ordinary neighbours even in scripts.
        for (char32_t c : {U'\u2211', U'\u220F', U'\u2210', U'\u222B', U'\u222C', U'\u222D', U'\u222E',
                           U'\u2A0C', U'\u22C3', U'\u22C2', U'\u2A01', U'\u2A02', U'\u2A00', U'\u2A04',
                           U'\u2A06', U'\u22C1', U'\u22C0', U'\u222F', U'\u2230'})
            map.insert(c, AtomClass::op);
        return map;
    }();
    return classes;
}

// Only these six written operators of a BinaryOpNode become relations (thick spaces); any other
// written operator becomes binary, except the slash handled in flatten.
bool isExplicitRelation(const QString& op) {
    return op == QLatin1String("=") || op == QLatin1String("<") || op == QLatin1String(">") ||
           op == QString(QChar(0x2264)) || op == QString(QChar(0x2265)) || op == QString(QChar(0x2260));
}

// Only changes the drawn character: the item's class was already fixed in flatten from the
// operator as written.
QString displayedOperator(const QString& op) {
    if (op == QLatin1String("*"))
        return QString(QChar(0x00D7));
    if (op == QLatin1String("-"))
        return QString(QChar(0x2212));
    return op;
}

// One piece of a flattened list: a node to lay out, an operator drawn between nodes, or a space.
struct Item {
    // Null for an operator item, whose text is in op; otherwise the node drawn for this item.
    const MathNode* node = nullptr;
    QString op; // an operator of a BinaryOpNode or UnaryOpNode, as written
    // Both classes stay ord for space items, which the spacing passes skip anyway.
    AtomClass left = AtomClass::ord;
    AtomClass right = AtomClass::ord;
    // Space and tag items are skipped by both passes of mathList and never become the previous
    // item.
    bool space = false;
};

// Operator chains, signs and groups opened up into their pieces, in reading order, without
// recursion (chains can be thousands deep).
std::vector<Item> flatten(const MathNode& root) {
    // A stack entry: a node still to open, or, when node is null, an operator with whether it came
    // from a UnaryOpNode.
    struct Pending {
        const MathNode* node;
        QString op;
        bool unary;
    };
    std::vector<Item> items;
    std::vector<Pending> stack;
    stack.push_back({&root, QString(), false});
    while (!stack.empty()) {
        // The stack is LIFO, so each node's pieces are pushed in reverse: for a+b, b, then "+",
        // then a are pushed, and a pops first, giving reading order.
        Pending pending = std::move(stack.back());
        stack.pop_back();
        // An operator entry becomes an item at once; a unary sign is never a relation here, so a
        // unary "=" is classed binary.
        if (!pending.node) {
            Item item;
            item.op = pending.op;
            // A slash is an ordinary symbol (1/p, a/b), not an operator with spaces around it.
            item.left = item.right = !pending.unary && isExplicitRelation(pending.op) ? AtomClass::rel
                                     : pending.op == QLatin1String("/")               ? AtomClass::ord
                                                                                      : AtomClass::bin;
            items.push_back(item);
            continue;
        }
        const MathNode& node = *pending.node;
        if (const auto* op = node.as<BinaryOpNode>()) {
            stack.push_back({&op->right(), QString(), false});
            // An empty operator is juxtaposition (2x): the two sides follow each other with no
            // operator item, their own classes deciding the space.
            if (!op->op().isEmpty())
                stack.push_back({nullptr, op->op(), false});
            stack.push_back({&op->left(), QString(), false});
            continue;
        }
        if (const auto* unary = node.as<UnaryOpNode>()) {
            stack.push_back({&unary->operand(), QString(), false});
            // The sign is pushed last so it pops before its operand. Its binary class is usually
            // turned ordinary by mathList, since a sign has nothing on its left.
            stack.push_back({nullptr, unary->op(), true});
            continue;
        }
        // An empty group is not opened: it falls through and becomes a leaf item of its own.
        if (const auto* group = node.as<GroupNode>(); group && !group->isEmpty()) {
            for (auto it = group->children().rbegin(); it != group->children().rend(); ++it)
                stack.push_back({it->get(), QString(), false});
            continue;
        }
        Item item;
        item.node = &node;
        // A space and an equation's tag take no part in the spacing of their neighbours.
        item.space = node.kind() == MathNodeKind::space || node.kind() == MathNodeKind::tag;
        // A leaf's edges can differ: a function like sin x is op on its left but takes its
        // argument's class on its right.
        if (!item.space) {
            item.left = leftClass(node);
            item.right = rightClass(node);
        }
        items.push_back(item);
    }
    return items;
}

// The space between two classes, in mu (1/18 em); negative: only outside scripts.
int spaceBetween(AtomClass left, AtomClass right) {
    // Codes are mu counts; a negative sign means the space is dropped in script styles, so only T
    // survives in scripts.
    constexpr int T = 3;  // thin, always
    constexpr int t = -3; // thin, not in scripts
    constexpr int m = -4; // medium, not in scripts
    constexpr int k = -5; // thick, not in scripts
    // Rows are the left atom's class, columns the right one's, indexed by int(AtomClass), so the
    // enumerators must run 0 to 7 in the column order shown.
    static const int table[8][8] = {
        // ord op bin rel open close punct inner
        {0, T, m, k, 0, 0, 0, t}, // ord
        {T, T, 0, k, 0, 0, 0, t}, // op
        {m, m, 0, 0, m, 0, 0, m}, // bin
        {k, k, 0, 0, k, 0, 0, k}, // rel
        {0, 0, 0, 0, 0, 0, 0, 0}, // open
        {0, T, m, k, 0, 0, 0, t}, // close
        {t, t, 0, t, t, t, t, t}, // punct
        {t, T, m, k, t, 0, t, t}, // inner
    };
    // Example: ord then rel gives k, 5 mu (a thick space) in text and display styles, nothing in
    // scripts.
    return table[int(left)][int(right)];
}

// A binary operator after any of these classes has no left operand and is demoted to ordinary;
// after ord, close or inner it stays binary.
bool turnsBinaryIntoOrdinary(AtomClass previous) {
    return previous == AtomClass::bin || previous == AtomClass::op || previous == AtomClass::rel ||
           previous == AtomClass::open || previous == AtomClass::punct;
}

} // namespace

// Empty strings and strings of more than one code point (two letters, a letter with a combining
// mark) are ordinary.
AtomClass symbolClass(const QString& symbol) {
    if (symbol.isEmpty())
        return AtomClass::ord;
    // A high surrogate with no partner is looked up as itself.
    const uint cp = symbol.at(0).isHighSurrogate() && symbol.size() > 1
                        ? QChar::surrogateToUcs4(symbol.at(0), symbol.at(1))
                        : symbol.at(0).unicode();
    if ((symbol.size() == 1 || (symbol.size() == 2 && symbol.at(0).isHighSurrogate())))
        return symbolClasses().value(cp, AtomClass::ord);
    return AtomClass::ord;
}

// Example: ord then bin gives m = -4: 4/18 em in display or text style, 0 in a script style;
// style.em turns em into px.
qreal atomSpace(AtomClass left, AtomClass right, const MathStyle& style) {
    const int mu = spaceBetween(left, right);
    if (mu == 0 || (mu < 0 && style.isScript()))
        return 0;
    return style.em(qAbs(mu) / 18.0);
}

// Walks down to the leftmost piece of the node without recursion, following chains, script bases,
// style and colour wrappers.
AtomClass leftClass(const MathNode& node) {
    const MathNode* current = &node;
    while (true) {
        switch (current->kind()) {
        case MathNodeKind::variable:
            return symbolClass(current->as<VariableNode>()->name());
        case MathNodeKind::binaryOp:
            current = &current->as<BinaryOpNode>()->left();
            continue;
        case MathNodeKind::unaryOp:
            // A unary operation starts with its sign, hence binary; mathList decides whether it
            // stays binary.
            return AtomClass::bin;
        case MathNodeKind::superscript:
        case MathNodeKind::subscript:
        case MathNodeKind::subSuperscript:
            current = &current->as<ScriptNode>()->base();
            continue;
        case MathNodeKind::function: {
            const auto* function = current->as<FunctionNode>();
            // Upright names (sin, log) act as operators; one-letter and backslash names act as
            // letters.
            return isVariableLikeName(function->name()) ? AtomClass::ord : AtomClass::op;
        }
        case MathNodeKind::group: {
            const auto* group = current->as<GroupNode>();
            if (group->isEmpty())
                return AtomClass::ord;
            current = group->children().front().get();
            continue;
        }
        // A \left...\right pair is inner on both sides; an unsized delimiter with an opening
        // symbol is open.
        case MathNodeKind::delimiter: {
            const auto* delimiter = current->as<DelimiterNode>();
            if (delimiter->leftRight())
                return AtomClass::inner;
            // A sized delimiter shows its opening symbol, or its closing one when none: an
            // ordinary symbol (a bar, say) stays ord, otherwise its side decides.
            if (delimiter->sizeLevel()) {
                const QString& shown = delimiter->open().isEmpty() ? delimiter->close() : delimiter->open();
                return symbolClass(shown) == AtomClass::ord ? AtomClass::ord
                       : delimiter->open().isEmpty()        ? AtomClass::close
                                                            : AtomClass::open;
            }
            return delimiter->open().isEmpty() ? AtomClass::ord : AtomClass::open;
        }
        case MathNodeKind::atom:
            return current->as<AtomNode>()->atomClass();
        case MathNodeKind::mathStyle:
            current = &current->as<MathStyleNode>()->content();
            continue;
        case MathNodeKind::color:
            current = &current->as<ColorNode>()->content();
            continue;
        case MathNodeKind::overUnder:
            current = &current->as<OverUnderNode>()->base();
            continue;
        case MathNodeKind::sideSet:
            current = &current->as<SideSetNode>()->base();
            continue;
        case MathNodeKind::decoration: {
            const auto* decoration = current->as<DecorationNode>();
            // A negation takes the class of what it negates, so a negated relation still spaces as
            // a relation.
            if (decoration->decorationKind() == QLatin1String("not"))
                return leftClass(decoration->content());
            return AtomClass::ord;
        }
        case MathNodeKind::xArrow:
            return AtomClass::rel;
        default:
            return AtomClass::ord;
        }
    }
}

// The mirror of leftClass: walks down to the rightmost piece, and falls back on leftClass for
// anything whose two edges share one class.
AtomClass rightClass(const MathNode& node) {
    const MathNode* current = &node;
    while (true) {
        switch (current->kind()) {
        case MathNodeKind::binaryOp:
            current = &current->as<BinaryOpNode>()->right();
            continue;
        case MathNodeKind::unaryOp:
            current = &current->as<UnaryOpNode>()->operand();
            continue;
        case MathNodeKind::superscript:
        case MathNodeKind::subscript:
        case MathNodeKind::subSuperscript:
            current = &current->as<ScriptNode>()->base();
            continue;
        case MathNodeKind::function: {
            const auto* function = current->as<FunctionNode>();
            // A parenthesised argument ends with a closing parenthesis, so the function ends as
            // close.
            if (function->hasParentheses())
                return AtomClass::close;
            const auto* group = function->argument().as<GroupNode>();
            // With no argument only the name is drawn, so the right edge is the name's class (op
            // or ord).
            if (group && group->isEmpty())
                return leftClass(*current);
            current = &function->argument();
            continue;
        }
        case MathNodeKind::group: {
            const auto* group = current->as<GroupNode>();
            if (group->isEmpty())
                return AtomClass::ord;
            current = group->children().back().get();
            continue;
        }
        case MathNodeKind::delimiter: {
            const auto* delimiter = current->as<DelimiterNode>();
            if (delimiter->leftRight())
                return AtomClass::inner;
            // A sized delimiter is one symbol, so both of its edges take the class leftClass gives
            // it.
            if (delimiter->sizeLevel())
                return leftClass(*current);
            return delimiter->close().isEmpty() ? AtomClass::ord : AtomClass::close;
        }
        case MathNodeKind::mathStyle:
            current = &current->as<MathStyleNode>()->content();
            continue;
        case MathNodeKind::color:
            current = &current->as<ColorNode>()->content();
            continue;
        default:
            return leftClass(*current);
        }
    }
}

BoxPtr mathList(const MathNode& node, const MathStyle& style) {
    std::vector<Item> items = flatten(node);
    // A binary operator with nothing to combine on its left (at the start, after a relation, an
    // opening delimiter, punctuation or another operator) is an ordinary symbol, and so is one
    // directly before a relation, a closing delimiter or punctuation.
    Item* previous = nullptr;
    // First pass, in reading order, rewrites binary classes as TeX does. Example: in a = -b the
    // sign follows a relation and becomes ord, so no medium space separates it from b.
    for (Item& item : items) {
        if (item.space)
            continue;
        if (item.left == AtomClass::bin && (!previous || turnsBinaryIntoOrdinary(previous->right))) {
            item.left = AtomClass::ord;
            if (item.right == AtomClass::bin)
                item.right = AtomClass::ord;
        }
        // The previous item is demoted afterwards when the current item shows it had nothing to
        // combine on its right (a + =).
        if (previous && previous->right == AtomClass::bin &&
            (item.left == AtomClass::rel || item.left == AtomClass::close || item.left == AtomClass::punct)) {
            previous->right = AtomClass::ord;
            if (previous->left == AtomClass::bin)
                previous->left = AtomClass::ord;
        }
        previous = &item;
    }
    // A binary operator ending the list has no right operand and is demoted too.
    if (previous && previous->right == AtomClass::bin) {
        previous->right = AtomClass::ord;
        if (previous->left == AtomClass::bin)
            previous->left = AtomClass::ord;
    }

    std::vector<BoxPtr> children;
    // At most one space is added before each item, so two slots per item is enough.
    children.reserve(items.size() * 2);
    const Item* last = nullptr;
    for (const Item& item : items) {
        // Because spaces and tags never become last, the gap is taken between the real neighbours
        // around them and placed after the space or tag, just before the next item.
        if (!item.space && last) {
            const qreal gap = atomSpace(last->right, item.left, style);
            if (gap != 0)
                children.push_back(makeSpace(gap));
        }
        if (item.node)
            children.push_back(layout::node(*item.node, style));
        else
            children.push_back(text(displayedOperator(item.op), style, MathFamily::main, false));
        if (!item.space)
            last = &item;
    }
    // Guards an empty list so the caller still gets a box, of zero size.
    if (children.empty())
        return makeSpace(0, 0);
    return makeRow(std::move(children));
}

} // namespace quenda::formula::layout
