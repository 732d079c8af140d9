// The folders form layers, each linking only those below it: platform, foundation, store, the shell, then
// printing, tools, exchange and views side by side, the pages on top. A header of a higher folder included
// below compiles as long as the whole program is linked, so the rule is read from the sources here.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

int layerOf(const QString& folder)
{
    static const QList<QPair<QString, int>> layers = {
        {QStringLiteral("platform"), 0}, {QStringLiteral("foundation"), 1}, {QStringLiteral("store"), 2},
        {QStringLiteral("shell"), 3},    {QStringLiteral("printing"), 4},   {QStringLiteral("tools"), 4},
        {QStringLiteral("exchange"), 4}, {QStringLiteral("views"), 4},      {QStringLiteral("pages"), 5}};
    for (const auto& [name, layer] : layers)
        if (name == folder)
            return layer;
    return -1;
}

// "folder/file: included header" for every include of a higher folder; the program's main composes them all.
QStringList upwardIncludes(const QString& root)
{
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([a-z]+)/)"),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    for (const QString& folder : {QStringLiteral("platform"), QStringLiteral("foundation"), QStringLiteral("store"),
                                  QStringLiteral("shell"), QStringLiteral("printing"), QStringLiteral("tools"),
                                  QStringLiteral("exchange"), QStringLiteral("views"), QStringLiteral("pages")}) {
        QDirIterator files(root + u'/' + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString relative = path.mid(root.size() + 1);
            if (relative == QStringLiteral("shell/main.cpp"))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                found << relative + QStringLiteral(": unreadable");
                continue;
            }
            const QString text = QString::fromUtf8(file.readAll());
            for (auto it = include.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                const int target = layerOf(m.captured(1));
                if (target > layerOf(folder))
                    found << relative + QStringLiteral(": ") + m.captured(0).trimmed();
            }
        }
    }
    return found;
}

TEST(Layers, NoFolderIncludesAHeaderOfAFolderAboveIt)
{
    const QStringList found = upwardIncludes(QStringLiteral(MORVEK_SOURCE_DIR));
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

TEST(Layers, TheReadingFindsAnUpwardInclude)
{
    // A tree of its own with one include of each kind: only the one that reaches up is reported.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(dir.path() + u'/' + path).path());
        QFile file(dir.path() + u'/' + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(QStringLiteral("store/A.cpp"), "#include \"foundation/B.h\"\n#include \"store/C.h\"\n");
    write(QStringLiteral("views/D.cpp"), "#include \"tools/E.h\"\n#include \"shell/F.h\"\n");
    write(QStringLiteral("printing/windows/G.h"), "#pragma once\n#include \"pages/H.h\"\n");
    write(QStringLiteral("shell/I.cpp"), "  #  include \"printing/J.h\"\n");
    write(QStringLiteral("shell/main.cpp"), "#include \"pages/K.h\"\n");
    QStringList found = upwardIncludes(dir.path());
    found.sort();
    EXPECT_EQ(found, QStringList({QStringLiteral("printing/windows/G.h: #include \"pages/"),
                                  QStringLiteral("shell/I.cpp: #  include \"printing/")}));
}

} // namespace
