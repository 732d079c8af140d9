#include "pages/FrameHistoryLogic.h"
#include "pages/FrameHistoryUnit.h"
#include "shell/StringGrid.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <QStringList>
#include <vector>

using morvek::test::KeysFixture;
using namespace UnitMorvek100;

namespace {

constexpr int KeyClass = 4;

// The history page over handovers booked as the pages book them: the issue of a holding, its return, loss and
// find by the holding's entry, defects and their end between the stock and the defect holder.
class HistoryPairingTest : public KeysFixture
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        if (HasFatalFailure())
            return;
        UnitMorvek100::refreshVocabulary();
        TItemList persons;
        db().getIdsOfClass(5, &persons);
        ASSERT_GE(persons.count(), 1);
        anna = persons.ids().at(0);
        page = std::make_unique<TFrameHistory>();
        page->resize(1280, 800);
        page->setupGrid();
    }
    void TearDown() override
    {
        page.reset();
        KeysFixture::TearDown();
    }

    // One booking of the sequence: the handover's kind, the pieces, the copy mark, for a return, loss, find or
    // end of a defect the booking (by its place in the sequence) whose entry it starts from, and the holder: the
    // person ('p'), the key bunch ('b') or the person's lost holding ('l').
    struct Step
    {
        int kind;
        int count = 1;
        const char* mark = "";
        int from = -1;
        char holder = 'p';
    };

    // Books the steps on a key of its own, a day apart; answers the date each line carries.
    QList<QByteArray> book(int64_t ofKey, const QList<Step>& steps)
    {
        db().setValue(ofKey, "cnt", "20");
        db().setValue(ofKey, "total", "20");
        std::vector<QString> entries;
        QList<QByteArray> dates;
        for (const Step& s : steps) {
            TTransferOrder o;
            o.kind = static_cast<TransferModeType>(s.kind);
            o.itemId = ofKey;
            o.count = s.count;
            o.copyId = QString::fromUtf8(s.mark);
            const int day = static_cast<int>(dates.size()) + 1;
            o.date = 2024 * 65536 + 6 * 256 + day;
            o.dateTimeText = QStringLiteral("2024-06-%1\u00a009:00").arg(day, 2, 10, QLatin1Char('0'));
            const THolder holder = s.holder == 'b'   ? THolder{owBunch, bunch}
                                   : s.holder == 'l' ? THolder{owLost, anna}
                                                     : THolder{owAPerson, anna};
            const THolder stock{owStandardStorage, 0};
            switch (s.kind) {
            case tmIssue:
                o.source = stock, o.destination = holder, o.factor = -1;
                break;
            case tmReturn:
                o.source = holder, o.destination = stock, o.factor = 1;
                break;
            case tmLost:
                o.source = holder, o.destination = {owLost, anna}, o.factor = -1;
                break;
            case tmFound:
                o.source = {owLost, anna}, o.destination = stock, o.factor = 1;
                break;
            case tmDamaged:
                o.source = stock, o.destination = {owDamaged, 0}, o.factor = -1;
                break;
            case tmNotDamaged:
                o.source = {owDamaged, 0}, o.destination = stock, o.factor = 1;
                break;
            }
            if (s.from >= 0) {
                o.entryGuid = entries.at(static_cast<std::size_t>(s.from));
                // A return names the entry in its line; a find and the end of a defect take from it alone.
                if (s.kind != tmNotDamaged)
                    o.previousLineGuid = o.entryGuid;
            }
            EXPECT_TRUE(o.execute()) << "booking " << dates.size();
            entries.push_back(o.lineGuid);
            dates.append(o.dateTimeText.toUtf8());
        }
        HistoryUnit::historyLogs().flushAll(true, false);
        return dates;
    }
    QStringList column(int col) const
    {
        QStringList texts;
        for (int r = 1; r < page->HistoryGrid->rowCount(); ++r)
            texts.append(page->HistoryGrid->cell(col, r));
        return texts;
    }

    int64_t anna = 0;
    std::unique_ptr<TFrameHistory> page;
};

// Each return names the issue it settled and each issue the return that took its last piece, also where losses,
// finds, defects and partial returns stand between them; an issue whose last piece was lost names the last
// return that took from it, one wholly lost names none. The print copies the grid.
TEST_F(HistoryPairingTest, EachReturnIsPairedWithTheIssueItSettles)
{
    // Per row: 'R' and the step whose return answers an issue, 'A' and the step whose issue answers a return, or
    // nothing.
    using Shown = std::pair<char, int>;
    const Shown none{0, -1};
    const struct
    {
        const char* what;
        QList<Step> steps;
        QList<Shown> shown;
    } cases[] = {
        {"3 issued, 1 back, 1 lost, the last back, then 1 issued and back",
         {{tmIssue, 3}, {tmReturn, 1, "", 0}, {tmLost, 1, "", 0}, {tmReturn, 1, "", 0}, {tmIssue}, {tmReturn, 1, "", 4}},
         {{'R', 3}, {'A', 0}, none, {'A', 0}, {'R', 5}, {'A', 4}}},
        {"2 issued, 1 back, the other lost: the issue is over",
         {{tmIssue, 2}, {tmReturn, 1, "", 0}, {tmLost, 1, "", 0}},
         {{'R', 1}, {'A', 0}, none}},
        {"lost, found again, issued anew and back",
         {{tmIssue}, {tmLost, 1, "", 0}, {tmFound, 1, "", 1}, {tmIssue}, {tmReturn, 1, "", 3}},
         {none, none, none, {'R', 4}, {'A', 3}}},
        {"a lost piece taken back from the lost holder answers no issue",
         {{tmIssue, 2}, {tmLost, 1, "", 0}, {tmReturn, 1, "", 1, 'l'}},
         {none, none, none}},
        {"defect and its end between an issue and its return",
         {{tmIssue, 2}, {tmDamaged}, {tmNotDamaged, 1, "", 1}, {tmReturn, 2, "", 0}},
         {{'R', 3}, none, none, {'A', 0}}},
        {"the later issue comes back first", {{tmIssue}, {tmIssue}, {tmReturn, 1, "", 1}, {tmReturn, 1, "", 0}},
         {{'R', 3}, {'R', 2}, {'A', 1}, {'A', 0}}},
        {"one copy lost, the other back",
         {{tmIssue, 1, "K-1"}, {tmIssue, 1, "K-2"}, {tmLost, 1, "K-1", 0}, {tmReturn, 1, "K-2", 1}},
         {none, {'R', 3}, none, {'A', 1}}},
        {"3 issued, back in two parts", {{tmIssue, 3}, {tmReturn, 1, "", 0}, {tmReturn, 2, "", 0}},
         {{'R', 2}, {'A', 0}, {'A', 0}}},
        {"a key bunch's return", {{tmIssue, 1, "", -1, 'b'}, {tmReturn, 1, "", 0, 'b'}}, {{'R', 1}, {'A', 0}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray name = "P-" + QByteArray::number(++n);
        const int64_t ofKey = db().newNamedRecord(KeyClass, name, {});
        const QList<QByteArray> dates = book(ofKey, c.steps);
        page->showHistory(KeyClass, ofKey, QString::fromUtf8(name));
        QStringList expected;
        for (const auto& [side, step] : c.shown)
            expected << (side == 'R'   ? QStringLiteral("Rück. ") + HistoryLogic::dateText(dates.at(step))
                         : side == 'A' ? QStringLiteral("Ausg. ") + HistoryLogic::dateText(dates.at(step))
                                       : QString());
        EXPECT_EQ(column(HistoryLogic::ColMatch).join(QStringLiteral(" | ")).toStdString(),
                  expected.join(QStringLiteral(" | ")).toStdString());
    }
}

// A loss says how many pieces were lost, a single one too, and a key found again names the holder who had lost it, as
// his issue and loss do; in German and English, in the key's history and in the holder's.
TEST_F(HistoryPairingTest, ALossSaysItsPiecesAndAFindNamesWhoLostIt)
{
    const int64_t ofKey = db().newNamedRecord(KeyClass, "V-1", {});
    book(ofKey, {{tmIssue}, {tmLost, 1, "", 0}, {tmFound, 1, "", 1}});
    const QString holder = QString::fromUtf8(db().getName(anna));
    for (const uint8_t language : {langGerman, langEnglish}) {
        const morvek::test::ScopedLanguage shown(language, language == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(shown.loaded());
        UnitMorvek100::refreshVocabulary();
        const QStringList kinds = UnitMorvek100::getText(47).split(';');
        const QString onePiece = language == langGerman ? QStringLiteral(" (1 Stück)") : QStringLiteral(" (1 piece)");
        page->showHistory(KeyClass, ofKey, QStringLiteral("V-1"));
        EXPECT_EQ(column(HistoryLogic::ColAction), (QStringList{kinds.at(1), kinds.at(4) + onePiece, kinds.at(5)}));
        EXPECT_EQ(column(HistoryLogic::ColParty), (QStringList{holder, holder, holder}));
        if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
            page->grab().save(QStringLiteral("%1/HistoryLossFound-%2.png")
                                  .arg(shots, language == langGerman ? QStringLiteral("de") : QStringLiteral("en")));
        page->showHistory(5, anna, holder);
        const QStringList actions = column(HistoryLogic::ColAction);
        EXPECT_TRUE(actions.contains(kinds.at(5))) << actions.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(actions.contains(kinds.at(4) + onePiece)) << actions.join(QLatin1Char('|')).toStdString();
    }
    UnitMorvek100::refreshVocabulary();
}

} // namespace
