#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quenda::formula {

enum class MathNodeKind {
    number,
    variable,
    text,
    binaryOp,
    unaryOp,
    superscript,
    subscript,
    subSuperscript,
    fraction,
    binom,
    sqrt,
    function,
    group,
    space,
    decoration,
    delimiter,
    bold,
    mathcal,
    mathbb,
    mathfrak,
    mathscr,
    mathtt,
    mathsf,
    mathrm,
    mathit,
    xArrow,
    matrix,
    substack,
    tag,
    atom,
    mathStyle,
    color,
    overUnder,
    sideSet,
};

class MathNode;
using MathNodePtr = std::unique_ptr<MathNode>;
using MathNodeList = std::vector<MathNodePtr>;

// Base of the formula tree. Nodes are immutable once built and own their children.
class MathNode {
public:
    explicit MathNode(MathNodeKind kind) : _kind(kind) {}
    virtual ~MathNode() = default;
    MathNode(const MathNode&) = delete;
    MathNode& operator=(const MathNode&) = delete;

    MathNodeKind kind() const { return _kind; }
    // Diagnostic text form: class name followed by the fields in parentheses.
    virtual QString toString() const = 0;

    template <class T> const T* as() const {
        return T::matches(_kind) ? static_cast<const T*>(this) : nullptr;
    }
    template <class T> bool is() const { return T::matches(_kind); }

private:
    MathNodeKind _kind;
};

// Helper for the classes that stand for exactly one kind.
template <MathNodeKind K> class MathNodeOf : public MathNode {
public:
    static bool matches(MathNodeKind kind) { return kind == K; }

protected:
    MathNodeOf() : MathNode(K) {}
};

class NumberNode : public MathNodeOf<MathNodeKind::number> {
public:
    // `text` is the number as written in the source; it is what gets drawn.
    NumberNode(double value, QString text) : _value(value), _text(std::move(text)) {}
    double value() const { return _value; }
    const QString& text() const { return _text; }
    QString toString() const override;

private:
    double _value;
    QString _text;
};

class VariableNode : public MathNodeOf<MathNodeKind::variable> {
public:
    explicit VariableNode(QString name) : _name(std::move(name)) {}
    const QString& name() const { return _name; }
    QString toString() const override;

private:
    QString _name;
};

class TextNode : public MathNodeOf<MathNodeKind::text> {
public:
    explicit TextNode(QString text) : _text(std::move(text)) {}
    const QString& text() const { return _text; }
    QString toString() const override;

private:
    QString _text;
};

// An infix operator; the empty op is juxtaposition (implicit multiplication). Long chains of
// operators nest to the left; the destructor unwinds them without recursion.
class BinaryOpNode : public MathNodeOf<MathNodeKind::binaryOp> {
public:
    BinaryOpNode(QString op, MathNodePtr left, MathNodePtr right)
        : _op(std::move(op)), _left(std::move(left)), _right(std::move(right)) {}
    ~BinaryOpNode() override;
    const QString& op() const { return _op; }
    const MathNode& left() const { return *_left; }
    const MathNode& right() const { return *_right; }
    QString toString() const override;

private:
    QString _op;
    MathNodePtr _left;
    MathNodePtr _right;
};

class UnaryOpNode : public MathNodeOf<MathNodeKind::unaryOp> {
public:
    UnaryOpNode(QString op, MathNodePtr operand) : _op(std::move(op)), _operand(std::move(operand)) {}
    const QString& op() const { return _op; }
    const MathNode& operand() const { return *_operand; }
    QString toString() const override;

private:
    QString _op;
    MathNodePtr _operand;
};

// Common shape of the three script nodes. `limits` is set only by the big-operator rule.
class ScriptNode : public MathNode {
public:
    static bool matches(MathNodeKind kind) {
        return kind == MathNodeKind::superscript || kind == MathNodeKind::subscript ||
               kind == MathNodeKind::subSuperscript;
    }
    const MathNode& base() const { return *_base; }
    const MathNode* sub() const { return _sub.get(); }
    const MathNode* sup() const { return _sup.get(); }
    std::optional<bool> limits() const { return _limits; }

protected:
    ScriptNode(MathNodeKind kind, MathNodePtr base, MathNodePtr sub, MathNodePtr sup,
               std::optional<bool> limits)
        : MathNode(kind), _base(std::move(base)), _sub(std::move(sub)), _sup(std::move(sup)),
          _limits(limits) {}
    QString limitsText() const;

private:
    MathNodePtr _base;
    MathNodePtr _sub;
    MathNodePtr _sup;
    std::optional<bool> _limits;
};

class SuperscriptNode : public ScriptNode {
public:
    static bool matches(MathNodeKind kind) { return kind == MathNodeKind::superscript; }
    SuperscriptNode(MathNodePtr base, MathNodePtr sup, std::optional<bool> limits = std::nullopt)
        : ScriptNode(MathNodeKind::superscript, std::move(base), nullptr, std::move(sup), limits) {}
    QString toString() const override;
};

class SubscriptNode : public ScriptNode {
public:
    static bool matches(MathNodeKind kind) { return kind == MathNodeKind::subscript; }
    SubscriptNode(MathNodePtr base, MathNodePtr sub, std::optional<bool> limits = std::nullopt)
        : ScriptNode(MathNodeKind::subscript, std::move(base), std::move(sub), nullptr, limits) {}
    QString toString() const override;
};

class SubSuperscriptNode : public ScriptNode {
public:
    static bool matches(MathNodeKind kind) { return kind == MathNodeKind::subSuperscript; }
    SubSuperscriptNode(MathNodePtr base, MathNodePtr sub, MathNodePtr sup,
                       std::optional<bool> limits = std::nullopt)
        : ScriptNode(MathNodeKind::subSuperscript, std::move(base), std::move(sub), std::move(sup), limits) {}
    QString toString() const override;
};

class FractionNode : public MathNodeOf<MathNodeKind::fraction> {
public:
    FractionNode(MathNodePtr numerator, MathNodePtr denominator)
        : _numerator(std::move(numerator)), _denominator(std::move(denominator)) {}
    const MathNode& numerator() const { return *_numerator; }
    const MathNode& denominator() const { return *_denominator; }
    QString toString() const override;

private:
    MathNodePtr _numerator;
    MathNodePtr _denominator;
};

class BinomNode : public MathNodeOf<MathNodeKind::binom> {
public:
    BinomNode(MathNodePtr top, MathNodePtr bottom) : _top(std::move(top)), _bottom(std::move(bottom)) {}
    const MathNode& top() const { return *_top; }
    const MathNode& bottom() const { return *_bottom; }
    QString toString() const override;

private:
    MathNodePtr _top;
    MathNodePtr _bottom;
};

class SqrtNode : public MathNodeOf<MathNodeKind::sqrt> {
public:
    SqrtNode(MathNodePtr index, MathNodePtr radicand)
        : _index(std::move(index)), _radicand(std::move(radicand)) {}
    const MathNode* index() const { return _index.get(); }
    const MathNode& radicand() const { return *_radicand; }
    QString toString() const override;

private:
    MathNodePtr _index;
    MathNodePtr _radicand;
};

class FunctionNode : public MathNodeOf<MathNodeKind::function> {
public:
    FunctionNode(QString name, MathNodePtr argument, bool hasParentheses)
        : _name(std::move(name)), _argument(std::move(argument)), _hasParentheses(hasParentheses) {}
    const QString& name() const { return _name; }
    const MathNode& argument() const { return *_argument; }
    bool hasParentheses() const { return _hasParentheses; }
    QString toString() const override;

private:
    QString _name;
    MathNodePtr _argument;
    bool _hasParentheses;
};

class GroupNode : public MathNodeOf<MathNodeKind::group> {
public:
    GroupNode() = default;
    explicit GroupNode(MathNodeList children) : _children(std::move(children)) {}
    const MathNodeList& children() const { return _children; }
    bool isEmpty() const { return _children.empty(); }
    QString toString() const override;

private:
    MathNodeList _children;
};

class SpaceNode : public MathNodeOf<MathNodeKind::space> {
public:
    // One of "quad", "qquad", "thin", "medium", "negative", "thick", or "em" with an explicit width.
    explicit SpaceNode(QString kind, qreal em = 0) : _spaceKind(std::move(kind)), _em(em) {}
    const QString& spaceKind() const { return _spaceKind; }
    // The width of an "em" space, in em.
    qreal em() const { return _em; }
    QString toString() const override;

private:
    QString _spaceKind;
    qreal _em;
};

class DecorationNode : public MathNodeOf<MathNodeKind::decoration> {
public:
    // `decorationKind` is the command name without backslash ("hat", "overbrace", "not", ...).
    DecorationNode(QString kind, MathNodePtr content)
        : _decorationKind(std::move(kind)), _content(std::move(content)) {}
    const QString& decorationKind() const { return _decorationKind; }
    const MathNode& content() const { return *_content; }
    QString toString() const override;

private:
    QString _decorationKind;
    MathNodePtr _content;
};

class DelimiterNode : public MathNodeOf<MathNodeKind::delimiter> {
public:
    // No size level: the delimiters scale to the content; 1 to 4 select a fixed size.
    // `leftRight`: written with \left ... \right (one inner atom) rather than as plain brackets.
    DelimiterNode(QString open, QString close, MathNodePtr content,
                  std::optional<int> sizeLevel = std::nullopt, bool leftRight = false)
        : _open(std::move(open)), _close(std::move(close)), _content(std::move(content)),
          _sizeLevel(sizeLevel), _leftRight(leftRight) {}
    bool leftRight() const { return _leftRight; }
    const QString& open() const { return _open; }
    const QString& close() const { return _close; }
    const MathNode& content() const { return *_content; }
    std::optional<int> sizeLevel() const { return _sizeLevel; }
    QString toString() const override;

private:
    QString _open;
    QString _close;
    MathNodePtr _content;
    std::optional<int> _sizeLevel;
    bool _leftRight;
};

// The font nodes: their content is laid out with a family (or bold weight) imposed.
class FontNode : public MathNode {
public:
    static bool matches(MathNodeKind kind) {
        return kind >= MathNodeKind::bold && kind <= MathNodeKind::mathit;
    }
    const MathNode& content() const { return *_content; }
    QString toString() const override;

protected:
    FontNode(MathNodeKind kind, MathNodePtr content) : MathNode(kind), _content(std::move(content)) {}

private:
    MathNodePtr _content;
};

template <MathNodeKind K> class FontNodeOf : public FontNode {
public:
    static bool matches(MathNodeKind kind) { return kind == K; }
    explicit FontNodeOf(MathNodePtr content) : FontNode(K, std::move(content)) {}
};

using BoldNode = FontNodeOf<MathNodeKind::bold>;
using MathcalNode = FontNodeOf<MathNodeKind::mathcal>;
using MathbbNode = FontNodeOf<MathNodeKind::mathbb>;
using MathfrakNode = FontNodeOf<MathNodeKind::mathfrak>;
using MathscrNode = FontNodeOf<MathNodeKind::mathscr>;
using MathttNode = FontNodeOf<MathNodeKind::mathtt>;
using MathsfNode = FontNodeOf<MathNodeKind::mathsf>;
// \mathrm, \operatorname's text and the like: upright Main letters, scripts allowed inside.
using MathrmNode = FontNodeOf<MathNodeKind::mathrm>;
// \mathit: italic Main letters.
using MathitNode = FontNodeOf<MathNodeKind::mathit>;

class XArrowNode : public MathNodeOf<MathNodeKind::xArrow> {
public:
    // `direction` is "right" or "left".
    // `minWidth`: the shortest the arrow gets, in em (reaction arrows are shorter than \xrightarrow's).
    XArrowNode(QString direction, MathNodePtr above, MathNodePtr below, qreal minWidth = 3.0)
        : _direction(std::move(direction)), _above(std::move(above)), _below(std::move(below)),
          _minWidth(minWidth) {}
    const QString& direction() const { return _direction; }
    qreal minWidth() const { return _minWidth; }
    const MathNode& above() const { return *_above; }
    const MathNode* below() const { return _below.get(); }
    QString toString() const override;

private:
    QString _direction;
    MathNodePtr _above;
    MathNodePtr _below;
    qreal _minWidth;
};

using MatrixRow = MathNodeList;

class MatrixNode : public MathNodeOf<MathNodeKind::matrix> {
public:
    // Line positions: p means after column (row) p; -1 before the first. Absent kinds are nullopt.
    MatrixNode(QString kind, std::vector<MatrixRow> rows,
               std::optional<QList<int>> columnLines = std::nullopt,
               std::optional<QList<int>> dashedColumnLines = std::nullopt,
               std::optional<QList<int>> dashedRowLines = std::nullopt,
               std::optional<QList<int>> rowLines = std::nullopt, QString columnAligns = QString())
        : _matrixKind(std::move(kind)), _rows(std::move(rows)), _columnLines(std::move(columnLines)),
          _dashedColumnLines(std::move(dashedColumnLines)), _dashedRowLines(std::move(dashedRowLines)),
          _rowLines(std::move(rowLines)), _columnAligns(std::move(columnAligns)) {}
    const QString& matrixKind() const { return _matrixKind; }
    const std::vector<MatrixRow>& rows() const { return _rows; }
    const std::optional<QList<int>>& columnLines() const { return _columnLines; }
    const std::optional<QList<int>>& dashedColumnLines() const { return _dashedColumnLines; }
    const std::optional<QList<int>>& dashedRowLines() const { return _dashedRowLines; }
    // Solid lines after row p (\hline; -1 above the first row).
    const std::optional<QList<int>>& rowLines() const { return _rowLines; }
    // One letter per column of an array's specification: l, c or r (empty: all centred).
    const QString& columnAligns() const { return _columnAligns; }
    // The length of the first row (rows may be of unequal length).
    int columnCount() const { return _rows.empty() ? 0 : int(_rows.front().size()); }
    bool hasAnyLines() const;
    QString toString() const override;

private:
    QString _matrixKind;
    std::vector<MatrixRow> _rows;
    std::optional<QList<int>> _columnLines;
    std::optional<QList<int>> _dashedColumnLines;
    std::optional<QList<int>> _dashedRowLines;
    std::optional<QList<int>> _rowLines;
    QString _columnAligns;
};

class SubstackNode : public MathNodeOf<MathNodeKind::substack> {
public:
    explicit SubstackNode(MathNodeList lines) : _lines(std::move(lines)) {}
    const MathNodeList& lines() const { return _lines; }
    QString toString() const override;

private:
    MathNodeList _lines;
};

// An equation's number or tag, drawn at the right edge of the line it stands in.
class TagNode : public MathNodeOf<MathNodeKind::tag> {
public:
    // `starred` (\tag*): the label is shown without parentheses.
    explicit TagNode(QString label, bool starred = false) : _label(std::move(label)), _starred(starred) {}
    const QString& label() const { return _label; }
    bool starred() const { return _starred; }
    // What is drawn: "(label)", or the label alone when starred.
    QString shown() const { return _starred ? _label : QLatin1Char('(') + _label + QLatin1Char(')'); }
    QString toString() const override;

private:
    QString _label;
    bool _starred;
};

// TeX's classes of atoms; they decide the space between neighbours.
enum class AtomClass { ord, op, bin, rel, open, close, punct, inner };

// Content with an atom class of its own (\mathrel, \mathbin, \bmod, ...).
class AtomNode : public MathNodeOf<MathNodeKind::atom> {
public:
    AtomNode(AtomClass atomClass, MathNodePtr content)
        : _atomClass(atomClass), _content(std::move(content)) {}
    AtomClass atomClass() const { return _atomClass; }
    const MathNode& content() const { return *_content; }
    QString toString() const override;

private:
    AtomClass _atomClass;
    MathNodePtr _content;
};

// \displaystyle, \textstyle, \scriptstyle, \scriptscriptstyle over the rest of their group.
class MathStyleNode : public MathNodeOf<MathNodeKind::mathStyle> {
public:
    // `level`: 0 display, 1 text, 2 script, 3 scriptscript.
    MathStyleNode(int level, MathNodePtr content) : _level(level), _content(std::move(content)) {}
    int level() const { return _level; }
    const MathNode& content() const { return *_content; }
    QString toString() const override;

private:
    int _level;
    MathNodePtr _content;
};

// \color and \textcolor: content drawn in another ink; \colorbox and \fcolorbox: content on a
// coloured background (with a frame).
class ColorNode : public MathNodeOf<MathNodeKind::color> {
public:
    ColorNode(QString color, MathNodePtr content, QString background = QString(), QString frame = QString())
        : _color(std::move(color)), _content(std::move(content)), _background(std::move(background)),
          _frame(std::move(frame)) {}
    // As written: a colour name or a hex value. Empty: the surrounding ink.
    const QString& color() const { return _color; }
    const MathNode& content() const { return *_content; }
    // The box's fill and frame colours (empty: none).
    const QString& background() const { return _background; }
    const QString& frame() const { return _frame; }
    QString toString() const override;

private:
    QString _color;
    MathNodePtr _content;
    QString _background;
    QString _frame;
};

// Scripts on both sides of a base (\sideset, isotopes): the left ones right-aligned against it.
class SideSetNode : public MathNodeOf<MathNodeKind::sideSet> {
public:
    SideSetNode(MathNodePtr base, MathNodePtr leftSub, MathNodePtr leftSup, MathNodePtr rightSub,
                MathNodePtr rightSup)
        : _base(std::move(base)), _leftSub(std::move(leftSub)), _leftSup(std::move(leftSup)),
          _rightSub(std::move(rightSub)), _rightSup(std::move(rightSup)) {}
    const MathNode& base() const { return *_base; }
    const MathNode* leftSub() const { return _leftSub.get(); }
    const MathNode* leftSup() const { return _leftSup.get(); }
    const MathNode* rightSub() const { return _rightSub.get(); }
    const MathNode* rightSup() const { return _rightSup.get(); }
    QString toString() const override;

private:
    MathNodePtr _base;
    MathNodePtr _leftSub;
    MathNodePtr _leftSup;
    MathNodePtr _rightSub;
    MathNodePtr _rightSup;
};

// Content with something stacked above and/or below it, centred (\overset, \underset, \stackrel).
class OverUnderNode : public MathNodeOf<MathNodeKind::overUnder> {
public:
    OverUnderNode(MathNodePtr base, MathNodePtr over, MathNodePtr under)
        : _base(std::move(base)), _over(std::move(over)), _under(std::move(under)) {}
    const MathNode& base() const { return *_base; }
    const MathNode* over() const { return _over.get(); }
    const MathNode* under() const { return _under.get(); }
    QString toString() const override;

private:
    MathNodePtr _base;
    MathNodePtr _over;
    MathNodePtr _under;
};

} // namespace quenda::formula
