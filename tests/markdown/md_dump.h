// Compact text forms of Markdown trees for assertions: a one-line dump of the tree, and the HTML
// that a CommonMark renderer would write for the same structure.
#pragma once

#include "markdown/parser/ast.h"

#include <QString>

namespace quenda::markdown::test {

// Inline nodes: "text" b(..) i(..) s(..) mark(..) code"x" link<url>(..) img<url>"alt" $"x" $$"x"
// :name: fn<id> br. Blocks: h2(..) p(..) pre<lang>"x" math"x" quote{..} ul{..} ol3{..} li{..}
// li[x]{..} li[ ]{..} table[lcr]{hdr(..|..) row(..|..)} hr fndef<id>(..). Siblings are separated
// by one space; line feeds inside quoted texts are written \n.
QString dump(const MdInlineList& nodes);
QString dump(const MdBlockList& blocks);

// HTML in the shape of the CommonMark reference renderer (for its spec examples).
QString toHtml(const MdBlockList& blocks);

} // namespace quenda::markdown::test
