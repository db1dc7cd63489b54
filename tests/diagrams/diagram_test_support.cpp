/*
 * Implements the file-based and geometric test helpers: it finds flowchart fixtures and example
 * diagrams under the source tree, and tests whether a point lies on a path's outline by sampling
 * points on a small circle around it.
 */
#include "diagram_test_support.h"

#include "support/test_paths.h"

#include <cmath>

namespace quenda::diagrams::test {

namespace {
QString fixtureDir() {
    return quenda::test::sourceDir() + QStringLiteral("/tests/diagrams/flowcharts");
}
} // namespace

// Samples 16 probes at the given distance, in steps of 22.5 degrees. For example, the midpoint of
// a rectangle's top edge with tolerance 1 has probes above it that fall outside and probes below
// that fall inside, so it counts as on the outline. A point well inside or well outside sees only
// one kind of probe.
bool onOutline(const QPainterPath& path, QPointF point, double tolerance) {
    bool inside = false;
    bool outside = false;
    for (int i = 0; i < 16; ++i) {
        const double angle = i * M_PI / 8;
        const QPointF probe = point + tolerance * QPointF(std::cos(angle), std::sin(angle));
        (path.contains(probe) ? inside : outside) = true;
    }
    return inside && outside;
}

QStringList flowchartFixtureNames() {
    // Sorting by name keeps the fixture order stable, and a missing directory gives an empty list.
    return QDir(fixtureDir()).entryList({QStringLiteral("*.mmd")}, QDir::Files, QDir::Name);
}

QString flowchartFixture(const QString& name) {
    return readFile(fixtureDir() + u'/' + name);
}

QStringList exampleNames() {
    return QDir(quenda::test::sourceDir() + QStringLiteral("/tests/diagrams/examples"))
        .entryList({QStringLiteral("*.mmd")}, QDir::Files, QDir::Name);
}

QString example(const QString& name) {
    return readFile(quenda::test::sourceDir() + QStringLiteral("/tests/diagrams/examples/") + name);
}

} // namespace quenda::diagrams::test
