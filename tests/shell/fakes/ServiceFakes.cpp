/*
 * Test doubles for the shell's pages and page services. A page logs the calls it gets and keeps
 * just a current record and an edit state, where nonzero means an edit is open. The services
 * choose the page to build from the index and from switches that are set beforehand, and answer
 * count queries from a prepared list.
 */
#include "tests/shell/fakes/ServiceFakes.h"

namespace morvek::test {

FakePage::FakePage(int index, QWidget* parent)
    : QWidget(parent), m_index(index), m_keySystemCombo(new QComboBox(this)), m_systemFilterCombo(new QComboBox(this)),
      m_buildingFilterCombo(new QComboBox(this))
{
    setObjectName(QStringLiteral("FakePage%1").arg(index));
}

// Changes the record even during an edit, unlike trySelectRecord.
void FakePage::showRecord(int64_t id)
{
    log(QStringLiteral("showRecord:%1").arg(id));
    m_current = id;
}

bool FakePage::trySelectRecord(int64_t id)
{
    log(QStringLiteral("trySelectRecord:%1").arg(id));
    // An open edit holds its record: with 7 current, asking for 7 succeeds, while 8 is refused and
    // 7 stays.
    if (m_editState != 0)
        return m_current == id;
    m_current = id;
    return true;
}

void FakePage::clearRecord()
{
    log(QStringLiteral("clearRecord"));
    m_current = 0;
    m_editState = 0;
}

void FakePage::setBrowseState(int kind)
{
    log(QStringLiteral("setBrowseState:%1").arg(kind));
    m_editState = 0;
}

bool FakePage::printList(bool exportFirst)
{
    log(QStringLiteral("printList:%1").arg(exportFirst ? 1 : 0));
    return true;
}

bool FakePage::runCommand(char letter)
{
    log(QStringLiteral("runCommand:%1").arg(QLatin1Char(letter)));
    return commandAnswer;
}

void FakePage::cancelEdit()
{
    log(QStringLiteral("cancelEdit"));
    // The current record stays, whereas clearRecord also resets it to 0.
    m_editState = 0;
}

bool FakePage::newRecord(int recordClass)
{
    log(QStringLiteral("newRecord:%1").arg(recordClass));
    // The previous record stays current, so until the edit ends trySelectRecord accepts only that
    // id.
    m_editState = 2;
    return true;
}

FakeLoginPage::FakeLoginPage(QWidget* parent)
    : QWidget(parent), m_names(new QComboBox(this)), m_password(new QWidget(this))
{
    setObjectName(QStringLiteral("FrameLogin"));
}

// Each branch appends the index to made, which thus shows the order of creation; only plain pages
// are entered in m_pages.
shell::RecordPage* FakePageServices::createPage(int index, QWidget* parent)
{
    if (index == shell::pgLogin && withLoginPage) {
        made << index;
        m_login = new FakeLoginPage(parent);
        return m_login.data();
    }
    // A negative deadlinesDue gives a plain page here; 0 still gives the deadlines page, with
    // nothing due.
    if (index == shell::pgLimits && deadlinesDue >= 0) {
        made << index;
        m_deadlines = new FakeDeadlinesPage(parent);
        m_deadlines->due = deadlinesDue;
        return m_deadlines.data();
    }
    if (index == shell::pgHelp && withHelpPage) {
        made << index;
        m_help = new FakeHelpPage(parent);
        return m_help.data();
    }
    auto* page = new FakePage(index, parent);
    m_pages.insert(index, page);
    made << index;
    return page;
}

void FakePageServices::showInfoWindow(QWidget* form, const QString& text)
{
    Q_UNUSED(form);
    infoTexts << text;
}

int FakePageServices::countDueHoldings()
{
    // Each call takes the next answer: with {3, 1} the calls return 3, 1 and from then on 0, while
    // countCalls keeps counting.
    const int n = countCalls++;
    return n < dueCounts.size() ? dueCounts.at(n) : 0;
}

} // namespace morvek::test
