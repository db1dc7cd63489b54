// Our Material colour roles against the reference implementation (the npm package
// @material/material-color-utilities, run by node) for the seeds of both themes.

#include "support/test_paths.h"
#include "widgets/theme/app_theme.h"
#include "widgets/theme/hct.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace quenda {
namespace {

// Runs the reference script under node with the modules folder, the seed and the theme, and
// returns its JSON object of role colours. An empty object means no modules folder was found or
// the script failed, and the caller's ASSERT turns that into a failure.
QJsonObject referenceRoles(const QString& seed, bool dark) {
    const QString modules = test::nodeModulesDir();
    if (modules.isEmpty())
        return {};
    QProcess node;
    node.start(QStringLiteral("node"),
               {QDir(test::sourceDir()).filePath("tests/widgets/material_scheme_reference.mjs"), modules,
                seed, dark ? QStringLiteral("dark") : QStringLiteral("light")});
    // Waits thirty seconds at most. A timeout or a non-zero exit records a failure with the
    // script's error output.
    if (!node.waitForFinished(30000) || node.exitCode() != 0) {
        ADD_FAILURE() << "reference script failed: " << node.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(node.readAllStandardOutput()).object();
}

struct SeedCase {
    const char* seed;
    bool dark;
};

class MaterialSchemeReference : public ::testing::TestWithParam<SeedCase> {};

TEST_P(MaterialSchemeReference, everyRoleMatchesTheReference) {
    const SeedCase c = GetParam();
    const QJsonObject reference = referenceRoles(QString::fromLatin1(c.seed), c.dark);
    ASSERT_FALSE(reference.isEmpty());
    // Our scheme from the same seed and brightness. Each of its roles must exist in the reference
    // and give the same #rrggbb name.
    const MaterialScheme ours = MaterialScheme::fromSeed(QColor(QString::fromLatin1(c.seed)), c.dark);
    int compared = 0;
    for (const MaterialScheme::Named& role : ours.roles()) {
        ASSERT_TRUE(reference.contains(QLatin1String(role.name))) << role.name;
        const QColor expected =
            QColor::fromRgb(static_cast<QRgb>(reference.value(QLatin1String(role.name)).toInteger()));
        EXPECT_EQ(role.color.name().toStdString(), expected.name().toStdString()) << role.name;
        ++compared;
    }
    // The count fixes roles() at 37 entries, so a role added or dropped is noticed.
    EXPECT_EQ(compared, 37);
}

INSTANTIATE_TEST_SUITE_P(ThemeSeeds, MaterialSchemeReference,
                         ::testing::Values(SeedCase{"#DCDBDE", false}, SeedCase{"#ADADAE", true},
                                           // Saturated seeds push the solver to the gamut edge.
                                           SeedCase{"#FF0000", false}, SeedCase{"#1B6EF3", true},
                                           SeedCase{"#F5E625", false}),
                         [](const ::testing::TestParamInfo<SeedCase>& info) {
                             // Test names drop the leading '#' and add the theme, for example
                             // FF0000_light.
                             return std::string(info.param.seed + 1) + (info.param.dark ? "_dark" : "_light");
                         });

TEST(Hct, roundTripsThroughTheSolver) {
    // A colour's own hue, chroma and tone solve back to the same colour.
    for (QRgb rgb :
         {0xff3a7bd5u, 0xffdcdbdeu, 0xff0f1117u, 0xffe81123u, 0xff00ff00u, 0xffffffffu, 0xff000000u}) {
        const Hct hct = Hct::fromArgb(rgb);
        // White, black and full green take hue, chroma and tone to their ends, and each must solve
        // back to the same value.
        EXPECT_EQ(Hct::solve(hct.hue, hct.chroma, hct.tone), rgb) << std::hex << rgb;
    }
}

TEST(AppThemes, pageBackgroundsAndBrightness) {
    EXPECT_FALSE(AppTheme::light().dark);
    EXPECT_EQ(AppTheme::light().pageBackground, QColor("#F4F4F9"));
    EXPECT_TRUE(AppTheme::darkTheme().dark);
    EXPECT_EQ(AppTheme::darkTheme().pageBackground, QColor("#0F1117"));
    EXPECT_EQ(AppTheme::darkTheme().titleBarDivider, QColor("#3A3A3A"));
    EXPECT_EQ(AppTheme::light().titleBarDivider, QColor("#E0E0E0"));
}

} // namespace
} // namespace quenda
