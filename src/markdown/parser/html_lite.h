// The HTML that READMEs and some replies mix into Markdown, read the way a Markdown viewer shows it
// instead of as tag text: comments vanish, <br> breaks the line, <img> and <a href> become
// Markdown images and links, and lines of block HTML (<p align="center">, <div>, <details>,
// <summary>, <h1>...) lose their tags and keep their content. Code (fenced or in backticks) is left
// alone, and so are tags in prose other than those few, so that a reply talking about <div>
// elements keeps its words.
#pragma once

#include <QString>

namespace quenda::markdown {

// The text with that HTML turned into Markdown, and reference links ("[text][label]" with a
// "[label]: url" line) made inline; the very same text when it holds neither.
QString simplifyHtml(const QString& markdown);
// The HTML part alone.
QString simplifyHtmlTags(const QString& markdown);
// The reference-link part alone.
QString resolveReferenceLinks(const QString& markdown);
// Links whose text a hard-wrapped paragraph breaks over two lines, joined onto one.
QString joinWrappedLinks(const QString& markdown);

// The same for a text that grows (a streamed reply): finished lines are read once.
class HtmlSimplifier {
public:
    QString apply(const QString& markdown);

    struct State {
        QString fence; // the code fence that is open ("```", "~~~~"...), empty when none
        bool inHtmlBlock = false;
        bool inComment = false;
    };

private:
    QString applyTags(const QString& markdown);

    QString _rawDone; // the finished lines read so far (each with its line feed)
    QString _outDone; // what they became
    State _state;
    bool _anyHtml = false;
};

} // namespace quenda::markdown
