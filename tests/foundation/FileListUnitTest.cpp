/*
 * Runs a file list that can hold files of several folders against real files on disk. The fixture
 * lays out a small tree in a temporary directory for each test, and the tests fill a list by
 * folder, by folder tree or by single file, then compare names, sizes and counts with that tree.
 * Several tests keep a pointer to an item and read it after later calls, so an update has to
 * happen in place.
 */
#include "foundation/FileListUnit.h"

#include "foundation/ErrorUnit.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using morvek::test::ScopedUi;
using morvek::test::writeFile;

namespace {

class FileListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs without its
        // directory.
        ASSERT_TRUE(m_dir.isValid());
        // The trailing slash matters, since the tests append file names directly to root.
        root = m_dir.path() + u'/';
        writeFile(root + "a.dll", "aaaa");
        writeFile(root + "b.exe", "bb");
        writeFile(root + "empty.dll", "");
        writeFile(root + ".hidden.dll", "h");
        writeFile(root + "sub/c.dll", "ccc");
        writeFile(root + "sub/deeper/d.txt", "d");
    }

    static QStringList names(const TFileList_MultiFolders& list)
    {
        // Sorted by character code, so expected lists can be written in a fixed order, with
        // ".hidden.dll" ahead of "a.dll".
        QStringList out;
        for (int32_t i = 0; i < list.count(); ++i)
            out << list.item(i)->fullName();
        out.sort();
        return out;
    }

    QString root;

private:
    QTemporaryDir m_dir;
};

struct TaggedItem : TFileItem
{
    // A default other than zero, so that reading 7 shows the list's factory made the derived type.
    int tag = 7;
};

} // namespace

TEST_F(FileListTest, AddFolderListsMatchingNonEmptyFilesAndUpdatesKnownOnes)
{
    TFileList_MultiFolders list;
    // Three files in root match, but empty.dll has no bytes and is left out; sub/c.dll is not
    // reached because addFolder stays in one folder.
    EXPECT_EQ(list.addFolder(root, QStringLiteral("*.dll")), 2);
    EXPECT_EQ(names(list), (QStringList{root + ".hidden.dll", root + "a.dll"}));

    TFileItem* a = list.findFile(root, QStringLiteral("a.dll"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->size, 4);
    EXPECT_TRUE(a->exists);
    EXPECT_GT(a->lastWrite, 116444736000000000LL); // after 1970
    // Items of one folder share one string.
    EXPECT_TRUE(a->folder.isSharedWith(list.findFile(root, QStringLiteral(".hidden.dll"))->folder));

    // Marks are set and the size doubled so that the rescan below has something visible to reset
    // and update.
    a->marked = true;
    a->mark = 99;
    writeFile(root + "a.dll", "aaaaaaaa");
    // The folder comes without its trailing slash and must still be recognised as the one already
    // listed, or a.dll would be added a second time.
    EXPECT_EQ(list.addFolder(root.chopped(1), QStringLiteral("*.*")), 1); // only b.exe is new
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(a->size, 8);
    EXPECT_FALSE(a->marked);
    EXPECT_EQ(a->mark, 0u);
}

TEST_F(FileListTest, AddFolderTreeSumsSubFoldersAndSurvivesLinkCycles)
{
    ASSERT_TRUE(QFile::link(root, root + "sub/deeper/loop"));   // back to the top
    ASSERT_TRUE(QFile::link(root + "sub", root + "sub-again")); // a second way into one folder
    TFileList_MultiFolders list;
    // Five non-empty files, each listed once under its real folder: neither link may add c.dll or
    // d.txt again under another path.
    EXPECT_EQ(list.addFolderTree(root, QStringLiteral("*")), 5);
    EXPECT_EQ(names(list), (QStringList{root + ".hidden.dll", root + "a.dll", root + "b.exe", root + "sub/c.dll",
                                        root + "sub/deeper/d.txt"}));
}

TEST_F(FileListTest, FoldersThatAreNoFullPathOrTooLongAddNothing)
{
    ScopedUi ui;
    TFileList_MultiFolders list;
    EXPECT_EQ(list.addFolder(QStringLiteral("relative/folder/"), QStringLiteral("*")), 0);
    EXPECT_EQ(list.addFile(QStringLiteral("relative/"), QStringLiteral("x")), nullptr);
    // The two refused calls above show one dialog between them.
    ASSERT_EQ(ui.dialogs.shown().size(), 1);
    EXPECT_TRUE(ui.dialogs.lastText().contains(ErrorUnit::getResultText(rInvalidPath)));
    EXPECT_TRUE(ui.dialogs.lastText().contains(QStringLiteral("relative/")));

    // A letter with a colon is enough, as is a leading slash, while a single leading backslash is
    // not.
    for (const char* full : {"C:\\Data\\", "c:", "\\\\server\\share\\", "//server/share/", "/"})
        EXPECT_TRUE(FileListUnit::hasFullPathPrefix(QString::fromLatin1(full))) << full;
    for (const char* notFull : {"", "C", "1:\\", "\\single", "data/"})
        EXPECT_FALSE(FileListUnit::hasFullPathPrefix(QString::fromLatin1(notFull))) << notFull;

    // Folder up to 256 characters, folder + name below 260.
    QString deep = root;
    while (deep.size() < 250)
        deep += QStringLiteral("d/");
    // The loop ends at 250 or 251 characters. A cut from 251 ends in "d" and gets its slash back,
    // so the filler below is 5 or 4 letters long and the total is 256 either way.
    deep = deep.left(250);
    if (!deep.endsWith(u'/'))
        deep += u'/';
    const QString folder256 = deep + QString(256 - deep.size() - 1, u'f') + u'/';
    ASSERT_EQ(folder256.size(), 256);
    writeFile(folder256 + "abc", "x");  // 259 characters: listed
    writeFile(folder256 + "abcd", "x"); // 260: left out
    EXPECT_EQ(list.addFolder(folder256, QStringLiteral("*")), 1);
    const QString folder257 = folder256.chopped(1) + QStringLiteral("g/");
    writeFile(folder257 + "a", "x");
    // The file path would fit with 257 + 1 = 258 characters, so the folder's length alone is what
    // refuses it.
    EXPECT_EQ(list.addFolder(folder257, QStringLiteral("*")), 0);
}

TEST_F(FileListTest, AddFileRefreshFindAndRemove)
{
    TFileList_MultiFolders list(&newFileItemOf<TaggedItem>);
    TFileItem* item = list.addFile(root, QStringLiteral("b.exe"));
    ASSERT_NE(item, nullptr);
    // The cast is valid only because the list was built with the TaggedItem factory.
    EXPECT_EQ(static_cast<TaggedItem*>(item)->tag, 7);
    EXPECT_FALSE(item->exists); // not looked up yet
    EXPECT_EQ(list.addFile(root, QStringLiteral("b.exe")), item);
    EXPECT_TRUE(item->refresh(item->folder, item->fileName));
    EXPECT_EQ(item->size, 2);

    // Folders are not files; a vanished file turns exists off.
    EXPECT_FALSE(item->refresh(root, QStringLiteral("sub")));
    EXPECT_FALSE(item->exists);
    TFileItem other;
    // The last argument asks for the lookup at once, unlike addFile above. The item is not added
    // to the list, as the count of 2 below confirms.
    other.setFile(root + "sub/", QStringLiteral("c.dll"), &list, true);
    EXPECT_TRUE(other.exists);
    EXPECT_EQ(other.fullName(), root + "sub/c.dll");
    other.folder.clear();
    EXPECT_EQ(other.fullName(), QString());

    // Adding and finding respect case, so this becomes a second item although no such file exists.
    list.addFile(root, QStringLiteral("B.EXE"));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.findFile(root, QStringLiteral("B.exe")), nullptr);
    // Removal ignores case in both folder and name, and this one call takes out both spellings.
    EXPECT_TRUE(list.removeFile(root.toUpper(), QStringLiteral("b.Exe")));
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.removeFile(root, QStringLiteral("b.exe")));
}
