// The program in the user's language: the translation loaded as main loads it, seen in the
// window's menus, in what the layers below the shell say and in Qt's own buttons; and the
// program itself started in a French locale.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <signal.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/CommandLine.h"
#include "app/shell/HelpWindows.h"
#include "app/shell/MyWindow.h"
#include "app/shell/Translations.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "core/CaptureMode.h"
#include "core/Manual.h"
#include "sources/Movie.h"
#include "support/ChildProcess.h"
#include "support/Clips.h"

namespace corvinel {
namespace {

std::string openFailure(const std::string& path) {
    std::string error;
    EXPECT_EQ(Movie::open(path, &error), nullptr);
    return error;
}

const char* const kEnglishFailure = "Could not open \u201cmissing.mp4\u201d: it does not exist.";
const char* const kFrenchFailure =
    "Impossible d\u2019ouvrir \u00ab\u00a0missing.mp4\u00a0\u00bb\u00a0: il n\u2019existe pas.";

TEST(Translation, AFrenchLocaleGetsFrenchFromEveryLayerAndAnyOtherTheEnglish) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::string missing = work.filePath(QStringLiteral("missing.mp4")).toStdString();
    CaptureMode mode;
    mode.width = 640;
    mode.height = 480;
    mode.rateNum = 30;
    mode.format = "mjpeg";
    mode.compressed = true;
    const bool qtHasFrench =
        QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_fr.qm");

    const struct {
        const char* locale;
        const char* language;  // of the translation loaded; empty: none, the English stays
    } cases[] = {{"fr_FR", "fr"}, {"fr_CA", "fr"}, {"fr", "fr"},
                 {"C", ""},       {"en_US", ""},   {"de_DE", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const bool french = *c.language != 0;
        {
            const Translations translations{QLocale(QLatin1String(c.locale))};
            EXPECT_EQ(translations.language().toStdString(), c.language);
            // The window's menus, from the .ui file.
            MyWindow window;
            const QList<QAction*> menus = window.menuBar()->actions();
            ASSERT_FALSE(menus.isEmpty());
            EXPECT_EQ(menus.first()->text().toStdString(), french ? "Fichier" : "File");
            // The Keys window, from the manual's texts, which the manual page keeps in English.
            showKeys(&window);
            const auto* keys = window.findChild<QTextBrowser*>(QStringLiteral("keysText"));
            ASSERT_NE(keys, nullptr);
            EXPECT_TRUE(keys->toPlainText().contains(french ? QStringLiteral("Ouvrir un film")
                                                            : QStringLiteral("Open a movie; show")))
                << keys->toPlainText().toStdString();
            for (const manual::Section& section : programManual().sections) {
                if (section.title == "Keys") {
                    EXPECT_EQ(section.items.at(0).text,
                              "Open a movie; show the camera (mirrored).");
                }
            }
            // The sources' reason, through core's translate(), and core's own words.
            EXPECT_EQ(openFailure(missing), french ? kFrenchFailure : kEnglishFailure);
            EXPECT_EQ(mode.label(),
                      french ? "640\u00d7480, 30 i/s, MJPEG" : "640\u00d7480, 30 fps, MJPEG");
            // Qt's own buttons follow where Qt's translations are installed.
            EXPECT_EQ(translations.qtTranslated(), french && qtHasFrench);
            QDialogButtonBox buttons(QDialogButtonBox::Cancel);
            EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().toStdString(),
                      french && qtHasFrench ? "Annuler" : "Cancel");
        }
        // Gone with them: the texts as written again, for every layer.
        EXPECT_EQ(openFailure(missing), kEnglishFailure);
        EXPECT_EQ(mode.label(), "640\u00d7480, 30 fps, MJPEG");
    }
}

// The info panel in a French window: the position's and the speed's decimal comma, the words
// translated; the figures whose form is fixed keep it.
TEST(Translation, TheInfoPanelFollowsTheLocale) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::string clip = work.filePath(QStringLiteral("numbered.mp4")).toStdString();
    ASSERT_TRUE(clips::makeNumberedClip(clip, 250, 25)) << "ffmpeg could not make the clip";
    const QLocale french(QStringLiteral("fr_FR"));
    QLocale::setDefault(french);
    {
        const Translations translations{french};
        MyWindow window;
        MyView* view = window.view();
        view->failures().setQuiet(true);
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window.show();
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(view->sources().openMovie(QString::fromStdString(clip)));
        window.findChild<QAction*>(QStringLiteral("actionShowInfo"))->trigger();
        auto* position = window.infoPanel()->findChild<QLineEdit*>(QStringLiteral("positionField"));
        auto* size =
            window.infoPanel()->findChild<QLineEdit*>(QStringLiteral("quickTimeSizeField"));
        ASSERT_TRUE(position && size);
        const QRegularExpression shown(
            QStringLiteral("^\\d\\d:\\d\\d:\\d\\d,\\d\\d / 00:00:10,00 \u00e0 1\u00d7$"));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return shown.match(position->text()).hasMatch(); }, 20000))
            << position->text().toStdString();
        EXPECT_EQ(size->text().toStdString(), "160x16");
    }
    QLocale::setDefault(QLocale::system());
}

// The program started in a French locale speaks French: the failures it prints and the
// command line's complaints, with a display and without; its help stays as written.
TEST(Translation, TheProgramInAFrenchLocaleSpeaksFrench) {
    QTemporaryDir runtime;
    QTemporaryDir work;
    ASSERT_TRUE(runtime.isValid() && work.isValid());
    std::map<std::string, std::optional<std::string>> french = {
        {"LANG", "fr_FR.UTF-8"},
        {"LC_ALL", std::nullopt},
        {"LC_MESSAGES", std::nullopt},
        {"LANGUAGE", std::nullopt},
        {"XDG_RUNTIME_DIR", runtime.path().toStdString()},
        {"XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toStdString()}};
    auto with = [&](std::map<std::string, std::optional<std::string>> extra) {
        extra.insert(french.begin(), french.end());
        return extra;
    };
    const std::map<std::string, std::optional<std::string>> noDisplay = {
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"WAYLAND_SOCKET", std::nullopt},
        {"QT_QPA_PLATFORM", std::nullopt}};
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::optional<std::string>> env;
        int status;
        const char* out;  // what standard output begins with
        const char* err;  // what standard error begins with
    } cases[] = {
        {"help", {"--help"}, french, 0, "Usage: corvinel", ""},
        {"an unknown option",
         {"--bogus"},
         french,
         2,
         "",
         "corvinel: option inconnue \u00ab\u00a0--bogus\u00a0\u00bb"},
        {"an unknown option, LANGUAGE naming French",
         {"--bogus"},
         with({{"LANGUAGE", "fr"}}),
         2,
         "",
         "corvinel: option inconnue \u00ab\u00a0--bogus\u00a0\u00bb"},
        {"no display",
         {"movie.mp4"},
         with(noDisplay),
         1,
         "",
         "corvinel: aucun affichage o\u00f9 montrer la fen\u00eatre\u00a0: DISPLAY n\u2019est "
         "pas d\u00e9fini, et WAYLAND_DISPLAY n\u2019est pas d\u00e9fini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess process;
        ASSERT_TRUE(process.start(CORVINEL_EXECUTABLE, c.args, c.env, work.path().toStdString()))
            << process.why();
        ASSERT_TRUE(process.waitForFinished());
        EXPECT_TRUE(process.exitedNormally());
        EXPECT_EQ(process.exitCode(), c.status);
        EXPECT_EQ(process.output().rfind(c.out, 0), 0u) << process.output();
        EXPECT_EQ(process.errorOutput().rfind(c.err, 0), 0u) << process.errorOutput();
    }

    // The viewer on the display: the file that is not there is refused in French, and a quit
    // ends it well.
    ChildProcess viewer;
    ASSERT_TRUE(
        viewer.start(CORVINEL_EXECUTABLE, {"missing.mp4"}, french, work.path().toStdString()))
        << viewer.why();
    const std::string refused = std::string("corvinel: ") + kFrenchFailure;
    EXPECT_TRUE(viewer.waitFor([&] {
        return viewer.errorOutput().find(refused) != std::string::npos;
    })) << viewer.errorOutput();
    ASSERT_TRUE(viewer.signal(SIGTERM));
    ASSERT_TRUE(viewer.waitForFinished());
    EXPECT_TRUE(viewer.exitedNormally());
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.errorOutput();
}

}  // namespace
}  // namespace corvinel
