// The installed desktop files as the build makes them: the desktop entry associates every
// container the viewer plays, as the freedesktop MIME database types its files, and no other;
// the metainfo provides the same types and names this version; both carry the application id.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>

#include <string>

#include "core/Identity.h"
#include "sources/Movie.h"

#ifndef CORVINEL_DESKTOP_DIR
#error "CORVINEL_DESKTOP_DIR names the folder the build writes the desktop files to"
#endif

namespace corvinel {
namespace {

QString read(const QString& name) {
    QFile file(QStringLiteral(CORVINEL_DESKTOP_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString entryValue(const QString& entry, const QString& key) {
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key),
                                  QRegularExpression::MultilineOption);
    return line.match(entry).captured(1);
}

// The types the MIME database gives a file name's extension (globs2: "weight:type:*.ext").
QSet<QString> typesOf(const QString& globs, const QString& extension) {
    QSet<QString> types;
    for (const QString& line : globs.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(':'));
        if (fields.size() >= 3 && fields[2] == QStringLiteral("*.") + extension) {
            types.insert(fields[1]);
        }
    }
    return types;
}

TEST(DesktopEntry, AssociatesWhatThePlayerPlaysAndNothingElse) {
    const QString id = QLatin1String(identity::kApplicationId);
    const QString entry = read(id + QStringLiteral(".desktop"));
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_EQ(entryValue(entry, QStringLiteral("Icon")), id);
    const QStringList listed =
        entryValue(entry, QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QSet<QString> associated(listed.begin(), listed.end());

    QFile globsFile(QStringLiteral("/usr/share/mime/globs2"));
    ASSERT_TRUE(globsFile.open(QIODevice::ReadOnly)) << "shared-mime-info is not installed";
    const QString globs = QString::fromUtf8(globsFile.readAll());
    QSet<QString> played;
    for (const std::string& extension : Movie::fileExtensions()) {
        SCOPED_TRACE(extension);
        const QSet<QString> types = typesOf(globs, QString::fromStdString(extension));
        // An extension the database does not know (nut, ivf, y4m) has no type to associate.
        if (types.isEmpty()) {
            continue;
        }
        // Of several (".ts" is also Qt Linguist's), one of them is a type of the player's.
        EXPECT_TRUE(types.intersects(associated))
            << "no type of ." << extension << " is associated";
        played.unite(types);
    }
    for (const QString& type : associated) {
        EXPECT_TRUE(played.contains(type)) << type.toStdString() << " does not play";
    }

    // The metainfo provides exactly those types, for this version.
    const QString metainfo = read(id + QStringLiteral(".metainfo.xml"));
    ASSERT_FALSE(metainfo.isEmpty());
    QXmlStreamReader xml(metainfo);
    QSet<QString> provided;
    QString componentId;
    QStringList releases;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QStringLiteral("mediatype")) {
            provided.insert(xml.readElementText());
        } else if (xml.name() == QStringLiteral("id")) {
            componentId = xml.readElementText();
        } else if (xml.name() == QStringLiteral("release")) {
            releases.append(xml.attributes().value(QStringLiteral("version")).toString());
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(componentId, id);
    EXPECT_EQ(provided, associated);
    ASSERT_FALSE(releases.isEmpty());
    EXPECT_EQ(releases.first(), QLatin1String(identity::kVersion));
}

}  // namespace
}  // namespace corvinel
